// Assigning bones and binding: the bind pose, the mesh following the bones, reassignment, the
// selection colour at assignment, and every failure with its message.
#include "inprocess.h"

#include "engine/bonebox.h"
#include "skinplugin/binding.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/plugin.h"

using namespace foundation;
using namespace engine;
using namespace skinplugin;

namespace skintest {
namespace {

using Binding = SkinTest;

// Keeps the order of the arguments, which matters to the tests: the node at index i becomes bone
// record i and modifier reference i + 1.
INodeTab tabOf(std::initializer_list<INode*> nodes) {
    INodeTab tab;
    for (INode* n : nodes) tab.Append(n);
    return tab;
}

TEST_F(Binding, BindsAtTheCurrentFrameAndFollowsTheBones) {
    ip->SetTime(0);
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    SkinData& data = *mod->state.skinData;
    ASSERT_TRUE(data.isBound(3, TUBE_RINGS * TUBE_SIDES));
    EXPECT_EQ(data.bindTime, 0);
    Matrix3 world = scene.tube->GetObjectTM(0);
    Mesh& mesh = static_cast<TriObject*>(scene.tube->GetObjectRef())->GetMesh();
    // Bind positions are held in world space, so each object-space vertex goes through the node's
    // object matrix at the bind time before it is compared.
    for (int v = 0; v < data.vertexCount(); ++v)
        EXPECT_LT(distance(data.bindPositions[size_t(v)], mesh.getVert(v) * world), 1e-5f) << v;
    for (int b = 0; b < 3; ++b) {
        const BoneRecord& bone = *data.bone(b);
        EXPECT_EQ(bone.kind, BONE_GEOMETRY);
        EXPECT_TRUE(toMatrix3(bone.boneBindTM).Equals(scene.bones[b]->GetNodeTM(0)));
        // The fraction scales the diameter of the bone's own box at binding: a falloff of 1.0
        // gives the whole diameter, 0.25 a quarter of it.
        EXPECT_FLOAT_EQ(bone.falloffDistance, boxDiameter(bone.bindBox()) * bone.falloff);
        // Along x the bind frame sits at 5, 15 and 25 for bones 0, 1 and 2.
        EXPECT_NEAR(getOrigin(bone.bindFrame).x, 5.0f + 10.0f * b, 1e-4f);
    }
    EXPECT_TRUE(toMatrix3(data.bindNodeTM).Equals(scene.tube->GetNodeTM(0)));

    // Frame 0 gives the bind positions back; at frame 10 the middle of the tube turns with
    // the middle bone while the end inside the first bone stays.
    std::vector<Point3> rest = evaluatedPoints(scene.tube, 0);
    // A fatal check, because the loop below indexes both vectors with the same v and would read
    // past the shorter one.
    ASSERT_EQ(rest.size(), data.bindPositions.size());
    for (size_t v = 0; v < rest.size(); ++v)
        EXPECT_LT(distance(rest[v], data.bindPositions[v]), 1e-4f) << v;
    std::vector<Point3> moved = evaluatedPoints(scene.tube, FRAME_10);
    ASSERT_EQ(moved.size(), rest.size());
    EXPECT_LT(ringMotion(rest, moved, 3).follow, 0.25f); // x = 15, inside B
    EXPECT_LT(ringMotion(rest, moved, 5).follow, 0.1f);  // x = 25, inside C, B's child
    EXPECT_LT(ringMotion(rest, moved, 0).stay, 0.1f);    // x = 0, inside A
}

// Goes from bones {A, B} to {B, C}, so B moves from index 1 to index 0. The skin has not been
// bound at this point, so no question about reassigning is scripted.
TEST_F(Binding, ReassigningKeepsTheSettingsOfBonesAssignedAgain) {
    Scene scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    INode *a = scene.bones[0], *b = scene.bones[1], *c = scene.bones[2];
    ASSERT_TRUE(assignBones(*mod, tabOf({a, b})));
    SkinData& data = *mod->state.skinData;
    // Each setting differs from its default and sits on one bone only, so its later place shows
    // how it travelled. A's 0.25 must not turn up in record 0, although that was A's index.
    data.bone(0)->falloff = 0.25f;
    data.bone(1)->strength = 2.0f;
    setVertexIncluded(*data.bone(1), 5, false);
    ASSERT_TRUE(assignBones(*mod, tabOf({b, c})));
    ASSERT_EQ(data.boneCount(), 2);
    // Bone references start at 1, because reference 0 of the modifier is its parameter block.
    EXPECT_EQ(mod->GetReference(1), b);
    EXPECT_EQ(mod->GetReference(2), c);
    // Record 0 took B's settings by its node; record 1, new for C, kept those at index 1.
    EXPECT_EQ(data.bone(0)->strength, 2.0f);
    EXPECT_FALSE(isIncluded(*data.bone(0), 5));
    EXPECT_EQ(data.bone(0)->falloff, 1.0f);
    EXPECT_EQ(data.bone(1)->strength, 2.0f);
    EXPECT_EQ(data.bone(1)->node, c);
    EXPECT_FALSE(data.isBound(0, 0));
    // A, no longer a bone, no longer depends on the modifier.
    for (ReferenceMaker* m : a->Dependents()) EXPECT_NE(m, mod);
}

// A bone that already shows the selection colour can't save that colour as its own, since
// deselecting it would then change nothing to the eye. It gets 0x800000 instead, or 0x008000 when
// 0x800000 is itself the selection colour, as in the second case.
TEST_F(Binding, ABoneShowingTheSelectionColourComesOutSelected) {
    struct Case {
        COLORREF selectedColour, expectedSaved;
    } cases[] = {{0x0000FF, 0x800000}, {0x800000, 0x008000}};
    for (const Case& k : cases) {
        Scene scene = buildScene(ip);
        SkinModifier* mod = applySkin(scene.tube);
        mod->state.selectedBonesColor = k.selectedColour;
        // The colours are set before the assignment, because that is when they are examined. The
        // other bone's 0x445566 differs from both selection colours, so it must be saved as it is
        // and come out unselected.
        scene.bones[1]->SetWireColor(k.selectedColour);
        scene.bones[2]->SetWireColor(0x445566);
        openPanel(mod, scene.tube);
        ASSERT_TRUE(assignBones(*mod, tabOf({scene.bones[1], scene.bones[2]})));
        const BoneRecord& picked = *mod->state.skinData->bone(0);
        EXPECT_TRUE(picked.selected());
        EXPECT_EQ(picked.savedColor, k.expectedSaved);
        EXPECT_FALSE(mod->state.skinData->bone(1)->selected());
        EXPECT_EQ(mod->state.skinData->bone(1)->savedColor, 0x445566u);
        // Each case starts from an empty scene. The panel is closed first, while the modifier and
        // the nodes it works on still exist.
        mod->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
        ip->ResetScene();
    }
}

TEST_F(Binding, ReassigningABoundSkinAsksFirst) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    const char* body = "Are you sure to reassign bones?\n\rReassigning bones will invalidate "
                       "current mesh-to-bone attachment";
    // The answer has to be scripted before the call, since the box opens and is answered inside
    // assignBones. The body must match to the character, including the \n\r order.
    user->expectMessageBox("Tendral", body, MB_YESNO | MB_ICONQUESTION).answer(IDNO);
    EXPECT_FALSE(assignBones(*mod, tabOf({scene.bones[0]})));
    EXPECT_EQ(mod->state.skinData->boneCount(), 3);
    // The bound mesh has vertices, yet isBound holds with a vertex count of 0, so a zero here does
    // not ask for an empty binding.
    EXPECT_TRUE(mod->state.skinData->isBound(3, 0));
    user->expectMessageBox("Tendral", body, MB_YESNO | MB_ICONQUESTION).answer(IDYES);
    EXPECT_TRUE(assignBones(*mod, tabOf({scene.bones[0]})));
    EXPECT_EQ(mod->state.skinData->boneCount(), 1);
    // Assigning alone leaves the skin unbound; a new binding takes a separate bindMesh call.
    EXPECT_FALSE(mod->state.skinData->isBound(0, 0));
}

// bindMesh returns 0 on failure and 1 on success. The first failure comes from having no bones,
// the others from a mesh that can't be used although a bone is assigned.
TEST_F(Binding, FailuresShowTheirMessageAndLeaveTheSkinUnbound) {
    Scene scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    user->expectMessageBox("Tendral", "No bones found\n\rAssign bones first",
                           MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(bindMesh(*mod), 0);

    INode* small = ip->CreateObjectNode(makeTwoPointMesh());
    small->SetName("Speck");
    SkinModifier* other = applySkin(small);
    mod->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    openPanel(other, small);
    // The assignment itself must succeed on the two-point mesh, so that the next failure can only
    // come from fetching the mesh and not from missing bones.
    ASSERT_TRUE(assignBones(*other, tabOf({scene.bones[0]})));
    user->expectMessageBox("Tendral", "Can't get mesh from node Speck", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(bindMesh(*other), 0);
    EXPECT_FALSE(other->state.skinData->isBound(0, 0));
    other->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);

    // Without a bound node (the panel of an instance shared by two nodes) the name is empty.
    ip->AddModifier(*scene.tube, *other);
    openPanel(other, small);
    user->expectMessageBox("Tendral", "Can't get mesh from node ", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(bindMesh(*other), 0);
}

TEST_F(Binding, ABoneWithoutFalloffIsBoundWithTheSmallestFraction) {
    Scene scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    ASSERT_TRUE(assignBones(*mod, tabOf({scene.bones[0], scene.bones[1]})));
    mod->state.skinData->bone(1)->falloff = 0.0f;
    ASSERT_EQ(bindMesh(*mod), 1);
    const BoneRecord& bone = *mod->state.skinData->bone(1);
    // A falloff of 0 is replaced by 1e-6 when the distance is worked out, which keeps the distance
    // above zero for a box of any size: a diameter of 10 would give 0.00001.
    EXPECT_FLOAT_EQ(bone.falloffDistance, boxDiameter(bone.bindBox()) * 1e-6f);
}

TEST_F(Binding, RebindingCapturesTheCurrentPose) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    // Taken while the skin is still bound at frame 0, so it holds the deformed shape that
    // rebinding is to replace.
    std::vector<Point3> atTen = evaluatedPoints(scene.tube, FRAME_10);
    ip->SetTime(FRAME_10);
    EXPECT_EQ(rebind(*mod), 1);
    EXPECT_EQ(mod->state.skinData->bindTime, FRAME_10);
    // Bound at frame 10, the mesh there is its own rest shape again.
    std::vector<Point3> rest = evaluatedPoints(scene.tube, FRAME_10);
    Matrix3 world = scene.tube->GetObjectTM(FRAME_10);
    Mesh& mesh = static_cast<TriObject*>(scene.tube->GetObjectRef())->GetMesh();
    for (size_t v = 0; v < rest.size(); ++v)
        EXPECT_LT(distance(rest[v], mesh.getVert(int(v)) * world), 1e-4f) << v;
    // Guards against an empty success: had the skin not been deformed at frame 10 before
    // rebinding, the loop above would hold without any new binding.
    EXPECT_NE(rest, atTen);
}

// The bound node is refused although it is geometry like the bones, so being of a bone kind is not
// enough.
TEST_F(Binding, TheDialogOffersBoneKindsOnlyAndMarksTheBones) {
    Scene scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    INode* helper = ip->CreateObjectNode(
        static_cast<Object*>(ip->CreateInstance(HELPER_CLASS_ID, dummyObjectClassID)));
    EXPECT_FALSE(canAssignAsBone(*mod, scene.tube)); // the bound node
    EXPECT_FALSE(canAssignAsBone(*mod, helper));     // no bone kind
    EXPECT_TRUE(canAssignAsBone(*mod, scene.bones[0]));
    ASSERT_TRUE(assignBones(*mod, tabOf({scene.bones[2]})));
    EXPECT_TRUE(isAssignedBone(*mod, scene.bones[2]));
    EXPECT_FALSE(isAssignedBone(*mod, scene.bones[0]));
}

} // namespace
} // namespace skintest
