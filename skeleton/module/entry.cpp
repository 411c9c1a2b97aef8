// The entry points of skeleton.dlu, exported by their plain names.
#include "host/classdesc.h"
#include "skeleton/skeleton.h"

// Passes the host's plug-in queries on to the skeletonutil library: load notices go to its
// start-up routine, and its one class descriptor is handed out at index 0.
HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
    return skeletonutil::skeletonLibraryMain(hinstDLL, fdwReason);
}

HOST_EXPORT const TCHAR* LibDescription() {
    return skeletonutil::SKELETON_DESCRIPTION;
}

HOST_EXPORT int LibNumberClasses() {
    return 1;
}

HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? skeletonutil::skeletonClassDesc() : nullptr;
}

HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
