// The host's one Interface, made by the window system's maker at the first call (see
// host/sceneinterface.h), and the animate mode.
#include "host/interface.h"

#include <cstdio>
#include <cstdlib>

namespace {

InterfaceMaker& maker() {
    static InterfaceMaker make = nullptr;
    return make;
}

Interface* makeCoreInterface() {
    if (!maker()) {
        std::fprintf(stderr, "host: no window system installed to complete the interface\n");
        std::abort();
    }
    return maker()();
}

} // namespace

void SetCOREInterfaceMaker(InterfaceMaker make) {
    maker() = make;
}

Interface* GetCOREInterface() {
    // Never destroyed: at exit the plug-in libraries whose objects the scene may hold can be
    // gone already. Everything the scene holds stays reachable from here.
    static Interface* instance = makeCoreInterface();
    return instance;
}

BOOL Animating() {
    return GetCOREInterface()->GetAnimateButtonState();
}

void AnimateOn() {
    GetCOREInterface()->SetAnimateButtonState(TRUE);
}

void AnimateOff() {
    GetCOREInterface()->SetAnimateButtonState(FALSE);
}
