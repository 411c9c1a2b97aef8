// The library's start-up state and its class descriptor.
#include "skinplugin/plugin.h"

#include "foundation/uihelpers.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/interface.h"
#include "host/resources.h"
#include "skinplugin/skinmod.h"
#include "skinres/resource.h"
#include "skinres/resources.h"

#include <new>

namespace skinplugin {

using namespace foundation;
using namespace engine;
using namespace skinres;

// Filled by skinLibraryMain and read through skinCursor and the panel code; its started flag
// decides whether the one-time set-up still has to run.
SkinPluginState skinPlugin;
SkinHostLink skinHost;

namespace {

class SkinModifierClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    // The loading flag does not matter: a loaded modifier's block is replaced by the scene's.
    void* Create(BOOL) override { return new (std::nothrow) SkinModifier(); }
    const TCHAR* ClassName() override { return SKIN_CLASS_NAME; }
    SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
    Class_ID ClassID() override { return SKIN_CLASS_ID; }
    const TCHAR* Category() override { return SKIN_CATEGORY; }
};

SkinModifierClassDesc skinModifierClassDesc;

} // namespace

const char* skinLibDescription() {
    // Built on the first call and kept until the library unloads, so the returned pointer stays
    // valid after the call.
    static const std::string text = std::string("Tendral Plug-In ") + SKIN_WEB_ADDRESS;
    return text.c_str();
}

ClassDesc* skinClassDesc() {
    return &skinModifierClassDesc;
}

// The instance handle is stored on every call, whatever the reason. The set-up below runs once:
// started turns later notifications, such as those for new threads, into a plain TRUE.
BOOL skinLibraryMain(HINSTANCE hinst, ULONG reason) {
    skinPlugin.hInstance = hinst;
    SetModuleInstance(hinst);
    if (reason == DLL_PROCESS_DETACH) {
        if (skinPlugin.panelImages) ImageList_Destroy(skinPlugin.panelImages);
        // Cleared along with the flag so that nothing later uses the destroyed list.
        skinPlugin.panelImages = nullptr;
        skinPlugin.started = false;
        return TRUE;
    }
    if (skinPlugin.started) return TRUE;
    skinPlugin.started = true;
    RegisterResources(hinst, skinResources());
    InitCustomControls(hinst);
    InitCommonControls();
    // The slot is the resource id minus IDCUR_FIRST; skinCursor subtracts the same base, so the
    // ids must stay consecutive.
    for (int id = IDCUR_FIRST; id <= IDCUR_LAST; ++id)
        skinPlugin.cursors[size_t(id - IDCUR_FIRST)] = LoadCursor(hinst, MAKEINTRESOURCE(id));
    skinPlugin.accelerators = LoadAccelerators(hinst, MAKEINTRESOURCE(IDR_ACCELERATORS));
    return TRUE;
}

HCURSOR skinCursor(int id) {
    if (id < IDCUR_FIRST || id > IDCUR_LAST) return nullptr;
    return skinPlugin.cursors[size_t(id - IDCUR_FIRST)];
}

void refreshHostInterface(Interface* ip) {
    // The window is read from whichever interface was chosen, so the two fields match even when ip
    // is null.
    skinHost.ip = ip ? ip : GetCOREInterface();
    skinHost.mainWindow = skinHost.ip->GetMAXHWnd();
}

} // namespace skinplugin
