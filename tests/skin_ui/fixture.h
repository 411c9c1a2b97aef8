// The fixture of the skin panel's end-to-end tests: tendral.dlm loaded from the plug-in folder,
// the tube with the bones A, B, C assigned and bound through the panel, and the person's helpers
// for rollups, selections and state bytes.
#pragma once

#include "../support/skin_fixture.h"
#include "skinscene.h"

#include "host/max.h"
#include "host/plugins.h"
#include "hostuser_gtest.h"
#include "skinplugin/dialogs.h"
#include "skinplugin/property.h"
#include "skinplugin/skinmod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace engine;
using namespace skinplugin;

namespace skintest {

// Controls of the rollups and the dialogs.
constexpr int BONE_LEVEL = 1019, VERTEX_LEVEL = 1020, ASSIGN = 1144;
constexpr int PICK_BONES = 1023, SELECT_ALL_BONES = 1021;
constexpr int V_PICK_BONES = 1153, V_SELECT_ALL_BONES = 1150;
constexpr int EXCLUDE = 1032, INCLUDE = 1033, SET_WEIGHT = 1027, SET_WEIGHT_EDIT = 1056;
constexpr int SHOW_ZONE = 1030, SHOW_ZONE_EDIT = 1058, REPORT = 1038, EFFECTS = 1034;
constexpr int HIDE_SHOW_MESH = 1088, DESELECT_ALL_VERTICES = 1049;
constexpr int INCLUDE_DIALOG = 7028, BONES_LIMIT_DIALOG = 123, LIMIT_EDIT = 1120;
constexpr int INC_VERTS = 1100, INC_VERT_TOTAL = 1101, INC_BONES = 1102, INC_BONE_TOTAL = 1103;

inline const std::vector<std::string> EFFECTS_MENU = {"Bones Limit", "Equalize",
                                                      "Select Verts by Face ID", "-", "Cancel"};

// The test vertices: ring 0 lies in bone A, ring 6 at the far end of bone C.
constexpr int NEAR_A = 0, NEAR_A2 = 1, NEAR_A3 = 2, FAR_END = 6 * TUBE_SIDES;

// The tube with the bones A, B, C assigned through the panel, which stays open at level 0.
class SkinOnTube : public LoadedSkinTest {
protected:
    void addAssignedSkin() {
        user = std::make_unique<testsupport::TestUser>();
        scene = buildScene(ip);
        mod = static_cast<Modifier*>(ip->CreateInstance(WSM_CLASS_ID, SKIN_CLASS_ID));
        ASSERT_NE(mod, nullptr);
        ip->AddModifier(*scene.tube, *mod);
        ip->SelectNode(scene.tube);
        ip->EditObjectParams(mod);
        user->expectSelectByName("Assign/Reassign Bones").choose({"BoneA", "BoneB", "BoneC"});
        ASSERT_TRUE(person::click(rollup("Tendral 2"), ASSIGN)) << person::lastError();
    }
    SkinState& skin() { return static_cast<SkinModifier*>(mod)->state; }
    SkinPanel& panel() { return static_cast<SkinModifier*>(mod)->panel; }

    Scene scene;
    Modifier* mod = nullptr;
};

class SkinPanel : public SkinOnTube {
protected:
    // The tube with the bones A, B, C assigned and bound, its panel open at level 0.
    void SetUp() override {
        startHost();
        if (HasFatalFailure()) return;
        addAssignedSkin();
        if (HasFatalFailure()) return;
        ASSERT_EQ(skin().skinData->boneCount(), 3);
        user->clearTranscript();
    }

    std::vector<std::string> rollupTitles() {
        std::vector<std::string> titles;
        for (int i = 0; i < ip->NumRollupPages(); ++i)
            titles.push_back(ip->GetRollupTitle(ip->GetRollupPage(i)));
        return titles;
    }
    void press(const std::string& title, int id) {
        HWND r = rollup(title);
        ASSERT_NE(r, nullptr) << title;
        ASSERT_TRUE(person::click(r, id)) << person::lastError();
    }
    void type(const std::string& title, int id, const std::string& text) {
        ASSERT_TRUE(person::typeText(rollup(title), id, text)) << person::lastError();
    }
    // The Vertex level with exactly these vertices selected (clicked in the viewport, as the
    // host's selection processor reports them).
    void selectVertices(std::initializer_list<int> vertices) {
        if (ip->GetSubObjectLevel() != 1) press("Tendral 2", VERTEX_LEVEL);
        mod->ClearSelection(1);
        for (int v : vertices) {
            HitRecord hit(scene.tube, nullptr, 0, ULONG(v), nullptr);
            mod->SelectSubComponent(&hit, TRUE, FALSE);
        }
    }
    // Exactly these bones selected, picked in the viewport (the first alone, the others with
    // Ctrl) from the "Vertices" rollup.
    void pickBones(std::initializer_list<const char*> names) {
        press("Vertices", V_PICK_BONES);
        UINT keys = 0;
        for (const char* name : names) {
            ASSERT_TRUE(person::pickNode(name, keys));
            keys = person::CTRL;
        }
    }
    bool boneSelected(int b) { return skin().skinData->bones[size_t(b)]->selected(); }
    bool vertexSelected(int v) { return skin().vertexFlags[size_t(v)] & SELECTED_FLAG; }
    bool included(int b, int v) { return isIncluded(*skin().skinData->bones[size_t(b)], v); }
    int forced(int b, int v) { return forcedPercent(*skin().skinData->bones[size_t(b)], v); }
};

} // namespace skintest
