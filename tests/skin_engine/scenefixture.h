// Scenes for the engine's adapter tests: box, mesh, bone and biped nodes built through the
// host's interface, and a minimal world-space modifier that owns a SkinState and hands its
// objects to the engine's deformation, as the skin modifier does.
#pragma once

#include "engine/bonebox.h"
#include "engine/deform.h"
#include "engine/skinstate.h"
#include "host/max.h"
#include "skincontract/contract.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;
using namespace skincontract;

namespace scene {

inline Point3 P(double x = 0, double y = 0, double z = 0) {
    return Point3(float(x), float(y), float(z));
}

// A parametric box: x spans width, y spans length, z runs from 0 to height.
inline INode* boxNode(Interface* ip, float width, float length, float height) {
    auto* box = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    EXPECT_NE(box, nullptr);
    IParamArray* params = box->GetParamBlock();
    params->SetValue(BOXOBJ_WIDTH, 0, width);
    params->SetValue(BOXOBJ_LENGTH, 0, length);
    params->SetValue(BOXOBJ_HEIGHT, 0, height);
    return ip->CreateObjectNode(box);
}

// A triangle mesh with the given points, one face on the first three.
inline INode* meshNode(Interface* ip, const std::vector<Point3>& points) {
    TriObject* tri = CreateNewTriObject();
    Mesh& m = tri->GetMesh();
    m.setNumVerts(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) m.setVert(int(i), points[i]);
    if (points.size() >= 3) {
        m.setNumFaces(1);
        m.faces[0].setVerts(0, 1, 2);
    }
    return ip->CreateObjectNode(tri);
}

inline INode* boneNode(Interface* ip, INode* parent, const Point3& pos) {
    auto* bone = static_cast<Object*>(ip->CreateInstance(HELPER_CLASS_ID, boneObjectClassID));
    if (!bone) bone = new BoneObject();
    INode* n = ip->CreateObjectNode(bone);
    if (parent) parent->AttachChild(n, 0);
    Matrix3 tm = TransMatrix(pos);
    n->SetNodeTM(0, tm);
    return n;
}

inline void place(INode* n, const Matrix3& tm) {
    Matrix3 m = tm;
    n->SetNodeTM(0, m);
}

// Version 4 of the skin modifier's block: "Inertia", "Oscillation", "UseStack".
inline ParamBlockDescID* skinBlockDesc() {
    static ParamBlockDescID desc[] = {{TYPE_INT, nullptr, FALSE, PB_ID_INERTIA, 0.0},
                                      {TYPE_INT, nullptr, FALSE, PB_ID_OSCILLATION, 0.0},
                                      {TYPE_INT, nullptr, FALSE, PB_ID_USESTACK, 1.0}};
    return desc;
}

const Class_ID TEST_SKIN_CLASS_ID(0x5A17E0F1, 0x0E1E0001);

class TestSkin : public WSModifier {
public:
    SkinState state;
    IParamBlock* pblock = nullptr;

    TestSkin() {
        state.owner = this;
        ReplaceReference(0, CreateParameterBlock(skinBlockDesc(), 3, SKIN_PBLOCK_VERSION));
    }
    ~TestSkin() override { DeleteAllRefsFromMe(); }
    Class_ID ClassID() override { return TEST_SKIN_CLASS_ID; }
    ChannelMask ChannelsUsed() override { return 0xF3; }
    ChannelMask ChannelsChanged() override { return 0x82; }
    Class_ID InputType() override { return triObjectClassID; }
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override {
        ++evaluations;
        evaluate(t, mc, os, node);
    }
    // What the modifier does with the object: the engine's deformation.
    virtual void evaluate(TimeValue t, ModContext&, ObjectState* os, INode*) {
        deformMesh(state, t, os);
    }
    int NumRefs() override { return 1 + state.skinData->boneCount(); }
    RefTargetHandle GetReference(int i) override {
        if (i == 0) return pblock;
        return state.skinData->boneNode(i - 1);
    }
    void SetReference(int i, RefTargetHandle r) override {
        if (i == 0) {
            pblock = static_cast<IParamBlock*>(r);
            state.pblock = pblock;
        } else if (BoneRecord* b = state.skinData->bone(i - 1)) {
            b->node = static_cast<INode*>(r);
        }
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&,
                               RefMessage message) override {
        if (message == REFMSG_TARGET_DELETED) removeBoneByNode(state, static_cast<INode*>(target));
        return REF_SUCCEED;
    }

    void setParam(int index, int value) { pblock->SetValue(index, 0, value); }

    // The bones of the skin, each referenced; the skin is not bound.
    void assign(const std::vector<INode*>& nodes) {
        SkinData& d = *state.skinData;
        d.resizeBones(int(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i) {
            d.bones[i]->kind = classifyBone(nodes[i]);
            ReplaceReference(int(i) + 1, nodes[i]);
        }
        d.unbind();
    }

    // Binds the mesh of `node` at t as the binding does: world positions, bind boxes,
    // falloff distances, bind inverses and the bind time.
    void bind(INode* node, TimeValue t) {
        SkinData& d = *state.skinData;
        const ObjectState& os = node->EvalWorldState(t);
        ASSERT_NE(os.obj, nullptr);
        // The evaluated object is the skin's output in world space; bind the base mesh.
        Object* base = baseObject(node);
        ASSERT_NE(base, nullptr);
        Matrix3 tm = node->GetObjectTM(t);
        const int n = base->NumPoints();
        d.resizeVertices(n);
        d.resizeVertexStates(n);
        for (int v = 0; v < n; ++v) d.bindPositions[size_t(v)] = base->GetPoint(v) * tm;
        for (auto& b : d.bones) {
            computeBoneBox(*b, t, state.minimumWidth, true, state.oldBoundingBox,
                           state.oldBoundingBoxBiped);
            b->boneBindTM = toMatrix4x3(b->node->GetNodeTM(t));
            b->falloffDistance = boxDiameter(b->bindBox()) * std::max(b->falloff, 1e-6f);
        }
        d.rebuildBoxMatrices(true, false);
        d.bindTime = t;
        state.freeInfluenceTable();
        invalidate();
    }

    // Makes the host evaluate the modifier again.
    void invalidate() { NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }

    int evaluations = 0;
};

// World positions of the evaluated mesh of a node at t.
inline std::vector<Point3> worldPoints(INode* node, TimeValue t) {
    std::vector<Point3> out;
    const ObjectState& os = node->EvalWorldState(t);
    EXPECT_NE(os.obj, nullptr);
    if (!os.obj) return out;
    Matrix3 tm = node->GetObjTMAfterWSM(t);
    for (int i = 0; i < os.obj->NumPoints(); ++i) out.push_back(os.obj->GetPoint(i) * tm);
    return out;
}

inline void expectNear(const Point3& a, const Point3& b, float eps, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class SceneTest : public testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
    }
    void TearDown() override { ip->ResetScene(); }
    Interface* ip = nullptr;
};

} // namespace scene
