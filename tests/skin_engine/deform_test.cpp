// Deformation through the host's pipeline: a world-space modifier owning a SkinState deforms a
// mesh bound to box bones. Unmoved bones, moved and stretched bones, "UseStack", a changed
// vertex count, colours, validity, a modifier on two nodes and a deleted bone.
#include "engine/influence.h"
#include "scenefixture.h"

using namespace engine;

using namespace scene;

namespace {

// Mesh points (local to the mesh node at (0, 0, 5)): two near bone A, two near bone B, and one
// far away from both.
const std::vector<Point3> POINTS = {P(1, 0, 0.5), P(0.5, 0.2, 0.3), P(3, 0, 0.5), P(3.5, -0.2, 0.7),
                                    P(50, 50, 50)};
const Point3 MESH_AT = P(0, 0, 5);

class Deform : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        mesh = meshNode(ip, POINTS);
        place(mesh, TransMatrix(MESH_AT));
        boneA = boxNode(ip, 2, 1, 1); // x -1..1, y -0.5..0.5, z 0..1
        place(boneA, TransMatrix(P(1, 0, 5)));
        boneB = boxNode(ip, 2, 1, 1);
        place(boneB, TransMatrix(P(3, 0, 5)));
        skin = new TestSkin();
        ip->AddModifier(*mesh, *skin);
    }

    void bindBones(const std::vector<INode*>& bones) {
        skin->assign(bones);
        skin->bind(mesh, 0);
        ASSERT_TRUE(skin->state.skinData->isBound(int(bones.size()), int(POINTS.size())));
    }

    std::vector<Point3> bindPositions() const {
        const auto& p = skin->state.skinData->bindPositions;
        return {p.begin(), p.end()};
    }

    INode* mesh = nullptr;
    INode* boneA = nullptr;
    INode* boneB = nullptr;
    TestSkin* skin = nullptr;
};

TEST_F(Deform, UnmovedBonesGiveTheBindPositionsOrTheIncomingOnes) {
    bindBones({boneA, boneB});
    // The mesh itself moves up by 1 after binding.
    place(mesh, TransMatrix(MESH_AT + P(0, 0, 1)));
    skin->setParam(PB_USESTACK, 0);
    std::vector<Point3> out = worldPoints(mesh, 0);
    ASSERT_EQ(out.size(), POINTS.size());
    const std::vector<Point3> bind = bindPositions();
    for (int v = 0; v < 4; ++v) expectNear(out[size_t(v)], bind[size_t(v)], 1e-4f, "bind");

    skin->setParam(PB_USESTACK, 1);
    out = worldPoints(mesh, 0);
    for (int v = 0; v < 4; ++v)
        expectNear(out[size_t(v)], POINTS[size_t(v)] + MESH_AT + P(0, 0, 1), 1e-4f, "stack");
    // The stack positions are the incoming world positions.
    expectNear(skin->state.skinData->stackPositions[0], POINTS[0] + MESH_AT + P(0, 0, 1), 1e-6f);
}

TEST_F(Deform, VerticesFollowTheirBones) {
    bindBones({boneA, boneB});
    place(boneA, TransMatrix(P(1, 3, 5)));
    Matrix3 turned = RotateZMatrix(float(M_PI / 2));
    turned.SetTrans(P(3, 0, 5));
    place(boneB, turned);
    const std::vector<Point3> out = worldPoints(mesh, 0);
    // Vertex 0 sits at bone A's centre: it moves with A alone.
    expectNear(out[0], POINTS[0] + MESH_AT + P(0, 3, 0), 1e-3f, "vertex 0");
    // Vertex 2 sits at bone B's centre: B turns about it.
    expectNear(out[2], POINTS[2] + MESH_AT, 1e-3f, "vertex 2");
    // The far vertex has no bone: it stays where it came (in world space).
    expectNear(out[4], POINTS[4] + MESH_AT, 1e-4f, "far vertex");
    const InfluenceTable* t = skin->state.influenceTable.get();
    ASSERT_NE(t, nullptr);
    // Vertex 3, near B, blends B's quarter turn about its centre (3, 0, 5.5) with A's shift.
    const float wA = t->weight(3, 0), wB = t->weight(3, 1);
    EXPECT_GT(wB, 0.8f);
    EXPECT_NEAR(wA + wB, 1.0f, 1e-6f);
    expectNear(out[3], (POINTS[3] + MESH_AT + P(0, 3, 0)) * wA + P(3.2, 0.5, 5.7) * wB, 1e-4f,
               "vertex 3");
    EXPECT_EQ(t->deformed()[0], 1);
    EXPECT_EQ(t->deformed()[4], 0);
}

TEST_F(Deform, StretchedBoneStretchesItsVertices) {
    bindBones({boneA});
    Matrix3 stretched = ScaleMatrix(P(2, 1, 1));
    stretched.SetTrans(P(1, 0, 5));
    place(boneA, stretched);
    const std::vector<Point3> out = worldPoints(mesh, 0);
    // About the box centre (1, 0, 5.5), x doubles.
    expectNear(out[1], P(1 + 2 * (0.5 - 1), 0.2, 5.3), 1e-4f, "vertex 1");
    expectNear(out[0], P(1, 0, 5.5), 1e-4f, "vertex 0");
}

TEST_F(Deform, AnotherVertexCountLeavesTheMeshAlone) {
    bindBones({boneA, boneB});
    place(boneA, TransMatrix(P(1, 3, 5)));
    auto* tri = static_cast<TriObject*>(baseObject(mesh));
    tri->GetMesh().setNumVerts(int(POINTS.size()) + 1, TRUE);
    tri->GetMesh().setVert(int(POINTS.size()), P(7, 7, 7));
    skin->invalidate();
    mesh->InvalidateWS();
    const std::vector<Point3> out = worldPoints(mesh, 0);
    ASSERT_EQ(out.size(), POINTS.size() + 1);
    for (size_t v = 0; v < POINTS.size(); ++v) expectNear(out[v], POINTS[v] + MESH_AT, 1e-5f);
}

TEST_F(Deform, VisualisationPaintsTheTableColours) {
    bindBones({boneA, boneB});
    skin->state.visualize = 1;
    skin->invalidate();
    const ObjectState& os = mesh->EvalWorldState(0);
    ASSERT_NE(os.obj, nullptr);
    ASSERT_EQ(os.obj->ClassID(), triObjectClassID);
    const Mesh& m = static_cast<TriObject*>(os.obj)->GetMesh();
    const InfluenceTable* t = skin->state.influenceTable.get();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(m.getNumVertCol(), int(POINTS.size()));
    ASSERT_EQ(m.getNumVCFaces(), m.getNumFaces());
    for (int v = 0; v < m.getNumVertCol(); ++v) {
        const uint32_t c = t->colors()[v];
        expectNear(
            m.vertCol[v],
            P((c & 0xFF) * 0.00392f, ((c >> 8) & 0xFF) * 0.00392f, ((c >> 16) & 0xFF) * 0.00392f),
            1e-6f);
    }
    EXPECT_EQ(m.vcFace[0].t[2], m.faces[0].v[2]);
    EXPECT_EQ(os.obj->ChannelValidity(0, VERT_COLOR_CHAN_NUM), Interval(0, 0));
}

TEST_F(Deform, ResultIsValidForItsFrameOnly) {
    bindBones({boneA, boneB});
    const ObjectState& os = mesh->EvalWorldState(160);
    ASSERT_NE(os.obj, nullptr);
    EXPECT_EQ(os.obj->ChannelValidity(160, GEOM_CHAN_NUM), Interval(160, 160));
    const int before = skin->evaluations;
    mesh->EvalWorldState(320);
    EXPECT_GT(skin->evaluations, before);
}

TEST_F(Deform, ModifierOnTwoNodesDoesNotDeform) {
    bindBones({boneA, boneB});
    INode* second = meshNode(ip, POINTS);
    ip->AddModifier(*second, *skin);
    EXPECT_EQ(findBoundNode(skin), nullptr);
    place(boneA, TransMatrix(P(1, 3, 5)));
    const std::vector<Point3> out = worldPoints(mesh, 0);
    expectNear(out[0], POINTS[0] + MESH_AT, 1e-5f);
}

TEST_F(Deform, DeletedBoneLeavesTheOthersBound) {
    bindBones({boneA, boneB});
    ip->DeleteNode(boneA);
    ASSERT_EQ(skin->state.skinData->boneCount(), 1);
    EXPECT_TRUE(skin->state.skinData->isBound(1, int(POINTS.size())));
    place(boneB, TransMatrix(P(3, 2, 5)));
    const std::vector<Point3> out = worldPoints(mesh, 0);
    // With one bone left every vertex it reaches follows it.
    expectNear(out[2], POINTS[2] + MESH_AT + P(0, 2, 0), 1e-4f);
    expectNear(out[0], POINTS[0] + MESH_AT + P(0, 2, 0), 1e-4f);
}

} // namespace
