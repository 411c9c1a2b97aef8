// The frames tendral writes come from Stillmesh's snapshots of the skinned node: on the rigged
// glTF (testasset.h), skinned to Skeleton's boxes with inertia and oscillation on as `tendral
// skin` does, every snapshot equals the skinned node evaluated directly at its frame, in world
// space.
#include "importer.h"
#include "objfile.h"
#include "skinsteps.h"
#include "testasset.h"
#include "utilitysteps.h"

#include "plugin_suite.h"

#include "host/plugins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace tendral;
using testsupport::pluginDir;
namespace fs = std::filesystem;

namespace {

class UtilitySteps : public testsupport::PluginSuiteTest {
protected:
    void SetUp() override {
        resetHost();
        dir = apptest::makeTempFolder("utilsteps");
        apptest::writeRiggedGltf(dir + "/rig.gltf");
    }
    void TearDown() override {
        resetHost();
        fs::remove_all(dir);
    }
    std::string dir;
};

// Generate Boxes on a flat rig of thousands of joints: every box is made, named in order.
// (Each new node's name was searched from the first number on, every number by a walk of the
// scene: past a few thousand joints the boxes never came.)
TEST_F(UtilitySteps, BoxesAlongThousandsOfJoints) {
    ASSERT_TRUE(utilityMissing(SKELETON_CLASS_ID, "Skeleton", pluginDir()).empty());
    constexpr int COUNT = 3000;
    INode* root = ip->CreateObjectNode(new BoneObject());
    std::vector<INode*> joints;
    for (int k = 0; k < COUNT; ++k) {
        INode* joint = ip->CreateObjectNode(new BoneObject());
        root->AttachChild(joint, 0);
        const float a = 6.2831853f * float(k) / COUNT;
        Matrix3 tm;
        tm.SetTrans(Point3(std::cos(a), 0.0f, std::sin(a)));
        joint->SetNodeTM(0, tm);
        joints.push_back(joint);
    }
    EXPECT_STREQ(joints.back()->GetName(), "Bone3001");
    const std::vector<INode*> boxes = generateBoxes(*ip, joints, 0.05f, "SkinBox");
    ASSERT_EQ(boxes.size(), joints.size());
    EXPECT_STREQ(boxes.back()->GetName(), "SkinBox2999");
}

TEST_F(UtilitySteps, SnapshotsEqualTheSkinnedNodeEvaluatedAtEachFrame) {
    ASSERT_TRUE(unavailableReason(pluginDir()).empty()) << unavailableReason(pluginDir());
    ASSERT_TRUE(utilityMissing(SKELETON_CLASS_ID, "Skeleton", pluginDir()).empty());
    ASSERT_TRUE(utilityMissing(STILLMESH_CLASS_ID, "Stillmesh", pluginDir()).empty());

    ImportedScene scene = importAsset(*ip, dir + "/rig.gltf");
    ASSERT_EQ(scene.meshes.size(), 1u);
    const int tpf = GetTicksPerFrame();
    const TimeValue bind = (scene.firstFrame() - 1) * tpf;
    keyBindPose(*ip, scene, bind);
    ip->SetTime(bind);
    std::vector<INode*> joints;
    for (int j : boneCandidates(scene, scene.meshes[0]))
        joints.push_back(scene.joints[size_t(j)].node);
    ASSERT_EQ(joints.size(), 3u); // J1, J2 and J2's tip
    std::vector<INode*> boxes = generateBoxes(*ip, joints, std::nullopt, "SkinBox");
    ASSERT_EQ(boxes.size(), joints.size());

    SkinSettings settings;
    settings.inertia = settings.oscillation = true;
    INode* mesh = scene.meshes[0].node;
    skinMesh(*ip, {mesh, boxes}, bind, settings);

    const int from = 0, to = 60, step = 6;
    std::vector<INode*> snaps = snapshotFrames(*ip, mesh, from, to, step);
    ASSERT_EQ(snaps.size(), size_t((to - from) / step + 1));

    ObjMesh bindMesh;
    std::string why;
    ASSERT_TRUE(evaluateWorldMesh(mesh, bind, bindMesh, why)) << why;
    // The direct evaluation runs forward from the bind pose, as Stillmesh's range does, so the
    // skin's jiggle has the same history.
    ip->SetTime(bind);
    size_t k = 0;
    for (int f = from; f <= to; f += step, ++k) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(std::string(snaps[k]->GetName()), "Tube+[" + std::to_string(f) + "]");
        ObjMesh direct, snap;
        ip->SetTime(f * tpf);
        ASSERT_TRUE(evaluateWorldMesh(mesh, f * tpf, direct, why)) << why;
        ASSERT_TRUE(evaluateWorldMesh(snaps[k], f * tpf, snap, why)) << why;
        ASSERT_EQ(snap.verts.size(), direct.verts.size());
        ASSERT_EQ(snap.faces, direct.faces);
        float worst = 0.0f, moved = 0.0f;
        for (size_t v = 0; v < direct.verts.size(); ++v) {
            worst = std::max(worst, Length(snap.verts[v] - direct.verts[v]));
            moved = std::max(moved, Length(direct.verts[v] - bindMesh.verts[v]));
        }
        EXPECT_LE(worst, 1e-5f);
        // The bend of 30 to 60 degrees moves the top of the tube, so the comparison is not
        // one of bind poses.
        EXPECT_GT(moved, 0.3f);
        // A snapshot holds its mesh in world space: it stays put when the scene's time moves.
        ObjMesh later;
        ASSERT_TRUE(evaluateWorldMesh(snaps[k], (to + 10) * tpf, later, why)) << why;
        for (size_t v = 0; v < snap.verts.size(); ++v)
            ASSERT_LE(Length(later.verts[v] - snap.verts[v]), 1e-6f) << "vertex " << v;
    }
}

} // namespace
