// Assigning bones and binding the mesh to them.
#include "skinplugin/binding.h"

#include "engine/bonebox.h"
#include "host/interface.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/plugin.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <algorithm>
#include <new>
#include <utility>

namespace skinplugin {

using namespace engine;

namespace {

// A record's settings remembered across a reassignment, with the node it belonged to.
struct OldBone {
    // Lookup key: a picked node gets its old settings back by pointer identity, whatever its new
    // position in the list.
    INode* node;
    BoneRecord settings;
};

Interface* hostInterface() {
    return skinHost.ip ? skinHost.ip : GetCOREInterface();
}

} // namespace

// The bound node is the open panel's, not one looked up from mod; with no panel open only the bone
// kind filters.
bool canAssignAsBone(const SkinModifier& mod, INode* node) {
    (void)mod;
    return node && node != skinEdit.boundNode && classifyBone(node) != BONE_NONE;
}

bool isAssignedBone(const SkinModifier& mod, INode* node) {
    const SkinState& s = mod.state;
    return node && s.skinData && s.skinData->indexOfNode(node) >= 0;
}

// Works in phases: save the old settings by node, resize the records, match settings back, make
// the references, then read the node colours. On success the skin is left unbound, so bindMesh has
// to follow.
bool assignBones(SkinModifier& mod, const INodeTab& nodes) {
    SkinState& s = mod.state;
    const int n = nodes.Count();
    if (n < 1) return false;
    if (!s.skinData) s.skinData = std::make_unique<SkinData>();
    SkinData& data = *s.skinData;
    const int m = data.boneCount();

    std::vector<OldBone> old;
    if (m > 0) {
        // Asked before anything is changed, so declining leaves bones, colours and binding intact.
        if (data.isBound(0, 0) &&
            skinMessage(MB_YESNO | MB_ICONQUESTION, IDS_REASSIGN_BONES) != IDYES)
            return false;
        // Must come before the wire colours are read again below; a bone still showing the
        // selection colour would have that taken for its own.
        restoreBoneNodes(s);
        try {
            old.reserve(size_t(m));
            for (int i = 0; i < m; ++i) {
                BoneRecord* bone = data.bone(i);
                if (!bone) continue;
                old.push_back(OldBone{bone->node, BoneRecord()});
                copyBoneSettings(*bone, old.back().settings);
            }
        } catch (const std::bad_alloc&) {
            skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
            return false;
        }
        // Reference 0 is the parameter block, so bone i sits at reference i + 1 and the bones span
        // 1 to m.
        for (int i = 1; i <= m; ++i) mod.DeleteReference(i);
    }

    s.freeInfluenceTable();
    if (!data.resizeBones(n)) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        data.unbind();
        return false;
    }
    for (int i = 0; i < n; ++i) {
        INode* node = nodes[i];
        BoneRecord* bone = data.bone(i);
        // Searches from the back, so a node that was listed twice gets its later record: with old
        // bones A, B, A, picking A restores the settings of index 2.
        auto found = std::find_if(old.rbegin(), old.rend(),
                                  [node](const OldBone& o) { return o.node == node; });
        if (found != old.rend()) {
            copyBoneSettings(found->settings, *bone);
        } else {
            // The record at this index (new, or an old bone's) keeps its settings. Its node
            // comes with the reference below.
            bone->node = nullptr;
            bone->kind = classifyBone(node);
        }
    }
    old.clear();
    for (int i = 0; i < n; ++i) mod.MakeRefByID(FOREVER, i + 1, nodes[i]);

    // A separate pass, because the records have their nodes only once the references above are
    // made.
    for (int i = 0; i < n; ++i) {
        BoneRecord* bone = data.bone(i);
        if (!bone || !bone->node) continue;
        bone->savedColor = bone->node->GetWireColor();
        // A node already in the selection colour counts as selected. It needs a different saved
        // colour, or deselecting it would show no change: with 0x800000 as selection colour,
        // 0x008000 is saved.
        if (bone->savedColor == s.selectedBonesColor) {
            bone->flags |= SELECTED_FLAG;
            bone->savedColor = substituteBoneColor(s);
        }
    }
    data.unbind();
    mod.touch();
    mod.redraw();
    return true;
}

// The mesh stays null unless the object is deformable geometry; needDelete is filled in by
// GetRenderMesh and decides ownership.
NodeRenderMesh::NodeRenderMesh(INode* node, TimeValue t, const ObjectState& os) {
    Object* obj = os.obj;
    GeomObject* geom = obj && obj->SuperClassID() == GEOMOBJECT_CLASS_ID && obj->IsDeformable()
                           ? dynamic_cast<GeomObject*>(obj)
                           : nullptr;
    NullView view;
    if (geom) mesh = geom->GetRenderMesh(t, node, view, needDelete);
}

void NodeRenderMesh::release() {
    if (mesh && needDelete) delete mesh;
    // Makes a second call harmless, since the destructor releases again after an explicit release.
    mesh = nullptr;
}

Matrix3 boundObjectTransform(INode* node, TimeValue t, const ObjectState& os) {
    // An identity here means the points are already in world space, and applying the object
    // transform would move them twice.
    if (!node->GetObjTMAfterWSM(t).IsIdentity()) return node->GetObjectTM(t);
    if (const Matrix3* tm = os.GetTM()) return *tm;
    return Matrix3();
}

// The result stays 0 until the last step succeeds; every failure path ends with the skin unbound
// and the cached weights freed.
int bindMesh(SkinModifier& mod) {
    SkinState& s = mod.state;
    if (!s.skinData) s.skinData = std::make_unique<SkinData>();
    SkinData& data = *s.skinData;
    const TimeValue t = hostInterface()->GetTime();

    if (data.boneCount() < 1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES);
        data.unbind();
        s.freeInfluenceTable();
        return 0;
    }
    // The node comes from the open panel of this modifier.
    INode* node = skinEdit.editModifier == &s ? skinEdit.boundNode : nullptr;
    // Without a panel open on this very modifier there is no node, so binding fails here.
    if (!node) {
        skinMessage(MB_ICONEXCLAMATION, IDS_CANT_GET_MESH, "");
        data.unbind();
        s.freeInfluenceTable();
        return 0;
    }

    // The previous cursor is put back after the try block, which an allocation failure also
    // reaches.
    HCURSOR previous = SetCursor(skinCursor(IDCUR_WAIT));
    int result = 0;
    try {
        const ObjectState& os = node->EvalWorldState(t);
        NodeRenderMesh rendered(node, t, os);
        const Mesh* mesh = rendered.get();
        if (!mesh || mesh->getNumVerts() < 3) {
            skinMessage(MB_ICONEXCLAMATION, IDS_CANT_GET_MESH, node->GetName());
        } else {
            data.bindNodeTM = toMatrix4x3(node->GetNodeTM(t));
            data.bindObjectTM = toMatrix4x3(node->GetObjectTM(t));
            const Matrix3 x = boundObjectTransform(node, t, os);
            const int nv = mesh->getNumVerts();
            if (!data.resizeVertices(nv) || !data.resizeVertexStates(nv)) {
                skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
            } else {
                for (int v = 0; v < nv; ++v) data.bindPositions[size_t(v)] = mesh->getVert(v) * x;
                // The positions are copied, so the mesh can go before the bone work. It may be
                // deleted here: use nv, not mesh, from this point on.
                rendered.release();
                for (int i = 0; i < data.boneCount(); ++i) {
                    BoneRecord* bone = data.bone(i);
                    // An entry without a record or a node keeps the bind box it had.
                    if (!bone || !bone->node) continue;
                    computeBoneBox(*bone, t, s.minimumWidth, true, s.oldBoundingBox != 0,
                                   s.oldBoundingBoxBiped != 0);
                    bone->boneBindTM = toMatrix4x3(bone->node->GetNodeTM(t));
                    // Needs the bind box computed just above. A diameter of 20 with falloff 0.5
                    // gives 10, provided 0.5 is not below the smallest bind falloff, which
                    // otherwise takes its place.
                    bone->falloffDistance = boxDiameter(bone->bindBox()) *
                                            std::max(bone->falloff, SMALLEST_BIND_FALLOFF);
                }
                if (data.rebuildBoxMatrices(true, false)) {
                    data.bindTime = t;
                    result = 1;
                } else {
                    skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
        result = 0;
    }
    SetCursor(previous);
    s.freeInfluenceTable();
    // Positions and bone boxes may be partly overwritten by now, so a failed attempt must not pass
    // for a binding.
    if (!result) data.unbind();
    return result;
}

int rebind(SkinModifier& mod) {
    if (mod.state.skinData && mod.state.skinData->isBound(0, 0)) mod.state.skinData->unbind();
    bindMesh(mod);
    // Runs even when binding failed, so that the host evaluates the mesh again in its unbound
    // state.
    mod.touch();
    mod.redraw();
    return 1;
}

} // namespace skinplugin
