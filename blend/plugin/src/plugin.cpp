// The library's start-up state and its class descriptor.
#include "blendplugin/blendmod.h"
#include "blendplugin/resource.h"
#include "blendplugin/resources.h"
#include "foundation/uihelpers.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/resources.h"

#include <new>

using namespace foundation;

namespace blendplugin {

// Connects the library to the host. Attaching fills this shared state and registers the resource
// tables under the module handle, and the text lookups later search by that same handle. The class
// descriptor, a single static instance, takes its names from those lookups and creates a new
// modifier on each request.
BlendPluginState blendPlugin;

const char* blendTableText(unsigned id) {
    const std::string* s = FindStringResource(blendPlugin.hInstance, id);
    return s ? s->c_str() : "";
}

namespace {

class BlendClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL loading) override { return new (std::nothrow) BlendModifier(loading); }
    const TCHAR* ClassName() override { return blendTableText(IDS_DESC_NAME); }
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    Class_ID ClassID() override { return BLEND_CLASS_ID; }
    const TCHAR* Category() override { return blendTableText(IDS_CATEGORY); }
};

BlendClassDesc blendClassDescInstance;

} // namespace

ClassDesc* blendClassDesc() {
    return &blendClassDescInstance;
}

const char* blendLibDescription() {
    return blendTableText(IDS_LIB_DESCRIPTION);
}

BOOL blendLibraryMain(HINSTANCE hinst, ULONG reason) {
    blendPlugin.hInstance = hinst;
    SetModuleInstance(hinst);
    if (reason == DLL_PROCESS_DETACH) {
        blendPlugin.started = false;
        return TRUE;
    }
    // The system also calls DllMain when threads start or end; after the first attach those calls
    // stop here, so nothing is registered or loaded twice.
    if (blendPlugin.started) return TRUE;
    blendPlugin.started = true;
    // Comes before the cursors are loaded, because the link cursor is itself an entry of these
    // tables.
    RegisterResources(hinst, blendResources());
    InitCustomControls(hinst);
    InitCommonControls();
    blendPlugin.waitCursor = LoadCursor(nullptr, IDC_WAIT);
    blendPlugin.linkCursor = LoadCursor(hinst, MAKEINTRESOURCE(IDCUR_LINK));
    return TRUE;
}

} // namespace blendplugin
