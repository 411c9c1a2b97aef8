// The entry points of tendral.dlm, exported by their plain names.
#include "exchange/skinfile.h"
#include "host/classdesc.h"
#include "skinplugin/entries.h"
#include "skinplugin/plugin.h"
#include "viewer/viewer.h"

using namespace skinplugin;
using namespace skinviewer;
using namespace exchange;

namespace {

// The parts built on top of skin_plugin reach the panel through its entry table.
void connectPanelEntries() {
    skinPanelEntries.openInfluenceViewer = [](SkinModifier& mod, int b) {
        return OpenInfluenceViewer(mod, b);
    };
    skinPanelEntries.showExportMenu = [](SkinModifier& mod, HWND owner) {
        return ShowExportMenu(mod, owner);
    };
    skinPanelEntries.importSkinDataFile = [](SkinModifier& mod) { return ImportSkinDataFile(mod); };
}

} // namespace

HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
    connectPanelEntries();
    return skinLibraryMain(hinstDLL, fdwReason);
}

HOST_EXPORT const TCHAR* LibDescription() {
    return skinLibDescription();
}

HOST_EXPORT int LibNumberClasses() {
    return 1;
}

HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? skinClassDesc() : nullptr;
}

HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
