// Deformation: the glue between the host's object on its way up the stack and the engine's
// kernels (bone boxes, weights, blend).
#include "engine/deform.h"

#include "engine/blend.h"
#include "engine/bonebox.h"
#include "engine/influence.h"
#include "engine/jigglebone.h"
#include "engine/skinstate.h"
#include "host/node.h"
#include "host/object.h"
#include "host/paramblk.h"
#include "skincontract/contract.h"

#include <algorithm>
#include <mutex>

namespace engine {

namespace {

// The largest byte, 255, gives 255 * 0.00392 = 0.9996, so a channel never exceeds 1.
constexpr float COLOR_SCALE = 0.00392f; // byte to colour channel

// The class ID is compared exactly before the static cast, so an object that reports another ID
// gives null and is not converted. A null state or a state without an object gives null too.
TriObject* triangleMesh(ObjectState* os) {
    if (!os || !os->obj || os->obj->ClassID() != triObjectClassID) return nullptr;
    return static_cast<TriObject*>(os->obj);
}

int paramInt(IParamBlock* pb, int index, TimeValue t, int fallback) {
    return pb ? pb->GetInt(index, t) : fallback;
}

} // namespace

INode* findBoundNode(ReferenceTarget* modifier) {
    auto* mod = dynamic_cast<Modifier*>(modifier);
    if (!mod) return nullptr;
    ModContextList contexts;
    INodeTab nodes;
    mod->GetModContexts(contexts, nodes);
    INode* found = nullptr;
    for (int i = 0; i < nodes.Count(); ++i) {
        INode* n = nodes[i];
        // The same node may be listed more than once and still counts as one: A, A gives A, while
        // A, B gives none. Empty entries are skipped.
        if (!n || n == found) continue;
        if (found) return nullptr; // applied to several nodes
        found = n;
    }
    return found;
}

bool updateCurrentBones(SkinState& state, TimeValue t, bool inertia, bool oscillation) {
    SkinData& data = *state.skinData;
    // One lock spans the box updates and both matrix steps, so another caller of this function
    // cannot rebuild matrices from half-updated boxes.
    std::lock_guard<std::mutex> lock(state.evalLock);
    for (auto& bone : data.bones) {
        if (!bone) continue;
        if (inertia || oscillation)
            jiggleBone(state, *bone, t, inertia, oscillation);
        else
            computeBoneBox(*bone, t, state.minimumWidth, false, state.oldBoundingBox,
                           state.oldBoundingBoxBiped);
    }
    // Every bone's matrix is rebuilt from its current box, so one rebuild after the last bone
    // gives what a rebuild after each bone would.
    if (!data.rebuildBoxMatrices(false, true)) return false;
    // The premultiplication reads boneCount entries from both matrix arrays, so a differing count
    // must stop here.
    if (data.boxMatrixCount() != data.boneCount()) return false;
    return premultiplyBoneMatrices(state.boneMatrices, data.currentBoxMatrices.data(),
                                   data.bindBoxInverses.data(), data.boneCount());
}

void deformMesh(SkinState& state, TimeValue t, ObjectState* os) {
    TriObject* tri = triangleMesh(os);
    if (!tri) return;
    Mesh& mesh = tri->GetMesh();
    const int nv = mesh.getNumVerts();
    SkinData* data = state.skinData.get();
    const int nb = data ? data->boneCount() : 0;
    bool colorsSet = false;

    // The cheap count tests come first and the walk over the modifier's contexts last. With no
    // skin data nb is 0, which already ends the test.
    bool deform = nv >= 1 && nb >= 1 && data && data->isBound(nb, nv) &&
                  findBoundNode(state.owner) != nullptr;
    // A loaded skin whose bind inverses could not be rebuilt cannot be blended.
    if (deform && data->boxMatrixCount() != nb) deform = data->rebuildBoxMatrices(true, false);

    if (deform) {
        const bool inertia = paramInt(state.pblock, skincontract::PB_INERTIA, t, 0) != 0;
        const bool oscillation = paramInt(state.pblock, skincontract::PB_OSCILLATION, t, 0) != 0;
        const bool useStack = paramInt(state.pblock, skincontract::PB_USESTACK, t, 1) != 0;

        // A failure does not end the deformation: the dense blend below can still run from the box
        // matrices without the premultiplied ones.
        const bool bonesReady = updateCurrentBones(state, t, inertia, oscillation);

        // World space.
        if (Matrix3* m = os->GetTM()) {
            const Matrix3 toWorld = *m;
            for (int v = 0; v < nv; ++v) {
                mesh.verts[v] = mesh.verts[v] * toWorld;
                // Stored after the conversion, because the bone matrices expect world-space points
                // as their source.
                if (useStack) data->stackPositions[size_t(v)] = mesh.verts[v];
            }
            // The transform's validity has to be taken over before SetTM replaces it with FOREVER.
            tri->UpdateValidity(GEOM_CHAN_NUM, os->tmValid());
            // The points now contain the transform, so leaving it attached would apply it twice.
            os->SetTM(nullptr, FOREVER);
        } else if (useStack) {
            std::copy(mesh.verts, mesh.verts + nv, data->stackPositions.begin());
        }
        // The output stays in world space unless a transform is still attached.
        const Matrix3* back = os->GetTM();
        const Matrix3 backTM = back ? Inverse(*back) : Matrix3();

        // The weights are computed only when no table fits these counts. If that fails, table
        // stays null and the blend is skipped.
        InfluenceTable* table = state.currentTable(nb, nv);
        if (!table && computeInfluence(state, nb, nv, COLOR_BY_SELECTION))
            table = state.currentTable(nb, nv);

        if (table && (bonesReady || data->boxMatrixCount() == nb)) {
            const float threshold = deformThreshold(state.tolerancePercent);
            // With the stack the blend starts from this frame's incoming points, otherwise from
            // those stored at binding, so changes from below in the stack do not reach deformed
            // vertices. A vertex no bone moves keeps its incoming position either way, since the
            // target is the mesh itself.
            const Vec3f* source =
                useStack ? data->stackPositions.data() : data->bindPositions.data();
            BlendJob job;
            job.vertexCount = nv;
            job.source = &source->x;
            job.target = &mesh.verts[0].x;
            job.list = currentBlendList(*table, threshold);
            job.boneMatrices = bonesReady ? state.boneMatrices.matrices() : nullptr;
            job.boneCount = nb; // the table's deformed flags follow its list
            if (!job.run())     // memory ran out for the list or the matrices: the dense table
                blendVertices(nv, nb, job.source, 3, job.target, 3, data->bindBoxInverses.data(),
                              data->currentBoxMatrices.data(), table->weights(), table->deformed(),
                              threshold);
            if (back)
                for (int v = 0; v < nv; ++v) mesh.verts[v] = mesh.verts[v] * backTM;
            // Comes after the last write to the vertices, including the way back from world space,
            // so that what the host caches from the points is dropped.
            tri->PointsWereChanged();

            if (state.visualize) {
                // One colour per vertex and one colour face per mesh face, which lets the colour
                // faces reuse the mesh's vertex indices unchanged.
                mesh.setNumVertCol(nv);
                mesh.setNumVCFaces(mesh.getNumFaces());
                const uint32_t* colors = table->colors();
                for (int v = 0; v < nv; ++v) {
                    // The lowest byte is the first channel: 0x0080FF gives 255, 128 and 0, stored
                    // as about 0.9996, 0.502 and 0.
                    const uint32_t c = colors[v];
                    mesh.vertCol[v] =
                        Point3(float(c & 0xFF) * COLOR_SCALE, float((c >> 8) & 0xFF) * COLOR_SCALE,
                               float((c >> 16) & 0xFF) * COLOR_SCALE);
                }
                for (int f = 0; f < mesh.getNumFaces(); ++f)
                    mesh.vcFace[f] =
                        TVFace(mesh.faces[f].v[0], mesh.faces[f].v[1], mesh.faces[f].v[2]);
                colorsSet = true;
            }
        }
    }

    const Interval now(t, t);
    if (colorsSet) {
        if (state.owner) state.owner->NotifyDependents(now, PART_VERTCOLOR, REFMSG_CHANGE);
        tri->UpdateValidity(VERT_COLOR_CHAN_NUM, now);
    }
    // Reached for every triangle mesh, even one that was not deformed, so the geometry is never
    // kept beyond time t.
    tri->UpdateValidity(GEOM_CHAN_NUM, now);
}

} // namespace engine
