// The entry points of blend.dlm, exported by their plain names.
#include "blendplugin/blendmod.h"
#include "host/classdesc.h"

HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
    return blendplugin::blendLibraryMain(hinstDLL, fdwReason);
}

HOST_EXPORT const TCHAR* LibDescription() {
    return blendplugin::blendLibDescription();
}

HOST_EXPORT int LibNumberClasses() {
    return 1;
}

// The library offers one class, whatever the index asked for.
HOST_EXPORT ClassDesc* LibClassDesc(int) {
    return blendplugin::blendClassDesc();
}

HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
