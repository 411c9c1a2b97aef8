// The host's one Interface, made by the window system's maker at the first call (see
// host/sceneinterface.h), the renames it is told of, and the animate mode.
#include "nodenames.h"

#include "host/interface.h"
#include "host/sceneinterface.h"

#include <cstdio>
#include <cstdlib>

namespace {

hostscene::SceneInterface* theHost = nullptr;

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

void hostscene::SetRenameListener(SceneInterface* host) {
    theHost = host;
}

void NodeRenamed(INode* node, const TSTR& before) {
    if (theHost) theHost->renamed(node, before);
}

void NodeRehandled(INode* node, ULONG before) {
    if (theHost) theHost->rehandled(node, before);
}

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
