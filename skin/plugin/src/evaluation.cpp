// The skin modifier's evaluation: the panel's shrunk mode and the vertex level's selection
// display around the engine's deformation.
#include "skinplugin/evaluation.h"

#include "engine/deform.h"
#include "engine/skinstate.h"
#include "host/object.h"
#include "skinplugin/editstate.h"

#include <algorithm>

namespace skinplugin {

using namespace engine;

namespace {

// The factor scales points about the object's origin: (50, 0, 20) becomes (0.005, 0, 0.002), so
// the mesh all but vanishes while its faces and vertex numbers stay as they were.
constexpr float SHRINK_FACTOR = 0.0001f;
constexpr DWORD VERTEX_LEVEL_DISPLAY = DISP_VERTTICKS | DISP_SELVERTS; // 0x401

// Null stands for a missing state, a missing object or another object class, and callers take it
// as nothing to do. The class ID is compared first because static_cast makes no check of its own.
TriObject* triangleMesh(ObjectState* os) {
    if (!os || !os->obj || os->obj->ClassID() != triObjectClassID) return nullptr;
    return static_cast<TriObject*>(os->obj);
}

} // namespace

// Shrunk mode affects only the modifier whose panel is open, and it replaces both the deformation
// and the selection display.
void evaluateSkin(SkinState& state, const SkinPanel& panel, TimeValue t, ObjectState* os) {
    if (skinEdit.editModifier == &state && panel.shrunkMode) {
        shrinkMesh(t, os);
        return;
    }
    deformMesh(state, t, os);
    showVertexSelection(state, os);
}

void shrinkMesh(TimeValue t, ObjectState* os) {
    TriObject* tri = triangleMesh(os);
    if (!tri) return;
    const int n = tri->NumPoints();
    for (int i = 0; i < n; ++i) tri->SetPoint(i, tri->GetPoint(i) * SHRINK_FACTOR);
    tri->PointsWereChanged();
    // The points are declared valid for the instant t alone.
    tri->UpdateValidity(GEOM_CHAN_NUM, Interval(t, t));
}

void showVertexSelection(SkinState& state, ObjectState* os) {
    TriObject* tri = triangleMesh(os);
    if (!tri) return;
    Mesh& mesh = tri->GetMesh();
    const int nv = mesh.getNumVerts();
    // Flags are matched to the mesh's vertex count before they are read.
    if (state.subObjectLevel != LEVEL_VERTEX || nv <= 0 || !resizeVertexFlags(state, nv)) return;
    const int n = std::min(nv, state.vertexFlagCount());
    if (mesh.vertSel.GetSize() != nv) mesh.vertSel.SetSize(nv, 1);
    for (int v = 0; v < n; ++v)
        mesh.vertSel.Set(v, (state.vertexFlags[size_t(v)] & SELECTED_FLAG) != 0);
    mesh.SetDispFlag(VERTEX_LEVEL_DISPLAY);
}

} // namespace skinplugin
