// End to end through the plug-in loader: tendral.dlm from the plug-in folder, driven as a
// person would through its panel, with every message box and dialog scripted. The test knows
// the plug-in only as the host does: by its entry points, its class IDs and its resources.
#include "skinscene.h"

#include "plugin_suite.h"
#include "skin_fixture.h"
#include "skinres/resource.h"

#include "host/custctrl.h"
#include "host/max.h"
#include "host/plugins.h"
#include "host/resources.h"
#include "host/scenefile.h"
#include "host/scripteduser.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace skintest {
namespace {

// Drives the built plug-in through the host: each test starts from a reset host, puts the modifier
// on a node, opens its panel and presses the controls by their resource IDs. Dialogs are answered
// by a scripted person whose steps must be queued before the press that opens them. Results are
// read back through references, wire colours, the evaluated mesh and the transcript of what was
// shown. Closing the panel is part of several tests, since bone colours and rollup states change
// with it.
class SkinEndToEnd : public testsupport::PluginSuiteTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(loaded("tendral.dlm")) << "tendral.dlm did not load";
        resetHost();
        user = std::make_unique<ScriptedUser>();
        // The failure is recorded without leaving the function, because the handler may be called
        // from deep inside a button press, where a fatal check could not end the test.
        user->onFailure([](const std::string& what) { ADD_FAILURE() << what; });
    }
    void TearDown() override {
        // The panel closes first, while the modifier it edits, its nodes and the scripted person
        // all still exist. The steps are then checked before the person is destroyed, and the
        // scene is emptied last.
        ip->EditObjectParams(nullptr);
        user->finish(); // steps left unused fail through the failure handler
        user.reset();
        ip->ResetUI();
        ip->ResetScene();
    }

    Modifier* applySkin(INode* node) {
        auto* mod = static_cast<Modifier*>(ip->CreateInstance(WSM_CLASS_ID, SKIN_CLASS_ID));
        // A fatal check cannot be used in a function that returns a value, so a failed creation is
        // recorded here, the null is not added to the node, and the caller receives it.
        EXPECT_NE(mod, nullptr);
        if (mod) ip->AddModifier(*node, *mod);
        return mod;
    }
    // The person selects the node and opens the modifier in the command panel.
    void openPanel(Modifier* mod, INode* node) {
        ip->SelectNode(node);
        ip->EditObjectParams(mod);
    }
    std::vector<std::string> rollupTitles() {
        std::vector<std::string> titles;
        for (int i = 0; i < ip->NumRollupPages(); ++i)
            titles.push_back(ip->GetRollupTitle(ip->GetRollupPage(i)));
        return titles;
    }
    HWND rollup(const std::string& title) {
        for (int i = 0; i < ip->NumRollupPages(); ++i)
            if (ip->GetRollupTitle(ip->GetRollupPage(i)) == title) return ip->GetRollupPage(i);
        return nullptr;
    }
    // The select-by-name dialog of "Assign", where the person picks the bones of these names.
    void expectAssignDialog(const std::vector<std::string>& listed,
                            const std::vector<std::string>& picked) {
        // The listing is part of the expectation, so a test also fixes which nodes are offered,
        // and in which order. The dialog must allow several names to be picked at once.
        user->expectSelectByName("Assign/Reassign Bones")
            .listing(listed)
            .singleChoice(false)
            .choose(picked);
    }
    // "Assign" in the main rollup.
    void pressAssign() {
        HWND main = rollup("Tendral 2");
        // A fatal failure leaves only this helper and the calling test runs on, so the tests check
        // the number of references themselves before they rely on the bones.
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(person::click(main, IDC_ASSIGN)) << person::lastError();
    }

    std::unique_ptr<ScriptedUser> user;
};

TEST_F(SkinEndToEnd, LibraryOffersOneClassAndItsResources) {
    const PluginLibrary* lib = loader->FindLibrary("tendral.dlm");
    EXPECT_EQ(lib->description, "Tendral Plug-In http://www.tendral.example.org");
    ASSERT_EQ(lib->classes.size(), 1u);
    ClassDesc* cd = lib->classes[0];
    EXPECT_STREQ(cd->ClassName(), "Tendral 2 WSM");
    EXPECT_EQ(cd->SuperClassID(), WSM_CLASS_ID);
    EXPECT_EQ(cd->ClassID(), SKIN_CLASS_ID);
    EXPECT_STREQ(cd->Category(), "Verandel Modifiers");
    // The entry points are looked up by their plain names, as a host would do it. They must return
    // the same class descriptor that the loader registered, and null for an index on either side
    // of the single valid one, 0.
    auto number = reinterpret_cast<LibNumberClassesFn>(dlsym(lib->handle, "LibNumberClasses"));
    auto classDesc = reinterpret_cast<LibClassDescFn>(dlsym(lib->handle, "LibClassDesc"));
    auto version = reinterpret_cast<LibVersionFn>(dlsym(lib->handle, "LibVersion"));
    ASSERT_TRUE(number && classDesc && version);
    EXPECT_EQ(number(), 1);
    EXPECT_EQ(classDesc(0), cd);
    EXPECT_EQ(classDesc(1), nullptr);
    EXPECT_EQ(classDesc(-1), nullptr);
    EXPECT_EQ(version(), 0x0BB80700u);

    // The cursors with their hot spots, the accelerator and the messages are the library's.
    HINSTANCE h = lib->hInstance;
    struct Hot {
        int id, x, y;
    } hot[] = {{6001, 11, 0}, {6002, 3, 0}, {6003, 16, 16}, {6004, 3, 0}, {6005, 11, 0},
               {6006, 11, 0}, {6007, 3, 0}, {6008, 6, 11},  {6009, 3, 0}};
    for (const Hot& c : hot) {
        const CursorResource* cur = FindCursorResource(h, c.id);
        ASSERT_NE(cur, nullptr) << c.id;
        EXPECT_EQ(cur->hotX, c.x) << c.id;
        EXPECT_EQ(cur->hotY, c.y) << c.id;
        // The rows are indexed by y first: the hot spot (11, 0) of cursor 6001 is character 11 of
        // row 0. A dot there would mean that the cursor points with a transparent pixel.
        EXPECT_NE(cur->rows[size_t(c.y)][size_t(c.x)], '.') << c.id << " hot spot is transparent";
        EXPECT_NE(LoadCursor(h, MAKEINTRESOURCE(c.id)), nullptr) << c.id;
    }
    const AcceleratorResource* keys = FindAcceleratorResource(h, 135);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->entries.size(), 1u);
    EXPECT_EQ(keys->entries[0].key, 'V');
    EXPECT_EQ(keys->entries[0].cmd, 1020);
    // Equality with FVIRTKEY alone means that V works without Ctrl, Shift or Alt. Its command 1020
    // is also the ID of the "Vertex" button in the panel.
    EXPECT_EQ(keys->entries[0].fVirt, FVIRTKEY);
    char text[256];
    ASSERT_GT(LoadString(h, 10211, text, sizeof text), 0);
    // The part before the bar is the caption and the part after it the text, into which the node's
    // name is put. The test with the two-point mesh sees this message as a box captioned
    // "Tendral".
    EXPECT_STREQ(text, "Tendral|Can't get mesh from node %s");
}

TEST_F(SkinEndToEnd, PanelShowsTheMainRollupWithItsParametersAndLevels) {
    Scene scene = buildScene(ip);
    Modifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    HWND main = rollup("Tendral 2");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(ip->GetNumSubObjectTypes(), 2);
    EXPECT_EQ(ip->GetSubObjectType(0), "Vertex");
    EXPECT_EQ(ip->GetSubObjectType(1), "Bone");
    struct Button {
        int id;
        const char* text;
        const char* tooltip;
        int type;
    } buttons[] = {{1019, "Bone", "Switch to Bone Mode", CBT_CHECK},
                   {1020, "Vertex", "Switch to Vertex Mode", CBT_CHECK},
                   {1144, "Assign", "Assign (reassign) bones", CBT_PUSH},
                   {1152, "Refresh", "Refresh all and redraw", CBT_PUSH},
                   {1146, "Show", "Show (unhide) all bones", CBT_PUSH},
                   {1147, "Hide", "Hide all bones", CBT_PUSH}};
    for (const Button& b : buttons) {
        ICustButton* button = GetICustButton(GetDlgItem(main, b.id));
        ASSERT_NE(button, nullptr) << b.id;
        char text[64];
        button->GetText(text, sizeof text);
        EXPECT_STREQ(text, b.text);
        EXPECT_STREQ(button->GetTooltip(), b.tooltip);
        EXPECT_EQ(button->GetType(), b.type) << b.id;
        // Each control interface obtained has to be released, and this is done inside the loop
        // once its text, tooltip and type have been read.
        ReleaseICustButton(button);
    }
    // The parameter check boxes show the block and set it.
    auto* pb = static_cast<IParamBlock*>(mod->GetReference(0));
    EXPECT_EQ(IsDlgButtonChecked(main, 1150), BST_CHECKED); // "Use stack"
    EXPECT_EQ(IsDlgButtonChecked(main, 1148), BST_UNCHECKED);
    ASSERT_TRUE(person::click(main, 1148)) << person::lastError(); // "Inertia"
    // Check box 1148 writes parameter 0 and check box 1150 parameter 2. The first starts cleared
    // and is set, the second starts checked and is cleared, so both directions are covered.
    EXPECT_EQ(pb->GetInt(0), 1);
    ASSERT_TRUE(person::click(main, 1150)) << person::lastError();
    EXPECT_EQ(pb->GetInt(2), 0);
    // "Parameters" opens closed the first time only.
    ip->EditObjectParams(nullptr);
    EXPECT_EQ(ip->NumRollupPages(), 0);
    openPanel(mod, scene.tube);
    EXPECT_TRUE(ip->IsRollupPanelOpen(rollup("Parameters")));
    EXPECT_EQ(user->transcriptText(), "");
}

TEST_F(SkinEndToEnd, PersonAssignsThreeBonesAndTheSkinFollowsThemThroughASceneFile) {
    Scene scene = buildScene(ip);
    // Taken before the modifier is added, to have points that the skin cannot have touched.
    std::vector<Point3> original = evaluatedPoints(scene.tube, 0);
    Modifier* mod = applySkin(scene.tube);
    ASSERT_NE(mod, nullptr);
    openPanel(mod, scene.tube);
    EXPECT_EQ(rollupTitles(), (std::vector<std::string>{"Tendral 2", "Parameters"}));
    EXPECT_FALSE(ip->IsRollupPanelOpen(rollup("Parameters"))); // closed the first time
    expectAssignDialog({"BoneA", "BoneB", "BoneC"}, {"BoneA", "BoneB", "BoneC"});
    pressAssign();

    // Three bones and the parameter block in reference 0 make four references. The bones follow in
    // the order of the dialog.
    ASSERT_EQ(mod->NumRefs(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mod->GetReference(i + 1), scene.bones[i]);
    // Bound at frame 0: the mesh there is where it was.
    std::vector<Point3> rest = evaluatedPoints(scene.tube, 0);
    ASSERT_EQ(rest.size(), original.size());
    for (size_t v = 0; v < rest.size(); ++v) EXPECT_LT(distance(rest[v], original[v]), 1e-4f) << v;
    // At frame 10 the ring in the middle bone turns with it; the ring in the first stays.
    std::vector<Point3> moved = evaluatedPoints(scene.tube, FRAME_10);
    ASSERT_EQ(moved.size(), rest.size());
    EXPECT_LT(ringMotion(rest, moved, 3).follow, 0.25f); // x = 15, inside B
    EXPECT_LT(ringMotion(rest, moved, 5).follow, 0.1f);  // x = 25, inside C, B's child
    EXPECT_LT(ringMotion(rest, moved, 0).stay, 0.1f);    // x = 0, inside A

    // Saved, and loaded by a freshly started plug-in: frame 10 is the same.
    ip->EditObjectParams(nullptr);
    std::vector<uint8_t> file;
    SceneFileResult saved = SaveSceneBytes(ip, file);
    ASSERT_TRUE(saved.ok) << saved.error;
    ip->ResetUI();
    ip->ResetScene();
    loadFolder(testsupport::pluginDir());
    ASSERT_NE(loader->FindLibrary("tendral.dlm"), nullptr);
    SceneFileResult loaded = LoadSceneBytes(ip, file.data(), file.size());
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_TRUE(loaded.warnings.empty());
    // The reset has destroyed the old nodes, so mod and the pointers in scene must not be used
    // from here on. The loaded node can only be found by its name.
    INode* tube = ip->GetINodeByName("Tube");
    ASSERT_NE(tube, nullptr);
    std::vector<Point3> again = evaluatedPoints(tube, FRAME_10);
    ASSERT_EQ(again.size(), moved.size());
    // The tolerance is ten times tighter than the one for the rest pose, because the loaded skin
    // should work from the stored binding and not bind itself again.
    for (size_t v = 0; v < again.size(); ++v) EXPECT_LT(distance(again[v], moved[v]), 1e-5f) << v;

    EXPECT_EQ(user->transcriptText(),
              "select by name \"Assign/Reassign Bones\" \"OK\" multiple [BoneA, BoneB, BoneC] "
              "-> [BoneA, BoneB, BoneC]\n");
}

TEST_F(SkinEndToEnd, DeletingTheMiddleBoneNodeLeavesTwoBones) {
    Scene scene = buildScene(ip);
    Modifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    expectAssignDialog({"BoneA", "BoneB", "BoneC"}, {"BoneA", "BoneB", "BoneC"});
    pressAssign();
    ip->DeleteNode(scene.bones[1]);
    // The references close up after the deletion: C moves from reference 3 to reference 2, so code
    // that keeps a bone's index across a deletion would reach the wrong bone.
    ASSERT_EQ(mod->NumRefs(), 3);
    EXPECT_EQ(mod->GetReference(1), scene.bones[0]);
    EXPECT_EQ(mod->GetReference(2), scene.bones[2]);
    // C, now a child of A, no longer turns; the binding of A and C still holds at frame 0.
    std::vector<Point3> rest = evaluatedPoints(scene.tube, 0);
    std::vector<Point3> later = evaluatedPoints(scene.tube, FRAME_10);
    ASSERT_EQ(later.size(), rest.size());
    for (size_t v = 0; v < rest.size(); ++v) EXPECT_LT(distance(later[v], rest[v]), 1e-4f) << v;
}

TEST_F(SkinEndToEnd, BindingATwoPointMeshNamesTheNode) {
    buildScene(ip);
    INode* speck = ip->CreateObjectNode(makeTwoPointMesh());
    speck->SetName("Speck");
    Modifier* mod = applySkin(speck);
    openPanel(mod, speck);
    // The tube is offered here as a possible bone, while the node that carries the modifier is
    // left out of its own list.
    expectAssignDialog({"Tube", "BoneA", "BoneB", "BoneC"}, {"BoneA"});
    user->expectMessageBox("Tendral", "Can't get mesh from node Speck", MB_OK | MB_ICONEXCLAMATION);
    pressAssign();
    // The failed binding does not undo the assignment: the parameter block and BoneA remain.
    // Without a binding the mesh must come out the same at both times.
    ASSERT_EQ(mod->NumRefs(), 2);
    EXPECT_EQ(evaluatedPoints(speck, FRAME_10), evaluatedPoints(speck, 0));
    EXPECT_EQ(user->transcriptText(),
              "select by name \"Assign/Reassign Bones\" \"OK\" multiple [Tube, BoneA, BoneB, "
              "BoneC] -> [BoneA]\n"
              "message box \"Tendral\" \"Can't get mesh from node Speck\" MB_OK|MB_ICONEXCLAMATION "
              "-> IDOK\n");
}

TEST_F(SkinEndToEnd, ABoneShowingTheSelectionColourIsSelectedAndGetsAColourOfItsOwn) {
    Scene scene = buildScene(ip);
    scene.bones[1]->SetWireColor(0x0000FF); // the selected-bones colour of a new modifier
    scene.bones[2]->SetWireColor(0x00C0C0);
    Modifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    expectAssignDialog({"BoneA", "BoneB", "BoneC"}, {"BoneB", "BoneC"});
    pressAssign();
    // Selected, it shows the selection colour while the panel is open ...
    EXPECT_EQ(scene.bones[1]->GetWireColor(), 0x0000FFu);
    EXPECT_EQ(scene.bones[2]->GetWireColor(), 0x00C0C0u);
    // ... and its saved colour when the panel closes, a colour other than the selection's.
    ip->EditObjectParams(nullptr);
    // Had the selection colour itself been saved as the bone's own, B would look selected even
    // with the panel closed. It therefore gets 0x800000 in its place, while C, which was not
    // selected, keeps the colour it came with.
    EXPECT_EQ(scene.bones[1]->GetWireColor(), 0x800000u);
    EXPECT_EQ(scene.bones[2]->GetWireColor(), 0x00C0C0u);
    // Opened again, the selection shows again.
    openPanel(mod, scene.tube);
    EXPECT_EQ(scene.bones[1]->GetWireColor(), 0x0000FFu);
}

TEST_F(SkinEndToEnd, ReassigningABoundSkinAsksAndANoKeepsTheBinding) {
    Scene scene = buildScene(ip);
    Modifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    expectAssignDialog({"BoneA", "BoneB", "BoneC"}, {"BoneA", "BoneB", "BoneC"});
    pressAssign();
    std::vector<Point3> moved = evaluatedPoints(scene.tube, FRAME_10);
    // Moving to frame 10 makes a wrong rebinding visible: a skin bound here would have its rest
    // pose at this frame, and the points would no longer equal those in moved.
    ip->SetTime(FRAME_10);
    user->clearTranscript();
    expectAssignDialog({"BoneA", "BoneB", "BoneC"}, {"BoneA"});
    user->expectMessageBox("Tendral",
                           "Are you sure to reassign bones?\n\rReassigning bones will invalidate "
                           "current mesh-to-bone attachment",
                           MB_YESNO | MB_ICONQUESTION)
        .answer(IDNO);
    // The bones are picked first and the question comes after that, so the answer No has to
    // discard a choice already made. The asterisks in the transcript mark the names already
    // selected when the dialog opened, which are the current bones.
    pressAssign();
    EXPECT_EQ(mod->NumRefs(), 4);
    EXPECT_EQ(evaluatedPoints(scene.tube, FRAME_10), moved);
    EXPECT_EQ(
        user->transcriptText(),
        "select by name \"Assign/Reassign Bones\" \"OK\" multiple [BoneA*, BoneB*, BoneC*] "
        "-> [BoneA]\n"
        "message box \"Tendral\" \"Are you sure to reassign bones?\\n\\rReassigning bones "
        "will invalidate current mesh-to-bone attachment\" MB_YESNO|MB_ICONQUESTION -> IDNO\n");
}

TEST_F(SkinEndToEnd, AnInstanceOnTwoNodesShowsOnlyTheExplanation) {
    Scene scene = buildScene(ip);
    INode* second = ip->CreateObjectNode(makeTube());
    Modifier* mod = applySkin(scene.tube);
    // Adds the same modifier object to a second node, not a copy. One binding cannot serve two
    // meshes, so the panel must offer nothing to press and the mesh must stay as it is.
    ip->AddModifier(*second, *mod);
    openPanel(mod, scene.tube);
    EXPECT_EQ(rollupTitles(), (std::vector<std::string>{"Tendral 2"}));
    HWND only = rollup("Tendral 2");
    ASSERT_NE(only, nullptr);
    char text[256];
    GetDlgItemText(only, IDC_INVALID_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "This instance of modifier is invalid because it has been applied to "
                       "multiple or grouped nodes.");
    EXPECT_EQ(GetDlgItem(only, IDC_ASSIGN), nullptr);
    EXPECT_EQ(evaluatedPoints(scene.tube, FRAME_10), evaluatedPoints(scene.tube, 0));
}

} // namespace
} // namespace skintest
