// The skin modifier's panel end to end: the plug-in is loaded from the plug-in folder and the
// person works through its rollups, popup menus, dialogs and the viewport's pick mode. The
// test reads the modifier's selections and state bytes through the modifier's header; every
// change goes through the plug-in.
#include "fixture.h"

#include <cmath>

namespace skintest {
namespace {

TEST_F(SkinPanel, LevelButtonsSwitchRollupsAndBoneAtTheBoneLevelReturnsToLevelZero) {
    EXPECT_EQ(rollupTitles(), (std::vector<std::string>{"Tendral 2", "Parameters"}));
    press("Tendral 2", BONE_LEVEL);
    EXPECT_EQ(ip->GetSubObjectLevel(), 2);
    EXPECT_EQ(rollupTitles(), (std::vector<std::string>{"Tendral 2", "Bones"}));
    EXPECT_NE(ip->GetCurPickMode(), nullptr) << "the Bone level picks bones";
    press("Tendral 2", VERTEX_LEVEL);
    EXPECT_EQ(ip->GetSubObjectLevel(), 1);
    EXPECT_EQ(rollupTitles(), (std::vector<std::string>{"Tendral 2", "Vertices"}));
    EXPECT_EQ(ip->GetCommandMode()->ID(), CID_SUBOBJSEL);
    press("Tendral 2", BONE_LEVEL);
    press("Tendral 2", BONE_LEVEL);
    EXPECT_EQ(ip->GetSubObjectLevel(), 0);
    EXPECT_EQ(rollupTitles(), (std::vector<std::string>{"Tendral 2", "Parameters"}));
    EXPECT_EQ(ip->GetCurPickMode(), nullptr);
    EXPECT_EQ(user->transcriptText(), "");
}

TEST_F(SkinPanel, PickModeFollowsCtrlAltAndARightClickSwitchesToUnlinkedBones) {
    press("Tendral 2", BONE_LEVEL);
    ASSERT_TRUE(person::pickNode("BoneA"));
    ASSERT_TRUE(person::pickNode("BoneC", person::CTRL));
    EXPECT_TRUE(boneSelected(0) && !boneSelected(1) && boneSelected(2));
    EXPECT_EQ(scene.bones[0]->GetWireColor(), skin().selectedBonesColor);
    ASSERT_TRUE(person::pickNode("BoneA", person::ALT));
    EXPECT_TRUE(!boneSelected(0) && !boneSelected(1) && boneSelected(2));
    EXPECT_NE(scene.bones[0]->GetWireColor(), skin().selectedBonesColor);
    // The caption of the only selected bone names it.
    char caption[64];
    GetDlgItemText(rollup("Bones"), 1080, caption, sizeof caption);
    EXPECT_STREQ(caption, "BoneC");
    // The right click stays in the pick mode, now picking unlinked bones: every bone of the
    // chain is linked to B, so nothing more is selected.
    ASSERT_TRUE(person::rightClickViewport());
    ASSERT_NE(ip->GetCurPickMode(), nullptr);
    ASSERT_TRUE(person::pickNode("BoneB"));
    EXPECT_TRUE(!boneSelected(0) && !boneSelected(1) && boneSelected(2));
    // Select all and the "%d of %d" caption.
    press("Bones", SELECT_ALL_BONES);
    GetDlgItemText(rollup("Bones"), 1080, caption, sizeof caption);
    EXPECT_STREQ(caption, "3 of 3");
}

TEST_F(SkinPanel, ExcludeWithEveryBoneSelectedAsksTheAllBonesQuestionFirst) {
    selectVertices({NEAR_A});
    press("Vertices", V_SELECT_ALL_BONES);
    user->expectMessageBox("Tendral",
                           "All bones are selected. \n\r\n\rDo you really want to exclude selected "
                           "vertices \n\rfrom all bones?",
                           MB_YESNO | MB_ICONQUESTION)
        .answer(IDNO);
    press("Vertices", EXCLUDE);
    EXPECT_TRUE(included(0, NEAR_A) && included(1, NEAR_A) && included(2, NEAR_A));
    user->expectMessageBox("Tendral",
                           "All bones are selected. \n\r\n\rDo you really want to exclude selected "
                           "vertices \n\rfrom all bones?")
        .answer(IDYES);
    user->expectMessageBox("Excluded", "1 vertices from\n\r3 bones", MB_OK | MB_ICONINFORMATION);
    press("Vertices", EXCLUDE);
    EXPECT_TRUE(!included(0, NEAR_A) && !included(1, NEAR_A) && !included(2, NEAR_A));
    EXPECT_TRUE(included(0, NEAR_A2));
    // Include with every bone selected asks nothing before its dialog.
    user->expectDialog(INCLUDE_DIALOG).click(IDOK);
    user->expectMessageBox("Included", "1 vertices to\n\r3 bones", MB_OK | MB_ICONINFORMATION);
    press("Vertices", INCLUDE);
    EXPECT_TRUE(included(0, NEAR_A) && included(1, NEAR_A) && included(2, NEAR_A));
}

TEST_F(SkinPanel, IncludeWithBothOptionsOffChangesOnlySelectedPairs) {
    selectVertices({NEAR_A, NEAR_A2, NEAR_A3});
    pickBones({"BoneA", "BoneB"});
    user->expectMessageBox("Excluded", "3 vertices from\n\r2 bones");
    press("Vertices", EXCLUDE);
    selectVertices({NEAR_A, NEAR_A2});
    pickBones({"BoneA"});
    user->expectDialog(INCLUDE_DIALOG)
        .expectText(INC_VERTS, "2")
        .expectText(INC_VERT_TOTAL, std::to_string(TUBE_RINGS * TUBE_SIDES))
        .expectText(INC_BONES, "1")
        .expectText(INC_BONE_TOTAL, "3")
        .expectChecked(1104, false)
        .expectChecked(1105, false)
        .click(IDOK);
    user->expectMessageBox("Included", "2 vertices to\n\r1 bones");
    press("Vertices", INCLUDE);
    EXPECT_TRUE(included(0, NEAR_A) && included(0, NEAR_A2));  // selected pairs
    EXPECT_FALSE(included(0, NEAR_A3));                        // vertex not selected
    EXPECT_FALSE(included(1, NEAR_A) || included(1, NEAR_A2)); // bone not selected
    EXPECT_TRUE(included(2, NEAR_A) && included(0, FAR_END));  // untouched elsewhere
    // A Cancel in the dialog changes nothing and shows no summary.
    user->expectDialog(INCLUDE_DIALOG).check(1105).click(IDCANCEL);
    press("Vertices", INCLUDE);
    EXPECT_FALSE(included(1, NEAR_A));
}

TEST_F(SkinPanel, SetWeightAtZeroDoesNothingAndShowsNothing) {
    selectVertices({NEAR_A});
    pickBones({"BoneA"});
    // The spinner keeps typed values within 1..100.
    type("Vertices", SET_WEIGHT_EDIT, "0");
    char text[16];
    GetDlgItemText(rollup("Vertices"), SET_WEIGHT_EDIT, text, sizeof text);
    EXPECT_STREQ(text, "1");
    type("Vertices", SHOW_ZONE_EDIT, "250");
    GetDlgItemText(rollup("Vertices"), SHOW_ZONE_EDIT, text, sizeof text);
    EXPECT_STREQ(text, "100");
    // A 0 that reaches the field without the spinner is read, and "Set Weight, %" then does
    // nothing and asks nothing.
    SetDlgItemText(rollup("Vertices"), SET_WEIGHT_EDIT, "0");
    press("Vertices", SET_WEIGHT);
    EXPECT_EQ(panel().setWeightPercent, 0);
    EXPECT_EQ(forced(0, NEAR_A), 0);
    EXPECT_EQ(user->transcriptText(), "pick \"BoneA\" -> picked\n");
}

TEST_F(SkinPanel, ReportOverOneBoneAndOneVertexShowsTheForcedWeight) {
    selectVertices({NEAR_A});
    pickBones({"BoneA"});
    type("Vertices", SET_WEIGHT_EDIT, "25");
    user->expectMessageBox("Tendral",
                           "Do you really want to assign forced weight = 25\n\rto these 1 selected "
                           "vertices and 1 selected bones?")
        .answer(IDYES);
    press("Vertices", SET_WEIGHT);
    EXPECT_EQ(forced(0, NEAR_A), 25);
    user->expectMessageBox(
        "Tendral", "Influence of 1 selected bone on 1 selected vertex:\n\r\n\rWeight = 25 %",
        MB_OK | MB_ICONINFORMATION);
    press("Vertices", REPORT);
}

TEST_F(SkinPanel, EqualizeOverThreeBonesForces33) {
    selectVertices({NEAR_A, FAR_END});
    press("Vertices", V_SELECT_ALL_BONES);
    user->expectMenu(EFFECTS_MENU).choose("Equalize");
    user->expectMessageBox("Tendral: Effects: Equalize",
                           "Do you really want the 3 selected bones \n\rto have equal exclusive "
                           "influence \n\rover the 2 selected vertices?")
        .answer(IDYES);
    press("Vertices", EFFECTS);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(forced(b, NEAR_A), 33);
        EXPECT_EQ(forced(b, FAR_END), 33);
        EXPECT_EQ(forced(b, NEAR_A2), 0);
    }
}

TEST_F(SkinPanel, BonesLimitKeepsTheOnlyPositiveBoneAndTheFirstOfTwoEqualOnes) {
    // Vertex NEAR_A: only bone C has a weight once A and B are excluded.
    selectVertices({NEAR_A});
    pickBones({"BoneA", "BoneB"});
    user->expectMessageBox("Excluded", "1 vertices from\n\r2 bones");
    press("Vertices", EXCLUDE);
    user->expectMenu(EFFECTS_MENU).choose("Bones Limit");
    user->expectDialog(BONES_LIMIT_DIALOG)
        .expectText(LIMIT_EDIT, "1")
        .expectChecked(1122, true)
        .type(LIMIT_EDIT, "2")
        .click(IDOK);
    press("Vertices", EFFECTS);
    EXPECT_TRUE(included(2, NEAR_A));
    // Vertex FAR_END: A and B forced to 50 each, C gets nothing; a limit of 1 keeps A.
    selectVertices({FAR_END});
    pickBones({"BoneA", "BoneB"});
    type("Vertices", SET_WEIGHT_EDIT, "50");
    user->expectMessageBox("Tendral",
                           "Do you really want to assign forced weight = 50\n\rto these 1 selected "
                           "vertices and 2 selected bones?")
        .answer(IDYES);
    press("Vertices", SET_WEIGHT);
    user->expectMenu(EFFECTS_MENU).choose("Bones Limit");
    user->expectDialog(BONES_LIMIT_DIALOG)
        .expectText(LIMIT_EDIT, "2")
        .type(LIMIT_EDIT, "1")
        .click(IDOK);
    press("Vertices", EFFECTS);
    EXPECT_TRUE(included(0, FAR_END));
    EXPECT_FALSE(included(1, FAR_END));
    EXPECT_FALSE(included(2, FAR_END));
    EXPECT_TRUE(included(2, NEAR_A)) << "only the selected vertex was limited";
}

TEST_F(SkinPanel, ShowZoneAtFiftyPercentMarksAWeightOfExactlyOneHalf) {
    selectVertices({});
    pickBones({"BoneA"});
    type("Vertices", SHOW_ZONE_EDIT, "50");
    user->expectMenu({"Select", "Deselect", "Select zone only", "-", "Cancel"}).choose("Select");
    press("Vertices", SHOW_ZONE);
    EXPECT_TRUE(vertexSelected(NEAR_A));
    EXPECT_FALSE(vertexSelected(FAR_END)) << "bone A hardly reaches the far end";
    // Bone A forced to exactly 50 % at the far end.
    selectVertices({FAR_END});
    user->expectMessageBox("Tendral",
                           "Do you really want to assign forced weight = 50\n\rto these 1 selected "
                           "vertices and 1 selected bones?")
        .answer(IDYES);
    press("Vertices", SET_WEIGHT);
    press("Vertices", DESELECT_ALL_VERTICES);
    user->expectMenu().choose("Select zone only");
    press("Vertices", SHOW_ZONE);
    EXPECT_TRUE(vertexSelected(FAR_END));
    EXPECT_TRUE(vertexSelected(NEAR_A));
    EXPECT_FALSE(vertexSelected(FAR_END - 1));
}

TEST_F(SkinPanel, NamedSetsFillToThirtyOneAndRefuseTheThirtySecond) {
    selectVertices({NEAR_A});
    for (int k = 0; k < 31; ++k) {
        TSTR name = "Set" + std::to_string(k);
        mod->NewSetFromCurSel(name);
    }
    EXPECT_EQ(mod->NumNamedSelSets(), 31);
    TSTR extra = "Extra";
    user->expectMessageBox("Tendral",
                           "Can't create new named selection set. \n\rPlease remove some existing "
                           "sets first.",
                           MB_OK | MB_ICONEXCLAMATION);
    mod->NewSetFromCurSel(extra);
    EXPECT_EQ(mod->NumNamedSelSets(), 31);
    EXPECT_EQ(ip->GetSubObjectNamedSelSets().size(), 31u) << "the host's list is refreshed";
    // Removing set 4 frees its index for the next set, which rewrites the members' bit.
    TSTR removed = "Set4";
    mod->RemoveSubSelSet(removed);
    selectVertices({FAR_END});
    mod->NewSetFromCurSel(extra);
    EXPECT_EQ(mod->GetNamedSelSetName(4), "Extra");
    EXPECT_TRUE(skin().vertexFlags[FAR_END] & (1u << 4));
    EXPECT_FALSE(skin().vertexFlags[NEAR_A] & (1u << 4));
    // Activating a set selects exactly its members.
    TSTR first = "Set0";
    mod->ActivateSubSelSet(first);
    EXPECT_TRUE(vertexSelected(NEAR_A));
    EXPECT_FALSE(vertexSelected(FAR_END));
}

TEST_F(SkinPanel, NamedSetsCombineByTheHostsPositionsAfterARemoval) {
    selectVertices({NEAR_A, NEAR_A2});
    TSTR a = "A", b = "B", c = "C", gone = "Gone";
    mod->NewSetFromCurSel(gone);
    mod->NewSetFromCurSel(a);
    selectVertices({NEAR_A2, NEAR_A3});
    mod->NewSetFromCurSel(b);
    mod->RemoveSubSelSet(gone);
    // The host lists "A", "B" at positions 0 and 1; their entries are 1 and 2.
    Tab<int> sets;
    sets.SetCount(2);
    sets[0] = 0;
    sets[1] = 1;
    mod->NewSetByOperator(c, sets, NEWSET_INTERSECTION);
    EXPECT_EQ(mod->GetNamedSelSetName(0), "C");
    mod->ActivateSubSelSet(c);
    EXPECT_FALSE(vertexSelected(NEAR_A));
    EXPECT_TRUE(vertexSelected(NEAR_A2));
    EXPECT_FALSE(vertexSelected(NEAR_A3));
}

TEST_F(SkinPanel, ReportKeepsTheMeshShrunkWhileSetWeightRestoresIt) {
    selectVertices({NEAR_A});
    pickBones({"BoneA"});
    type("Vertices", SET_WEIGHT_EDIT, "25");
    user->expectMessageBox("Tendral",
                           "Do you really want to assign forced weight = 25\n\rto these 1 selected "
                           "vertices and 1 selected bones?")
        .answer(IDYES);
    press("Vertices", SET_WEIGHT);
    press("Vertices", HIDE_SHOW_MESH);
    EXPECT_EQ(panel().shrunkMode, 1);
    EXPECT_LT(std::fabs(evaluatedPoints(scene.tube, 0)[FAR_END].x), 0.01f);
    user->expectMessageBox(
        "Tendral", "Influence of 1 selected bone on 1 selected vertex:\n\r\n\rWeight = 25 %");
    press("Vertices", REPORT);
    EXPECT_EQ(panel().shrunkMode, 1);
    user->expectMessageBox("Tendral",
                           "Do you really want to assign forced weight = 25\n\rto these 1 selected "
                           "vertices and 1 selected bones?")
        .answer(IDNO);
    press("Vertices", SET_WEIGHT);
    EXPECT_EQ(panel().shrunkMode, 0);
    EXPECT_NEAR(evaluatedPoints(scene.tube, 0)[FAR_END].x, TUBE_LENGTH, 0.01f);
}

TEST_F(SkinPanel, ApplyAndRealTimeSpinnersChangeTheSelectedBonesOnly) {
    press("Tendral 2", BONE_LEVEL);
    ASSERT_TRUE(person::pickNode("BoneB"));
    float falloffB = skin().skinData->bones[1]->falloff;
    // "Falloff, %" 0 and "Strength" 2: only the strength changes.
    type("Bones", 1044, "0");
    type("Bones", 1046, "2");
    press("Bones", 1078);
    EXPECT_FLOAT_EQ(skin().skinData->bones[1]->strength, 2.0f);
    EXPECT_FLOAT_EQ(skin().skinData->bones[1]->falloff, falloffB);
    EXPECT_FLOAT_EQ(skin().skinData->bones[0]->strength, 1.0f);
    // A spinner drag changes the bones only in real-time mode.
    ASSERT_TRUE(person::dragSpinner(rollup("Bones"), 1048, 5));
    EXPECT_FLOAT_EQ(skin().skinData->bones[1]->strength, 2.0f);
    press("Bones", 1089);
    EXPECT_EQ(panel().realTimeMode, 1);
    ASSERT_TRUE(person::dragSpinner(rollup("Bones"), 1048, 5));
    EXPECT_GT(skin().skinData->bones[1]->strength, 2.0f);
}

TEST_F(SkinPanel, BoneMenuSelectByNameAndShowVertsByStatus) {
    selectVertices({});
    // Shift-pick opens the bone menu; at the Vertex level every entry is offered.
    press("Vertices", V_PICK_BONES);
    user->expectMenu({"Unlinked Bones...", "Unlinked Vertices...", "Visualize One", "Visualize All",
                      "Visualize Viewer", "-", "Cancel"})
        .choose("Cancel");
    ASSERT_TRUE(person::pickNode("BoneA", person::SHIFT));
    // By name: only the bones are listed, the selection is replaced by the choice.
    user->expectSelectByName("Select/Deselect Bones")
        .listing({"BoneA", "BoneB", "BoneC"})
        .choose({"BoneC"});
    press("Vertices", 1155);
    EXPECT_TRUE(!boneSelected(0) && !boneSelected(1) && boneSelected(2));
    // Exclude two vertices from C, then select exactly the vertices C excludes.
    selectVertices({NEAR_A, FAR_END});
    user->expectMessageBox("Excluded", "2 vertices from\n\r1 bones");
    press("Vertices", EXCLUDE);
    selectVertices({NEAR_A2});
    user->expectMenu({"Excluded", "Included", "Maximum Zone", "-", "Cancel"}).choose("Excluded");
    user->expectMenu({"Select", "Select only", "Deselect", "-", "Cancel"}).choose("Select only");
    press("Vertices", 1037);
    EXPECT_TRUE(vertexSelected(NEAR_A) && vertexSelected(FAR_END));
    EXPECT_FALSE(vertexSelected(NEAR_A2));
    // "Hide" hides every bone node, "Show" brings them back.
    press("Tendral 2", 1147);
    EXPECT_TRUE(scene.bones[0]->IsHidden() && scene.bones[2]->IsHidden());
    press("Tendral 2", 1146);
    EXPECT_FALSE(scene.bones[0]->IsHidden() || scene.bones[2]->IsHidden());
}

TEST_F(SkinPanel, CommandsWithoutSelectionsShowTheirWarnings) {
    selectVertices({});
    user->expectMessageBox("Tendral", "No bones are selected\n\rSelect some bones first",
                           MB_OK | MB_ICONEXCLAMATION);
    press("Vertices", REPORT);
    pickBones({"BoneA"});
    user->expectMessageBox("Tendral", "No vertices are selected\n\rSelect some vertices first",
                           MB_OK | MB_ICONEXCLAMATION);
    press("Vertices", EXCLUDE);
    user->expectMenu(EFFECTS_MENU).choose("Cancel");
    press("Vertices", EFFECTS);
    // Every expected box and menu was shown.
    EXPECT_EQ(user->pendingSteps(), 0u);
}

// Other programs in the host reach the skin through the modifier's generic property entry.
TEST_F(SkinPanel, PropertyEntryOfTheLoadedModifierAnswersCounts) {
    SkinQueryRecord record{};
    EXPECT_EQ(mod->SetProperty(SKINPROP_BONE_COUNT, &record), 3);
    EXPECT_EQ(mod->SetProperty(SKINPROP_VERTEX_COUNT, &record), skin().skinData->vertexCount());
    EXPECT_EQ(mod->SetProperty(0x10000, &record), 0);
}

} // namespace
} // namespace skintest
