// The entry points of stillmesh.dlu, exported by their plain names.
#include "host/classdesc.h"
#include "stillmesh/stillmesh.h"

HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
    return stillmeshLibraryMain(hinstDLL, fdwReason);
}

HOST_EXPORT const TCHAR* LibDescription() {
    return STILLMESH_DESCRIPTION;
}

HOST_EXPORT int LibNumberClasses() {
    return 1;
}

HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? stillmeshClassDesc() : nullptr;
}

HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
