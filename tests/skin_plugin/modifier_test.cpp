// The modifier object: its class, parameters, references when bone nodes go, cloning, the
// stack channels, and instances applied to several nodes.
#include "inprocess.h"

#include "host/custctrl.h"
#include "skinplugin/binding.h"
#include "skinplugin/panel.h"
#include "skinplugin/plugin.h"

using namespace engine;
using namespace skinplugin;

namespace skintest {
namespace {

using Modifier = SkinTest;

TEST_F(Modifier, ClassDescriptorOffersTheWorldSpaceModifier) {
    ClassDesc* cd = skinClassDesc();
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), "Tendral 2 WSM");
    EXPECT_EQ(cd->SuperClassID(), SClass_ID(0x820));
    EXPECT_EQ(cd->ClassID(), SKIN_CLASS_ID);
    EXPECT_STREQ(cd->Category(), "Verandel Modifiers");
    EXPECT_EQ(cd->BeginCreate(ip), 0);
    EXPECT_EQ(cd->EndCreate(ip), 0);
    EXPECT_TRUE(cd->OkToCreate(ip));
    EXPECT_FALSE(cd->HasClassParams());
    EXPECT_EQ(cd->InitialRollupPageState(), 0x7FFFFFFFu);
    // The class descriptor has to build a usable modifier whether or not the host is loading one.
    // With no bones its single reference is at index 0, and bones take the indexes from 1 on.
    for (BOOL loading : {FALSE, TRUE}) {
        auto* mod = static_cast<SkinModifier*>(cd->Create(loading));
        ASSERT_NE(mod, nullptr);
        EXPECT_EQ(mod->NumRefs(), 1);
        EXPECT_NE(mod->GetReference(0), nullptr);
        // No node holds this instance, so the test has to delete it itself.
        mod->DeleteMe();
    }
    EXPECT_STREQ(skinLibDescription(), "Tendral Plug-In http://www.tendral.example.org");
}

TEST_F(Modifier, StartUpRunsOnceAndLoadsTheCursorsAndKeys) {
    HINSTANCE h = skinPlugin.hInstance;
    // This is a copy, so the comparison at the end would notice a handle replaced by the second
    // call of the entry.
    auto cursors = skinPlugin.cursors;
    for (HCURSOR c : cursors) EXPECT_NE(c, nullptr);
    EXPECT_NE(skinPlugin.accelerators, nullptr);
    EXPECT_EQ(skinCursor(6000), nullptr);
    EXPECT_EQ(skinCursor(6010), nullptr);
    // The entry is called again for every new thread: it only remembers the handle.
    EXPECT_TRUE(skinLibraryMain(h, DLL_THREAD_ATTACH));
    EXPECT_TRUE(skinPlugin.started);
    EXPECT_EQ(skinPlugin.hInstance, h);
    EXPECT_EQ(skinPlugin.cursors, cursors);
}

TEST_F(Modifier, NewModifierHasItsParametersAndChannels) {
    SkinModifier mod;
    IParamBlock* pb = mod.state.pblock;
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetVersion(), 4u);
    EXPECT_EQ(pb->GetInt(PB_INERTIA), 0);
    EXPECT_EQ(pb->GetInt(PB_OSCILLATION), 0);
    EXPECT_EQ(pb->GetInt(PB_USESTACK), 1);
    const char* names[4] = {"Inertia", "Oscillation", "UseStack", ""};
    // Index 3 lies one past the last named parameter and must give an empty name.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GetParamName(pb, i), names[i]);
    EXPECT_EQ(GetParamDim(pb, 1), defaultDim);
    EXPECT_EQ(mod.SubAnim(0), pb);
    EXPECT_EQ(mod.SubAnimName(0), "Tendral 2 WSM");
    EXPECT_EQ(mod.ChannelsUsed(), 0xF3u);
    // The changed channels must lie within the used ones: 0x82 is bits 1 and 7, and 0xF3 holds
    // bits 0, 1 and 4 to 7.
    EXPECT_EQ(mod.ChannelsChanged(), 0x82u);
    EXPECT_EQ(mod.InputType(), triObjectClassID);
    EXPECT_EQ(mod.SuperClassID(), SClass_ID(0x820));
}

TEST_F(Modifier, CloneCarriesTheParametersAndNoBones) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    // Both parameters are moved off their defaults (inertia 0 to 1, use of the stack 1 to 0), so a
    // clone that merely built fresh defaults would fail.
    mod->state.pblock->SetValue(PB_INERTIA, 0, 1);
    mod->state.pblock->SetValue(PB_USESTACK, 0, 0);
    mod->state.tolerancePercent = 30;
    RemapDir remap;
    auto* copy = static_cast<SkinModifier*>(mod->Clone(remap));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->NumRefs(), 1);
    ASSERT_NE(copy->state.pblock, nullptr);
    // The clone needs a block of its own, otherwise editing one modifier would change the other.
    EXPECT_NE(copy->state.pblock, mod->state.pblock);
    EXPECT_EQ(copy->state.pblock->GetInt(PB_INERTIA), 1);
    EXPECT_EQ(copy->state.pblock->GetInt(PB_USESTACK), 0);
    // The tolerance lives outside the parameter block and is not carried over: the source has 30,
    // the copy 1.
    EXPECT_EQ(copy->state.tolerancePercent, 1);
    EXPECT_FALSE(copy->state.skinData->isBound(0, 0));
    copy->DeleteMe();
}

TEST_F(Modifier, DeletingABoneNodeRemovesItsBone) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    // The odd strength marks the third bone, so its data can be recognised after it moves to
    // another index.
    mod->state.skinData->bone(2)->strength = 3.0f;
    // One reference at index 0 plus three bones, with bone i at reference i + 1.
    ASSERT_EQ(mod->NumRefs(), 4);
    ip->DeleteNode(scene.bones[1]);
    EXPECT_EQ(mod->NumRefs(), 3);
    ASSERT_EQ(mod->state.skinData->boneCount(), 2);
    // References and bone data must close the gap together. The third bone goes from reference 3
    // to 2 and from data index 2 to 1, which keeps the i + 1 rule.
    EXPECT_EQ(mod->GetReference(1), scene.bones[0]);
    EXPECT_EQ(mod->GetReference(2), scene.bones[2]);
    EXPECT_EQ(mod->state.skinData->bone(1)->strength, 3.0f);
    // The binding of the others stays.
    EXPECT_TRUE(mod->state.skinData->isBound(2, 0));
    // The former third bone, now reference 2, still reaches the modifier.
    ip->DeleteNode(scene.bones[2]);
    EXPECT_EQ(mod->NumRefs(), 2);
    EXPECT_EQ(mod->GetReference(1), scene.bones[0]);
}

TEST_F(Modifier, PanelShowsTheSelectionOnTheBonesAndGivesTheColoursBack) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    // boundScene leaves the panel open. It is closed first so that the colour and flag set below
    // are in place before the next opening, which is what saves and replaces the colour.
    mod->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    scene.bones[0]->SetWireColor(0x112233);
    mod->state.skinData->bone(0)->flags |= SELECTED_FLAG;
    openPanel(mod, scene.tube);
    EXPECT_TRUE(mod->TestAFlag(A_OBJ_BEING_EDITED));
    EXPECT_EQ(scene.bones[0]->GetWireColor(), mod->state.selectedBonesColor);
    // Opening stores the node's own colour in the bone, and closing writes it back from there.
    EXPECT_EQ(mod->state.skinData->bone(0)->savedColor, 0x112233u);
    EXPECT_NE(scene.bones[1]->GetWireColor(), mod->state.selectedBonesColor);
    mod->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    EXPECT_FALSE(mod->TestAFlag(A_OBJ_BEING_EDITED));
    EXPECT_EQ(scene.bones[0]->GetWireColor(), 0x112233u);
    EXPECT_TRUE(mod->state.skinData->bone(0)->selected()); // the selection stays
    EXPECT_EQ(skinEdit.editModifier, nullptr);
}

TEST_F(Modifier, BonesRollupSetsUpItsControlsAndShowsTheSelectedBone) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    mod->state.skinData->bone(1)->flags |= SELECTED_FLAG;
    mod->state.skinData->bone(1)->falloff = 0.5f;
    mod->state.skinData->bone(1)->strength = 2.0f;
    // The page is added directly, without switching to the Bone level. The modifier travels in the
    // LPARAM, through which the dialog procedure finds the panel to fill.
    HWND bones = ip->AddRollupPage(skinPlugin.hInstance, MAKEINTRESOURCE(140), bonesRollupProc,
                                   "Bones", LPARAM(mod));
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(mod->panel.bonesRollup, bones);
    char caption[64];
    GetDlgItemText(bones, 1080, caption, sizeof caption);
    EXPECT_STREQ(caption, "BoneB");
    // The bone stores falloff as a fraction and the panel shows percent: 0.5 becomes 50.
    EXPECT_EQ(mod->panel.panelFalloffPercent, 50.0f);
    EXPECT_EQ(mod->panel.panelStrength, 2.0f);
    ISpinnerControl* spin = GetISpinner(GetDlgItem(bones, 1045));
    ASSERT_NE(spin, nullptr);
    EXPECT_FLOAT_EQ(spin->GetFVal(), 50.0f);
    EXPECT_FLOAT_EQ(spin->GetFMax(), 1000000.0f);
    ReleaseISpinner(spin);
    ICustButton* pick = GetICustButton(GetDlgItem(bones, 1023));
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->GetImageIndex(0), 3);
    EXPECT_STREQ(pick->GetTooltip(), "Select bones interactively");
    ReleaseICustButton(pick);
    // Two selected bones of different settings show zeros and a count.
    mod->state.skinData->bone(2)->flags |= SELECTED_FLAG;
    // Setting a flag in the data does not notify the panel, so the display is refreshed by hand.
    refreshBoneDisplay(mod->state);
    GetDlgItemText(bones, 1080, caption, sizeof caption);
    EXPECT_STREQ(caption, "2 of 3");
    EXPECT_EQ(mod->panel.panelFalloffPercent, 0.0f);
}

TEST_F(Modifier, InstanceOnTwoNodesNeverDeforms) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    mod->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    // The middle bone is unturned at time 0 and turned at frame 10, so a working skin must give
    // different points at the two times.
    std::vector<Point3> rest = evaluatedPoints(scene.tube, 0);
    std::vector<Point3> moved = evaluatedPoints(scene.tube, FRAME_10);
    ASSERT_EQ(moved.size(), rest.size());
    EXPECT_NE(moved, rest); // bound to one node, it deforms
    INode* second = ip->CreateObjectNode(makeTube());
    ip->AddModifier(*second, *mod);
    // With two nodes carrying the modifier there is no single node to bind, and evaluation then
    // leaves the points of both at rest.
    EXPECT_EQ(mod->findBoundNode(), nullptr);
    // Time 800 lies between the middle bone's keys at 0 and 1600, so a skin that still deformed
    // would show it here.
    const TimeValue frame5 = FRAME_10 / 2; // not evaluated before
    EXPECT_EQ(evaluatedPoints(scene.tube, frame5), rest);
    EXPECT_EQ(evaluatedPoints(second, frame5), rest);
    // Its panel is the invalid one: no node to bind, and the bone nodes keep their colours.
    scene.bones[0]->SetWireColor(0x0A0B0C);
    ip->SelectNode(scene.tube);
    mod->BeginEditParams(ip, 0, nullptr);
    EXPECT_EQ(skinEdit.boundNode, nullptr);
    EXPECT_NE(mod->panel.invalidRollup, nullptr);
    mod->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    // The colour is compared after closing because closing is the step that writes saved colours
    // back.
    EXPECT_EQ(scene.bones[0]->GetWireColor(), 0x0A0B0Cu);
}

TEST_F(Modifier, PanelOfAGroupMemberOrOfSeveralSelectedNodesIsInvalid) {
    // No bones are assigned here: the answer of validBoundNode depends on the selection and the
    // group state, not on a binding.
    Scene scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    ip->SelectNode(scene.tube);
    EXPECT_EQ(validBoundNode(*mod, ip), scene.tube);
    // The 0 adds the bone to the selection instead of replacing it, so two nodes are now selected.
    ip->SelectNode(scene.bones[0], 0);
    EXPECT_EQ(validBoundNode(*mod, ip), nullptr);
    // Selecting the tube alone again leaves group membership as the one reason for the next
    // refusal.
    ip->SelectNode(scene.tube);
    scene.tube->SetGroupMember(TRUE);
    EXPECT_EQ(validBoundNode(*mod, ip), nullptr);
    // Membership is taken back so that the last check fails for the empty selection alone.
    scene.tube->SetGroupMember(FALSE);
    ip->ClearNodeSelection();
    EXPECT_EQ(validBoundNode(*mod, ip), nullptr);
}

} // namespace
} // namespace skintest
