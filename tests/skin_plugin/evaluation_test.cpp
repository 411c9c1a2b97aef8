// The skin modifier's evaluation around the engine's deformation: shrunk mode while the panel
// edits the state, and the vertex level's selection on the mesh. A test modifier owns a
// SkinState and a panel and evaluates as the skin modifier does.
#include "scenefixture.h"
#include "skinplugin/editstate.h"
#include "skinplugin/evaluation.h"

using namespace engine;
using namespace skinplugin;

using namespace scene;

namespace {

const std::vector<Point3> POINTS = {P(1, 0, 0.5), P(0.5, 0.2, 0.3), P(3, 0, 0.5), P(3.5, -0.2, 0.7),
                                    P(50, 50, 50)};
const Point3 MESH_AT = P(0, 0, 5);

class EvaluatedSkin : public TestSkin {
public:
    SkinPanel panel;
    void evaluate(TimeValue t, ModContext&, ObjectState* os, INode*) override {
        evaluateSkin(state, panel, t, os);
    }
};

class Evaluation : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        mesh = meshNode(ip, POINTS);
        place(mesh, TransMatrix(MESH_AT));
        INode* boneA = boxNode(ip, 2, 1, 1);
        place(boneA, TransMatrix(P(1, 0, 5)));
        INode* boneB = boxNode(ip, 2, 1, 1);
        place(boneB, TransMatrix(P(3, 0, 5)));
        skin = new EvaluatedSkin();
        ip->AddModifier(*mesh, *skin);
        skin->assign({boneA, boneB});
        skin->bind(mesh, 0);
        ASSERT_TRUE(skin->state.skinData->isBound(2, int(POINTS.size())));
    }
    void TearDown() override {
        skinEdit.clear();
        SceneTest::TearDown();
    }

    INode* mesh = nullptr;
    EvaluatedSkin* skin = nullptr;
};

TEST_F(Evaluation, ShrunkModeWhileTheStateIsEdited) {
    skinEdit.editModifier = &skin->state;
    skin->panel.shrunkMode = 1;
    skin->invalidate();
    std::vector<Point3> out = worldPoints(mesh, 0);
    for (size_t v = 0; v < POINTS.size(); ++v)
        expectNear(out[v], POINTS[v] * 0.0001f + MESH_AT, 1e-6f);
    // Shrunk mode of a state that is not being edited does nothing.
    skinEdit.clear();
    skin->invalidate();
    out = worldPoints(mesh, 0);
    expectNear(out[3], POINTS[3] + MESH_AT, 1e-4f);
}

TEST_F(Evaluation, VertexLevelShowsTheSelection) {
    skin->state.subObjectLevel = LEVEL_VERTEX;
    skin->state.vertexFlags = {SELECTED_FLAG, 0, SELECTED_FLAG | 1u, 3u};
    skin->invalidate();
    const ObjectState& os = mesh->EvalWorldState(0);
    const Mesh& m = static_cast<TriObject*>(os.obj)->GetMesh();
    EXPECT_EQ(skin->state.vertexFlagCount(), int(POINTS.size())); // sized to the mesh
    EXPECT_EQ(m.vertSel[0], 1);
    EXPECT_EQ(m.vertSel[1], 0);
    EXPECT_EQ(m.vertSel[2], 1);
    EXPECT_EQ(m.vertSel[3], 0);
    EXPECT_EQ(m.GetDispFlag(0x401), 0x401u);
}

} // namespace
