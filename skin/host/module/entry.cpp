// The entry points of tendral.dlm, exported by their plain names.
#include "host/classdesc.h"
#include "skinhost/plugin.h"

HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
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
    return VERSION_3DSMAX;
}
