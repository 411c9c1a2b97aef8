// The interface: time, selection, prompts, redraw, viewport, class creation, materials.
#include "scenefixture.h"

#include <cmath>

namespace {

// Drives the scene interface through its public calls and reads the state back after each step.
// The tests cover time and animate mode, the ordered selection, the prompt stack, the default
// viewport, creation by class id and material sharing. Order matters within a test, because later
// expectations build on the state left by earlier calls: the selection shrinks and closes up,
// prompts uncover the ones below them, and a viewport stays counted as in use until it is
// released.
class InterfaceTest : public SceneTest {};

TEST_F(InterfaceTest, TimeAndRangeAndAnimateMode) {
    EXPECT_EQ(ip->GetTime(), 0);
    EXPECT_EQ(ip->GetAnimRange(), Interval(0, 100 * GetTicksPerFrame()));
    EXPECT_FALSE(Animating());
    INode* n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    auto* m = new AffineOSM(1.0f, Point3());
    m->instant = true;
    ip->AddModifier(*n, *m);
    // Adding the modifier may already have evaluated it, so the later check compares with this
    // count and not with zero.
    int calls = m->calls;
    ip->SetTime(320);
    EXPECT_EQ(ip->GetTime(), 320);
    EXPECT_EQ(m->calls, calls); // setting the time evaluates nothing
    // Setting the time asks for one redraw, recorded with the new time. The redraw does not reach
    // the modifier.
    EXPECT_EQ(ip->GetRedrawCount(), 1);
    EXPECT_EQ(ip->GetLastRedrawTime(), 320);
    ip->SetAnimateButtonState(TRUE);
    EXPECT_TRUE(Animating());
    // A reset brings back time 0, switches animate mode off and clears the redraw count.
    ip->ResetScene();
    EXPECT_EQ(ip->GetTime(), 0);
    EXPECT_FALSE(Animating());
    EXPECT_EQ(ip->GetRedrawCount(), 0);
}

TEST_F(InterfaceTest, SelectionKeepsItsOrder) {
    INode* a = makeBoxNode();
    INode* b = makeBoxNode();
    INode* c = makeBoxNode();
    ip->SelectNode(b);
    // A second argument of 0 adds to the selection, while the default used further down replaces
    // it.
    ip->SelectNode(a, 0);
    ip->SelectNode(c, 0);
    ip->SelectNode(a, 0); // already selected: stays where it is
    ASSERT_EQ(ip->GetSelNodeCount(), 3);
    EXPECT_EQ(ip->GetSelNode(0), b);
    EXPECT_EQ(ip->GetSelNode(1), a);
    EXPECT_EQ(ip->GetSelNode(2), c);
    EXPECT_TRUE(a->Selected());
    ip->DeselectNode(a);
    EXPECT_FALSE(a->Selected());
    // Deselecting closes the gap: the order b, a, c becomes b, c, so c moves from index 2 to 1.
    EXPECT_EQ(ip->GetSelNode(1), c);
    ip->SelectNode(a); // clears the others
    EXPECT_EQ(ip->GetSelNodeCount(), 1);
    EXPECT_FALSE(b->Selected());
    ip->ClearNodeSelection();
    EXPECT_EQ(ip->GetSelNodeCount(), 0);
    // An index past the end gives null. The nodes themselves stay in the scene, as the count of 3
    // below shows.
    EXPECT_EQ(ip->GetSelNode(0), nullptr);
    INodeTab all;
    ip->GetAllNodes(all);
    EXPECT_EQ(all.Count(), 3);
}

TEST_F(InterfaceTest, PromptLineStackTemporaryAndHistory) {
    EXPECT_EQ(ip->GetPromptText(), "");
    ip->PushPrompt("Blend modifier working 0/3");
    // Replacing overwrites the top entry and does not push, so a single pop later removes this
    // text.
    ip->ReplacePrompt("Blend modifier working 1/3");
    EXPECT_EQ(ip->GetPromptText(), "Blend modifier working 1/3");
    ip->PushPrompt("Pick a bone");
    // A temporary prompt covers the top of the stack without joining it, so removing it uncovers
    // "Pick a bone" again.
    ip->DisplayTempPrompt("Bone01", 500);
    EXPECT_EQ(ip->GetPromptText(), "Bone01");
    ip->RemoveTempPrompt();
    EXPECT_EQ(ip->GetPromptText(), "Pick a bone");
    ip->PopPrompt();
    EXPECT_EQ(ip->GetPromptText(), "Blend modifier working 1/3");
    ip->PopPrompt();
    ip->PopPrompt(); // popping an empty line is harmless
    EXPECT_TRUE(ip->GetPromptStack().empty());
    // History takes one entry for each push, replacement and temporary prompt, in order. Texts
    // that reappear after a pop or removal are not entered again.
    std::vector<TSTR> expected = {"Blend modifier working 0/3", "Blend modifier working 1/3",
                                  "Pick a bone", "Bone01"};
    EXPECT_EQ(ip->GetPromptHistory(), expected);
}

TEST_F(InterfaceTest, DefaultViewportLooksAtTheOrigin) {
    ViewExp* vp = ip->GetActiveViewport();
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(ip->GetViewportsInUse(), 1);
    GraphicsWindow* gw = vp->getGW();
    EXPECT_EQ(gw->getWinSizeX(), 640);
    EXPECT_EQ(gw->getWinSizeY(), 480);
    EXPECT_EQ(vp->GetHWnd(), nullptr);
    EXPECT_TRUE(vp->IsPerspView());
    EXPECT_NEAR(vp->GetFOV(), 0.7853982f, 1e-6f);
    Matrix3 view;
    vp->GetAffineTM(view);
    // The view matrix takes world to camera space, so its inverse holds the camera's place and
    // axes in the world. The camera looks down its own negative z axis, hence the minus sign on
    // row 2 below.
    Matrix3 cam = Inverse(view);
    expectNear(cam.GetTrans(), Point3(0.0f, -300.0f, 0.0f));
    expectNear(-cam.GetRow(2), Point3(0.0f, 1.0f, 0.0f)); // looking along +Y
    // 300 units away a 45 degree view is 2 * 300 * tan(22.5 degrees) wide.
    EXPECT_NEAR(vp->GetScreenScaleFactor(Point3()), 600.0f * std::tan(0.3926991f), 1e-2f);
    Point3 o, d;
    // The middle pixel of the 640 by 480 window, so its ray runs straight along the viewing
    // direction.
    vp->MapScreenToWorldRay(320, 240, o, d);
    expectNear(d, Point3(0.0f, 1.0f, 0.0f));
    // With perspective off, the scale factor is the width passed last, 200, in place of the
    // roughly 248.5 that distance and field of view gave before.
    vp->SetView(view, false, 0.7853982f, 200.0f);
    EXPECT_FLOAT_EQ(vp->GetScreenScaleFactor(Point3()), 200.0f);
    ip->ReleaseViewport(vp);
    EXPECT_EQ(ip->GetViewportsInUse(), 0);
}

TEST_F(InterfaceTest, BuiltInClassesAreCreatedByTheirIds) {
    struct Case {
        SClass_ID sid;
        Class_ID cid;
    } cases[] = {
        {GEOMOBJECT_CLASS_ID, triObjectClassID},       {GEOMOBJECT_CLASS_ID, boxObjectClassID},
        {HELPER_CLASS_ID, boneObjectClassID},          {GEOMOBJECT_CLASS_ID, bipedPartClassID},
        {HELPER_CLASS_ID, dummyObjectClassID},         {SHAPE_CLASS_ID, splineShapeClassID},
        {GEN_DERIVOB_CLASS_ID, derivObjClassID},       {GEN_DERIVOB_CLASS_ID, wsmDerivObjClassID},
        {PARAMETER_BLOCK_CLASS_ID, paramBlockClassID}, {MATERIAL_CLASS_ID, stdMtlClassID},
        {MATERIAL_CLASS_ID, multiMtlClassID},
    };
    for (const Case& c : cases) {
        // The table mixes objects, parameter blocks and materials, so the cast goes to a base they
        // share.
        auto* a = static_cast<ReferenceTarget*>(ip->CreateInstance(c.sid, c.cid));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->SuperClassID(), c.sid);
        EXPECT_EQ(a->ClassID(), c.cid);
        ClassDesc* cd = ClassDirectory::Instance().Find(c.sid, c.cid);
        ASSERT_NE(cd, nullptr);
        a->DeleteMe();
    }
    auto* node = static_cast<INode*>(ip->CreateInstance(BASENODE_CLASS_ID, nodeClassID));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParentNode(), ip->GetRootNode()); // in the scene, like every node
    EXPECT_EQ(ip->GetINodeByHandle(node->GetHandle()), node);
    // An id pair that no class has registered gives null, and so does a node asked for without an
    // object.
    EXPECT_EQ(ip->CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(0x1234, 0x5678)), nullptr);
    EXPECT_EQ(ip->CreateObjectNode(nullptr), nullptr);
}

TEST_F(InterfaceTest, MaterialsWithSubMaterialsFollowTheirNodes) {
    INode* n = makeBoxNode();
    MultiMtl* multi = NewDefaultMultiMtl();
    multi->SetName("Body");
    StdMat* skin = NewDefaultStdMat();
    skin->SetName("Skin");
    multi->SetSubMtl(2, skin);
    n->SetMtl(multi);
    ASSERT_EQ(n->GetMtl(), multi);
    // Slots are indexed from zero, so filling slot 2 goes with a count of three. Slots without a
    // material answer null, and the displayed slot name counts from one, hence "(3) Skin".
    EXPECT_EQ(n->GetMtl()->NumSubMtls(), 3);
    EXPECT_EQ(n->GetMtl()->GetSubMtl(2), skin);
    EXPECT_EQ(n->GetMtl()->GetSubMtl(0), nullptr);
    EXPECT_EQ(multi->GetSubMtlSlotName(2), "(3) Skin");

    // A second node shares the material; it survives the first node.
    INode* other = makeBoxNode();
    other->SetMtl(n->GetMtl());
    ip->DeleteNode(n);
    EXPECT_EQ(other->GetMtl()->GetName(), "Body");
}

} // namespace
