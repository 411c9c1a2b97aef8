// End to end through the plug-in loader: stillmesh.dlu from the plug-in folder, opened in the
// utility panel and driven by the scripted person. The test knows the plug-in only as the host
// does: by its entry points, its class IDs and its resources.
#include "plugin_fixture.h"

#include "host/batchuser.h"
#include "host/resources.h"
#include "stillmesh/resource.h"
#include "stillmeshcontract/contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// The ID comes from the contract header rather than from the plug-in's code, so a changed ID in
// the built library shows up here as a failure.
const Class_ID STILLMESH_ID = stillmeshcontract::STILLMESH_CLASS_ID;
// Ticks in one frame. The scene's times and keys are in ticks while the dialog's fields are in
// frames, so frame 10 is 10 * TPF = 1600 here and "10" in a field.
constexpr int TPF = 160;

// Compares by distance, not by coordinate. Callers pass a larger eps where both sides went through
// several float matrix products.
bool near(const Point3& a, const Point3& b, float eps = 1e-4f) {
    return (a - b).Length() < eps;
}

// A world-space modifier that lifts the points 5 units in world space and notes the cursor
// shown while it runs.
class LiftWSM : public WSModifier {
public:
    std::string cursorSeen;
    Class_ID ClassID() override { return Class_ID(0x51A00001, 0x2); }
    ChannelMask ChannelsUsed() override { return GEOM_CHANNEL | TOPO_CHANNEL; }
    ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
    Class_ID InputType() override { return triObjectClassID; }
    // Bakes the transform into the points and then clears it, as a world-space modifier must:
    // downstream, a state without a transform means that its points are already in world space.
    // The cursor is noted first, since the test can't look at it while the snapshot is being
    // taken.
    void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) override {
        cursorSeen = HostDescribeCursor(GetCursor());
        // A null transform stands for the identity, which is the case when an earlier modifier has
        // already moved the points to world space.
        Matrix3 tm = os->GetTM() ? *os->GetTM() : Matrix3(1);
        Object* o = os->obj;
        // Points are row vectors, so the transform is applied first and the 5 units are then added
        // along the world's z, whatever the node's rotation or scale.
        for (int i = 0; i < o->NumPoints(); ++i) o->SetPoint(i, o->GetPoint(i) * tm + P(0, 0, 5));
        o->PointsWereChanged();
        // The points now depend on the node's transform at t, so the result may be kept for that
        // instant only.
        o->UpdateValidity(GEOM_CHAN_NUM, Interval(t, t));
        // Without this the transform would be applied a second time to points that already contain
        // it.
        os->SetTM(nullptr, FOREVER);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
};

// Geometry whose render mesh is made for each call (the caller deletes it), or not at all.
class MadeMeshObject : public GeomObject {
public:
    explicit MadeMeshObject(bool giveMesh) : give(giveMesh) {}
    Class_ID ClassID() override { return Class_ID(0x51A00001, 0x3); }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    // needDelete carries the ownership: TRUE hands the new mesh to the caller, and with no mesh
    // there is nothing to delete. The flag is set on both paths, so the caller never reads a stale
    // value.
    Mesh* GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) override {
        needDelete = give ? TRUE : FALSE;
        if (!give) return nullptr;
        auto* m = new Mesh();
        m->setNumVerts(3);
        m->setVert(0, P(0, 0, 0)), m->setVert(1, P(1, 0, 0)), m->setVert(2, P(0, 1, 0));
        m->setNumFaces(1);
        m->faces[0].setVerts(0, 1, 2);
        return m;
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }

private:
    bool give;
};

class StillmeshEndToEnd : public UtilityPluginTest {
protected:
    // The base fixture is given the library's file name and the class to open; the tests then work
    // through the ip, rollup, utility and loader it provides.
    StillmeshEndToEnd() : UtilityPluginTest("stillmesh.dlu", STILLMESH_ID) {}

    // A box 10 x 10 whose height grows from 10 at frame 0 to 30 at frame 10.
    INode* growingBox(const char* name) {
        auto* obj = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
        IParamArray* pb = obj->GetParamBlock();
        pb->SetValue(BOXOBJ_WIDTH, 0, 10.0f);
        pb->SetValue(BOXOBJ_LENGTH, 0, 10.0f);
        // Only values set between AnimateOn and AnimateOff become keys. Width and length are set
        // before it and so stay constant, while the two heights become keys at frames 0 and 10.
        AnimateOn();
        pb->SetValue(BOXOBJ_HEIGHT, 0, 10.0f);
        pb->SetValue(BOXOBJ_HEIGHT, 10 * TPF, 30.0f);
        AnimateOff();
        INode* n = ip->CreateObjectNode(obj);
        n->SetName(name);
        return n;
    }
    // Needs at least three points, as the single face uses the first three. Further points become
    // vertices without a face, which still count as vertices of the mesh.
    INode* meshNode(const char* name, const std::vector<Point3>& points) {
        TriObject* tri = CreateNewTriObject();
        Mesh& m = tri->GetMesh();
        m.setNumVerts(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i) m.setVert(int(i), points[i]);
        m.setNumFaces(1);
        m.faces[0].setVerts(0, 1, 2);
        INode* n = ip->CreateObjectNode(tri);
        n->SetName(name);
        return n;
    }
    // The snapshot's mesh: a triangle mesh of its own.
    Mesh* snapshotMesh(INode* n) {
        // A null node or another object class is recorded as a failure and gives null. The
        // returned mesh belongs to the node's object and must not be deleted.
        Object* o = n ? n->GetObjectRef() : nullptr;
        EXPECT_TRUE(o && o->ClassID() == triObjectClassID);
        return o && o->ClassID() == triObjectClassID ? &static_cast<TriObject*>(o)->GetMesh()
                                                     : nullptr;
    }
    float height(INode* n) {
        Mesh* m = snapshotMesh(n);
        // The box is measured in the mesh's own space, so the node's position and rotation don't
        // affect the result. The -1 matches no expected height, so a missing mesh fails the
        // comparison as well.
        return m ? m->getBoundingBox().Max().z : -1.0f;
    }
    std::vector<std::string> names() {
        INodeTab all;
        // The list includes the source nodes, so the counts in the tests are the sources plus the
        // snapshots made.
        ip->GetAllNodes(all);
        std::vector<std::string> out;
        for (int i = 0; i < all.Count(); ++i) out.push_back(all[i]->GetName());
        return out;
    }
    // The dialogs are answered while this click is being handled, so the person's script has to be
    // queued before the call. It returns true for a cancelled or refused snapshot too: it tells
    // that the button was clicked, not that a node was made.
    bool run() { return person::click(rollup, IDC_STILLMESH_RUN); }
    // The prompts shown since the last reset, after the scene's own.
    std::vector<std::string> prompts() {
        const auto& h = ip->GetPromptHistory();
        return std::vector<std::string>(h.begin(), h.end());
    }
};

TEST_F(StillmeshEndToEnd, LibraryOffersOneUtility) {
    const PluginLibrary* lib = loader->FindLibrary("stillmesh.dlu");
    EXPECT_NE(lib->description.find("Stillmesh"), std::string::npos) << lib->description;
    ASSERT_EQ(lib->classes.size(), 1u);
    ClassDesc* cd = lib->classes[0];
    EXPECT_STREQ(cd->ClassName(), "Stillmesh");
    EXPECT_STREQ(cd->Category(), "Verandel Tools");
    EXPECT_EQ(cd->SuperClassID(), UTILITY_CLASS_ID);
    // Create gives back the very instance the fixture already has open, not a new one for each
    // call.
    EXPECT_EQ(cd->Create(), utility);
    EXPECT_EQ(ip->GetRollupTitle(rollup), "Stillmesh");
    ip->CloseUtility();
    EXPECT_EQ(ip->NumRollupPages(), 0);
}

TEST_F(StillmeshEndToEnd, SingleSnapshotFreezesTheCurrentFrame) {
    INode* box = growingBox("Box01");
    // A rotation as well as a move, so a snapshot that kept only the position would fail the
    // comparison below.
    Matrix3 place = RotateZMatrix(0.5f) * TransMatrix(P(5, -2, 1));
    box->SetNodeTM(0, place);
    StdMat* mtl = NewDefaultStdMat();
    box->SetMtl(mtl);
    ip->SelectNode(box);
    // Away from frame 0, so that a snapshot wrongly taken at the start would be 10 high instead of
    // 30.
    ip->SetTime(10 * TPF);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);

    TestUser user;
    // The first opening shows the defaults. The range fields are filled from the scene, 0 to 100,
    // but are disabled while the single mode is chosen.
    user.expectDialog(IDD_SP_OPT)
        .expectText(IDC_SP_NODE, "Box01")
        .expectChecked(IDC_SP_SINGLE, true)
        .expectChecked(IDC_SP_RESET, false)
        .expectText(IDC_SP_FROM, "0")
        .expectText(IDC_SP_TO, "100")
        .expectText(IDC_SP_STEP, "1")
        .expectText(IDC_SP_COPIES, "1")
        .expectEnabled(IDC_SP_FROM, false)
        .expectEnabled(IDC_SP_COPIES, false)
        .run([](HWND dlg) {
            RECT r;
            GetWindowRect(dlg, &r);
            // The dialog is centred across a screen 1280 wide: one 300 wide would have its left
            // edge at 490.
            EXPECT_EQ(r.left, (1280 - (r.right - r.left)) / 2);
            EXPECT_EQ(HostWindowText(dlg), "Stillmesh");
        })
        .press(IDC_SP_OK);
    ASSERT_TRUE(run());

    INode* snap = ip->GetINodeByName("Box01+");
    ASSERT_NE(snap, nullptr);
    EXPECT_FLOAT_EQ(height(snap), 30.0f); // frozen at frame 10
    EXPECT_TRUE(snap->GetNodeTM(10 * TPF).Equals(place));
    // The material is shared with the source, the same pointer, unlike the mesh, which is copied.
    EXPECT_EQ(snap->GetMtl(), mtl);
    // Six sides of two triangles each.
    EXPECT_EQ(snapshotMesh(snap)->getNumFaces(), 12);
    // The cursor set before the run must be back once the snapshot is done.
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_TRUE(ip->GetPromptStack().empty());
    EXPECT_EQ(prompts(), std::vector<std::string>{"Stillmesh Box01"});
    EXPECT_EQ(ip->GetLastRedrawTime(), 10 * TPF);

    // Independent of its source: the box changes, the snapshot does not.
    box->GetObjectRef()->GetParamBlock()->SetValue(BOXOBJ_WIDTH, 0, 50.0f);
    // The width is read in the mesh's own space, so the node's rotation doesn't widen it.
    EXPECT_FLOAT_EQ(snapshotMesh(snap)->getBoundingBox().Width().x, 10.0f);

    // A second snapshot gets a unique name.
    user.expectDialog(IDD_SP_OPT).press(IDC_SP_OK);
    ASSERT_TRUE(run());
    // "Box01+" is taken by the first snapshot, so the host's numbering adds 01 to it.
    EXPECT_NE(ip->GetINodeByName("Box01+01"), nullptr);
}

TEST_F(StillmeshEndToEnd, RangeSamplesEveryStepUpToTheEnd) {
    INode* box = growingBox("Box01");
    ip->SelectNode(box);
    TestUser user;
    user.expectDialog(IDD_SP_OPT)
        .click(IDC_SP_RANGE)
        .expectEnabled(IDC_SP_FROM, true)
        .type(IDC_SP_FROM, "0")
        .type(IDC_SP_TO, "10")
        .type(IDC_SP_STEP, "5")
        .press(IDC_SP_OK);
    ASSERT_TRUE(run());
    EXPECT_FLOAT_EQ(height(ip->GetINodeByName("Box01+[0]")), 10.0f);
    // Halfway between the keys: 10 + (30 - 10) * 5 / 10 = 20.
    EXPECT_FLOAT_EQ(height(ip->GetINodeByName("Box01+[5]")), 20.0f);
    EXPECT_FLOAT_EQ(height(ip->GetINodeByName("Box01+[10]")), 30.0f);
    EXPECT_EQ(names().size(), 4u);
    // The first prompt comes before the frames and names only the node. The copy count is shown
    // even for a single copy, although the node's name then leaves it out.
    EXPECT_EQ(prompts(), (std::vector<std::string>{
                             "Stillmesh Box01", "Stillmesh Box01 T=0 Copy #1/1",
                             "Stillmesh Box01 T=5 Copy #1/1", "Stillmesh Box01 T=10 Copy #1/1"}));
    EXPECT_TRUE(ip->GetPromptStack().empty());

    // To 9: frames 0 and 5 only. The dialog offers the range mode and step again.
    ip->ResetScene();
    // The reset took the old node away, so the pointer must be set again before it is used.
    box = growingBox("Box01");
    ip->SelectNode(box);
    user.expectDialog(IDD_SP_OPT)
        .expectChecked(IDC_SP_RANGE, true)
        .expectText(IDC_SP_STEP, "5")
        .expectText(IDC_SP_TO, "100") // the range is taken again from the scene
        .type(IDC_SP_TO, "9")
        .press(IDC_SP_OK);
    ASSERT_TRUE(run());
    // Sorted, so that the test doesn't depend on the order in which the scene lists its nodes.
    std::vector<std::string> n = names();
    std::sort(n.begin(), n.end());
    // After 5 the next sample would be 10, past the end. The end itself is not sampled unless a
    // step lands on it, so there is no "Box01+[9]".
    EXPECT_EQ(n, (std::vector<std::string>{"Box01", "Box01+[0]", "Box01+[5]"}));
}

TEST_F(StillmeshEndToEnd, CopiesOfOneFrameAreNumbered) {
    INode* box = growingBox("Box01");
    ip->SelectNode(box);
    TestUser user;
    // From and To may be equal: that is a range of one frame. With more than one copy the names
    // carry the copy's number, counted from 1, after the frame.
    user.expectDialog(IDD_SP_OPT)
        .click(IDC_SP_RANGE)
        .type(IDC_SP_FROM, "0")
        .type(IDC_SP_TO, "0")
        .type(IDC_SP_COPIES, "3")
        .press(IDC_SP_OK);
    ASSERT_TRUE(run());
    for (const char* name : {"Box01+[0|1]", "Box01+[0|2]", "Box01+[0|3]"})
        EXPECT_NE(ip->GetINodeByName(name), nullptr) << name;
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(prompts(), (std::vector<std::string>{
                             "Stillmesh Box01", "Stillmesh Box01 T=0 Copy #1/3",
                             "Stillmesh Box01 T=0 Copy #2/3", "Stillmesh Box01 T=0 Copy #3/3"}));
}

// The checks come in their order and keep the person in the dialog; what was read stays in the
// options even when the dialog is then cancelled.
TEST_F(StillmeshEndToEnd, OptionsAreCheckedInOrder) {
    INode* box = growingBox("Box01");
    // The dialog takes its node from the selection, so this makes it open with an empty node
    // field.
    ip->ClearNodeSelection(FALSE);
    TestUser user;
    const char* caption = "Parameter out of range";
    user.expectDialog(IDD_SP_OPT).expectText(IDC_SP_NODE, "").press(IDC_SP_OK);
    user.expectMessageBox("No node selected", "Select a mesh node first", MB_ICONHAND);
    // Each refusal returns to the same open dialog, so continueDialog picks it up with the fields
    // as they were left; only the field under test is typed again.
    user.continueDialog(IDD_SP_OPT)
        .click(IDC_SP_SELECT)
        .expectText(IDC_SP_NODE, "Box01")
        .click(IDC_SP_RANGE)
        .type(IDC_SP_FROM, "-1")
        .press(IDC_SP_OK);
    // Queued after the dialog's block but met in the middle of it, at the click on Select: the
    // "Box01" expected right after that click is what is chosen here.
    user.expectSelectByName("Select node for Stillmesh")
        .singleChoice(true)
        .listing({"Box01"})
        .choose({"Box01"});
    user.expectMessageBox(caption, "From", MB_ICONHAND);
    user.continueDialog(IDD_SP_OPT).type(IDC_SP_FROM, "101").press(IDC_SP_OK);
    user.expectMessageBox(caption, "From", MB_ICONHAND);
    // From is now valid, so the check moves on to To, which is one frame past the scene's end at
    // 100.
    user.continueDialog(IDD_SP_OPT).type(IDC_SP_FROM, "0").type(IDC_SP_TO, "101").press(IDC_SP_OK);
    user.expectMessageBox(caption, "To", MB_ICONHAND);
    // Both values lie within the scene; a range that runs backwards is reported against To.
    user.continueDialog(IDD_SP_OPT).type(IDC_SP_FROM, "10").type(IDC_SP_TO, "5").press(IDC_SP_OK);
    user.expectMessageBox(caption, "To", MB_ICONHAND);
    // Step and Copies are both wrong, but only the first in order is reported. Copies keeps its 0
    // and is reported once Step is valid.
    user.continueDialog(IDD_SP_OPT)
        .type(IDC_SP_TO, "20")
        .type(IDC_SP_STEP, "0")
        .type(IDC_SP_COPIES, "0")
        .press(IDC_SP_OK);
    user.expectMessageBox(caption, "Step", MB_ICONHAND);
    user.continueDialog(IDD_SP_OPT).type(IDC_SP_STEP, "x").press(IDC_SP_OK); // no number reads 0
    user.expectMessageBox(caption, "Step", MB_ICONHAND);
    user.continueDialog(IDD_SP_OPT).type(IDC_SP_STEP, "4").press(IDC_SP_OK);
    user.expectMessageBox(caption, "Copies", MB_ICONHAND);
    // Cancel closes the dialog without reading it, so this tick is lost, while the values read at
    // the last OK remain.
    user.continueDialog(IDD_SP_OPT).check(IDC_SP_RESET).press(IDC_SP_CANCEL);
    // Everything queued above, from the first dialog to the cancel, happens within this one click.
    ASSERT_TRUE(run());
    EXPECT_EQ(names().size(), 1u);

    // Single mode needs only the node.
    ip->SelectNode(box);
    // Copies is still 0, which the range mode would refuse. OK goes through because the single
    // mode leaves the range, step and copies unchecked.
    user.expectDialog(IDD_SP_OPT)
        .expectText(IDC_SP_STEP, "4")
        .expectText(IDC_SP_COPIES, "0")
        .expectChecked(IDC_SP_RANGE, true)
        .expectChecked(IDC_SP_RESET, false) // read before the cancel: unchecked then
        .click(IDC_SP_SINGLE)
        .expectEnabled(IDC_SP_STEP, false)
        .press(IDC_SP_OK);
    ASSERT_TRUE(run());
    EXPECT_NE(ip->GetINodeByName("Box01+"), nullptr);
}

TEST_F(StillmeshEndToEnd, NodesWithoutGeometryOrMeshAreRefused) {
    // A shape and a helper are turned away for not being geometry. The third node is geometry and
    // passes that check, but has no render mesh to give.
    INode* line = ip->CreateObjectNode(new SplineShape());
    line->SetName("Line01");
    INode* dummy = ip->CreateObjectNode(new DummyObject());
    dummy->SetName("Dummy01");
    INode* noMesh = ip->CreateObjectNode(new MadeMeshObject(false));
    noMesh->SetName("Odd01");
    TestUser user;
    for (INode* n : {line, dummy}) {
        ip->SelectNode(n);
        user.expectDialog(IDD_SP_OPT).press(IDC_SP_OK);
        user.expectMessageBox(std::string("Node ") + n->GetName(),
                              "doesn't refer to geometrical object", MB_OK);
        ASSERT_TRUE(run());
    }
    // A failure ends a range at once: one message for three frames.
    ip->SelectNode(noMesh);
    user.expectDialog(IDD_SP_OPT)
        .click(IDC_SP_RANGE)
        .type(IDC_SP_FROM, "0")
        .type(IDC_SP_TO, "10")
        .type(IDC_SP_STEP, "5")
        .press(IDC_SP_OK);
    // Only one box is queued, for the first sampled frame; the range stops there instead of asking
    // again at frames 5 and 10.
    user.expectMessageBox("Can't get mesh", "Node Odd01", MB_OK);
    ASSERT_TRUE(run());
    // The three sources alone: no empty node is left behind by a snapshot that failed.
    EXPECT_EQ(names().size(), 3u);
    // The prompt must be taken down on the failing path too.
    EXPECT_TRUE(ip->GetPromptStack().empty());
}

TEST_F(StillmeshEndToEnd, RenderMeshMadeForTheCallIsCopied) {
    INode* n = ip->CreateObjectNode(new MadeMeshObject(true));
    n->SetName("Made01");
    ip->SelectNode(n);
    TestUser user;
    user.expectDialog(IDD_SP_OPT).press(IDC_SP_OK);
    ASSERT_TRUE(run());
    // Read after the run is over, when the mesh handed out for the call is no longer the
    // snapshot's concern: the node must have a copy of its own.
    Mesh* m = snapshotMesh(ip->GetINodeByName("Made01+"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getNumVerts(), 3);
    EXPECT_TRUE(near(m->getVert(1), P(1, 0, 0)));
}

TEST_F(StillmeshEndToEnd, ResetTransformCentresWorldVertices) {
    // The fourth point belongs to no face and lies off the others' plane, which tells a mean from
    // a box centre: the mean of the vertices is (1, 2, 1.5), the middle of their bounding box (1,
    // 2, 3).
    const std::vector<Point3> local = {P(0, 0, 0), P(2, 0, 0), P(0, 4, 0), P(2, 4, 6)};
    INode* src = meshNode("Mesh01", local);
    // With row vectors the product reads from left to right: scale, then rotate, then move.
    Matrix3 nodeTM = ScaleMatrix(P(2, 2, 2)) * RotateXMatrix(0.7f) * TransMatrix(P(10, 20, 30));
    src->SetNodeTM(0, nodeTM);
    src->SetObjOffsetPos(P(1, 0, 0)); // the object transform, not the node's, places the mesh
    Matrix3 objTM = src->GetObjectTM(0);
    ip->SelectNode(src);
    TestUser user;

    // Off: the snapshot takes the object transform and keeps the local vertices.
    user.expectDialog(IDD_SP_OPT).press(IDC_SP_OK);
    ASSERT_TRUE(run());
    INode* plain = ip->GetINodeByName("Mesh01+");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->GetNodeTM(0).Equals(objTM, 1e-5f));
    for (size_t i = 0; i < local.size(); ++i)
        EXPECT_TRUE(near(snapshotMesh(plain)->getVert(int(i)), local[i]));

    // On: a pure translation to the centre of the world vertices, around which they lie.
    user.expectDialog(IDD_SP_OPT).check(IDC_SP_RESET).press(IDC_SP_OK);
    ASSERT_TRUE(run());
    // The plain snapshot already holds the name "Mesh01+", hence the 01.
    INode* reset = ip->GetINodeByName("Mesh01+01");
    ASSERT_NE(reset, nullptr);
    Point3 centre(0.0f, 0.0f, 0.0f);
    // The expected centre is the mean of all the vertices in world space, worked out here from the
    // source's object transform and not from the snapshot.
    for (const Point3& p : local) centre += p * objTM;
    centre = centre / float(local.size());
    Matrix3 tm = reset->GetNodeTM(0);
    // Nothing of the source's rotation and scale may stay in the node; they have gone into the
    // vertices.
    EXPECT_TRUE(tm.Equals(TransMatrix(centre), 1e-4f));
    Mesh* m = snapshotMesh(reset);
    // Vertices times the new transform must land where the source's did, so the reset changes how
    // the mesh is stored but not where it appears.
    for (size_t i = 0; i < local.size(); ++i)
        EXPECT_TRUE(near(m->getVert(int(i)) * tm, local[i] * objTM, 1e-3f)) << i;
}

TEST_F(StillmeshEndToEnd, WorldSpaceModifiedNodeSnapshotsWithTheIdentity) {
    const std::vector<Point3> local = {P(0, 0, 0), P(2, 0, 0), P(0, 4, 0)};
    INode* src = meshNode("Skin01", local);
    Matrix3 place = TransMatrix(P(10, 0, 0));
    src->SetNodeTM(0, place);
    auto* lift = new LiftWSM();
    ip->AddModifier(*src, *lift);
    ip->SelectNode(src);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);
    TestUser user;

    user.expectDialog(IDD_SP_OPT).press(IDC_SP_OK);
    ASSERT_TRUE(run());
    INode* plain = ip->GetINodeByName("Skin01+");
    ASSERT_NE(plain, nullptr);
    // The modifier leaves points in world space and no transform, so the node must not add the
    // source's (10, 0, 0) again.
    EXPECT_TRUE(plain->GetNodeTM(0).IsIdentity());
    for (size_t i = 0; i < local.size(); ++i)
        EXPECT_TRUE(near(snapshotMesh(plain)->getVert(int(i)), local[i] + P(10, 0, 5)));
    // The modifier runs while the snapshot evaluates the node, which shows that the wait cursor is
    // up during that work and not just around it.
    EXPECT_EQ(lift->cursorSeen, "IDC_WAIT");
    EXPECT_EQ(GetCursor(), arrow);

    user.expectDialog(IDD_SP_OPT).check(IDC_SP_RESET).press(IDC_SP_OK);
    ASSERT_TRUE(run());
    INode* reset = ip->GetINodeByName("Skin01+01");
    ASSERT_NE(reset, nullptr);
    // The mean of the lifted points: x is 10 + (0 + 2 + 0) / 3, y is (0 + 0 + 4) / 3, and z is 5
    // for each of them.
    Point3 centre = P(10 + 2.0 / 3, 4.0 / 3, 5);
    EXPECT_TRUE(reset->GetNodeTM(0).Equals(TransMatrix(centre), 1e-4f));
    // The first vertex ends up at (-2/3, -4/3, 0) from the centre.
    EXPECT_TRUE(near(snapshotMesh(reset)->getVert(0), P(10, 0, 5) - centre));
}

// A name longer than the 255 characters the name buffer holds is cut there, in the prompt and
// in the snapshot's name alike.
TEST_F(StillmeshEndToEnd, LongNameIsCut) {
    std::string longName(300, 'n');
    INode* src = meshNode(longName.c_str(), {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)});
    ip->SelectNode(src);
    TestUser user;
    // Range mode with two copies gives the longest form of the name, with both frame and copy
    // number.
    user.expectDialog(IDD_SP_OPT)
        .click(IDC_SP_RANGE)
        .type(IDC_SP_FROM, "0")
        .type(IDC_SP_TO, "0")
        .type(IDC_SP_COPIES, "2")
        .press(IDC_SP_OK);
    ASSERT_TRUE(run());
    std::string cut(255, 'n');
    // The cut applies to the source's name before the suffix is added, so the whole name is 255 +
    // 6 = 261 characters and the two copies can still be told apart.
    EXPECT_NE(ip->GetINodeByName((cut + "+[0|1]").c_str()), nullptr);
    EXPECT_NE(ip->GetINodeByName((cut + "+[0|2]").c_str()), nullptr);
    EXPECT_EQ(prompts().back(), "Stillmesh " + cut + " T=0 Copy #2/2");
}

// The application's person: a queued script picks the range; a refused value is reported to
// the log and the dialog ends as a cancel, with nothing made.
TEST_F(StillmeshEndToEnd, BatchPersonDrivesTheRange) {
    INode* box = growingBox("Box01");
    ip->SelectNode(box);
    FILE* log = std::tmpfile();
    BatchUser batch(log);
    // The host keeps a pointer to a local object, so the previous person must be put back before
    // this function is left.
    HostUser* previous = SetHostUser(&batch);
    batch.queueDialog(IDD_SP_OPT)
        .click(IDC_SP_RANGE)
        .type(IDC_SP_FROM, "0")
        .type(IDC_SP_TO, "10")
        .type(IDC_SP_STEP, "5")
        .click(IDC_SP_OK);
    // Results are kept and checked later: an ASSERT that failed here would return at once, with
    // the host still pointing at batch and the log left open.
    bool first = run();
    int made = int(names().size());
    // Range mode and the step of 5 are remembered from the first run, so typing To is enough; 500
    // lies past the scene's end at 100.
    batch.queueDialog(IDD_SP_OPT).type(IDC_SP_TO, "500").click(IDC_SP_OK);
    bool second = run();
    SetHostUser(previous);
    std::fclose(log);
    ASSERT_TRUE(first && second);
    // The box and its snapshots at frames 0, 5 and 10; the refused second run adds nothing to
    // them.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(names().size(), 4u);
    EXPECT_NE(ip->GetINodeByName("Box01+[10]"), nullptr);
    EXPECT_EQ(batch.messageBoxCount(), 2); // the script's OK, then Enter; then Cancel
    // The refused dialog must have ended, or it would still be the active one here.
    EXPECT_EQ(HostActiveModal(), nullptr);
}

TEST_F(StillmeshEndToEnd, AboutBoxShowsTheBuildDateAndThePicture) {
    // The check itself is the fixture's; the test only names the button that opens the box.
    checkAboutBox(IDC_STILLMESH_ABOUT_BUTTON);
}

} // namespace
