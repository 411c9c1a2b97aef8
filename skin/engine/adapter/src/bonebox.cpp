// Bone boxes from the host's nodes: the only engine code besides the deformation's adapter
// that reads scene nodes.
#include "engine/bonebox.h"

#include "host/node.h"
#include "host/object.h"

namespace engine {

using namespace foundation;

// Measures an oriented box for a scene node. The node's base object decides its kind, and
// computeBoneBox uses the kind recorded in the bone to choose between the extent of the object's
// points and the link to the parent. Both ways give a frame without scale plus half sizes, which
// go into the bone's bind or current box.
Object* baseObject(INode* node) {
    if (!node) return nullptr;
    Object* obj = node->GetObjectRef();
    // A modifier stack's object reference is the next object down; stacks may nest.
    for (int depth = 0; obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID && depth < 64; ++depth)
        obj = static_cast<IDerivedObject*>(obj)->GetObjRef();
    return obj;
}

BoneKind classifyBone(INode* node) {
    Object* obj = baseObject(node);
    if (!obj) return BONE_NONE;
    // Tested before the superclass, so a biped part that is also a geometric object keeps its own
    // kind and with it its own old-box switch.
    if (obj->ClassID() == bipedPartClassID) return BONE_BIPED;
    if (obj->SuperClassID() == GEOMOBJECT_CLASS_ID) return BONE_GEOMETRY;
    if (obj->ClassID() != boneObjectClassID) return BONE_NONE;
    INode* parent = node->GetParentNode();
    if (!parent || parent->IsRootNode()) return BONE_NONE;
    Object* parentObj = baseObject(parent);
    if (!parentObj || parentObj->ClassID() != boneObjectClassID) return BONE_NONE;
    return BONE_LINK;
}

Matrix3 objectTransform(INode* node, TimeValue t) {
    if (!node->GetObjTMAfterWSM(t).IsIdentity()) return node->GetObjectTM(t);
    return Inverse(node->GetObjTMBeforeWSM(t));
}

bool boundingBoxFrame(INode* node, TimeValue t, float minimumWidth, bool old, Box& out) {
    if (!node) return false;
    Object* obj = node->EvalWorldState(t).obj;
    if (!obj) return false;
    Matrix3 T = objectTransform(node, t);

    // The object's own space with its scale but without rotation or translation.
    AffineParts parts;
    decomp_affine(T, &parts);
    // S takes only the scaling of T, so the extents are measured along the object's own axes at
    // their final size. With T scaling by 2, points from -1 to 1 span -2 to 2, a half size of 2.
    Matrix3 S(TRUE);
    ApplyScaling(S, ScaleValue(parts.k * parts.f, parts.u));
    Box3 own;
    obj->GetDeformBBox(t, own, &S);

    Point3 half;
    for (int i = 0; i < 3; ++i) {
        half[i] = (own.pmax[i] - own.pmin[i]) * 0.5f;
        // The negated test also catches NaN. The minimum applies to the half size, so a flat
        // object still gets a box twice minimumWidth thick.
        if (!(half[i] >= minimumWidth)) half[i] = minimumWidth;
    }
    Point3 centre;
    if (old) {
        Box3 world;
        obj->GetDeformBBox(t, world, &T);
        centre = (world.pmin + world.pmax) * 0.5f;
    } else {
        centre = ((own.pmin + own.pmax) * 0.5f) * T;
    }

    Matrix3 frame = T;
    frame.NoScale();
    frame.SetTrans(centre);
    fromMatrix3(out.frame, frame);
    out.halfSize = half;
    return true;
}

bool linkFrame(INode* node, TimeValue t, float minimumWidth, Box& out) {
    if (!node) return false;
    INode* parent = node->GetParentNode();
    if (!parent) return false;
    const Vec3 a = node->GetObjectTM(t).GetTrans();
    const Vec3 b = parent->GetObjectTM(t).GetTrans();
    const Vec3 c = (a + b) * 0.5f;
    // Half the link: for a node at (10, 0, 0) with its parent at the origin, d is (5, 0, 0), and a
    // minimum width of 1 gives half sizes (5, 1, 1).
    Vec3 d = a - c; // from the centre toward the node

    float halfLength = vecLength(d);
    out.halfSize =
        Vec3(halfLength < minimumWidth ? minimumWidth : halfLength, minimumWidth, minimumWidth);

    Vec3 x = d;
    if (vecNormalize(x) < 0.7f) x = Vec3(1.0f, 0.0f, 0.0f); // also a zero-length link
    Vec3 y, z;
    // The helper axis must not be parallel to x, or the cross product would vanish. A link along Z
    // takes Y as helper, giving z = (-1, 0, 0) and y = (0, 1, 0), still right-handed.
    if (std::fabs(x.y) >= std::fabs(x.z)) {
        vecCross(Vec3(0.0f, 0.0f, 1.0f), x, y);
        vecCross(x, y, z);
    } else {
        vecCross(x, Vec3(0.0f, 1.0f, 0.0f), z);
        vecCross(z, x, y);
    }
    vecNormalize(y);
    vecNormalize(z);
    setAxis(out.frame, 0, x);
    setAxis(out.frame, 1, y);
    setAxis(out.frame, 2, z);
    setOrigin(out.frame, c);
    return true;
}

void computeBoneBox(BoneRecord& bone, TimeValue t, float minimumWidth, bool toBind,
                    bool oldBoundingBox, bool oldBoundingBoxBiped) {
    if (!bone.node) return;
    Box box;
    bool made = false;
    switch (bone.kind) {
    case BONE_GEOMETRY:
        made = boundingBoxFrame(bone.node, t, minimumWidth, oldBoundingBox, box);
        break;
    case BONE_LINK:
        made = linkFrame(bone.node, t, minimumWidth, box);
        break;
    case BONE_BIPED:
        made = boundingBoxFrame(bone.node, t, minimumWidth, oldBoundingBoxBiped, box);
        break;
    default:
        break;
    }
    // Without a frame the box was never filled in, so the bone keeps the one it had.
    if (!made) return;
    if (toBind)
        bone.setBindBox(box);
    else
        bone.setCurrentBox(box);
}

bool isLinked(INode* a, INode* b) {
    if (!a || !b) return false;
    // Parent pointers lead only upward, hence one walk from each node. Both stop before the scene
    // root, which would otherwise count as an ancestor of every node; siblings are not linked.
    for (INode* n = a; n && !n->IsRootNode(); n = n->GetParentNode())
        if (n == b) return true;
    for (INode* n = b; n && !n->IsRootNode(); n = n->GetParentNode())
        if (n == a) return true;
    return false;
}

} // namespace engine
