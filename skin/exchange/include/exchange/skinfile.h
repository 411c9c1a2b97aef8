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

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The values the "Bones" rollup accepts, and so the file: "Falloff, %" and "Strength" above
// 1e-12 and at most 1000000 (the falloff stored as a fraction), forced weights at most 100 %.
constexpr float SKIN_FILE_MIN_VALUE = 1e-12f;
constexpr float SKIN_FILE_MAX_FALLOFF = 10000.0f;
constexpr float SKIN_FILE_MAX_STRENGTH = 1000000.0f;
constexpr int SKIN_FILE_MAX_FORCED_WEIGHT = 100;

// One bone of a file as read: the node name (up to its first zero, at most 255 characters),
// its settings and its vertex state bytes.
struct SkinFileBone {
    std::string name;
    float falloff = 1.0f;
    float strength = 1.0f;
    std::vector<uint8_t> vertexStates;
};

enum class SkinFileParse {
    OK,
    INPUT_ERROR,     // cut short, a count below what it must be, a value the panel refuses
    UNKNOWN_VERSION, // another format word
    NO_MEMORY,
};

// Reads a whole file's bytes into `bones` (in file order), checking everything the import
// relies on: the format word, a bone count of at least 1 with every record present, state
// counts of 0 or more within the file, falloffs, strengths and forced weights in the panel's
// range. Nothing after the last record is looked at. `bones` is empty unless the result is OK.
// why (when given) receives what is wrong with a file refused as INPUT_ERROR, in a few words.
SkinFileParse ParseSkinDataFile(const uint8_t* data, size_t size, std::vector<SkinFileBone>& bones,
                                std::string* why = nullptr);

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
// The whole file is read and parsed first (ParseSkinDataFile): nothing changes (result 1, after
// a message) when the dialog is cancelled, the file cannot be opened or read, or the parse
// refuses it ("Unknown file version" for another format word, "Input Error" for the rest). Then
// the old bones go, and a failure leaves the modifier with no bones and result 0: a node name
// the scene lacks or a node that cannot be a bone (the bound node included). Read completely: 1,
// the file's bones in file order, bound afresh. In every case the modifier is touched and the bone
// nodes show their selection colours at the end. The caller copies the panel's edit fields first
// and refreshes the panel's bone display after.
int ImportSkinDataFile(skinplugin::SkinModifier& mod);

} // namespace exchange
