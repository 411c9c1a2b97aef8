// The Options, current status and select-by-material dialogs, driven by the scripted person.
#include "inprocess.h"

#include "host/custctrl.h"
#include "host/node.h"
#include "skinplugin/dialogs.h"
#include "skinres/resource.h"

#include <cstring>

using namespace engine;
using namespace skinplugin;

using namespace skintest;

namespace {

using Dialogs = SkinTest;

TEST_F(Dialogs, MinimumWidthArrowsScaleByTenWithinTheLimitsAndCancelRestores) {
    struct Case {
        float start;
        int clicks;
        float after;
    };
    // One click multiplies or divides by ten: 5000 would become 50000 and stops at 10000, two
    // clicks take 1 to 100, and three downward clicks take 1 to 0.001. The first case already sits
    // on the lower limit and stays there.
    const Case cases[] = {
        {1e-8f, -1, 1e-8f}, {5000.0f, 1, 10000.0f}, {1.0f, 2, 100.0f}, {1.0f, -3, 0.001f}};
    Scene s = buildScene(ip);
    SkinModifier* mod = applySkin(s.tube);
    for (const Case& c : cases) {
        mod->state.minimumWidth = c.start;
        mod->state.selectedBonesColor = 0x0000FF;
        float seen = 0;
        // The person's steps are queued first and run once showOptionsDialog opens the dialog, so
        // the expectation has to come before the call.
        user->expectDialog(IDD_OPTIONS)
            .spin(IDC_MINIMUM_WIDTH_SPIN, c.clicks)
            .pickColor(IDC_COLOR_SELECTED_BONES, 0x123456)
            .run([&](HWND) {
                // The value is taken while the dialog is still open, which shows that edits reach
                // the modifier at once and not just on OK.
                seen = mod->state.minimumWidth;
                EXPECT_EQ(mod->state.selectedBonesColor, 0x123456u);
            })
            .click(IDCANCEL);
        showOptionsDialog(mod, nullptr);
        // The tolerance is relative because the results run from 1e-8 to 10000; a fixed one would
        // either accept anything at the small end or be too strict at the large end.
        EXPECT_NEAR(seen, c.after, c.after * 1e-5f) << c.start << " " << c.clicks;
        // The comparison is exact because Cancel has to bring back the stored value. Undoing the
        // clicks would not do: 5000 is clamped to 10000, and one step back gives 1000.
        EXPECT_EQ(mod->state.minimumWidth, c.start);
        EXPECT_EQ(mod->state.selectedBonesColor, 0x0000FFu);
    }
}

TEST_F(Dialogs, OptionsOkClampsTheTypedValues) {
    struct Case {
        const char* width;
        const char* tolerance;
        float widthAfter;
        int toleranceAfter;
    };
    // The width is held between 1e-8 and 10000 and the tolerance between 0 and 99. Text that is
    // not a number counts as 0, which is a valid tolerance.
    const Case cases[] = {{"0", "150", 1e-8f, 99},
                          {"20000", "-5", 10000.0f, 0},
                          {"0.5", "abc", 0.5f, 0},
                          {"1e-8", "42", 1e-8f, 42}};
    Scene s = buildScene(ip);
    SkinModifier* mod = applySkin(s.tube);
    // The same modifier goes through all the cases, so the box unchecked in one round is expected
    // to show unchecked in the next. That is why the first expectation reads the current state
    // instead of a constant.
    for (const Case& c : cases) {
        user->expectDialog(IDD_OPTIONS)
            .expectChecked(IDC_OLD_BOUNDING_BOX_BIPED, mod->state.oldBoundingBoxBiped != 0)
            .type(IDC_MINIMUM_WIDTH, c.width)
            .type(IDC_TOLERANCE, c.tolerance)
            .check(IDC_OLD_BOUNDING_BOX)
            .uncheck(IDC_OLD_BOUNDING_BOX_BIPED)
            .pickColor(IDC_COLOR_GRADIENT_100, 0x00AA00)
            .click(IDOK);
        showOptionsDialog(mod, nullptr);
        EXPECT_EQ(mod->state.minimumWidth, c.widthAfter) << c.width;
        EXPECT_EQ(mod->state.tolerancePercent, c.toleranceAfter) << c.tolerance;
        EXPECT_EQ(mod->state.oldBoundingBox, 1);
        EXPECT_EQ(mod->state.oldBoundingBoxBiped, 0);
        // The 100 percent swatch belongs to the last gradient colour, index 5.
        EXPECT_EQ(mod->state.gradientColors[5], 0x00AA00u);
    }
    // The swatches carry the picker titles.
    user->expectDialog(IDD_OPTIONS)
        .run([](HWND dlg) {
            // A swatch obtained with GetIColorSwatch has to be given back with
            // ReleaseIColorSwatch, as at the end of this lambda.
            IColorSwatch* sel = GetIColorSwatch(GetDlgItem(dlg, IDC_COLOR_SELECTED_BONES));
            IColorSwatch* excl = GetIColorSwatch(GetDlgItem(dlg, IDC_COLOR_EXCLUDED));
            // A failed ASSERT returns from the lambda only, so the queued Cancel can still close
            // the dialog.
            ASSERT_TRUE(sel && excl);
            EXPECT_STREQ(sel->GetName(), "Color for Selected bones");
            EXPECT_STREQ(excl->GetName(), "Gradient color");
            EXPECT_TRUE(sel->IsModal());
            ReleaseIColorSwatch(sel);
            ReleaseIColorSwatch(excl);
        })
        .click(IDCANCEL);
    showOptionsDialog(mod, nullptr);
}

TEST_F(Dialogs, StatusCountsSelectedAndHiddenBonesIndependently) {
    Scene scene;
    SkinModifier* mod = boundScene(scene);
    SkinData& d = *mod->state.skinData;
    // Bone 0 is selected and hidden, bone 1 hidden, bone 2 selected, so both counts must be 2.
    // Counting hidden bones among the selected ones alone would give 1.
    d.bone(0)->flags |= SELECTED_FLAG; // selected and hidden
    scene.bones[0]->Hide(TRUE);
    scene.bones[1]->Hide(TRUE); // hidden only
    d.bone(2)->flags |= SELECTED_FLAG;
    // With ten words for a larger mesh, the count has to stop at the end of the flags and not at
    // the vertex count.
    mod->state.vertexFlags.assign(10, 0); // shorter than the mesh
    // Index 9 is the last word there is, so a loop that ends one too early would report 1 instead
    // of 2.
    mod->state.vertexFlags[2] = mod->state.vertexFlags[9] = SELECTED_FLAG;
    TSTR bound;
    // The expected text comes from the host's own time formatting, so the test does not depend on
    // the display format.
    TimeToString(d.bindTime, bound);
    // Each band between two rings has TUBE_SIDES quads of two triangles, which with 8 sides is 16
    // faces a band.
    user->expectDialog(IDD_STATUS)
        .expectText(IDC_STATUS_APPLIED_TO, "Tube")
        .expectText(IDC_STATUS_FACES, std::to_string((TUBE_RINGS - 1) * TUBE_SIDES * 2))
        .expectText(IDC_STATUS_VERTICES, std::to_string(TUBE_RINGS * TUBE_SIDES))
        .expectText(IDC_STATUS_SELECTED_VERTICES, "2")
        .expectText(IDC_STATUS_BONES, "3")
        .expectText(IDC_STATUS_SELECTED_BONES, "2")
        .expectText(IDC_STATUS_HIDDEN_BONES, "2")
        .expectText(IDC_STATUS_MASTER_TIME, bound)
        .key(VK_ESCAPE);
    showStatusDialog(mod, nullptr);
}

TEST_F(Dialogs, StatusOfAFreshModifierHasNoBonesAndNoMasterTime) {
    Scene scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    // The node name and the vertex count are there although nothing is bound yet, so they cannot
    // come from the binding. The master time stays empty until there is a bind time.
    user->expectDialog(IDD_STATUS)
        .expectText(IDC_STATUS_APPLIED_TO, "Tube")
        .expectText(IDC_STATUS_VERTICES, std::to_string(TUBE_RINGS * TUBE_SIDES))
        .expectText(IDC_STATUS_BONES, "0")
        .expectText(IDC_STATUS_MASTER_TIME, "")
        .key(VK_ESCAPE);
    showStatusDialog(mod, nullptr);
}

// The tube's first band of faces (ring 0 to ring 1, vertices 0..15) has material index 0, the
// rest index 1.
class MaterialSelect : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        mod = boundScene(scene);
        auto* tri = static_cast<TriObject*>(scene.tube->GetObjectRef());
        Mesh& mesh = tri->GetMesh();
        // The first band has 2 * 8 = 16 faces and they come first in the face list, so the face
        // index alone decides the material.
        for (int f = 0; f < mesh.getNumFaces(); ++f)
            mesh.faces[f].setMatID(f < 2 * TUBE_SIDES ? 0 : 1);
        // The mesh was changed directly, so the objects that depend on it have to be told;
        // otherwise the modifier could go on working with an earlier result.
        tri->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
        mod->state.subObjectLevel = LEVEL_VERTEX;
        mod->state.vertexFlags.assign(size_t(TUBE_RINGS * TUBE_SIDES), 0);
        // Vertex 40 lies in ring 5, well outside the first band. It shows whether the earlier
        // selection was cleared or kept.
        mod->state.vertexFlags[40] = SELECTED_FLAG;
    }
    // Builds the exact text of the result message. The ID is always 1 because the tests that use
    // it type 1, and the dialog counts from one while the mesh's material index starts at zero.
    static std::string report(int faces, int verts, const std::string& set) {
        return "Material ID: 1 \n\r\n\rFaces found: " + std::to_string(faces) +
               " \n\rVerts found: " + std::to_string(verts) + " \n\r\n\rSelection set: <" + set +
               ">";
    }
    bool selected(int v) const { return (mod->state.vertexFlags[size_t(v)] & SELECTED_FLAG) != 0; }
    // Puts a name into slot k directly, without going through the plug-in. The name and its
    // terminator must fit into SET_NAME_SIZE characters.
    void nameSet(int k, const char* name) {
        mod->state.vertexSetNames[size_t(k)].reset(new char[SET_NAME_SIZE]());
        std::strcpy(mod->state.vertexSetNames[size_t(k)].get(), name);
    }

    Scene scene;
    SkinModifier* mod = nullptr;
};

TEST_F(MaterialSelect, IdOnePicksTheFacesOfMaterialIndexZero) {
    user->expectDialog(IDD_SELECT_BY_MATERIAL)
        .type(IDC_MAT_ID, "1")
        .expectChecked(IDC_MAT_CLEAR_SELECTION, true)
        .click(IDOK);
    // The 16 faces have 48 corners but touch just 16 different vertices, so a shared vertex must
    // be counted once.
    user->expectMessageBox("Tendral", report(2 * TUBE_SIDES, 2 * TUBE_SIDES, "none"),
                           MB_ICONINFORMATION);
    selectVerticesByMaterial(mod, nullptr);
    // The clear box was left checked, so vertex 40 has to be deselected.
    for (int v = 0; v < TUBE_RINGS * TUBE_SIDES; ++v) EXPECT_EQ(selected(v), v < 16) << v;
}

TEST_F(MaterialSelect, NewSetKeepsTheSelectionAndBecomesIt) {
    mod->state.vertexFlags[3] = SELECTED_FLAG; // already selected: not counted again
    user->expectDialog(IDD_SELECT_BY_MATERIAL)
        .type(IDC_MAT_ID, "1")
        .uncheck(IDC_MAT_CLEAR_SELECTION)
        .type(IDC_MAT_SET_NAME, "Ring")
        .click(IDOK);
    // The faces found do not depend on the selection, but vertex 3 was selected before, so 16 - 1
    // = 15 vertices are reported.
    user->expectMessageBox("Tendral", report(16, 15, "Ring"), MB_ICONINFORMATION);
    selectVerticesByMaterial(mod, nullptr);
    ASSERT_TRUE(mod->state.vertexSetNames[0]);
    EXPECT_STREQ(mod->state.vertexSetNames[0].get(), "Ring");
    for (int v = 0; v < TUBE_RINGS * TUBE_SIDES; ++v) {
        // The new set takes in the whole resulting selection, including vertex 40, which does not
        // have the material.
        bool member = v < 16 || v == 40;
        // Membership of set 0 is bit 0 of the vertex's flag word; the name went into slot 0
        // because that was the first free one.
        EXPECT_EQ((mod->state.vertexFlags[size_t(v)] & 1u) != 0, member) << v;
        EXPECT_EQ(selected(v), member) << v;
    }
    // The new name must also reach the host's list of named selections, not just the modifier.
    const auto& sets = ip->GetSubObjectNamedSelSets();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back(), "Ring");
}

TEST_F(MaterialSelect, AnExistingSetNameIsRefused) {
    nameSet(0, "Eyes");
    const auto before = mod->state.vertexFlags;
    user->expectDialog(IDD_SELECT_BY_MATERIAL)
        .type(IDC_MAT_ID, "1")
        .type(IDC_MAT_SET_NAME, "Eyes")
        .click(IDOK);
    user->expectMessageBox(
        "Tendral",
        "Named selection set \n\r<Eyes>\n\ralready exists. \n\rPlease choose another name",
        MB_ICONEXCLAMATION);
    selectVerticesByMaterial(mod, nullptr);
    // The clear box is checked by default, so equal flags also show that the name is tested before
    // the old selection is cleared.
    EXPECT_EQ(mod->state.vertexFlags, before);
    EXPECT_FALSE(mod->state.vertexSetNames[1]);
}

TEST_F(MaterialSelect, WithEverySetUsedItWorksOnTheSelectionAlone) {
    // With no free slot left, the dialog can offer no new set, and the report therefore names the
    // set as none.
    for (int k = 0; k < NAMED_SET_COUNT; ++k) nameSet(k, ("Set" + std::to_string(k)).c_str());
    user->expectDialog(IDD_SELECT_BY_MATERIAL)
        .expectText(IDC_MAT_SET_NAME, "All named sets are used")
        .expectEnabled(IDC_MAT_SET_NAME, false)
        .type(IDC_MAT_ID, "1")
        .uncheck(IDC_MAT_CLEAR_SELECTION)
        .click(IDOK);
    user->expectMessageBox("Tendral", report(16, 16, "none"), MB_ICONINFORMATION);
    selectVerticesByMaterial(mod, nullptr);
    for (int v = 0; v < TUBE_RINGS * TUBE_SIDES; ++v) {
        EXPECT_EQ(selected(v), v < 16 || v == 40) << v;
        // Apart from the selection bit the words must stay zero, so no vertex was added to one of
        // the existing sets.
        EXPECT_EQ(mod->state.vertexFlags[size_t(v)] & ~SELECTED_FLAG, 0u) << v;
    }
}

TEST_F(MaterialSelect, AMeshThatNoLongerMatchesTheBindingIsRefused) {
    auto* tri = static_cast<TriObject*>(scene.tube->GetObjectRef());
    // One vertex more than the skin was bound to is enough for the mesh to be refused.
    tri->GetMesh().setNumVerts(TUBE_RINGS * TUBE_SIDES + 1, TRUE);
    tri->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    user->expectDialog(IDD_SELECT_BY_MATERIAL).type(IDC_MAT_ID, "1").click(IDOK);
    user->expectMessageBox("Tendral", "Can't get mesh from node Tube", MB_ICONEXCLAMATION);
    selectVerticesByMaterial(mod, nullptr);
    // The refusal comes before the selection is cleared, so the vertex selected in SetUp is still
    // selected.
    EXPECT_TRUE(selected(40));
}

} // namespace
