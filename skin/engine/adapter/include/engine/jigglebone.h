// Jiggle of a bone node: the amounts come per bone from the first Quivra modifier on the bone
// node's stack (the engine's adapter to the host's modifiers and nodes).
#pragma once

#include "engine/bone.h"
#include "engine/hostgeometry.h"
#include "engine/jiggle.h"
#include "host/hostmath.h"
#include "quivracontract/contract.h"

class INode;
class Modifier;

namespace engine {

struct SkinState;

// The Quivra modifier, whose nine integer parameters hold a bone's jiggle settings.
using namespace quivracontract;

// The first modifier of the Quivra class on the node's object-space stack (index 0 first);
// none when the node's object is not a modifier stack or none matches.
Modifier* findQuivraModifier(INode* node);
// The settings at t, kept within their ranges; the inertia ones only when inertiaOn, the
// oscillation ones only when oscillationOn (the others stay 0). All 0 without a modifier or
// without its parameters.
QuivraSettings readQuivraSettings(Modifier* quivra, TimeValue t, bool inertiaOn,
                                  bool oscillationOn);

// Brings the bone's current box up to date at t with inertia and/or oscillation.
void jiggleBone(const SkinState& state, BoneRecord& bone, TimeValue t, bool inertiaOn,
                bool oscillationOn);

} // namespace engine
