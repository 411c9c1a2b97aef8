// The viewport: its window and projection, the mesh's vertex hit test, the host's standard
// sub-object selection mode driven by clicks and drags, and pick modes reached by clicking on
// a node's geometry.
#include "uitest.h"

#include "host/interface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A triangle mesh object with vertices at the given points, faces as given.
TriObject* meshObject(const std::vector<Point3>& verts,
                      const std::vector<std::array<int, 3>>& faces) {
    // The counts are set before the elements are written, because setVert and faces[f] index
    // arrays that setNumVerts and setNumFaces size. The caller gets a bare object: it either hands
    // it to CreateObjectNode or ends it with DeleteThis.
    TriObject* tri = CreateNewTriObject();
    Mesh& m = tri->GetMesh();
    m.setNumVerts(int(verts.size()));
    for (size_t i = 0; i < verts.size(); ++i) m.setVert(int(i), verts[i]);
    m.setNumFaces(int(faces.size()));
    for (size_t f = 0; f < faces.size(); ++f) m.faces[f].setVerts(faces[f].data());
    return tri;
}

// In the parallel view of the fixture a world point (x, y, z) lies at window pixel
// (320 + 1.6 x, 240 - 1.6 z): 400 units across 640 pixels, looking along +y with z up.
// The test mesh: v0 at (320, 240), v1 at (336, 240), v2 at (400, 240), v3 at (320, 200).
const std::vector<Point3> FOUR = {{0, 0, 0}, {10, 0, 0}, {50, 0, 0}, {0, 0, 25}};

// Saves the active viewport's view before a test and puts it back afterwards, because the tests
// switch that viewport to a parallel view that a later test would otherwise start from.
class ViewportTest : public UiTest {
protected:
    Interface* ip = nullptr;
    ViewExp* vpt = nullptr;
    Matrix3 savedView;
    bool savedPersp = true;
    float savedFov = 0;

    // The scene and the interface are reset before the viewport is fetched and its view saved, so
    // the saved values are those a test starts with.
    void SetUp() override {
        UiTest::SetUp();
        ip = GetCOREInterface();
        ip->ResetScene();
        ip->ResetUI();
        vpt = ip->GetActiveViewport();
        vpt->GetAffineTM(savedView);
        savedPersp = vpt->IsPerspView() != 0;
        savedFov = vpt->GetFOV();
        ip->GetViewportHWnd(); // the viewport gets its window
    }
    // The view is restored while vpt is still held; ReleaseViewport comes after the last use of
    // the pointer. The base class resets the window manager last, once the scene and interface are
    // done with.
    void TearDown() override {
        vpt->SetView(savedView, savedPersp, savedFov);
        ip->ReleaseViewport(vpt);
        ip->ResetUI();
        ip->ResetScene();
        UiTest::TearDown();
    }
    // Keeps the saved view matrix and changes only the projection. The last argument is the width
    // of the view in world units: 640 pixels / 400 units gives the 1.6 pixels per unit used in the
    // expected positions.
    void parallel() { vpt->SetView(savedView, false, savedFov, 400.0f); }
};

TEST_F(ViewportTest, TheActiveViewportHasAWindowItsGraphicsWindowProjectsOnto) {
    HWND vp = ip->GetViewportHWnd();
    ASSERT_TRUE(IsWindow(vp));
    EXPECT_EQ(vpt->GetHWnd(), vp);
    EXPECT_EQ(vpt->getGW()->getHWnd(), vp);
    RECT rc;
    GetClientRect(vp, &rc);
    EXPECT_EQ(rc.right - rc.left, vpt->getGW()->getWinSizeX());
    EXPECT_EQ(rc.bottom - rc.top, vpt->getGW()->getWinSizeY());
    // The middle of a 640 x 480 client area. WindowFromPoint takes screen coordinates, so the
    // point is converted first.
    POINT centre{320, 240};
    ClientToScreen(vp, &centre);
    EXPECT_EQ(WindowFromPoint(centre), vp) << "screen points reach the viewport window";

    // Perspective: 45 degrees across 640 pixels, the camera 300 units from the origin.
    GraphicsWindow* gw = vpt->getGW();
    // With an identity transform, the points passed to transPoint are taken as world points.
    gw->setTransform(Matrix3());
    // The distance to the image plane in pixels: 320 / tan(22.5 degrees) is about 772.5. A point
    // 100 units to the side at depth 300 is therefore displaced by 100 * 772.5 / 300, about 257.5
    // pixels, and lands at x = 577.5.
    float f = 320.0f / std::tan(0.7853982f / 2);
    struct Case {
        Point3 world;
        float x, y;
    } cases[] = {{{0, 0, 0}, 320, 240},
                 {{100, 0, 0}, 320 + 100 * f / 300, 240},
                 {{0, 0, 50}, 320, 240 - 50 * f / 300},
                 {{30, 150, -30}, 320 + 30 * f / 450, 240 + 30 * f / 450}};
    // The last case has y = 150, so its depth is 300 + 150 = 450 and the divisor changes with it.
    // It would catch a projection that ignored depth, which the three cases at y = 0 could not.
    for (const Case& c : cases) {
        Point3 s;
        ASSERT_TRUE(gw->transPoint(&c.world, &s));
        EXPECT_NEAR(s.x, c.x, 1e-3) << c.world.x << " " << c.world.y << " " << c.world.z;
        EXPECT_NEAR(s.y, c.y, 1e-3);
        // The ray through that pixel passes through the point.
        Point3 origin, dir;
        vpt->MapScreenToWorldRay(s.x, s.y, origin, dir);
        Point3 toPoint = c.world - origin;
        // The cross product of two parallel vectors is zero, so a length near zero means the point
        // lies on the ray. The tolerance absorbs float rounding over distances of several hundred
        // units.
        EXPECT_NEAR(Length(toPoint ^ dir), 0.0f, 1e-2f);
    }
    // The camera stands at y = -300 looking along +y, so y = -400 is 100 units behind it and has
    // no projection.
    Point3 behind(0, -400, 0), s;
    EXPECT_FALSE(gw->transPoint(&behind, &s));

    // The object transform applies first.
    gw->setTransform(TransMatrix(Point3(100, 0, 0)));
    // The object's origin is moved to world (100, 0, 0), so it must land where the second case
    // above did.
    Point3 origin(0, 0, 0);
    IPoint3 is;
    // Success is reported the other way round from transPoint: hTransPoint returns 0 for this
    // visible point, while transPoint returns nonzero.
    EXPECT_EQ(gw->hTransPoint(&origin, &is), 0u);
    // Integer window coordinates are rounded, not cut: about 577.52 becomes 578.
    EXPECT_EQ(is.x, int(std::lround(320 + 100 * f / 300)));
    EXPECT_EQ(is.y, 240);

    parallel();
    gw->setTransform(Matrix3());
    // x = 320 + 1.6 * 100 = 480 and y = 240 - 1.6 * 50 = 160. The world y of 40 leaves no trace in
    // a parallel view.
    Point3 p(100, 40, 50);
    ASSERT_TRUE(gw->transPoint(&p, &s));
    EXPECT_FLOAT_EQ(s.x, 480.0f);
    EXPECT_FLOAT_EQ(s.y, 160.0f);
    EXPECT_FLOAT_EQ(vpt->GetScreenScaleFactor(p), 400.0f);
}

TEST_F(ViewportTest, MeshVertexHitTestByPointAndBoxWithTheSelectionFlags) {
    parallel();
    TriObject* tri = meshObject(FOUR, {});
    Mesh& mesh = tri->GetMesh();
    mesh.vertSel.SetSize(4);
    // Vertex 0 is the selected one, which is what separates the selected-only and unselected-only
    // cases below.
    mesh.vertSel.Set(0);
    GraphicsWindow* gw = vpt->getGW();
    gw->setTransform(Matrix3());
    // Worked distances: (322, 243) is 2 and 3 pixels from v0, about 3.6 in a straight line,
    // reported as 4. (326, 240) is 6 from v0 and 10 from v1, beyond a reach of 4. (328, 240) is
    // exactly 8 from both, so a reach of 8 includes its limit. Box hits carry distance 0, and the
    // two box cases with swapped corners show that the order of the corners does not matter.
    struct Case {
        const char* what;
        int type, epsilon;
        std::vector<IPoint2> pts;
        DWORD flags;
        std::vector<std::pair<int, DWORD>> hits; // index, distance
    } cases[] = {
        {"point near v0", HITTYPE_POINT, 4, {{322, 243}}, 0, {{0, 4}}},
        {"point just out of reach", HITTYPE_POINT, 4, {{326, 240}}, 0, {}},
        {"point between v0 and v1", HITTYPE_POINT, 8, {{328, 240}}, 0, {{0, 8}, {1, 8}}},
        {"selected only", HITTYPE_POINT, 8, {{328, 240}}, SUBHIT_SELONLY, {{0, 8}}},
        {"unselected only", HITTYPE_POINT, 8, {{328, 240}}, SUBHIT_UNSELONLY, {{1, 8}}},
        {"abort on the first hit", HITTYPE_POINT, 8, {{328, 240}}, SUBHIT_ABORTONHIT, {{0, 8}}},
        {"box", HITTYPE_BOX, 0, {{340, 245}, {310, 190}}, 0, {{0, 0}, {1, 0}, {3, 0}}},
        {"box, unselected only",
         HITTYPE_BOX,
         0,
         {{310, 190}, {340, 245}},
         SUBHIT_UNSELONLY,
         {{1, 0}, {3, 0}}},
        {"box edges count", HITTYPE_BOX, 0, {{336, 200}, {400, 240}}, 0, {{1, 0}, {2, 0}}},
        {"empty box", HITTYPE_BOX, 0, {{340, 100}, {390, 230}}, 0, {}},
    };
    for (const Case& c : cases) {
        HitRegion hr;
        // A working copy, because the case is const and MakeHitRegion is given a pointer to
        // modifiable points.
        std::vector<IPoint2> pts = c.pts;
        MakeHitRegion(hr, c.type, 1, c.epsilon, pts.data());
        SubObjHitList hits;
        BOOL any = mesh.SubObjectHitTest(gw, nullptr, &hr, c.flags | SUBHIT_VERTS, hits);
        EXPECT_EQ(any != 0, !c.hits.empty()) << c.what;
        std::vector<std::pair<int, DWORD>> got;
        // The hits are compared in the order the mesh reports them, which the expected lists give
        // as ascending vertex index.
        for (int i = 0; i < hits.Count(); ++i) got.emplace_back(hits[i].index, hits[i].dist);
        EXPECT_EQ(got, c.hits) << c.what;
    }
    // Through the node's transform: moved 50 units up, v0 lies at (320, 160).
    gw->setTransform(TransMatrix(Point3(0, 0, 50)));
    HitRegion hr;
    // One pixel below the moved v0, so within the reach of 2 at distance 1.
    IPoint2 pt(320, 161);
    MakeHitRegion(hr, HITTYPE_POINT, 1, 2, &pt);
    SubObjHitList hits;
    ASSERT_TRUE(mesh.SubObjectHitTest(gw, nullptr, &hr, SUBHIT_VERTS, hits));
    EXPECT_EQ(hits[0].index, 0);
    EXPECT_EQ(hits[0].dist, 1u);
    // This mesh was never given to a node, so the test ends it itself.
    tri->DeleteThis();

    // Faces: one facing the camera, one seen edge-on along the line y = 240. A point on that
    // line beyond the edge-on face hits neither; a point inside the facing one hits it.
    TriObject* faces =
        meshObject({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {0, 10, 0}}, {{0, 1, 2}, {0, 1, 3}});
    gw->setTransform(Matrix3());
    // The facing triangle covers (320, 240), (336, 240) and (320, 224). The point (324, 236) is 4
    // right and 4 up from its right angle, well inside the slanted edge, where the two offsets add
    // up to 16. The edge-on face shrinks to the stretch from x = 320 to 336, so x = 400 is on its
    // line but 64 pixels past its end. An expected index of -1 stands for no hit.
    for (auto [x, y, expected] : {std::tuple{324, 236, 0}, std::tuple{400, 240, -1}}) {
        IPoint2 at(x, y);
        MakeHitRegion(hr, HITTYPE_POINT, 1, 0, &at);
        SubObjHitList faceHits;
        faces->GetMesh().SubObjectHitTest(gw, nullptr, &hr, SUBHIT_FACES, faceHits);
        if (expected < 0) {
            EXPECT_EQ(faceHits.Count(), 0) << x;
        } else {
            // Exactly one hit also means the edge-on face is not reported along with the facing
            // one.
            ASSERT_EQ(faceHits.Count(), 1) << x;
            EXPECT_EQ(faceHits[0].index, expected);
        }
    }
    faces->DeleteThis();
}

// A modifier with a vertex selection of its own, hit-testing the node's mesh and recording
// what the host's selection mode asks of it.
class VertexSelMod : public OSModifier {
public:
    // Four bits, one for each vertex of FOUR. A mesh with another vertex count would need another
    // size here, as HitTest copies sel over the mesh's own selection.
    VertexSelMod() : mode(this, nullptr) { sel.SetSize(4); }
    Class_ID ClassID() override { return Class_ID(0x7701, 0x7702); }
    ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
    ChannelMask ChannelsChanged() override { return SELECT_CHANNEL; }
    Class_ID InputType() override { return triObjectClassID; }
    // The mesh passes through unchanged. The selection stays in sel and is applied to a copy of
    // the mesh in HitTest.
    void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    // Registers a single sub-object type, which becomes level 1, the level ActivateSubobjSel
    // answers to.
    void BeginEditParams(IObjParam* ip, ULONG, Animatable*) override {
        const TCHAR* types[] = {"Vertex"};
        ip->RegisterSubObjectTypes(types, 1);
    }
    void ActivateSubobjSel(int level, XFormModes& modes) override {
        // The sixth slot is the selection mode; the five transform modes before it stay null. Any
        // other level leaves modes as the host passed it.
        if (level == 1) modes = XFormModes(nullptr, nullptr, nullptr, nullptr, nullptr, &mode);
    }
    // Notes the kind of region and the flags the host chose, then tests a copy of the evaluated
    // mesh carrying sel, so that the selected-only and unselected-only flags act on this
    // modifier's selection. Hits go to the viewport's log with the vertex index as their info,
    // which SelectSubComponent reads back.
    int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p,
                ViewExp* vpt, ModContext* mc) override {
        calls.push_back(std::string(type == HITTYPE_BOX ? "box" : "point") +
                        (flags & HIT_SELONLY ? " selonly" : "") +
                        (flags & HIT_UNSELONLY ? " unselonly" : "") + (mc ? "" : " no context"));
        auto* tri = dynamic_cast<TriObject*>(node->EvalWorldState(t).obj);
        if (!tri) return 0;
        Mesh mesh = tri->GetMesh();
        mesh.vertSel = sel;
        HitRegion hr;
        MakeHitRegion(hr, type, crossing, reach, p);
        GraphicsWindow* gw = vpt->getGW();
        // The mesh's vertices are in object space, so the node's transform must be set before they
        // are projected.
        gw->setTransform(node->GetObjectTM(t));
        SubObjHitList hits;
        // The host's HIT_ flags are handed on as SUBHIT_ flags without translation, so the
        // selected-only and unselected-only bits must have the same values in both sets.
        int r = mesh.SubObjectHitTest(gw, nullptr, &hr, DWORD(flags) | SUBHIT_VERTS, hits);
        for (int i = 0; i < hits.Count(); ++i)
            vpt->LogHit(node, mc, hits[i].dist, ULONG(hits[i].index));
        return r;
    }
    void SelectSubComponent(HitRecord* hit, BOOL selected, BOOL all, BOOL invert) override {
        std::string c = std::string(selected ? "select" : "deselect") + (all ? " all" : "") +
                        (invert ? " invert" : "");
        // Without all, only the first record is used; with it, the whole chain is followed. A
        // click thus changes one vertex and a box can change several: "select all 0 1 3".
        for (HitRecord* h = hit; h; h = all ? h->next : nullptr) {
            c += " " + std::to_string(h->hitInfo);
            // hitInfo is the vertex index that HitTest logged. The invert flag is recorded in the
            // text but does not alter what is set.
            sel.Set(int(h->hitInfo), selected);
        }
        calls.push_back(c);
    }
    void ClearSelection(int level) override {
        calls.push_back("clear " + std::to_string(level));
        sel.ClearAll();
    }
    std::vector<int> selected() const {
        std::vector<int> v;
        for (int i = 0; i < sel.GetSize(); ++i)
            if (sel[i]) v.push_back(i);
        return v;
    }

    SelectModBoxCMode mode;
    // How many pixels from the cursor a vertex may lie and still be hit. Tests change it between
    // clicks.
    int reach = 4;
    BitArray sel;
    // The host's requests in the order they came. The expected lists compare this order too, for
    // example that the clear comes before the select.
    std::vector<std::string> calls;
};

TEST_F(ViewportTest, SelectionModeClicksAndDragsFollowTheHostsKeyRules) {
    parallel();
    INode* node = ip->CreateObjectNode(meshObject(FOUR, {}));
    auto* mod = new VertexSelMod;
    ip->AddModifier(*node, *mod);
    // The order matters: the modifier must be on the node to be edited, and editing registers the
    // "Vertex" level that the next line enters. Entering it is what makes the modifier's mode the
    // current command mode.
    ip->EditObjectParams(mod);
    ip->SetSubObjectLevel(1);
    ASSERT_EQ(ip->GetCommandMode(), &mod->mode);
    EXPECT_EQ(mod->mode.Class(), SELECT_COMMAND);
    EXPECT_EQ(mod->mode.ID(), CID_SUBOBJSEL);
    int redraws = ip->GetRedrawCount();

    // The steps build on one another: each starts from the selection the previous one left, so
    // they cannot be reordered alone. For example, the Alt box around (336, 240) turns {0, 1, 3}
    // into {0, 3}. Ctrl asks for unselected vertices and selects them; Alt, with or without Ctrl,
    // asks for selected ones and deselects them; without keys the selection is cleared first, even
    // when nothing was hit. A movement of 2 pixels each way still counts as a click.
    struct Step {
        const char* what;
        IPoint2 from, to; // the same point for a click
        UINT keys;
        std::vector<int> selected;
        std::vector<std::string> calls;
    } steps[] = {
        {"plain click replaces", {337, 241}, {337, 241}, 0, {1}, {"point", "clear 1", "select 1"}},
        {"Ctrl click adds",
         {400, 240},
         {400, 240},
         person::CTRL,
         {1, 2},
         {"point unselonly", "select 2"}},
        {"Alt click removes",
         {336, 240},
         {336, 240},
         person::ALT,
         {2},
         {"point selonly", "deselect 1"}},
        {"Ctrl+Alt removes",
         {400, 240},
         {400, 240},
         person::CTRL | person::ALT,
         {},
         {"point selonly", "deselect 2"}},
        {"plain box replaces",
         {310, 190},
         {340, 245},
         0,
         {0, 1, 3},
         {"box", "clear 1", "select all 0 1 3"}},
        {"Alt box removes",
         {345, 250},
         {330, 230},
         person::ALT,
         {0, 3},
         {"box selonly", "deselect all 1"}},
        {"Ctrl box adds",
         {390, 230},
         {410, 250},
         person::CTRL,
         {0, 2, 3},
         {"box unselonly", "select all 2"}},
        {"Ctrl click on nothing keeps",
         {100, 100},
         {100, 100},
         person::CTRL,
         {0, 2, 3},
         {"point unselonly"}},
        {"a wobble is a click", {336, 240}, {338, 242}, 0, {1}, {"point", "clear 1", "select 1"}},
        {"plain click on nothing clears", {100, 100}, {100, 100}, 0, {}, {"point", "clear 1"}},
    };
    for (const Step& s : steps) {
        mod->calls.clear();
        if (s.from == s.to)
            ASSERT_TRUE(person::clickViewport(s.from.x, s.from.y, s.keys)) << s.what;
        else
            ASSERT_TRUE(person::dragViewport(s.from.x, s.from.y, s.to.x, s.to.y, s.keys)) << s.what;
        EXPECT_EQ(mod->selected(), s.selected) << s.what;
        EXPECT_EQ(mod->calls, s.calls) << s.what;
        // A log that kept its records would feed this step's hits to the next one.
        EXPECT_EQ(vpt->NumSubObjHits(), 0) << s.what << ": the hit log is left empty";
    }
    EXPECT_GT(ip->GetRedrawCount(), redraws);
    // GetKeyState is negative while a key is down, so zero or more means the simulated person
    // released it.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "the keys are let go";
    EXPECT_GE(GetKeyState(VK_MENU), 0);

    // The closest hit wins when two vertices are in reach: v0 10 pixels away, v1 6.
    mod->reach = 10;
    ASSERT_TRUE(person::clickViewport(330, 240));
    EXPECT_EQ(mod->selected(), std::vector<int>{1});
    mod->reach = 4;
    // Replaces {1} with {0}, the starting point for the scripted gestures below.
    ASSERT_TRUE(person::clickViewport(320, 240));

    // A scripted person drags too.
    testsupport::TestUser user;
    user.expectIdle()
        .dragViewport(310, 190, 340, 245, person::CTRL)
        .clickViewport(320, 200, person::ALT);
    EXPECT_EQ(HostRunIdle(), 1);
    // From {0}, the Ctrl box adds v1 and v3, then the Alt click at (320, 200) removes v3, leaving
    // {0, 1}.
    EXPECT_EQ(mod->selected(), (std::vector<int>{0, 1}));

    ip->EditObjectParams(nullptr);
    // The mode is a member of the modifier, so the host is told to let go of it once editing has
    // ended.
    ip->DeleteMode(&mod->mode);
    EXPECT_FALSE(person::clickViewport(320, 240)) << "no mode, nothing to click for";
}

// Serves as both the pick mode and its node filter: HitTest passes itself to PickNode, which
// consults Filter, and leaves the node found in hit for Pick to use.
class NodePick : public PickModeCallback, public PickNodeCallback {
public:
    std::vector<std::string> picks;
    std::string refused;
    INode* hit = nullptr;
    BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
        hit = ip->PickNode(hWnd, m, this);
        return hit != nullptr;
    }
    BOOL Pick(IObjParam*, ViewExp*) override {
        // hit is dereferenced unchecked, so Pick relies on a HitTest that returned TRUE just
        // before. The Ctrl key is read now, while the click is still under way.
        picks.push_back(std::string(hit->GetName()) + (GetKeyState(VK_CONTROL) < 0 ? "+ctrl" : ""));
        // FALSE keeps the pick mode running, so the test can click again without setting it anew.
        return FALSE;
    }
    BOOL Filter(INode* n) override { return refused != n->GetName(); }
};

TEST_F(ViewportTest, PickModeIsReachedByClickingOnANodesGeometry) {
    parallel();
    // A triangle around (160, 240)-(192, 208), a box 10 wide and 4 high standing at x = 100
    // (pixels 472..488, 240 up to 233.6) and an empty node at (320, 160).
    INode* tri =
        ip->CreateObjectNode(meshObject({{-100, 0, 0}, {-80, 0, 0}, {-100, 0, 20}}, {{0, 1, 2}}));
    tri->SetName("Tri");
    auto* box = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    ASSERT_NE(box, nullptr);
    // The length runs along y, the viewing direction, so it does not show in this view. The width
    // of 10 gives 16 pixels and the height of 4 gives 6.4.
    box->GetParamBlock()->SetValue(BOXOBJ_LENGTH, 0, 4.0f);
    box->GetParamBlock()->SetValue(BOXOBJ_WIDTH, 0, 10.0f);
    box->GetParamBlock()->SetValue(BOXOBJ_HEIGHT, 0, 4.0f);
    INode* boxNode = ip->CreateObjectNode(box);
    boxNode->SetName("Box");
    Matrix3 atBox = TransMatrix(Point3(100, 0, 0));
    boxNode->SetNodeTM(0, atBox);
    INode* dummy = ip->CreateEmptyNode();
    dummy->SetName("Dummy");
    Matrix3 atDummy = TransMatrix(Point3(0, 0, 50));
    dummy->SetNodeTM(0, atDummy);

    NodePick pick;
    ip->SetPickMode(&pick);
    // No steps are scripted; this user is here for its transcript, which also records the clicks
    // made directly through person.
    testsupport::TestUser user;
    ASSERT_TRUE(person::clickViewport(165, 235));               // inside the triangle
    ASSERT_TRUE(person::clickViewport(195, 240, person::CTRL)); // 3 pixels off its corner
    ASSERT_TRUE(person::clickViewport(480, 237));
    // The empty node has no faces to hit; clicking 2 pixels off its position in both directions
    // still picks it.
    ASSERT_TRUE(person::clickViewport(322, 162));
    ASSERT_TRUE(person::clickViewport(600, 50));  // nothing there
    // (180, 215) is 20 right and 25 up from the corner at (160, 240). The slanted edge is where
    // the two add up to 32, so 45 lies about 9 pixels beyond it, too far for the tolerance that
    // let the click 3 pixels off the corner succeed.
    ASSERT_TRUE(person::clickViewport(180, 215)); // outside the triangle's slanted edge
    pick.refused = "Box";
    // The click itself is still delivered, but the filter turns the box down, so no second "Box"
    // is recorded.
    ASSERT_TRUE(person::clickViewport(480, 237));
    EXPECT_EQ(pick.picks, (std::vector<std::string>{"Tri", "Tri+ctrl", "Box", "Dummy"}));
    auto shown = [&](const std::string& line) {
        auto& t = user.transcript();
        return std::find(t.begin(), t.end(), line) != t.end();
    };
    EXPECT_TRUE(shown("pick at (195, 240) Ctrl -> picked")) << user.transcriptText();
    EXPECT_TRUE(shown("pick at (600, 50) -> no hit"));
    // A hidden node cannot be picked.
    tri->Hide(TRUE);
    ASSERT_TRUE(person::clickViewport(165, 235));
    // Still the four picks from before: the click that gave the first "Tri" now finds nothing.
    EXPECT_EQ(pick.picks.size(), 4u);
    // The host's PickNode answers screen points directly too.
    EXPECT_EQ(ip->PickNode(ip->GetViewportHWnd(), IPoint2(320, 160)), dummy);
    // No filter is passed here, so the box is found although pick still refuses it by name.
    EXPECT_EQ(ip->PickNode(ip->GetViewportHWnd(), IPoint2(480, 237)), boxNode);
    // pick is a local object, so the host must drop its pointer before the test returns.
    ip->ClearPickMode();
}

} // namespace
