// Entries of the panel into the parts of the plug-in that are built on top of skin_plugin (the
// influence viewer, the skin data file and the exports). The library's entry module fills them
// in with those parts' functions; until it does, each is an empty entry that does nothing.
#pragma once

#include "host/win.h"

namespace skinplugin {

class SkinModifier;

// Bone arguments of openInfluenceViewer besides a bone index.
constexpr int VIEWER_NO_BONE = -1;
constexpr int VIEWER_ALL_BONES = -2;

struct SkinPanelEntries {
    // The influence viewer over the active viewport showing bone b, every bone or none.
    int (*openInfluenceViewer)(SkinModifier& mod, int b);
    // The "Export" popup and its file dialogs.
    int (*showExportMenu)(SkinModifier& mod, HWND owner);
    // The "Import" command.
    int (*importSkinDataFile)(SkinModifier& mod);
};
extern SkinPanelEntries skinPanelEntries;

// The empty entries the table starts with.
int noInfluenceViewer(SkinModifier& mod, int b);
int noExportMenu(SkinModifier& mod, HWND owner);
int noImportSkinDataFile(SkinModifier& mod);

} // namespace skinplugin
