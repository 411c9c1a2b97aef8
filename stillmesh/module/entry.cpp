// The entry points of stillmesh.dlu, exported by their plain names.
#include "host/classdesc.h"
#include "stillmesh/stillmesh.h"

// Forwards start-up to stillmeshLibraryMain and describes the library's contents; the single class
// that LibNumberClasses reports is the one LibClassDesc returns for index 0, with null for other
// indices.
HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
    return stillmeshutil::stillmeshLibraryMain(hinstDLL, fdwReason);
}

HOST_EXPORT const TCHAR* LibDescription() {
    return stillmeshutil::STILLMESH_DESCRIPTION;
}

HOST_EXPORT int LibNumberClasses() {
    return 1;
}

HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? stillmeshutil::stillmeshClassDesc() : nullptr;
}

HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
