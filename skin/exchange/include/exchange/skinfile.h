// The skin data file (*.tnd) and the export menu of the "Parameters" rollup.
//
// The file carries one modifier's per-bone settings to another scene: a header of two int32
// (the format word SKIN_FILE_VERSION and the bone count n >= 1), then n records in bone-list
// order, each a 256-byte zero-terminated node name, float32 falloff, float32 strength, int32
// state count k >= 0 and k vertex state bytes. Little-endian, no padding. No geometry: the
// import finds the bones again by node name and binds afresh.
//
// Every operation here runs on the host's user-interface thread with the modifier's command
// panel open (the editing state names the modifier, its bound node and the rollups). Messages
// are boxes owned by the host's main window.
#pragma once

#include "host/win.h"

#include <cstdint>

namespace skinplugin {
class SkinModifier;
}

namespace exchange {

// The format word, the first four bytes of every file (50 E1 30 01).
constexpr int32_t SKIN_FILE_VERSION = 19980624;
constexpr int SKIN_FILE_HEADER_BYTES = 8;
constexpr int SKIN_FILE_NAME_BYTES = 256;
// A bone record without its state bytes.
constexpr int SKIN_FILE_RECORD_BYTES = SKIN_FILE_NAME_BYTES + 12;

// The "Export" command: the popup menu "TND file", "Structure", "Animation", a separator and
// "Cancel" (owned by `owner`, the "Parameters" rollup; its window from the editing state when
// null), then the save dialog for the choice (owned by the host's main window), then the export
// with the full path. Returns what the export returned; 0 when the menu or the dialog was
// cancelled. The caller copies the panel's edit fields into the modifier first.
int ShowExportMenu(skinplugin::SkinModifier& mod, HWND owner = nullptr);

// Writes the file at `path` (passed as data, never as a format). 1 when the whole file was
// written; 0 after a message otherwise: no bones (no file), the file cannot be created (no
// file), a bone without a record or a node (the file keeps the header and the records before
// it), or a write that failed. A node name longer than 255 characters is cut to 255.
int ExportSkinDataFile(skinplugin::SkinModifier& mod, const char* path);

// The "Import" command: asks for the file, checks it, then replaces the modifier's bones by the
// bones it names and binds again at the current time.
//
// Nothing changes (result 1, after a message) when the dialog is cancelled, the file cannot be
// opened, its format word is wrong, its bone count is below 1, or the file is shorter than the
// records it announces (a bone count or a state count larger than the file could hold). From
// then on a failure leaves the modifier with no bones and result 0: a node name the scene lacks
// or a node that cannot be a bone (the bound node included), a negative state count, or a read
// that fails. Read completely: 1, the file's bones in file order, bound afresh. In every case
// the modifier is touched and the bone nodes show their selection colours at the end. The
// caller copies the panel's edit fields first and refreshes the panel's bone display after.
int ImportSkinDataFile(skinplugin::SkinModifier& mod);

} // namespace exchange
