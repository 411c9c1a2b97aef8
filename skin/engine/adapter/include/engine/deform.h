// Deformation of the bound mesh at every evaluation (the engine's adapter to the host's
// objects): the bone pass brings every bone's current box up to date under the state's
// evalLock, the mesh goes to world space, the weights are made current, and each vertex moves
// to the weighted average of where its bones carry it; influence colours are shown on request,
// and the result is valid for the one frame only.
#pragma once

#include "host/hostmath.h"

class INode;
class Modifier;
class ObjectState;
class ReferenceTarget;

namespace engine {

struct SkinState;

// The single node the modifier is applied to; none when it is applied to none or to several.
INode* findBoundNode(ReferenceTarget* modifier);

// Deforms the triangle-mesh object in os at t with the state's skin (see the file comment).
// The state's owner must be the modifier (its dependents give the bound node and hear of
// colour changes) and its pblock the modifier's block ("Inertia", "Oscillation", "UseStack";
// without a block 0, 0, 1). Nothing deforms when the mesh has another vertex count than the
// binding, the skin is not bound or the modifier is applied to none or several nodes; the
// mesh then stays as it came (after the world-space conversion when only the weights could
// not be had). An object that is not a triangle mesh passes unchanged.
void deformMesh(SkinState& state, TimeValue t, ObjectState* os);

// The bone pass alone: every bone's current box at t (with jiggle when inertia or oscillation
// is on), then the current box matrices and the premultiplied bone matrices, all under
// evalLock. False when memory ran out for the matrices.
bool updateCurrentBones(SkinState& state, TimeValue t, bool inertia, bool oscillation);

} // namespace engine
