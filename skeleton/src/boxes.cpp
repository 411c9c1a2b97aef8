// Generate Boxes: bones collected from the selection, one frame per bone from its parent's
// joint to its own, a box object along each, and the boxes linked like the skeleton.
#include "foundation/uihelpers.h"
#include "host/max.h"
#include "skeleton/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace foundation;

namespace skeletonutil {

namespace {

// The object below a node's modifiers: bones may carry modifiers of their own (the jiggle
// settings, for one), and stacks may nest.
Object* baseObject(INode* node) {
    Object* obj = node ? node->GetObjectRef() : nullptr;
    for (int depth = 0; obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID && depth < 64; ++depth)
        obj = static_cast<IDerivedObject*>(obj)->GetObjRef();
    return obj;
}

bool isBoneNode(INode* node) {
    Object* obj = baseObject(node);
    return obj && obj->ClassID() == boneObjectClassID;
}

HWND hostWindow(Interface* ip) {
    return ip->GetMAXHWnd();
}

// Points B through the frame, then turns the box's height axis (local Z) onto the bone.
Matrix3 boxTransform(const BoneFrame& bf) {
    Vec3 base;
    transformPoint(bf.frame, Vec3(-bf.halfLength, 0.0f, 0.0f), base);
    Affine34 f = bf.frame;
    setOrigin(f, base);
    Matrix3 tm = toMatrix3(f);
    tm.PreRotateY(SKELETON_BOX_TURN);
    return tm;
}

void failBox(Interface* ip, INode* bone) {
    ShowMessage(hostWindow(ip), MB_OK, GetResString(IDS_BOX_NOT_CREATED), bone->GetName());
}

} // namespace

int CollectSelectedBones(Interface* ip, std::vector<INode*>& bones) {
    bones.clear();
    int n = ip->GetSelNodeCount();
    if (n == 0) {
        ShowMessage(hostWindow(ip), MB_OK, "%s", GetResString(IDS_NO_NODES_SELECTED));
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        INode* node = ip->GetSelNode(i);
        if (!node || !isBoneNode(node)) continue;
        INode* parent = node->GetParentNode();
        if (!parent || parent->IsRootNode() || !isBoneNode(parent)) continue;
        bones.push_back(node);
    }
    if (bones.empty()) {
        ShowMessage(hostWindow(ip), MB_OK, "%s", GetResString(IDS_NO_BONES_FOUND));
        return 0;
    }
    skeleton.selectedBoneCount = int(bones.size());
    return skeleton.selectedBoneCount;
}

void ComputeBoneFrame(INode* bone, TimeValue t, BoneFrame& out) {
    affineIdentity(out.frame);
    out.halfLength = out.lengthParam = out.widthParam = 1.0f;

    Vec3 joint = bone->GetObjectTM(t).GetTrans();
    Vec3 parentJoint = bone->GetParentNode()->GetObjectTM(t).GetTrans();
    Vec3 mid;
    vecAdd(joint, parentJoint, mid);
    vecScale(mid, 0.5f, mid);
    Vec3 d;
    vecSubtract(joint, mid, d);
    out.halfLength = vecLength(d);

    Vec3 dir = d;
    vecNormalize(dir);
    if (vecLength(dir) < 0.7f) vecSet(dir, 1.0f, 0.0f, 0.0f);

    Vec3 u, w;
    if (std::fabs(dir.y) >= std::fabs(dir.z)) {
        vecCross(Vec3(0.0f, 0.0f, 1.0f), dir, u);
        vecCross(dir, u, w);
    } else {
        vecCross(dir, Vec3(0.0f, 1.0f, 0.0f), w);
        vecCross(w, dir, u);
    }
    vecNormalize(u);
    vecNormalize(w);

    setAxis(out.frame, 0, dir);
    setAxis(out.frame, 1, u);
    setAxis(out.frame, 2, w);
    setOrigin(out.frame, mid);
}

INode* CreateBoneBox(Interface* ip, INode* bone, const BoneFrame& bf, TimeValue t) {
    Matrix3 tm = boxTransform(bf);

    auto* obj = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    if (!obj) {
        failBox(ip, bone);
        return nullptr;
    }
    // A box object always has its parameters; one without them is not a box to use.
    IParamArray* pb = obj->GetParamBlock();
    if (!pb) {
        obj->DeleteMe();
        failBox(ip, bone);
        return nullptr;
    }
    pb->SetValue(BOXOBJ_LENGTH, 0, bf.lengthParam);
    pb->SetValue(BOXOBJ_WIDTH, 0, bf.widthParam);
    pb->SetValue(BOXOBJ_HEIGHT, 0, 2.0f * bf.halfLength);
    pb->SetValue(BOXOBJ_WSEGS, 0, 1);
    pb->SetValue(BOXOBJ_LSEGS, 0, 1);
    pb->SetValue(BOXOBJ_HSEGS, 0, 1);

    INode* node = ip->CreateObjectNode(obj);
    if (!node) {
        obj->DeleteMe();
        failBox(ip, bone);
        return nullptr;
    }
    TSTR name = skeleton.namePrefix[0] ? skeleton.namePrefix : GetResString(IDS_DEFAULT_PREFIX);
    ip->MakeNameUnique(name);
    node->SetName(name.c_str());
    node->SetNodeTM(t, tm);
    ip->RedrawViews(t);
    return node;
}

int GenerateBoxes(Interface* ip) {
    std::vector<INode*> bones;
    if (CollectSelectedBones(ip, bones) == 0) return 0;
    TimeValue t = ip->GetTime();

    std::vector<BoneFrame> frames(bones.size());
    double lengthSum = 0.0;
    for (size_t i = 0; i < bones.size(); ++i) {
        ComputeBoneFrame(bones[i], t, frames[i]);
        lengthSum += 2.0 * frames[i].halfLength;
    }
    skeleton.boxWidth = float(lengthSum / (16.0 * double(bones.size())));
    if (!(skeleton.boxWidth >= SKELETON_MIN_WIDTH)) {
        ShowMessage(hostWindow(ip), MB_OK, "%s", GetResString(IDS_DEGENERATE_BONES));
        return 0;
    }

    if (!skeleton.namePrefix[0])
        std::snprintf(skeleton.namePrefix, sizeof skeleton.namePrefix, "%s",
                      GetResString(IDS_DEFAULT_PREFIX));
    if (DialogBoxParamA(skeleton.hInstance, MAKEINTRESOURCE(IDD_BXBW), hostWindow(ip),
                        GenerateBoxesDlgProc, 0) != 1)
        return 0;

    for (BoneFrame& bf : frames) {
        bf.halfLength = std::max(bf.halfLength, skeleton.boxWidth);
        bf.lengthParam = bf.widthParam = skeleton.boxWidth;
    }

    std::vector<INode*> boxes;
    boxes.reserve(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        INode* box = CreateBoneBox(ip, bones[i], frames[i], t);
        // The boxes made so far stay in the scene, unlinked.
        if (!box) return int(boxes.size());
        boxes.push_back(box);
    }

    // Each box goes under the box of its bone's parent when that bone has one, else under the
    // bone's own parent in the skeleton.
    for (size_t j = 0; j < bones.size(); ++j) {
        INode* parent = bones[j]->GetParentNode();
        INode* target = parent;
        for (size_t k = bones.size(); k-- > 0;)
            if (k != j && bones[k] == parent) {
                target = boxes[k];
                break;
            }
        target->AttachChild(boxes[j], 1);
    }
    ip->RedrawViews(t);
    return int(boxes.size());
}

} // namespace skeletonutil
