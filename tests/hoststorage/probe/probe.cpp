// A minimal plug-in library for the loader's tests, built in several variants (see the
// CMakeLists). It reports its start-up and shut-down to the test program through a function
// the test exports, found by name so that the library links only the host.
#include "host/classdesc.h"

#include <dlfcn.h>

namespace {

#ifndef PROBE_NO_DLLMAIN
typedef void (*ProbeEventFn)(const char* library, const char* event, HINSTANCE h);

void report(const char* event, HINSTANCE h) {
    auto fn = reinterpret_cast<ProbeEventFn>(dlsym(RTLD_DEFAULT, "hoststorageProbeEvent"));
    if (fn) fn(PROBE_NAME, event, h);
}
#endif

class ProbeObject : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(PROBE_CLASS_A, 1); }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
};

class ProbeClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new ProbeObject; }
    const TCHAR* ClassName() override { return PROBE_NAME; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(PROBE_CLASS_A, 1); }
    const TCHAR* Category() override { return "Probes"; }
};

ProbeClassDesc probeDesc;

} // namespace

#ifndef PROBE_NO_DLLMAIN
HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID) {
    if (fdwReason == DLL_PROCESS_ATTACH) report("attach", hinstDLL);
    if (fdwReason == DLL_PROCESS_DETACH) report("detach", hinstDLL);
    return PROBE_START_RESULT;
}
#endif

HOST_EXPORT const TCHAR* LibDescription() {
    return "Probe " PROBE_NAME;
}
HOST_EXPORT int LibNumberClasses() {
    return PROBE_CLASSES;
}
HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? &probeDesc : nullptr;
}
HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
