// The built-in demo scene, with the plug-ins of the build's plug-in folder loaded (the Quivra
// modifier and the skin modifier come from there), and the skinning steps on it.
#include "demoscene.h"

#include "objfile.h"
#include "skinsteps.h"

#include "plugin_suite.h"

#include "host/plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tendral;
using testsupport::pluginDir;

namespace {

class DemoSceneTest : public testsupport::PluginSuiteTest {
protected:
    void SetUp() override {
        resetHost();
        demo = buildDemoScene(*ip);
    }
    DemoScene demo;
};

TEST_F(DemoSceneTest, ArmMeshAndBoxBoneChainAnimatedOverNinetyFrames) {
    ObjMesh arm;
    std::string why;
    ASSERT_TRUE(evaluateWorldMesh(demo.mesh, 0, arm, why)) << why;
    EXPECT_GE(arm.verts.size(), 5000u);
    EXPECT_EQ(std::string(demo.mesh->GetName()), "Arm");
    EXPECT_GE(demo.lastFrame - demo.firstFrame, 60);

    ASSERT_EQ(demo.bones.size(), 3u);
    const char* names[3] = {"UpperArm", "Forearm", "Hand"};
    for (size_t i = 0; i < 3; ++i) {
        INode* b = demo.bones[i];
        EXPECT_EQ(std::string(b->GetName()), names[i]);
        Object* o = b->GetObjectRef();
        while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID)
            o = static_cast<IDerivedObject*>(o)->GetObjRef();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->ClassID(), boxObjectClassID);
        if (i > 0) {
            EXPECT_EQ(b->GetParentNode(), demo.bones[i - 1]);
        }
    }
    // Straight along +X at the bind frame, the links 40, 35 and 20 long.
    const float starts[3] = {0.0f, 40.0f, 75.0f};
    for (size_t i = 0; i < 3; ++i) {
        Matrix3 tm = demo.bones[i]->GetNodeTM(demo.bindTime);
        EXPECT_NEAR(tm.GetTrans().x, starts[i], 1e-3f);
        EXPECT_NEAR(tm.GetTrans().y, 0.0f, 1e-3f);
        EXPECT_NEAR(tm.GetRow(2).x, 1.0f, 1e-5f); // the box's +Z runs along +X
    }
    // Every vertex lies inside some bone's box at the bind frame, so every bone's ellipsoid
    // reaches the skin it should move.
    for (const Point3& p : arm.verts) {
        bool inside = false;
        for (INode* b : demo.bones) {
            Box3 box;
            b->EvalWorldState(demo.bindTime).obj->GetDeformBBox(demo.bindTime, box);
            Point3 local = p * Inverse(b->GetObjectTM(demo.bindTime));
            box.pmin -= Point3(1e-3f, 1e-3f, 1e-3f);
            box.pmax += Point3(1e-3f, 1e-3f, 1e-3f);
            inside = inside || box.Contains(local);
        }
        ASSERT_TRUE(inside) << p.x << " " << p.y << " " << p.z;
    }
    // The bones move: the hand's tip is elsewhere at the middle frame.
    Point3 at0 = demo.bones[2]->GetNodeTM(0).GetTrans();
    Point3 at45 = demo.bones[2]->GetNodeTM(45 * GetTicksPerFrame()).GetTrans();
    EXPECT_GT((at45 - at0).Length(), 10.0f);
}

TEST_F(DemoSceneTest, ForearmCarriesQuivraSettings) {
    ASSERT_TRUE(demo.quivraApplied) << "quivra.dlm is not in " << pluginDir();
    EXPECT_EQ(demo.jiggleBone, demo.bones[1]);
    IDerivedObject* stack = nullptr;
    Object* o = demo.jiggleBone->GetObjectRef();
    if (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID) stack = static_cast<IDerivedObject*>(o);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->NumModifiers(), 1);
    Modifier* q = stack->GetModifier(0);
    EXPECT_EQ(q->ClassID(), QUIVRA_CLASS_ID);
    IParamArray* pa = q->GetParamBlock();
    ASSERT_NE(pa, nullptr);
    const int want[9] = {demo.jiggle.delay,  demo.jiggle.skid,  demo.jiggle.amplitude,
                         demo.jiggle.period, demo.jiggle.shift, demo.jiggle.x,
                         demo.jiggle.y,      demo.jiggle.z,     demo.jiggle.throbbing};
    for (int i = 0; i < 9; ++i) {
        int v = -1;
        Interval iv = FOREVER;
        ASSERT_TRUE(pa->GetValue(i, 0, v, iv));
        EXPECT_EQ(v, want[i]) << "parameter " << i;
    }
    EXPECT_GT(demo.jiggle.delay, 0);
    EXPECT_GT(demo.jiggle.amplitude, 0);
    EXPECT_GT(demo.jiggle.period, 1);
}

// The jiggled forearm's skin lags its motion: shortly after the arm starts moving, with
// "Inertia" on the forearm's vertices are still nearer where they were bound than without it;
// with "Oscillation" on they wobble.
TEST_F(DemoSceneTest, JiggledForearmLagsItsMotionAndWobbles) {
    ASSERT_TRUE(demo.quivraApplied);
    SkinSettings settings;
    settings.inertia = true;
    ASSERT_EQ(unavailableReason(pluginDir()), "");
    skinMesh(*ip, {demo.mesh, demo.bones}, demo.bindTime, settings);
    ObjMesh bind, lagging, plain;
    std::string why;
    ASSERT_TRUE(evaluateWorldMesh(demo.mesh, demo.bindTime, bind, why)) << why;
    const TimeValue t = 4 * GetTicksPerFrame();
    ASSERT_TRUE(evaluateWorldMesh(demo.mesh, t, lagging, why)) << why;
    ASSERT_TRUE(setJiggle(demo.mesh, 0, false, false));
    ASSERT_TRUE(evaluateWorldMesh(demo.mesh, t, plain, why)) << why;
    double lagMove = 0, plainMove = 0;
    int n = 0;
    for (size_t i = 0; i < bind.verts.size(); ++i) {
        if (bind.verts[i].x < 52.0f || bind.verts[i].x > 62.0f) continue; // mid forearm
        lagMove += (lagging.verts[i] - bind.verts[i]).Length();
        plainMove += (plain.verts[i] - bind.verts[i]).Length();
        ++n;
    }
    ASSERT_GT(n, 100);
    EXPECT_GT(plainMove / n, 1.0);
    EXPECT_LT(lagMove, 0.8 * plainMove);

    // "Oscillation" shakes the forearm's box across the bone: a quarter period after the
    // bind frame the wobble is at its widest.
    ObjMesh wobbling;
    const TimeValue quarter = demo.jiggle.period / 4;
    ASSERT_TRUE(evaluateWorldMesh(demo.mesh, quarter, plain, why)) << why;
    ASSERT_TRUE(setJiggle(demo.mesh, 0, false, true));
    ASSERT_TRUE(evaluateWorldMesh(demo.mesh, quarter, wobbling, why)) << why;
    double shake = 0;
    for (size_t i = 0; i < bind.verts.size(); ++i)
        if (bind.verts[i].x >= 52.0f && bind.verts[i].x <= 62.0f)
            shake += (wobbling.verts[i] - plain.verts[i]).Length();
    EXPECT_GT(shake / n, 0.3);
}

} // namespace
