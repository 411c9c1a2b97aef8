// The skin modifier's evaluation: what the open panel asks of the mesh on top of the engine's
// deformation.
#pragma once

#include "host/hostmath.h"

class ObjectState;
namespace engine {
struct SkinState;
}

namespace skinplugin {

struct SkinPanel;

// Shrinks the mesh while the panel is open on this state in shrunk mode; otherwise the engine
// deforms it and, at the vertex level, the mesh shows the modifier's vertex selection.
void evaluateSkin(engine::SkinState& state, const SkinPanel& panel, TimeValue t, ObjectState* os);

// Scales every point of a triangle-mesh object by 0.0001 toward its local origin, valid at t
// only; any other object passes unchanged.
void shrinkMesh(TimeValue t, ObjectState* os);

// At the vertex level, the triangle mesh in os shows the modifier's vertex selection with the
// vertex ticks (the vertex flags are sized to the mesh first); otherwise nothing changes.
void showVertexSelection(engine::SkinState& state, ObjectState* os);

} // namespace skinplugin
