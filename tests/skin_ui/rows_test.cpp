// The panel's remaining commands, each pressed as a person would, and every property code sent
// to the loaded modifier's generic property entry.
#include "fixture.h"

#include "host/interface.h"
#include "skinres/resource.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace skintest {
namespace {

// The tube has no vertices beyond its rings. Two neighbouring rings are joined by two triangles
// per side, which is where the face count in the Face ID test comes from.
constexpr int VERTEX_COUNT = TUBE_RINGS * TUBE_SIDES;
const std::vector<std::string> SELECT_MENU = {"Select", "Deselect", "Select only", "-", "Cancel"};
const std::vector<std::string> ZONE_MENU = {"Select", "Deselect", "Select zone only", "-",
                                            "Cancel"};
const std::vector<std::string> UNLINKED_VERTICES_MENU = {
    "Select", "Deselect", "Select only", "Exclude", "Include", "-", "Cancel"};
// Entry order matters here: the bone menu test appends " (greyed)" to entry 1, so an entry
// inserted before "Unlinked Vertices..." would make it grey the wrong one.
const std::vector<std::string> BONE_MENU = {"Unlinked Bones...",
                                            "Unlinked Vertices...",
                                            "Visualize One",
                                            "Visualize All",
                                            "Visualize Viewer",
                                            "-",
                                            "Cancel"};

// Adds readers that return whole selections, so one comparison shows both what a command selected
// and what it left alone. They read the modifier's data directly; setProperty goes through the
// plug-in's own entry.
class SkinRows : public SkinPanel {
protected:
    using Bones = std::array<bool, 3>;
    // The flags stand in bone index order A, B, C, so {false, true, true} means that B and C are
    // selected and A is not.
    Bones selectedBones() { return {boneSelected(0), boneSelected(1), boneSelected(2)}; }
    // Collects indices in ascending order, as dominatedBy does, so the two lists can be compared
    // with == without sorting.
    std::vector<int> selectedVertices() {
        std::vector<int> v;
        for (int i = 0; i < int(skin().vertexFlags.size()); ++i)
            if (vertexSelected(i)) v.push_back(i);
        return v;
    }
    // The vertices whose dominant bone (the first of the largest weight) is b, by the weights
    // the plug-in holds now.
    std::vector<int> dominatedBy(int b) {
        // Evaluating first makes the plug-in compute its weights. The table may be absent before
        // this, since a bone pick frees it.
        evaluatedPoints(scene.tube, 0);
        const InfluenceTable* table = skin().influenceTable.get();
        // EXPECT lets the function go on after a failure, and ASSERT can't be used in a function
        // that returns a value. The table test in the loop condition therefore keeps a null table
        // from being read, and the result is then an empty list.
        EXPECT_NE(table, nullptr);
        std::vector<int> v;
        for (int i = 0; table && i < table->vertexCount(); ++i) {
            int best = 0;
            // The strict comparison keeps the lower index on a tie: weights 0.2, 0.4, 0.4 give
            // bone 1. A vertex whose weights are all 0 falls to bone 0, which the Maximum Zone
            // test relies on.
            for (int k = 1; k < table->boneCount(); ++k)
                if (table->weight(i, k) > table->weight(i, best)) best = k;
            if (best == b) v.push_back(i);
        }
        return v;
    }
    // Needs the Bones rollup open, so the panel must be at the Bone level. With one bone selected
    // the text is that bone's name, otherwise a count such as "2 of 3".
    std::string caption() {
        char text[64] = {};
        GetDlgItemText(rollup("Bones"), IDC_INFLUENCE_GROUP, text, sizeof text);
        return text;
    }
    // Bone C no longer hangs below B: A and B stay linked, C is linked to neither.
    void unlinkBoneC() { scene.bones[2]->Detach(0); }
    // The record carries both the question and the answer, so a caller that reuses one sends along
    // whatever the previous call left in its fields.
    int setProperty(ULONG code, SkinQueryRecord& r) { return mod->SetProperty(code, &r); }
};

// ---- Bone selection buttons ---------------------------------------------------------------

TEST_F(SkinRows, BoneSelectionButtonsOfBothRollupsStartingFromBoneA) {
    // A row presses pick to enter the pick mode, picks BoneA, then presses button; after is the
    // selection expected from that start.
    struct Row {
        int level;
        const char* rollup;
        int pick, button;
        Bones after;
    };
    // From {true, false, false}, deselecting gives no bones and inverting gives B and C. The two
    // rollups have their own control IDs for the same commands, so both sets are tried.
    const Row rows[] = {
        {2, "Bones", IDC_PICK_BONES, IDC_DESELECT_ALL_BONES, {false, false, false}},
        {2, "Bones", IDC_PICK_BONES, IDC_INVERT_BONES, {false, true, true}},
        {1, "Vertices", IDC_V_PICK_BONES, IDC_V_DESELECT_ALL_BONES, {false, false, false}},
        {1, "Vertices", IDC_V_PICK_BONES, IDC_V_INVERT_BONES, {false, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rollup) + " " + std::to_string(row.button));
        // Pressing the Bone button while already at the Bone level returns to level 0 and closes
        // the rollup, so the button is pressed just when the level has to change.
        if (ip->GetSubObjectLevel() != row.level)
            press("Tendral 2", row.level == 2 ? BONE_LEVEL : VERTEX_LEVEL);
        press(row.rollup, row.pick);
        // The rows share one scene, so the third starts with the B and C that the second left
        // behind. A plain pick has to replace them, and the assertion below confirms that it did.
        ASSERT_TRUE(person::pickNode("BoneA"));
        ASSERT_EQ(selectedBones(), (Bones{true, false, false}));
        press(row.rollup, row.button);
        EXPECT_EQ(selectedBones(), row.after);
        // The wire colour must agree with the selection in both directions: selected bones take
        // the colour and the others give it up.
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(scene.bones[b]->GetWireColor() == skin().selectedBonesColor, row.after[b]);
        // Just the Bones rollup has this caption. In these rows B is selected exactly when two
        // bones are, so after[1] is enough to choose between the two texts.
        if (row.level == 2) {
            EXPECT_EQ(caption(), row.after[1] ? "2 of 3" : "0 of 3");
        }
    }
}

TEST_F(SkinRows, PickUnlinkedBonesButtonsSelectTheBonesNotLinkedToThePickedOne) {
    // In the unbroken chain each bone is linked to the others, so a pick in this mode would select
    // nothing. Detaching C gives it one bone to find.
    unlinkBoneC();
    struct Row {
        int level;
        const char* rollup;
        int button, deselect;
    };
    const Row rows[] = {{2, "Bones", IDC_PICK_UNLINKED_BONES, IDC_DESELECT_ALL_BONES},
                        {1, "Vertices", IDC_V_PICK_UNLINKED_BONES, IDC_V_DESELECT_ALL_BONES}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rollup);
        // The level differs from the current one in both rows (0 to 2, then 2 to 1), so the Bone
        // button never acts as a way back to level 0 here.
        press("Tendral 2", row.level == 2 ? BONE_LEVEL : VERTEX_LEVEL);
        // Without this the second row would start with C still selected from the first, and the
        // check would pass even if the pick did nothing.
        press(row.rollup, row.deselect);
        press(row.rollup, row.button);
        ASSERT_TRUE(person::pickNode("BoneA"));
        EXPECT_EQ(selectedBones(), (Bones{false, false, true}));
    }
}

TEST_F(SkinRows, BonesByNameFromTheBonesRollupReplacesTheSelection) {
    press("Tendral 2", BONE_LEVEL);
    ASSERT_TRUE(person::pickNode("BoneA"));
    // The expected answer is queued before the press, because the press itself opens the list.
    // BoneA comes up highlighted as the current selection and is dropped because it isn't among
    // the chosen names.
    user->expectSelectByName("Select/Deselect Bones")
        .listing({"BoneA", "BoneB", "BoneC"})
        .highlighting({"BoneA"})
        .choose({"BoneB", "BoneC"});
    press("Bones", IDC_BONES_BY_NAME);
    EXPECT_EQ(selectedBones(), (Bones{false, true, true}));
    EXPECT_EQ(caption(), "2 of 3");
}

TEST_F(SkinRows, FalloffSpinnerDragsInRealTimeChangeTheSelectedBone) {
    press("Tendral 2", BONE_LEVEL);
    ASSERT_TRUE(person::pickNode("BoneB"));
    float before = skin().skinData->bones[1]->falloff;
    // Real-time mode has to be on before the drag; with it off a drag moves the spinner but leaves
    // the bone's value as it was.
    press("Bones", IDC_REAL_TIME);
    ASSERT_TRUE(person::dragSpinner(rollup("Bones"), IDC_FALLOFF_SPIN, 5));
    EXPECT_NE(skin().skinData->bones[1]->falloff, before);
    // The bone stores falloff as a fraction while the panel holds a percentage, so 0.5 on the bone
    // corresponds to 50 in the panel.
    EXPECT_FLOAT_EQ(skin().skinData->bones[1]->falloff * 100.0f, panel().panelFalloffPercent);
}

// ---- Vertex buttons -----------------------------------------------------------------------

TEST_F(SkinRows, VertexSelectionButtonsSwitchShrunkModeOff) {
    struct Row {
        int button;
        size_t count; // selected afterwards, starting from NEAR_A alone
        bool nearA;
    };
    // Starting from one selected vertex out of N, the buttons must leave N, N - 1 and 0. The nearA
    // flag tells apart an inverted selection from one that merely has the right size.
    const Row rows[] = {{IDC_SELECT_ALL_VERTICES, size_t(VERTEX_COUNT), true},
                        {IDC_INVERT_VERTICES, size_t(VERTEX_COUNT - 1), false},
                        {IDC_DESELECT_ALL_VERTICES, 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        // The start state is rebuilt for each row, and shrunk mode is asserted to be on, so that
        // the 0 checked afterwards is the work of the button under test.
        selectVertices({NEAR_A});
        press("Vertices", HIDE_SHOW_MESH);
        ASSERT_EQ(panel().shrunkMode, 1);
        press("Vertices", row.button);
        EXPECT_EQ(selectedVertices().size(), row.count);
        EXPECT_EQ(vertexSelected(NEAR_A), row.nearA);
        EXPECT_EQ(panel().shrunkMode, 0);
    }
    // An empty transcript shows that none of these buttons asked a question or opened a menu.
    EXPECT_EQ(user->transcriptText(), "");
}

TEST_F(SkinRows, UnlinkedVerticesButtonActsOnVerticesOfBonesUnlinkedToTheSelection) {
    unlinkBoneC();
    selectVertices({});
    pickBones({"BoneA"});
    // Taken after C is detached and before any exclusion, so it reflects the original weights.
    std::vector<int> ofC = dominatedBy(2);
    // The exclusion checks below use FAR_END as the sample vertex, which is meaningful just if C
    // dominates it.
    ASSERT_TRUE(std::find(ofC.begin(), ofC.end(), FAR_END) != ofC.end());
    // A is linked to B only: "Select only" leaves exactly the vertices that C dominates.
    user->expectMenu(UNLINKED_VERTICES_MENU).choose("Select only");
    press("Vertices", IDC_UNLINKED_VERTICES);
    EXPECT_EQ(selectedVertices(), ofC);
    // "Exclude" takes those vertices from the selected bone A, not from C.
    user->expectMenu(UNLINKED_VERTICES_MENU).choose("Exclude");
    press("Vertices", IDC_UNLINKED_VERTICES);
    EXPECT_FALSE(included(0, FAR_END));
    EXPECT_TRUE(included(2, FAR_END));
    EXPECT_TRUE(included(0, NEAR_A));
    // No selected bone: the warning, and no menu.
    press("Vertices", IDC_V_DESELECT_ALL_BONES);
    user->expectMessageBox("Tendral", "No bones are selected\n\rSelect some bones first",
                           MB_OK | MB_ICONEXCLAMATION);
    press("Vertices", IDC_UNLINKED_VERTICES);
}

TEST_F(SkinRows, BoneMenuUnlinkedBonesAndUnlinkedVerticesOfThePickedBone) {
    unlinkBoneC();
    // At the Bone level the menu greys "Unlinked Vertices...". Unlinked bones of C, "Select
    // only": A and B.
    press("Tendral 2", BONE_LEVEL);
    // A copy is changed because the same test later expects the menu with the entry enabled, once
    // the panel is at the Vertex level.
    std::vector<std::string> greyed = BONE_MENU;
    greyed[1] += " (greyed)";
    // One Shift-pick opens both menus in turn, so their answers are queued in that order before
    // the pick.
    user->expectMenu(greyed).choose("Unlinked Bones...");
    user->expectMenu(SELECT_MENU).choose("Select only");
    ASSERT_TRUE(person::pickNode("BoneC", person::SHIFT));
    EXPECT_EQ(selectedBones(), (Bones{true, true, false}));
    // Besides clearing the selection, this leaves the panel at the Vertex level, which the press
    // on the Vertices rollup below needs.
    selectVertices({});
    // Has to be read before the exclusion: once C is excluded from these vertices its weights
    // there are gone, and the same call would no longer list them.
    std::vector<int> ofC = dominatedBy(2);
    press("Vertices", V_PICK_BONES);
    // Unlinked vertices of A, "Exclude": the vertices C dominates leave C, their dominant bone.
    user->expectMenu(BONE_MENU).choose("Unlinked Vertices...");
    user->expectMenu(UNLINKED_VERTICES_MENU).choose("Exclude");
    ASSERT_TRUE(person::pickNode("BoneA", person::SHIFT));
    // With an empty list the loop would merely check that nothing was excluded and could pass
    // without testing the command.
    ASSERT_FALSE(ofC.empty());
    // Checks the whole tube, so an exclusion that reaches one vertex too many, or takes A or B
    // instead of C, also fails. This differs from the rollup button, whose "Exclude" acts on the
    // selected bones.
    for (int v = 0; v < VERTEX_COUNT; ++v) {
        bool dominatedByC = std::find(ofC.begin(), ofC.end(), v) != ofC.end();
        EXPECT_EQ(included(2, v), !dominatedByC) << v;
        EXPECT_TRUE(included(0, v) && included(1, v)) << v;
    }
}

TEST_F(SkinRows, MaximumZoneMarksTheDominatedVerticesAndBoneZeroTakesTheUnweighted) {
    // FAR_END excluded from every bone: all its weights are 0.
    selectVertices({FAR_END});
    press("Vertices", V_SELECT_ALL_BONES);
    user->expectMessageBox("Tendral",
                           "All bones are selected. \n\r\n\rDo you really want to exclude selected "
                           "vertices \n\rfrom all bones?")
        .answer(IDYES);
    user->expectMessageBox("Excluded", "1 vertices from\n\r3 bones");
    press("Vertices", EXCLUDE);
    pickBones({"BoneA"});
    // Computed after the exclusion, so FAR_END is already without weight and counts as bone 0's
    // under the tie rule of dominatedBy.
    std::vector<int> ofA = dominatedBy(0);
    user->expectMenu({"Excluded", "Included", "Maximum Zone", "-", "Cancel"})
        .choose("Maximum Zone");
    user->expectMenu(ZONE_MENU).choose("Select zone only");
    press("Vertices", IDC_SHOW_VERTS);
    EXPECT_EQ(selectedVertices(), ofA);
    EXPECT_TRUE(vertexSelected(NEAR_A));
    EXPECT_TRUE(vertexSelected(FAR_END));
    // Its neighbour still has weights and stays outside the zone, which shows that FAR_END got in
    // through its zero weights and not because bone A reaches that end.
    EXPECT_FALSE(vertexSelected(FAR_END - 1));
}

TEST_F(SkinRows, EffectsSelectVertsByFaceIdSelectsTheVerticesOfThatMaterial) {
    selectVertices({NEAR_A});
    user->expectMenu(EFFECTS_MENU).choose("Select Verts by Face ID");
    user->expectDialog(IDD_SELECT_BY_MATERIAL).type(IDC_MAT_ID, "1").click(IDOK);
    // The face count is rings minus one, times sides, times two: 4 rings of 8 sides would give 3 *
    // 8 * 2 = 48. The whole tube carries material 1, so all its vertices are found.
    user->expectMessageBox(
        "Tendral",
        "Material ID: 1 \n\r\n\rFaces found: " + std::to_string((TUBE_RINGS - 1) * TUBE_SIDES * 2) +
            " \n\rVerts found: " + std::to_string(VERTEX_COUNT) + " \n\r\n\rSelection set: <none>",
        MB_OK | MB_ICONINFORMATION);
    press("Vertices", EFFECTS);
    EXPECT_EQ(selectedVertices().size(), size_t(VERTEX_COUNT));
}

TEST_F(SkinRows, ResetMenuResetsExclusionAfterTheQuestion) {
    selectVertices({NEAR_A});
    pickBones({"BoneA"});
    user->expectMessageBox("Excluded", "1 vertices from\n\r1 bones");
    press("Vertices", EXCLUDE);
    const std::string question =
        "Do you really want to Reset?\n\rAll Vertex/Bone exclusion data will be lost";
    const std::vector<std::string> menu = {"Reset exclusion", "Reset forced weights", "-",
                                           "Cancel"};
    user->expectMenu(menu).choose("Reset exclusion");
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter by habit keeps the exclusions.
    // The No answer here must leave the pair excluded.
    user->expectMessageBox("Tendral", question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        .answer(IDNO);
    press("Vertices", IDC_RESET);
    EXPECT_FALSE(included(0, NEAR_A));
    user->expectMenu(menu).choose("Reset exclusion");
    user->expectMessageBox("Tendral", question).answer(IDYES);
    // The summary counts all vertices and all three bones although a single pair was excluded and
    // a single pair is selected: the reset ignores the selection.
    user->expectMessageBox("Included", std::to_string(VERTEX_COUNT) + " vertices to\n\r3 bones",
                           MB_OK | MB_ICONINFORMATION);
    press("Vertices", IDC_RESET);
    EXPECT_TRUE(included(0, NEAR_A));
}

TEST_F(SkinRows, ResetMenuResetsForcedWeightsOfTheSelectionOrOfEverything) {
    selectVertices({NEAR_A, FAR_END});
    pickBones({"BoneA", "BoneC"});
    type("Vertices", SET_WEIGHT_EDIT, "25");
    user->expectMessageBox("Tendral",
                           "Do you really want to assign forced weight = 25\n\rto these 2 selected "
                           "vertices and 2 selected bones?")
        .answer(IDYES);
    press("Vertices", SET_WEIGHT);
    ASSERT_EQ(forced(2, FAR_END), 25);
    // Narrows the selection to one of the four forced pairs, so that "Selected" and "All" give
    // different results.
    selectVertices({NEAR_A});
    pickBones({"BoneA"});
    struct Row {
        const char* scope;
        int nearA, farEndA, nearC, farEndC; // forced weights afterwards
    };
    // Row order matters. "Selected" clears A at NEAR_A and leaves the other three pairs at 25;
    // "All" then clears those three. The other way round, "Selected" would find nothing left to
    // reset.
    const Row rows[] = {{"Selected", 0, 25, 25, 25}, {"All", 0, 0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scope);
        // The press leads through two menus and a question, answered in the order they are queued.
        user->expectMenu({"Reset exclusion", "Reset forced weights", "-", "Cancel"})
            .choose("Reset forced weights");
        user->expectMenu({"Selected", "All", "-", "Cancel"}).choose(row.scope);
        user->expectMessageBox("Tendral", "Do you really want to reset forced weights?",
                               MB_YESNO | MB_ICONQUESTION)
            .answer(IDYES);
        press("Vertices", IDC_RESET);
        EXPECT_EQ(forced(0, NEAR_A), row.nearA);
        EXPECT_EQ(forced(0, FAR_END), row.farEndA);
        EXPECT_EQ(forced(2, FAR_END), row.farEndC);
        EXPECT_EQ(forced(2, NEAR_A), row.nearC);
    }
}

// ---- Main and "Parameters" rollups --------------------------------------------------------

TEST_F(SkinRows, VisualizeShowsTheNodesVertexColoursInAShadedViewport) {
    ViewExp* vpt = ip->GetActiveViewport();
    ASSERT_NE(vpt, nullptr);
    // Sets a known state that differs from the expected one, so the comparison after the press
    // proves that the button changed the viewport.
    vpt->getGW()->setRndLimits(GW_WIREFRAME);
    // The host's command list may already hold entries, so the test checks that exactly one was
    // added.
    size_t commandsBefore = ip->GetExecutedCommands().size();
    press("Tendral 2", IDC_VISUALIZE);
    EXPECT_EQ(skin().visualize, 1);
    EXPECT_EQ(scene.tube->GetCVertMode(), 1);
    EXPECT_EQ(scene.tube->GetShadeCVerts(), 0);
    EXPECT_EQ(vpt->getGW()->getRndLimits(), 0x80u);
    ASSERT_EQ(ip->GetExecutedCommands().size(), commandsBefore + 1);
    EXPECT_EQ(ip->GetExecutedCommands().back(), 41);
    // The colours follow the bone selection: a pick frees the weights.
    evaluatedPoints(scene.tube, 0);
    // Makes sure there is a table to free; otherwise the null check after the pick would prove
    // nothing.
    ASSERT_NE(skin().influenceTable, nullptr);
    press("Tendral 2", BONE_LEVEL);
    ASSERT_TRUE(person::pickNode("BoneB"));
    EXPECT_EQ(skin().influenceTable, nullptr);
    // Off again: shaded vertex colours, not shown.
    press("Tendral 2", IDC_VISUALIZE);
    EXPECT_EQ(skin().visualize, 0);
    EXPECT_EQ(scene.tube->GetCVertMode(), 0);
    EXPECT_EQ(scene.tube->GetShadeCVerts(), 1);
    ip->ReleaseViewport(vpt);
}

// A state byte changed through the property entry keeps the cached weights until a refresh.
TEST_F(SkinRows, RefreshButtonsAndTheChangedCodeRecomputeTheWeights) {
    struct Row {
        int level;
        const char* rollup; // none: the property code 0x10106
        int button;
        int bone, vertex; // a pair of positive weight, excluded before the refresh
    };
    // Three ways to refresh: the button on the main rollup, the one in "Parameters", and the
    // property code. Each uses a different bone and vertex, so an exclusion left by an earlier row
    // can't affect a later one.
    const Row rows[] = {{1, "Tendral 2", IDC_MAIN_REFRESH, 0, NEAR_A},
                        {0, "Parameters", IDC_P_REFRESH, 1, 3 * TUBE_SIDES},
                        {0, nullptr, 0, 2, FAR_END}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rollup ? row.rollup : "0x10106");
        // Level 0 is reached from level 1 by pressing the Vertex button again, so this one press
        // serves both directions. The third row is already at level 0 and skips it.
        if (ip->GetSubObjectLevel() != row.level) press("Tendral 2", VERTEX_LEVEL);
        ASSERT_EQ(ip->GetSubObjectLevel(), row.level);
        evaluatedPoints(scene.tube, 0);
        // A pair that had no weight to begin with would read 0 after the refresh whatever the
        // refresh did.
        ASSERT_GT(skin().influenceTable->weight(row.vertex, row.bone), 0.0f);
        SkinQueryRecord r{};
        // The four words are bone, vertex, included and forced weight; a 0 in the third excludes
        // the pair. They are copied in as raw bytes because this code doesn't use the record's
        // named fields.
        int32_t words[4] = {row.bone, row.vertex, 0, 0};
        std::memcpy(&r, words, sizeof words);
        ASSERT_EQ(setProperty(SKINPROP_SET_STATE, r), 0);
        EXPECT_FALSE(included(row.bone, row.vertex));
        evaluatedPoints(scene.tube, 0);
        EXPECT_GT(skin().influenceTable->weight(row.vertex, row.bone), 0.0f) << "still cached";
        if (row.rollup) {
            // Shrinks the mesh and writes 40 straight into the edit field, bypassing the spinner.
            // The checks at the end of the loop then show that the main refresh button reads the
            // field and restores the mesh.
            if (row.level == 1) {
                press("Vertices", HIDE_SHOW_MESH);
                SetDlgItemText(rollup("Vertices"), SET_WEIGHT_EDIT, "40");
            }
            press(row.rollup, row.button);
        } else {
            EXPECT_EQ(setProperty(SKINPROP_CHANGED, r), 0);
        }
        evaluatedPoints(scene.tube, 0);
        EXPECT_EQ(skin().influenceTable->weight(row.vertex, row.bone), 0.0f);
        if (row.level == 1) {
            EXPECT_EQ(panel().setWeightPercent, 40) << "the panel's values are read";
            EXPECT_EQ(panel().shrunkMode, 0);
        }
    }
    EXPECT_EQ(user->transcriptText(), "");
}

TEST_F(SkinRows, OptionsInfoAndAboutOpenTheirDialogs) {
    press("Tendral 2", BONE_LEVEL);
    ASSERT_TRUE(person::pickNode("BoneB"));
    // The second press at the Bone level goes back to level 0, where the "Parameters" rollup is
    // open. BoneB stays selected, which the colour checks and the "1" in the Info dialog depend
    // on.
    press("Tendral 2", BONE_LEVEL);
    ASSERT_EQ(ip->GetSubObjectLevel(), 0);
    // Options: its OK keeps the colour and every bone shows it at once.
    user->expectDialog(IDD_OPTIONS).pickColor(IDC_COLOR_SELECTED_BONES, 0x00AA00).click(IDOK);
    press("Parameters", IDC_P_OPTIONS);
    EXPECT_EQ(skin().selectedBonesColor, 0x00AA00u);
    EXPECT_EQ(scene.bones[1]->GetWireColor(), 0x00AA00u);
    EXPECT_NE(scene.bones[0]->GetWireColor(), 0x00AA00u);
    // Cancel restores it.
    user->expectDialog(IDD_OPTIONS).pickColor(IDC_COLOR_SELECTED_BONES, 0x0000AA).click(IDCANCEL);
    press("Parameters", IDC_P_OPTIONS);
    EXPECT_EQ(skin().selectedBonesColor, 0x00AA00u);
    EXPECT_EQ(scene.bones[1]->GetWireColor(), 0x00AA00u);
    // Info: the counts of this skin.
    user->expectDialog(IDD_STATUS)
        .expectText(IDC_STATUS_APPLIED_TO, "Tube")
        .expectText(IDC_STATUS_VERTICES, std::to_string(VERTEX_COUNT))
        .expectText(IDC_STATUS_BONES, "3")
        .expectText(IDC_STATUS_SELECTED_BONES, "1")
        .key(VK_ESCAPE);
    press("Parameters", IDC_P_INFO);
    // About: the picture and the build date.
    user->expectDialog(IDD_ABOUT).expectText(IDC_ABOUT_DATE, "10/05/1999").key(VK_RETURN);
    press("Parameters", IDC_P_ABOUT);
    EXPECT_EQ(user->pendingSteps(), 0u);
}

// ---- Property codes -----------------------------------------------------------------------

TEST_F(SkinRows, PropertyCodesOfBoneInformationAndSettings) {
    SkinQueryRecord r{};
    // 0x10102 by index.
    r.second = 1;
    ASSERT_EQ(setProperty(SKINPROP_BONE_INFO, r), 1);
    EXPECT_STREQ(r.boneName, "BoneB");
    EXPECT_EQ(r.boneNode, scene.bones[1]->GetHandle());
    EXPECT_FLOAT_EQ(r.falloffPercent, skin().skinData->bones[1]->falloff * 100.0f);
    EXPECT_FLOAT_EQ(r.strength, 1.0f);
    EXPECT_EQ(r.boneSelected, 0);
    // 0x10103 by name, and a name no bone has.
    r = SkinQueryRecord{};
    std::strcpy(r.boneName, "BoneC");
    ASSERT_EQ(setProperty(SKINPROP_BONE_BY_NAME, r), 1);
    EXPECT_EQ(r.second, 2);
    EXPECT_EQ(r.boneNode, scene.bones[2]->GetHandle());
    r = SkinQueryRecord{};
    // "Bone" is a prefix of all three names, so a lookup that compared just the beginning would
    // wrongly find one. The strength of 7 is there to show that a failed lookup clears the whole
    // record.
    std::strcpy(r.boneName, "Bone");
    r.strength = 7.0f;
    EXPECT_EQ(setProperty(SKINPROP_BONE_BY_NAME, r), 0);
    SkinQueryRecord zero{};
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
    // 0x10101: the bind box as bound, and C's current box once B has turned at frame 10.
    r = SkinQueryRecord{};
    // The first field is the time and the second the bone; SKINPROP_BIND_TIME asks for the box as
    // it was when bound, instead of at a frame.
    r.first = SKINPROP_BIND_TIME;
    r.second = 2;
    ASSERT_EQ(setProperty(SKINPROP_BONE_BOX, r), 1);
    const BoneRecord& c = *skin().skinData->bones[2];
    // The record stores the box centre in elements 9 to 11, while bindFrame keeps it in column 3
    // of its rows. For k = 1, boxMatrix[10] must equal m[1][3].
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(r.boxMatrix[9 + k], c.bindFrame.m[k][3]);
    EXPECT_FLOAT_EQ(r.boxHalfSize[0], c.bindHalfSize.x);
    EXPECT_NEAR(r.boxMatrix[9], 25.0f, 1e-4f);
    r.first = FRAME_10;
    ASSERT_EQ(setProperty(SKINPROP_BONE_BOX, r), 1);
    // C's centre is bound at x = 25. C hangs below B, so turning B carries that point along, and
    // the expected place is the bound centre turned the same way.
    Point3 centre = turnedByB(Point3(25.0f, 0.0f, 0.0f));
    EXPECT_NEAR(r.boxMatrix[9], centre.x, 1e-3f);
    EXPECT_NEAR(r.boxMatrix[10], centre.y, 1e-3f);
    // Index 3 is one past the last bone and must be refused.
    r.second = 3;
    EXPECT_EQ(setProperty(SKINPROP_BONE_BOX, r), 0);
    // 0x10104 and 0x10105: falloff in percent, strength; 0 changes nothing.
    r = SkinQueryRecord{};
    r.second = 0;
    // Falloff goes in as a percentage and is stored divided by 100, so 50 becomes 0.5; strength is
    // stored unchanged.
    r.falloffPercent = 50.0f;
    r.strength = 3.0f;
    EXPECT_EQ(setProperty(SKINPROP_SET_FALLOFF, r), 1);
    EXPECT_EQ(setProperty(SKINPROP_SET_STRENGTH, r), 1);
    EXPECT_FLOAT_EQ(skin().skinData->bones[0]->falloff, 0.5f);
    EXPECT_FLOAT_EQ(skin().skinData->bones[0]->strength, 3.0f);
    r.falloffPercent = 0.0f;
    r.strength = 0.0f;
    // A zero still returns 1, so a caller can't tell from the result that the value was left
    // alone.
    EXPECT_EQ(setProperty(SKINPROP_SET_FALLOFF, r), 1);
    EXPECT_EQ(setProperty(SKINPROP_SET_STRENGTH, r), 1);
    EXPECT_FLOAT_EQ(skin().skinData->bones[0]->falloff, 0.5f);
    EXPECT_FLOAT_EQ(skin().skinData->bones[0]->strength, 3.0f);
}

TEST_F(SkinRows, PropertyCodesOfSelectionUpdateTheOpenPanel) {
    // The Bones rollup has to be open, because the test reads its caption after each change of the
    // bone selection.
    press("Tendral 2", BONE_LEVEL);
    SkinQueryRecord r{};
    // 0x10107: B selected, shown on its node and in the caption.
    r.second = 1;
    r.boneSelected = 1;
    EXPECT_EQ(setProperty(SKINPROP_SELECT_BONE, r), 1);
    EXPECT_EQ(selectedBones(), (Bones{false, true, false}));
    EXPECT_EQ(scene.bones[1]->GetWireColor(), skin().selectedBonesColor);
    EXPECT_EQ(caption(), "BoneB");
    // 0x1010B: invert.
    r.first = 2;
    EXPECT_EQ(setProperty(SKINPROP_SELECT_BONES, r), 0);
    EXPECT_EQ(selectedBones(), (Bones{true, false, true}));
    EXPECT_EQ(caption(), "2 of 3");
    // 0x10109, 0x10108, 0x1010A on vertices.
    r = SkinQueryRecord{};
    r.first = FAR_END;
    r.second = 1;
    EXPECT_EQ(setProperty(SKINPROP_SELECT_VERTEX, r), 0);
    EXPECT_EQ(selectedVertices(), (std::vector<int>{FAR_END}));
    // The 7 is a marker: the call must overwrite the field with 1 for a selected vertex or 0 for
    // an unselected one, and return the same number.
    r.second = 7;
    EXPECT_EQ(setProperty(SKINPROP_VERTEX_SELECTED, r), 1);
    EXPECT_EQ(r.second, 1);
    r.first = NEAR_A;
    EXPECT_EQ(setProperty(SKINPROP_VERTEX_SELECTED, r), 0);
    EXPECT_EQ(r.second, 0);
    // For vertices too, 2 in the first field inverts: FAR_END was the one selected vertex, so it
    // is the one left out.
    r.first = 2;
    EXPECT_EQ(setProperty(SKINPROP_SELECT_VERTICES, r), 0);
    EXPECT_EQ(selectedVertices().size(), size_t(VERTEX_COUNT - 1));
    EXPECT_FALSE(vertexSelected(FAR_END));
}

TEST_F(SkinRows, PropertyCodesOfTheTableAndTheStateBytes) {
    SkinQueryRecord r{};
    ASSERT_EQ(setProperty(SKINPROP_INFLUENCE_TABLE, r), 1);
    const void* address = nullptr;
    // The answer is a pointer held in the record's first bytes. It refers to the plug-in's own
    // array and not to a copy, so it stops being valid when the weights are freed, as a bone pick
    // does.
    std::memcpy(&address, &r, sizeof address);
    ASSERT_NE(skin().influenceTable, nullptr);
    EXPECT_EQ(address, skin().influenceTable->data());
    // 0x1010D: vertex 7 of bone 2 forced to 40, then 0x1010C reads it back.
    int32_t words[4] = {2, 7, -1, 40};
    std::memcpy(&r, words, sizeof words);
    EXPECT_EQ(setProperty(SKINPROP_SET_STATE, r), 0);
    EXPECT_EQ(forced(2, 7), 40);
    EXPECT_TRUE(included(2, 7));
    // The two 9s are markers that the answer must replace with the included flag and the forced
    // weight.
    int32_t query[4] = {2, 7, 9, 9};
    std::memcpy(&r, query, sizeof query);
    EXPECT_EQ(setProperty(SKINPROP_GET_STATE, r), 0);
    std::memcpy(words, &r, sizeof words);
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(words[3], 40);
    // The selected pairs, the last vertex included.
    selectVertices({NEAR_A, VERTEX_COUNT - 1});
    pickBones({"BoneA", "BoneC"});
    // Here -1 for bone and vertex stands for the current selection, so A and C are excluded at two
    // vertices, four pairs in all. B, and vertices outside the selection, must stay as they were.
    int32_t pairs[4] = {-1, -1, 0, 0};
    std::memcpy(&r, pairs, sizeof pairs);
    EXPECT_EQ(setProperty(SKINPROP_SET_STATE, r), 0);
    EXPECT_FALSE(included(0, NEAR_A) || included(2, NEAR_A) || included(0, VERTEX_COUNT - 1) ||
                 included(2, VERTEX_COUNT - 1));
    EXPECT_TRUE(included(1, NEAR_A) && included(0, NEAR_A2));
    // Bone 3 doesn't exist. The return value is 0 for a valid query as well, so the cleared first
    // word is what shows the refusal.
    int32_t bad[4] = {3, 0, 0, 0};
    std::memcpy(&r, bad, sizeof bad);
    EXPECT_EQ(setProperty(SKINPROP_GET_STATE, r), 0);
    std::memcpy(words, &r, sizeof words);
    EXPECT_EQ(words[0], 0);
}

} // namespace
} // namespace skintest
