// End to end through the plug-in loader: skeleton.dlu from the plug-in folder, opened in the
// utility panel and driven by the scripted person. The test knows the plug-in only as the host
// does: by its entry points, its class IDs and its resources.
#include "plugin_fixture.h"

#include "host/batchuser.h"
#include "host/resources.h"
#include "skeleton/resource.h"
#include "skeletoncontract/contract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const Class_ID SKELETON_ID = skeletoncontract::SKELETON_CLASS_ID;
// How a box lies along the segment from `from` to `to`: the range of its vertices along the
// segment and their distances from it.
struct Span {
    // The ranges start inverted so that the first vertex replaces both ends. A span without
    // vertices keeps these values, and its count of 0 tells it apart.
    float alongMin = 1e30f, alongMax = -1e30f;
    float lateralMin = 1e30f, lateralMax = -1e30f;
    int vertices = 0;
};

// Splits each vertex's offset from `from` into a part along the segment and the distance left
// over. With direction (1, 0, 0), an offset of (5, 3, 4) gives along 5 and lateral 5. The two
// points must differ, or there is no direction to normalize.
Span spanOf(INode* box, const Point3& from, const Point3& to) {
    Span s;
    Object* obj = box->EvalWorldState(0).obj;
    if (!obj) return s;
    // The object's transform, not the node's, takes the vertices to world space, because it
    // includes any offset between the object and its pivot.
    Matrix3 tm = box->GetObjectTM(0);
    Point3 dir = (to - from).Normalize();
    s.vertices = obj->NumPoints();
    for (int i = 0; i < s.vertices; ++i) {
        Point3 p = obj->GetPoint(i) * tm - from;
        // % is the dot product of two Point3 values; as dir has length 1, the result is a length
        // in world units.
        float along = p % dir;
        float lateral = (p - dir * along).Length();
        s.alongMin = std::min(s.alongMin, along), s.alongMax = std::max(s.alongMax, along);
        s.lateralMin = std::min(s.lateralMin, lateral);
        s.lateralMax = std::max(s.lateralMax, lateral);
    }
    return s;
}

class SkeletonEndToEnd : public UtilityPluginTest {
protected:
    SkeletonEndToEnd() : UtilityPluginTest("skeleton.dlu", SKELETON_ID) {}

    // Makes a bone at a world position, whatever its parent. The bone is attached without keeping
    // its place, so the transform must be set after that; set earlier, it would be shifted by the
    // parent's.
    INode* bone(const char* name, INode* parent, const Point3& world) {
        auto* obj = static_cast<Object*>(ip->CreateInstance(HELPER_CLASS_ID, boneObjectClassID));
        INode* n = ip->CreateObjectNode(obj);
        n->SetName(name);
        if (parent) parent->AttachChild(n, 0);
        Matrix3 tm = TransMatrix(world);
        n->SetNodeTM(0, tm);
        return n;
    }
    void select(const std::vector<INode*>& nodes) {
        ip->ClearNodeSelection(FALSE);
        // The 0 adds the node to the selection instead of replacing it, which is why the old
        // selection is cleared first.
        for (INode* n : nodes) ip->SelectNode(n, 0);
    }
    // Counts the scene's nodes, the test's own bones included, so the tests compare it before and
    // after a run and do not expect fixed totals.
    int nodeCount() {
        INodeTab all;
        ip->GetAllNodes(all);
        return all.Count();
    }
    // Presses the button in the utility's rollup. The dialogs open during this click, so a test
    // must queue the person's steps beforehand. The result tells only that the button could be
    // pressed, not that boxes were made.
    bool generate() { return person::click(rollup, IDC_GENERATE_BOXES); }
};

TEST_F(SkeletonEndToEnd, LibraryOffersOneUtility) {
    const PluginLibrary* lib = loader->FindLibrary("skeleton.dlu");
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the description open.
    EXPECT_EQ(lib->description.rfind("Skeleton Utility - ", 0), 0u) << lib->description;
    ASSERT_EQ(lib->classes.size(), 1u);
    ClassDesc* cd = lib->classes[0];
    EXPECT_STREQ(cd->ClassName(), "Skeleton");
    EXPECT_STREQ(cd->Category(), "Verandel Tools");
    EXPECT_EQ(cd->SuperClassID(), UTILITY_CLASS_ID);
    EXPECT_TRUE(cd->IsPublic());
    EXPECT_EQ(cd->Create(), utility); // one static instance
    EXPECT_EQ(ip->GetRollupTitle(rollup), "");
    ip->CloseUtility();
    EXPECT_EQ(ip->NumRollupPages(), 0);
}

// B1 (under the root), B2, B3, B4, all selected: B1 has no parent bone and gets no box.
TEST_F(SkeletonEndToEnd, ChainMakesBoxesLinkedLikeTheSkeleton) {
    INode* b1 = bone("B1", nullptr, P(0, 0, 0));
    INode* b2 = bone("B2", b1, P(10, 0, 0));
    INode* b3 = bone("B3", b2, P(10, 20, 0));
    INode* b4 = bone("B4", b3, P(10, 20, -30));
    select({b1, b2, b3, b4});
    int before = nodeCount();

    TestUser user;
    // Mean length (10 + 20 + 30) / 3 = 20, over 16.
    user.expectDialog(IDD_BXBW)
        .expectText(IDC_BXBW_COUNT, "3")
        .expectText(IDC_BXBW_WIDTH, "1.25")
        .expectText(IDC_BXBW_PREFIX, "Skeleton")
        .run([](HWND dlg) {
            RECT r;
            GetWindowRect(dlg, &r);
            EXPECT_EQ(r.left, (1280 - (r.right - r.left)) / 2);
            EXPECT_EQ(HostWindowText(dlg), "Generate Boxes");
        })
        .press(IDC_BXBW_OK);
    ASSERT_TRUE(generate());
    // Four bones are selected but three boxes appear, as the dialog's count of 3 announced.
    ASSERT_EQ(nodeCount(), before + 3);

    INode* box2 = ip->GetINodeByName("Skeleton");
    INode* box3 = ip->GetINodeByName("Skeleton01");
    INode* box4 = ip->GetINodeByName("Skeleton02");
    ASSERT_TRUE(box2 && box3 && box4);
    EXPECT_EQ(box2->GetParentNode(), b1);
    // A box hangs under the box of its bone's parent where there is one. B1 has none, so B2's box
    // goes under the bone B1 itself.
    EXPECT_EQ(box3->GetParentNode(), box2);
    EXPECT_EQ(box4->GetParentNode(), box3);

    struct Case {
        INode* box;
        Point3 from, to;
    };
    for (const Case& c :
         {Case{box2, P(0, 0, 0), P(10, 0, 0)}, Case{box3, P(10, 0, 0), P(10, 20, 0)},
          Case{box4, P(10, 20, 0), P(10, 20, -30)}}) {
        SCOPED_TRACE(c.box->GetName());
        Object* obj = c.box->GetObjectRef();
        ASSERT_EQ(obj->ClassID(), boxObjectClassID);
        // The box's parameters are read by index: 0 length, 1 width, 2 height, and 3 to 5 the
        // segment counts. Height is the one that follows the bone.
        IParamArray* pb = obj->GetParamBlock();
        float length = 0, width = 0, height = 0;
        int segs[3] = {0, 0, 0};
        Interval iv = FOREVER;
        pb->GetValue(0, 0, length, iv);
        pb->GetValue(1, 0, width, iv);
        pb->GetValue(2, 0, height, iv);
        for (int k = 0; k < 3; ++k) pb->GetValue(3 + k, 0, segs[k], iv);
        EXPECT_FLOAT_EQ(length, 1.25f);
        EXPECT_FLOAT_EQ(width, 1.25f);
        EXPECT_FLOAT_EQ(height, (c.to - c.from).Length());
        // One segment each way adds up to 3 and leaves just the corners, hence the eight vertices
        // expected below.
        EXPECT_EQ(segs[0] + segs[1] + segs[2], 3);
        // From the parent's joint to the bone's own, a 1.25 x 1.25 square across it.
        Span s = spanOf(c.box, c.from, c.to);
        EXPECT_EQ(s.vertices, 8);
        EXPECT_NEAR(s.alongMin, 0.0f, 1e-4f);
        EXPECT_NEAR(s.alongMax, (c.to - c.from).Length(), 1e-4f);
        // The corners of a square of side 1.25 lie 1.25 / sqrt(2), about 0.884, from its centre.
        // Equal minimum and maximum mean that the bone runs through the middle of the box.
        EXPECT_NEAR(s.lateralMin, 1.25f / std::sqrt(2.0f), 1e-4f);
        EXPECT_NEAR(s.lateralMax, 1.25f / std::sqrt(2.0f), 1e-4f);
        // The box keeps its world place under its new parent.
        EXPECT_NEAR((c.box->GetNodeTM(0).GetTrans() - c.from).Length(), 0.0f, 1e-4f);
    }

    // The box's height (local Z) runs along the bone; a bone along X or Y takes its side axes
    // from Z, a bone along Z (B4, downwards) from Y.
    Matrix3 tm2 = box2->GetNodeTM(0), tm3 = box3->GetNodeTM(0), tm4 = box4->GetNodeTM(0);
    EXPECT_TRUE((tm2.GetRow(2) - P(1, 0, 0)).Length() < 1e-5f);
    EXPECT_TRUE((tm2.GetRow(1) - P(0, 1, 0)).Length() < 1e-5f);  // (0,0,1) x X
    EXPECT_TRUE((tm3.GetRow(1) - P(-1, 0, 0)).Length() < 1e-5f); // (0,0,1) x Y
    EXPECT_TRUE((tm4.GetRow(2) - P(0, 0, -1)).Length() < 1e-5f);
    // For B4 dir is (0, 0, -1); dir x Y is (1, 0, 0), and its negative is the expected row.
    EXPECT_TRUE((tm4.GetRow(0) - P(-1, 0, 0)).Length() < 1e-5f); // -(dir x Y)
    EXPECT_TRUE((tm4.GetRow(1) - P(0, 1, 0)).Length() < 1e-5f);
    EXPECT_GT(ip->GetRedrawCount(), 0);
}

TEST_F(SkeletonEndToEnd, MiddleBoneAloneGoesUnderItsParentBone) {
    INode* b1 = bone("B1", nullptr, P(0, 0, 0));
    INode* b2 = bone("B2", b1, P(0, 0, 8));
    INode* b3 = bone("B3", b2, P(0, 6, 16));
    bone("B4", b3, P(0, 6, 30));
    // Only B3 is selected. Its joint is (0, 6, 8) away from B2's, a length of 10, and 10 / 16
    // gives the proposed 0.625.
    select({b3});
    TestUser user;
    user.expectDialog(IDD_BXBW)
        .expectText(IDC_BXBW_COUNT, "1")
        .expectText(IDC_BXBW_WIDTH, "0.625") // length 10 over 16
        .press(IDC_BXBW_OK);
    ASSERT_TRUE(generate());
    INode* box = ip->GetINodeByName("Skeleton");
    ASSERT_NE(box, nullptr);
    // B2 is not selected and gets no box, so the new box hangs under the bone. B4 gets none
    // either, which the missing "Skeleton01" confirms.
    EXPECT_EQ(box->GetParentNode(), b2);
    EXPECT_EQ(ip->GetINodeByName("Skeleton01"), nullptr);
    Span s = spanOf(box, P(0, 0, 8), P(0, 6, 16));
    EXPECT_NEAR(s.alongMin, 0.0f, 1e-4f);
    EXPECT_NEAR(s.alongMax, 10.0f, 1e-4f);
}

TEST_F(SkeletonEndToEnd, SelectionWithoutBonesIsRefused) {
    INode* b1 = bone("B1", nullptr, P(0, 0, 0));
    INode* dummyParent = ip->CreateObjectNode(new DummyObject());
    INode* underDummy = bone("U1", dummyParent, P(5, 0, 0));
    auto* boxObj = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    INode* boxUnderBone = ip->CreateObjectNode(boxObj);
    b1->AttachChild(boxUnderBone, 0);
    int before = nodeCount();

    TestUser user;
    // An empty selection and a selection in which nothing qualifies share the message text but
    // differ in the title, so the title shows which case was met.
    user.expectMessageBox("No nodes selected", "Select some bones first", MB_OK);
    ip->ClearNodeSelection(FALSE);
    ASSERT_TRUE(generate());

    // A bone under the root, a bone under a dummy and a box under a bone: none qualifies.
    for (const auto& nodes : std::vector<std::vector<INode*>>{
             {b1}, {underDummy}, {boxUnderBone}, {b1, underDummy, boxUnderBone}}) {
        user.expectMessageBox("No bones found", "Select some bones first", MB_OK);
        select(nodes);
        ASSERT_TRUE(generate());
    }
    EXPECT_EQ(nodeCount(), before);
}

TEST_F(SkeletonEndToEnd, ZeroLengthBonesAreDegenerate) {
    INode* b1 = bone("B1", nullptr, P(3, 3, 3));
    // B2 sits exactly on its parent, so its length is 0 and so is the mean. A message box comes up
    // in place of the width dialog.
    INode* b2 = bone("B2", b1, P(3, 3, 3));
    select({b2});
    int before = nodeCount();
    TestUser user;
    user.expectMessageBox("Selected bones are degenerate", "Bones should not have zero length",
                          MB_OK);
    ASSERT_TRUE(generate());
    EXPECT_EQ(nodeCount(), before);
}

// Lengths 16 and 48 propose (16 + 48) / 2 / 16 = 2; Cancel makes nothing.
TEST_F(SkeletonEndToEnd, ProposedWidthIsTheMeanLengthOverSixteen) {
    INode* a1 = bone("A1", nullptr, P(0, 0, 0));
    INode* a2 = bone("A2", a1, P(16, 0, 0));
    INode* a3 = bone("A3", a2, P(16, 48, 0));
    select({a2, a3});
    int before = nodeCount();
    TestUser user;
    // The bones are 16 and 48 long, and the whole number is shown as plain "2", without decimals.
    user.expectDialog(IDD_BXBW)
        .expectText(IDC_BXBW_COUNT, "2")
        .expectText(IDC_BXBW_WIDTH, "2")
        .press(IDC_BXBW_CANCEL);
    ASSERT_TRUE(generate());
    EXPECT_EQ(nodeCount(), before);
}

TEST_F(SkeletonEndToEnd, WidthThatIsNoNumberIsRefused) {
    INode* a1 = bone("A1", nullptr, P(0, 0, 0));
    INode* a2 = bone("A2", a1, P(16, 0, 0));
    select({a2});
    int before = nodeCount();
    TestUser user;
    for (const char* text : {"abc", "0", "-3", "inf"}) {
        SCOPED_TRACE(text);
        // The message quotes the number as read, not the text as typed: "abc" reads as 0 and so
        // shows the same message as "0".
        std::string shown = std::string(text) == "-3"    ? "Width = -3"
                            : std::string(text) == "inf" ? "Width = inf"
                                                         : "Width = 0";
        user.expectDialog(IDD_BXBW).type(IDC_BXBW_WIDTH, text).press(IDC_BXBW_OK);
        user.expectMessageBox("Invalid witdh value", shown, MB_ICONHAND);
        ASSERT_TRUE(generate());
        // Checked in each round, so a box made for one bad text cannot be hidden by the next. The
        // refusal ends the run, and the following round opens a new dialog.
        EXPECT_EQ(nodeCount(), before);
    }
}

// A bone shorter than twice the width gets a box of twice the width, centred on the bone.
TEST_F(SkeletonEndToEnd, ShortBoneGetsABoxCentredOnIt) {
    INode* a1 = bone("A1", nullptr, P(0, 0, 0));
    INode* a2 = bone("A2", a1, P(0, 4, 0));
    select({a2});
    TestUser user;
    // Twice the width is 10, more than the bone's length of 4, so the box becomes 10 high.
    user.expectDialog(IDD_BXBW).type(IDC_BXBW_WIDTH, "5").press(IDC_BXBW_OK);
    ASSERT_TRUE(generate());
    INode* box = ip->GetINodeByName("Skeleton");
    ASSERT_NE(box, nullptr);
    IParamArray* pb = box->GetObjectRef()->GetParamBlock();
    float height = 0, width = 0;
    Interval iv = FOREVER;
    pb->GetValue(2, 0, height, iv);
    pb->GetValue(1, 0, width, iv);
    EXPECT_FLOAT_EQ(height, 10.0f);
    EXPECT_FLOAT_EQ(width, 5.0f);
    // Along the bone from the midpoint (0, 2, 0): -5 .. 5.
    Span s = spanOf(box, P(0, 2, 0), P(0, 4, 0));
    EXPECT_NEAR(s.alongMin, -5.0f, 1e-4f);
    EXPECT_NEAR(s.alongMax, 5.0f, 1e-4f);
    EXPECT_NEAR(s.lateralMax, 5.0f / std::sqrt(2.0f), 1e-4f);
}

TEST_F(SkeletonEndToEnd, PrefixIsKeptAndAnEmptyOneNamesFromSkeleton) {
    INode* a1 = bone("A1", nullptr, P(0, 0, 0));
    INode* a2 = bone("A2", a1, P(0, 0, 16));
    select({a2});
    TestUser user;
    // Four dialogs are queued here and played by the four clicks in the loop below, each showing
    // the prefix that the run before it left behind.
    user.expectDialog(IDD_BXBW).type(IDC_BXBW_PREFIX, "Arm").press(IDC_BXBW_OK);
    user.expectDialog(IDD_BXBW).expectText(IDC_BXBW_PREFIX, "Arm").press(IDC_BXBW_OK);
    user.expectDialog(IDD_BXBW)
        .expectText(IDC_BXBW_PREFIX, "Arm")
        .type(IDC_BXBW_PREFIX, "")
        .key(VK_BACK)
        .press(IDC_BXBW_OK);
    // After the emptied prefix the dialog proposes "Skeleton" again. This run is cancelled, so the
    // third run's box is the only one of that name and "Skeleton01" must not exist.
    user.expectDialog(IDD_BXBW).expectText(IDC_BXBW_PREFIX, "Skeleton").press(IDC_BXBW_CANCEL);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(generate());
    EXPECT_NE(ip->GetINodeByName("Arm"), nullptr);
    EXPECT_NE(ip->GetINodeByName("Arm01"), nullptr);
    EXPECT_NE(ip->GetINodeByName("Skeleton"), nullptr);
    EXPECT_EQ(ip->GetINodeByName("Skeleton01"), nullptr);
}

// The application's person: without a script Enter takes the proposed width; a queued
// script types its own.
TEST_F(SkeletonEndToEnd, BatchPersonGeneratesBoxes) {
    INode* b1 = bone("B1", nullptr, P(0, 0, 0));
    INode* b2 = bone("B2", b1, P(0, 0, 16));
    INode* b3 = bone("B3", b2, P(0, 0, 48));
    select({b2, b3});
    FILE* log = std::tmpfile();
    BatchUser batch(log);
    // SetHostUser returns the person it replaces. That one is put back before the assertions,
    // since a failing ASSERT leaves the function at once and the host would keep a pointer to the
    // local batch.
    HostUser* previous = SetHostUser(&batch);
    bool first = generate();
    // Queued only after the first click, so that the first run finds no script and the second
    // finds this one.
    batch.queueDialog(IDD_BXBW)
        .type(IDC_BXBW_WIDTH, "3")
        .type(IDC_BXBW_PREFIX, "Bone")
        .click(IDC_BXBW_OK);
    bool second = generate();
    SetHostUser(previous);
    std::fclose(log);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(batch.messageBoxCount(), 0);

    auto widthOf = [](INode* n) {
        float w = 0;
        Interval iv = FOREVER;
        // A missing node yields width 0, so the comparison fails with a message instead of reading
        // through a null pointer.
        if (n) n->GetObjectRef()->GetParamBlock()->GetValue(1, 0, w, iv);
        return w;
    };
    // The bones are 16 and 32 long: B3 is measured from B2, not from the root.
    EXPECT_FLOAT_EQ(widthOf(ip->GetINodeByName("Skeleton")), 1.5f); // (16 + 32) / 2 / 16
    EXPECT_FLOAT_EQ(widthOf(ip->GetINodeByName("Skeleton01")), 1.5f);
    EXPECT_FLOAT_EQ(widthOf(ip->GetINodeByName("Bone")), 3.0f);
    INode* bone01 = ip->GetINodeByName("Bone01");
    ASSERT_NE(bone01, nullptr);
    // The second run links its boxes to each other and not to those of the first run, which belong
    // to the same bones.
    EXPECT_EQ(bone01->GetParentNode(), ip->GetINodeByName("Bone"));
}

// Stands in for the host's box class: the first box is made, the next ones are not.
class FailingBoxDesc : public ClassDesc {
public:
    int made = 0;
    int IsPublic() override { return 0; }
    // The counter rises on each call, so the first returns a box and the later ones null. The
    // class IDs match those of the real box, so a lookup by ID finds this description while it is
    // registered.
    void* Create(BOOL) override { return made++ == 0 ? new BoxObject() : nullptr; }
    const TCHAR* ClassName() override { return "Box"; }
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    Class_ID ClassID() override { return boxObjectClassID; }
    const TCHAR* Category() override { return ""; }
};

TEST_F(SkeletonEndToEnd, BoxThatCannotBeMadeStopsAndLeavesTheOthersUnlinked) {
    INode* b1 = bone("B1", nullptr, P(0, 0, 0));
    INode* b2 = bone("B2", b1, P(0, 0, 10));
    INode* b3 = bone("B3", b2, P(0, 0, 20));
    INode* b4 = bone("B4", b3, P(0, 0, 30));
    select({b2, b3, b4});
    int before = nodeCount();

    ClassDirectory& dir = ClassDirectory::Instance();
    ClassDesc* original = dir.Find(GEOMOBJECT_CLASS_ID, boxObjectClassID);
    ASSERT_NE(original, nullptr);
    FailingBoxDesc failing;
    dir.Register(&failing);
    TestUser user;
    user.expectDialog(IDD_BXBW).press(IDC_BXBW_OK);
    user.expectMessageBox("Failed to create box object", "for bone B3", MB_OK);
    // The result is kept and asserted only after the directory is restored. An early return would
    // leave the directory pointing at the local `failing` once it is gone.
    bool clicked = generate();
    dir.Register(original);
    dir.Unregister(&failing);
    ASSERT_EQ(dir.Find(GEOMOBJECT_CLASS_ID, boxObjectClassID), original);
    ASSERT_TRUE(clicked);

    // B2's box was made before B3's failed, and it stays in the scene; B4 is not reached.
    EXPECT_EQ(nodeCount(), before + 1);
    INode* box = ip->GetINodeByName("Skeleton");
    ASSERT_NE(box, nullptr);
    // In a completed run this box would hang under B1. Here it is still under the root, so linking
    // had not been done when the run stopped.
    EXPECT_TRUE(box->GetParentNode()->IsRootNode());
}

TEST_F(SkeletonEndToEnd, AboutBoxShowsTheBuildDateAndThePicture) {
    checkAboutBox(IDC_SKELETON_ABOUT_BUTTON);
}

} // namespace
