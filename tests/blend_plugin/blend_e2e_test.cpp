// End to end through the plug-in loader: blend.dlm from the plug-in folder, applied to a mesh
// node through the class directory, driven through its parameter block and its rollup as a
// person would, with every dialog scripted. The test knows the plug-in only as the host does:
// by its entry points, its class ID, its parameter indices and its resources. The expected
// smoothing comes from the Blend kernels run by hand on the same mesh.
#include "blend/blendmesh.h"
#include "blendcontract/contract.h"
#include "blendplugin/resource.h"
#include "hostuser_gtest.h"
#include "plugin_suite.h"

#include "host/custctrl.h"
#include "host/gdi.h"
#include "host/max.h"
#include "host/plugins.h"
#include "host/resources.h"
#include "host/scenefile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used both to create the modifier and to recognise it in a node's stack, so the two lookups
// cannot drift apart.
const Class_ID BLEND_ID = blendcontract::BLEND_CLASS_ID;
const char* const BLEND_FILE = "blend.dlm";

// The values are the indices passed to the parameter block, so their order is fixed by the
// plug-in. A plain enum is used so that they convert to int in calls and in the loops that run
// over 0 to 4.
enum Param { TENSION = 0, CONCAVE = 1, FREEZE = 2, FLIP = 3, SELECTED = 4 };

// Tests fill this by position, so the member order matters: {2.5f, 0, 1, 1, 1} means tension 2.5,
// concave off, freeze, flip and selected on. The defaults match those expected of a new modifier's
// block.
struct Settings {
    float tension = 0.0f;
    int concave = 1, freeze = 0, flip = 0, selected = 0;
};

// A 6 x 5 grid, spacing 1, faces counter-clockwise from +z: a dent at (2, 2), a bump at (4, 2)
// and a ridge along j = 3, so that both methods move something and the border is open.
constexpr int NX = 6, NY = 5;
// The dent is vertex 14 (2 * 6 + 2) and the bump vertex 16. The ridge runs the full width, so
// vertices 18 and 23 at its ends are border vertices with a height of 0.4.
float gridHeight(int i, int j) {
    if (i == 2 && j == 2) return -1.0f;
    if (i == 4 && j == 2) return 0.8f;
    if (j == 3) return 0.4f;
    return 0.0f;
}
// Undoes the numbering j * NX + i used by buildGrid. Vertex 14 gives i = 2, j = 2 and is inside;
// vertex 18 gives i = 0, j = 3 and is on the border. That leaves 4 x 3 = 12 inner vertices.
bool onBorder(int v) {
    int i = v % NX, j = v / NX;
    return i == 0 || j == 0 || i == NX - 1 || j == NY - 1;
}

// Gives 30 vertices and 40 faces. The vertex numbering is shared with onBorder and with the
// hand-written selections, so a change here must be carried over to them.
void buildGrid(Mesh& mesh) {
    mesh.setNumVerts(NX * NY);
    mesh.setNumFaces(2 * (NX - 1) * (NY - 1));
    for (int j = 0; j < NY; ++j)
        for (int i = 0; i < NX; ++i) mesh.setVert(j * NX + i, float(i), float(j), gridHeight(i, j));
    // Runs on across all 20 cells, two faces to a cell, and so ends at exactly the 40 faces
    // reserved above.
    int f = 0;
    for (int j = 0; j + 1 < NY; ++j)
        for (int i = 0; i + 1 < NX; ++i) {
            int v = j * NX + i;
            // Both triangles share the diagonal from v to v + NX + 1. For the first cell they are
            // (0, 1, 7) and (0, 7, 6), each counter-clockwise seen from +z; the concave-zone
            // method depends on that winding.
            mesh.faces[f++].setVerts(v, v + 1, v + NX + 1);
            mesh.faces[f++].setVerts(v, v + NX + 1, v + NX);
        }
}

// What the modifier should give: the kernels run by hand on a copy of the mesh.
std::vector<Point3> expectedSmoothing(const Mesh& mesh, const Settings& s,
                                      const std::vector<int>& selection) {
    // The kernels take faces as one flat index array, three entries to a face, so corner k of face
    // f lands at 3 * f + k. The source mesh is only read, which lets one grid serve many cases.
    auto work = blend::createBlendMesh(mesh.getNumVerts(), mesh.getNumFaces());
    for (int i = 0; i < mesh.getNumVerts(); ++i) work->positions[size_t(i)] = mesh.getVert(i);
    for (int f = 0; f < mesh.getNumFaces(); ++f)
        for (int k = 0; k < 3; ++k) work->faces[size_t(3 * f + k)] = int32_t(mesh.faces[f].v[k]);
    // 1 lets a vertex move. Without the restriction the mask is all ones and the selection is
    // ignored; with it the mask starts at zero and only the listed vertices are set, so an empty
    // selection moves nothing.
    std::vector<uint8_t> mask(size_t(mesh.getNumVerts()), s.selected ? 0 : 1);
    if (s.selected)
        for (int v : selection) mask[size_t(v)] = 1;
    // The winding must be turned before smoothing, because the concave-zone method gives a
    // different result for flipped faces. The freeze setting goes to both kernels inverted: they
    // are told whether the border may move.
    if (s.flip) blend::flipFaceWinding(*work);
    if (s.concave)
        blend::smoothConcaveZones(*work, s.tension, !s.freeze, mask.data(), nullptr);
    else
        blend::smoothByNeighbours(*work, s.tension, !s.freeze, mask.data(), nullptr);
    // Copies the positions out, since the working mesh is released when the function returns.
    return std::vector<Point3>(work->positions.get(), work->positions.get() + work->vertexCount);
}

// A null object gives an empty vector rather than a crash; a later size check against the expected
// points then reports it.
std::vector<Point3> pointsOf(Object* obj) {
    std::vector<Point3> out;
    for (int i = 0; obj && i < obj->NumPoints(); ++i) out.push_back(obj->GetPoint(i));
    return out;
}

// The starting positions, the reference for "moved" and "did not move" in the tests.
std::vector<Point3> gridPoints() {
    Mesh m;
    buildGrid(m);
    return std::vector<Point3>(m.verts, m.verts + m.getNumVerts());
}

// blend.dlm alone.
class BlendEndToEnd : public testsupport::PluginSuiteTest {
protected:
    // Runs once for the whole suite, so the tests share one loaded library. What a single test
    // changes in the host has to be undone in SetUp and TearDown.
    static void SetUpTestSuite() { loadPlugin(BLEND_FILE); }

    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // library that did not load. The load message is only read when the check fails.
        ASSERT_TRUE(loaded(BLEND_FILE)) << loadMessages[0];
        resetHost();
        user = std::make_unique<testsupport::TestUser>();
    }
    void TearDown() override {
        // The panel is closed first, while the modifier it edits still exists; the scene that
        // holds the modifier is reset last.
        ip->EditObjectParams(nullptr);
        user.reset(); // steps left unused fail the test
        ip->ResetUI();
        ip->ResetScene();
    }

    // A node with the grid mesh, the vertices of `selection` selected.
    INode* gridNode(const std::vector<int>& selection = {}) {
        // The selection is stored in the mesh itself, so it travels with the object through
        // evaluation and into a scene file. The name "Grid" is what the storage test searches for
        // after loading.
        TriObject* tri = CreateNewTriObject();
        buildGrid(tri->GetMesh());
        for (int v : selection) tri->GetMesh().vertSel.Set(v);
        INode* node = ip->CreateObjectNode(tri);
        node->SetName("Grid");
        return node;
    }
    // Blend on the node, created through the class directory as the host's panel would.
    Modifier* applyBlend(INode* node) {
        // EXPECT is used because ASSERT needs a function returning void. On failure the result is
        // null, which blockOf passes on and set then reports.
        auto* mod = static_cast<Modifier*>(ip->CreateInstance(OSM_CLASS_ID, BLEND_ID));
        EXPECT_NE(mod, nullptr);
        if (mod) ip->AddModifier(*node, *mod);
        return mod;
    }
    // Reference 0 of the modifier is its parameter block. A null modifier gives a null block, so
    // calls can be chained and checked once at the end.
    static IParamBlock* blockOf(Modifier* mod) {
        return mod ? static_cast<IParamBlock*>(mod->GetReference(0)) : nullptr;
    }
    // The ASSERT leaves only this helper, not the calling test. Values are written at time 0; with
    // animation off that gives constants, which is why the animated tests set their keys
    // separately afterwards.
    static void set(IParamBlock* pb, const Settings& s) {
        ASSERT_NE(pb, nullptr);
        pb->SetValue(TENSION, 0, s.tension);
        pb->SetValue(CONCAVE, 0, s.concave);
        pb->SetValue(FREEZE, 0, s.freeze);
        pb->SetValue(FLIP, 0, s.flip);
        pb->SetValue(SELECTED, 0, s.selected);
    }
    // Returns copies of the points, so a result stays usable after the block is changed, the node
    // evaluated again or the scene reset.
    std::vector<Point3> evaluate(INode* node, TimeValue t = 0) {
        return pointsOf(node->EvalWorldState(t).obj);
    }
    // A node whose object is not a derived object has no modifier stack: the cast gives null, the
    // loop does not run and the result is null. Otherwise the first match in the stack is
    // returned.
    static Modifier* blendOn(INode* node) {
        auto* stack = node ? dynamic_cast<IDerivedObject*>(node->GetObjectRef()) : nullptr;
        for (int i = 0; stack && i < stack->NumModifiers(); ++i)
            if (stack->GetModifier(i)->ClassID() == BLEND_ID) return stack->GetModifier(i);
        return nullptr;
    }
    // The person opens the modifier in the command panel; its rollup.
    HWND openPanel(INode* node, Modifier* mod) {
        // The rollup is found by its title, so a changed title makes this return null and the
        // callers' ASSERT fail.
        ip->SelectNode(node);
        ip->EditObjectParams(mod);
        for (int i = 0; i < ip->NumRollupPages(); ++i)
            if (ip->GetRollupTitle(ip->GetRollupPage(i)) == "Blend modifier")
                return ip->GetRollupPage(i);
        return nullptr;
    }
    // Callers note the history size before an evaluation and pass it as `from`, so earlier prompts
    // do not count. Comparing rfind at position 0 with 0 is a "starts with" test, which drops
    // prompts from other sources.
    std::vector<std::string> blendPrompts(size_t from = 0) {
        std::vector<std::string> out;
        const auto& h = ip->GetPromptHistory();
        for (size_t i = from; i < h.size(); ++i)
            if (h[i].rfind("Blend", 0) == 0) out.push_back(h[i]);
        return out;
    }

    // Held by pointer so that TearDown can destroy it, and with it run its check for unused steps,
    // before the interface and scene are reset.
    std::unique_ptr<testsupport::TestUser> user;
};

// The sizes are asserted first so that the loop cannot read past the end of `want`. Coordinates
// are compared to within a few units in the last place, not bit for bit; samePoints is the
// stricter test for unmoved vertices.
void expectPoints(const std::vector<Point3>& got, const std::vector<Point3>& want,
                  const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << what << ", vertex " << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << what << ", vertex " << i;
        EXPECT_FLOAT_EQ(got[i].z, want[i].z) << what << ", vertex " << i;
    }
}

// Lists of different length count as different, so EXPECT_TRUE on the result also rejects an
// evaluation that returned no points.
bool samePoints(const std::vector<Point3>& a, const std::vector<Point3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// ---- The library ---------------------------------------------------------------------------

TEST_F(BlendEndToEnd, LibraryOffersTheBlendClassAndItsResources) {
    const PluginLibrary* lib = loader->FindLibrary(BLEND_FILE);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->description.rfind("Blend Modifier - ", 0), 0u) << lib->description;
    EXPECT_GT(lib->description.size(), std::strlen("Blend Modifier - "));
    ASSERT_EQ(lib->classes.size(), 1u);
    ClassDesc* cd = lib->classes[0];
    // The directory must hand out the very descriptor the library listed, not just one with equal
    // contents.
    EXPECT_EQ(ClassDirectory::Instance().Find(OSM_CLASS_ID, BLEND_ID), cd);
    EXPECT_TRUE(cd->IsPublic());
    EXPECT_STREQ(cd->ClassName(), "Blend");
    EXPECT_EQ(cd->SuperClassID(), 0x810u);
    EXPECT_STREQ(cd->Category(), "Parameter Change");
    // Looked up by plain name, as the host does, so the library has to export these functions
    // unmangled. A missing one comes back null and is caught by the ASSERT before any call.
    auto number = reinterpret_cast<LibNumberClassesFn>(dlsym(lib->handle, "LibNumberClasses"));
    auto classDesc = reinterpret_cast<LibClassDescFn>(dlsym(lib->handle, "LibClassDesc"));
    auto version = reinterpret_cast<LibVersionFn>(dlsym(lib->handle, "LibVersion"));
    ASSERT_TRUE(number && classDesc && version);
    EXPECT_EQ(number(), 1);
    // The descriptor function ignores its index: 1, -1 and 7 give the same class as 0, although
    // only one class is announced.
    for (int i : {0, 1, -1, 7}) EXPECT_EQ(classDesc(i), cd) << i;
    EXPECT_EQ(version(), 0x0BB80700u);

    HINSTANCE h = lib->hInstance;
    const char* const texts[] = {
        "Tension",         "Concave zones only", "Flip normals", "Selected vertices only",
        "Freeze boundary", "Blend modifier",     "Blend",        "Blend Mod",
        "Blend",           "Parameter Change"};
    // String IDs start at 1 and the array at 0, hence id - 1: ID 1 is "Tension" and ID 10
    // "Parameter Change".
    for (UINT id = 1; id <= 10; ++id) {
        const std::string* s = FindStringResource(h, id);
        ASSERT_NE(s, nullptr) << id;
        EXPECT_EQ(*s, texts[id - 1]) << id;
    }
    ASSERT_NE(FindStringResource(h, 12), nullptr);
    EXPECT_EQ(*FindStringResource(h, 12), "modifier working");

    const CursorResource* link = FindCursorResource(h, 6009);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->hotX, 3);
    EXPECT_EQ(link->hotY, 0);
    EXPECT_NE(link->rows[0][3], '.') << "hot spot is transparent";

    const DialogResource* rollup = FindDialogResource(h, 101);
    ASSERT_NE(rollup, nullptr);
    EXPECT_EQ(rollup->cx, 108);
    EXPECT_EQ(rollup->cy, 94);
    // The controls from top to bottom: About, Tension, then the four check boxes in order.
    std::vector<int> order;
    // Labels and the spinner are left out; the spinner belongs to the tension edit field and would
    // otherwise count as a control of its own.
    for (const DialogItem& item : rollup->items)
        if (item.id != IDC_STATIC && item.id != IDC_TENSION_SPIN) order.push_back(item.id);
    EXPECT_EQ(order, (std::vector<int>{IDC_ABOUT, IDC_TENSION_EDIT, IDC_CONCAVE_ONLY,
                                       IDC_FREEZE_BOUNDARY, IDC_FLIP_NORMALS, IDC_SELECTED_ONLY}));
    // Starts at -1 so that a first control at y = 0 would pass. Together with the list above, this
    // ties the order in the resource to the order on screen: each control must lie strictly below
    // the one before.
    int lastY = -1;
    for (const DialogItem& item : rollup->items)
        if (item.id != IDC_STATIC && item.id != IDC_TENSION_SPIN) {
            EXPECT_GT(item.y, lastY) << item.id;
            lastY = item.y;
        }
    const DialogResource* about = FindDialogResource(h, 106);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->caption, "About");
    bool hasDate = false;
    for (const DialogItem& item : about->items) hasDate = hasDate || item.id == IDC_BUILD_DATE;
    EXPECT_TRUE(hasDate);
}

TEST_F(BlendEndToEnd, ModifierNamesItsBlockAndCloneCopiesIt) {
    Modifier* mod = applyBlend(gridNode());
    ASSERT_NE(mod, nullptr);
    TSTR name;
    mod->GetClassName(name);
    EXPECT_EQ(name, "Blend Mod");
    EXPECT_STREQ(mod->GetObjectName(), "Blend");
    EXPECT_EQ(mod->GetName(), "Blend");
    EXPECT_EQ(mod->NumSubs(), 1);
    EXPECT_EQ(mod->NumRefs(), 1);
    EXPECT_EQ(mod->SubAnimName(0), "Blend modifier");
    EXPECT_EQ(mod->ChannelsUsed(), 3u);
    EXPECT_EQ(mod->ChannelsChanged(), 2u);
    EXPECT_EQ(mod->InputType(), triObjectClassID);

    IParamBlock* pb = blockOf(mod);
    ASSERT_NE(pb, nullptr);
    // The block is reachable both as sub-animation 0 and as reference 0, and the two must be the
    // same object.
    EXPECT_EQ(mod->SubAnim(0), pb);
    ASSERT_EQ(pb->NumParams(), 5);
    EXPECT_EQ(pb->GetVersion(), 1u);
    const char* const names[] = {"Tension", "Concave zones only", "Freeze boundary", "Flip normals",
                                 "Selected vertices only"};
    const float defaults[] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GetParamName(pb, i), names[i]) << i;
        EXPECT_EQ(GetParamDim(pb, i), defaultDim) << i;
        // Only the tension can be animated; the four switches are plain integers.
        EXPECT_EQ(pb->IsAnimatable(i), i == TENSION) << i;
        EXPECT_EQ(pb->GetParameterType(i), i == TENSION ? TYPE_FLOAT : TYPE_INT) << i;
        // Integer parameters are read through GetFloat as well, so one table of defaults covers
        // both types.
        EXPECT_EQ(pb->GetFloat(i, 0), defaults[i]) << i;
    }

    set(pb, Settings{2.5f, 0, 1, 1, 1});
    // The settings just made differ from the default in all five parameters, so a clone that
    // merely built a fresh block would be noticed.
    RemapDir remap;
    auto* clone = static_cast<Modifier*>(mod->Clone(remap));
    ASSERT_NE(clone, nullptr);
    IParamBlock* cpb = blockOf(clone);
    ASSERT_NE(cpb, nullptr);
    EXPECT_NE(cpb, pb);
    EXPECT_EQ(cpb->GetFloat(TENSION, 0), 2.5f);
    // The comparison itself supplies the expected value: false, so 0, for the concave switch and
    // true, so 1, for the other three.
    for (int i : {CONCAVE, FREEZE, FLIP, SELECTED}) EXPECT_EQ(cpb->GetInt(i, 0), i != CONCAVE);
    pb->SetValue(TENSION, 0, 7.0f);
    EXPECT_EQ(cpb->GetFloat(TENSION, 0), 2.5f); // its own block
    // The clone was never added to a node, so resetting the scene would not remove it.
    clone->DeleteMe();
}

// ---- Evaluation ----------------------------------------------------------------------------

TEST_F(BlendEndToEnd, EvaluationSmoothsAsTheParametersSay) {
    // A patch around the dent: (1, 1), (2, 1), the three vertices (1, 2) to (3, 2), and (2, 3) on
    // the ridge. All lie inside the border, and the bump at vertex 16 stays outside the patch.
    const std::vector<int> selection = {7, 8, 13, 14, 15, 20};
    struct Case {
        const char* what;
        Settings s;
    } cases[] = {
        {"concave zones, 1 pass", {1.0f, 1, 0, 0, 0}},
        {"concave zones, 2.5 passes", {2.5f, 1, 0, 0, 0}},
        {"concave zones, frozen border", {3.0f, 1, 1, 0, 0}},
        {"concave zones, flipped", {2.0f, 1, 0, 1, 0}},
        {"concave zones, selected only", {2.0f, 1, 0, 0, 1}},
        {"neighbours, 0.5 pass", {0.5f, 0, 0, 0, 0}},
        {"neighbours, 3 passes, frozen border", {3.0f, 0, 1, 0, 0}},
        {"neighbours, selected only, flipped", {1.5f, 0, 0, 1, 1}},
    };
    Mesh grid;
    buildGrid(grid);
    for (const Case& c : cases) {
        // Each case gets a fresh node and modifier, so no setting or cached result carries over.
        // The selection is present in every case, which also shows that it has no effect while the
        // restriction is off.
        ip->ResetScene();
        INode* node = gridNode(selection);
        Modifier* mod = applyBlend(node);
        set(blockOf(mod), c.s);
        std::vector<Point3> got = evaluate(node);
        // Guards the comparison that follows: if neither the plug-in nor the kernels moved
        // anything, the two results would agree and prove nothing.
        EXPECT_FALSE(samePoints(got, gridPoints())) << c.what << ": nothing moved";
        expectPoints(got, expectedSmoothing(grid, c.s, selection), c.what);
    }
}

TEST_F(BlendEndToEnd, NewModifierAndEmptySelectionLeaveTheMeshAlone) {
    INode* node = gridNode();
    Modifier* mod = applyBlend(node);
    ASSERT_NE(mod, nullptr);
    EXPECT_TRUE(samePoints(evaluate(node), gridPoints())) << "Tension 0 moved the mesh";
    // Nothing selected: "Selected vertices only" lets nothing move, with either method.
    for (int concave : {1, 0}) {
        set(blockOf(mod), Settings{3.0f, concave, 0, 0, 1});
        EXPECT_TRUE(samePoints(evaluate(node), gridPoints())) << "concave " << concave;
    }
    // The same settings without the restriction do move it.
    set(blockOf(mod), Settings{3.0f, 1, 0, 0, 0});
    EXPECT_FALSE(samePoints(evaluate(node), gridPoints()));
}

TEST_F(BlendEndToEnd, MeshWithoutFacesPassesThroughAndThePromptGoes) {
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh().setNumVerts(3);
    // Places the points at (0, 0, 1), (1, 1, 1) and (2, 4, 1), with no faces to make any of them
    // neighbours.
    for (int i = 0; i < 3; ++i) tri->GetMesh().setVert(i, float(i), float(i * i), 1.0f);
    INode* node = ip->CreateObjectNode(tri);
    Modifier* mod = applyBlend(node);
    HWND rollup = openPanel(node, mod);
    ASSERT_NE(rollup, nullptr);
    // Taken with the panel already open, so any difference after evaluation comes from a prompt
    // pushed and not popped.
    const std::vector<TSTR> stack = ip->GetPromptStack();
    for (int concave : {1, 0}) {
        size_t before = ip->GetPromptHistory().size();
        set(blockOf(mod), Settings{3.0f, concave, 0, 0, 0});
        std::vector<Point3> got = evaluate(node);
        ASSERT_EQ(got.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(got[size_t(i)] == Point3(float(i), float(i * i), 1.0f));
        // Tension 3 announces three passes, but with no faces none is reported: the opening prompt
        // is the only one, with either method.
        EXPECT_EQ(blendPrompts(before), std::vector<std::string>{"Blend modifier working 0/3"});
        EXPECT_EQ(ip->GetPromptStack(), stack);
    }
}

TEST_F(BlendEndToEnd, FlipDoesNotChangeNeighbourAveraging) {
    INode* node = gridNode();
    Modifier* mod = applyBlend(node);
    set(blockOf(mod), Settings{2.5f, 0, 0, 0, 0});
    std::vector<Point3> plain = evaluate(node);
    set(blockOf(mod), Settings{2.5f, 0, 0, 1, 0});
    std::vector<Point3> flipped = evaluate(node);
    EXPECT_FALSE(samePoints(plain, gridPoints()));
    // Averaging uses only which vertices are neighbours, and reversing a face keeps its edges, so
    // the results must be identical and not merely close.
    EXPECT_TRUE(samePoints(plain, flipped));
    // It does change the concave-zone method: the dent becomes a bump.
    set(blockOf(mod), Settings{2.5f, 1, 0, 0, 0});
    std::vector<Point3> concave = evaluate(node);
    set(blockOf(mod), Settings{2.5f, 1, 0, 1, 0});
    EXPECT_FALSE(samePoints(concave, evaluate(node)));
}

TEST_F(BlendEndToEnd, FrozenBorderKeepsItsPlaceExactly) {
    INode* node = gridNode();
    Modifier* mod = applyBlend(node);
    const std::vector<Point3> start = gridPoints();
    for (int concave : {1, 0}) {
        set(blockOf(mod), Settings{4.0f, concave, 1, 0, 0});
        std::vector<Point3> got = evaluate(node);
        ASSERT_EQ(got.size(), start.size());
        // The border alone would also stay put if nothing were smoothed at all, so at least one
        // inner vertex has to move.
        bool innerMoved = false;
        for (size_t v = 0; v < got.size(); ++v) {
            if (onBorder(int(v)))
                EXPECT_TRUE(got[v] == start[v]) << "concave " << concave << ", vertex " << v;
            else
                innerMoved = innerMoved || !(got[v] == start[v]);
        }
        EXPECT_TRUE(innerMoved) << "concave " << concave;
    }
}

TEST_F(BlendEndToEnd, TensionIsReadAtTheTimeAndNarrowsTheValidity) {
    INode* node = gridNode();
    Modifier* mod = applyBlend(node);
    IParamBlock* pb = blockOf(mod);
    set(pb, Settings{2.0f, 0, 0, 0, 0});
    // A constant block leaves the geometry valid for ever.
    Object* obj = node->EvalWorldState(0).obj;
    ASSERT_NE(obj, nullptr);
    // Baseline for the animated part below, where the same channel must no longer be valid for all
    // time.
    EXPECT_EQ(obj->ChannelValidity(0, GEOM_CHAN_NUM), FOREVER);

    // While animation is on, SetValue at a time sets a key; it is switched off again so that later
    // calls do not. Time 2400 lies halfway between the keys 1 and 3, where the expected tension is
    // 2.
    AnimateOn();
    pb->SetValue(TENSION, 0, 1.0f);
    pb->SetValue(TENSION, 4800, 3.0f);
    AnimateOff();
    Mesh grid;
    buildGrid(grid);
    ip->SetTime(2400);
    obj = node->EvalWorldState(2400).obj;
    ASSERT_NE(obj, nullptr);
    Interval valid = obj->ChannelValidity(2400, GEOM_CHAN_NUM);
    EXPECT_TRUE(valid.InInterval(2400));
    EXPECT_NE(valid, FOREVER);
    // The tension differs at the two keys, so an interval that reached both would let the host
    // reuse one result for the whole animation.
    EXPECT_FALSE(valid.InInterval(0) && valid.InInterval(4800));
    expectPoints(pointsOf(obj), expectedSmoothing(grid, Settings{2.0f, 0, 0, 0, 0}, {}),
                 "tension 2 at 2400");
    // Evaluated after 2400 on purpose: a result wrongly kept from there would show tension 2
    // instead of 3.
    expectPoints(evaluate(node, 4800), expectedSmoothing(grid, Settings{3.0f, 0, 0, 0, 0}, {}),
                 "tension 3 at 4800");
}

// ---- The panel -----------------------------------------------------------------------------

TEST_F(BlendEndToEnd, ProgressPromptAndWaitCursorOnlyWithThePanelOpen) {
    INode* node = gridNode();
    Modifier* mod = applyBlend(node);
    set(blockOf(mod), Settings{2.5f, 1, 0, 0, 0});
    // A cursor other than the usual arrow, so that one left behind, or reset to a default, would
    // be noticed.
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    SetCursor(cross);

    // Panel closed: no prompt, the cursor stays.
    size_t before = ip->GetPromptHistory().size();
    // The comparison is also what drives the evaluation; it shows that smoothing really ran while
    // no prompt appeared.
    EXPECT_FALSE(samePoints(evaluate(node), gridPoints()));
    EXPECT_TRUE(blendPrompts(before).empty());
    EXPECT_EQ(GetCursor(), cross);

    // Panel open: the counter shows the pass under way, and everything goes again at the end.
    HWND rollup = openPanel(node, mod);
    ASSERT_NE(rollup, nullptr);
    const std::vector<TSTR> stack = ip->GetPromptStack();
    before = ip->GetPromptHistory().size();
    blockOf(mod)->SetValue(TENSION, 0, 2.5f); // evaluated again
    node->EvalWorldState(0);
    // For tension 2.5 the opening prompt counts the 2 whole passes, and later ones count 3, with
    // the half pass included. The prompt after pass 1 announces pass 2 and the one after pass 2
    // announces pass 3; nothing follows the last.
    EXPECT_EQ(blendPrompts(before),
              (std::vector<std::string>{"Blend modifier working 0/2", "Blend modifier working 2/3",
                                        "Blend modifier working 3/3"}));
    EXPECT_EQ(ip->GetPromptStack(), stack);
    EXPECT_EQ(GetCursor(), cross);

    // Neighbour averaging reports after every pass, its last one too; the counter stops at
    // the total.
    before = ip->GetPromptHistory().size();
    blockOf(mod)->SetValue(CONCAVE, 0, 0);
    node->EvalWorldState(0);
    // One prompt more than before: after passes 1, 2 and 3 the counter would read 2, 3 and 4, and
    // the last is held at 3.
    EXPECT_EQ(
        blendPrompts(before),
        (std::vector<std::string>{"Blend modifier working 0/2", "Blend modifier working 2/3",
                                  "Blend modifier working 3/3", "Blend modifier working 3/3"}));
    EXPECT_EQ(ip->GetPromptStack(), stack);

    // Closed again: silent again.
    ip->EditObjectParams(nullptr);
    before = ip->GetPromptHistory().size();
    blockOf(mod)->SetValue(TENSION, 0, 1.0f);
    node->EvalWorldState(0);
    EXPECT_TRUE(blendPrompts(before).empty());
    EXPECT_EQ(GetCursor(), cross);
}

TEST_F(BlendEndToEnd, RollupControlsFollowAndSetTheBlock) {
    INode* node = gridNode();
    Modifier* mod = applyBlend(node);
    IParamBlock* pb = blockOf(mod);
    HWND rollup = openPanel(node, mod);
    ASSERT_NE(rollup, nullptr);
    // The defaults, shown.
    EXPECT_EQ(IsDlgButtonChecked(rollup, IDC_CONCAVE_ONLY), BST_CHECKED);
    for (int id : {IDC_FREEZE_BOUNDARY, IDC_FLIP_NORMALS, IDC_SELECTED_ONLY})
        EXPECT_EQ(IsDlgButtonChecked(rollup, id), BST_UNCHECKED) << id;
    ISpinnerControl* spin = GetISpinner(GetDlgItem(rollup, IDC_TENSION_SPIN));
    ASSERT_NE(spin, nullptr);
    // The spinner's step of 1 explains the later check: two steps up from 2.5 give 4.5.
    EXPECT_EQ(spin->GetFMin(), 0.0f);
    EXPECT_EQ(spin->GetFMax(), 100.0f);
    EXPECT_EQ(spin->GetScale(), 1.0f);
    ReleaseISpinner(spin);

    // The person sets every control; the block follows.
    ASSERT_TRUE(person::typeText(rollup, IDC_TENSION_EDIT, "2.5")) << person::lastError();
    EXPECT_FLOAT_EQ(pb->GetFloat(TENSION, 0), 2.5f);
    ASSERT_TRUE(person::spin(rollup, IDC_TENSION_SPIN, 2)) << person::lastError();
    EXPECT_FLOAT_EQ(pb->GetFloat(TENSION, 0), 4.5f);
    // Each value is the opposite of the default checked above, so every click has to change both
    // the box and the block.
    const struct {
        int id, param, value;
    } checks[] = {{IDC_CONCAVE_ONLY, CONCAVE, 0},
                  {IDC_FREEZE_BOUNDARY, FREEZE, 1},
                  {IDC_FLIP_NORMALS, FLIP, 1},
                  {IDC_SELECTED_ONLY, SELECTED, 1}};
    for (const auto& c : checks) {
        ASSERT_TRUE(person::setCheck(rollup, c.id, c.value != 0)) << person::lastError();
        EXPECT_EQ(pb->GetInt(c.param, 0), c.value) << c.id;
    }
    // A change from elsewhere shows in the rollup.
    pb->SetValue(FLIP, 0, 0);
    // The loop above left this box checked, so it can only be clear now if the rollup followed the
    // block.
    EXPECT_EQ(IsDlgButtonChecked(rollup, IDC_FLIP_NORMALS), BST_UNCHECKED);

    // Closing the panel takes the rollup away.
    ip->EditObjectParams(nullptr);
    EXPECT_EQ(ip->NumRollupPages(), 0);
}

TEST_F(BlendEndToEnd, AboutButtonOpensTheAboutBox) {
    INode* node = gridNode();
    HWND rollup = openPanel(node, applyBlend(node));
    ASSERT_NE(rollup, nullptr);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // The script is laid down before the click, because the About box runs inside the click and
    // stays until Escape ends it. An ASSERT in one of these steps leaves only that step, not the
    // test.
    user->expectDialog(106)
        .expectText(IDC_BUILD_DATE, "10/05/1999")
        .run([](HWND dlg) {
            EXPECT_EQ(HostWindowText(dlg), "About");
            // The library's own About picture, at its real size.
            BITMAP bm{};
            HWND picture = GetDlgItem(dlg, IDC_STATIC);
            HBITMAP image =
                picture ? HBITMAP(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)) : nullptr;
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(GetObjectA(image, sizeof bm, &bm));
            EXPECT_EQ(bm.bmWidth, 547);
            EXPECT_EQ(bm.bmHeight, 256);
        })
        .moveTo(210, 160)
        .run([](HWND) { EXPECT_EQ(HostDescribeCursor(GetCursor()), "cursor 6009"); })
        .moveTo(10, 10)
        .run([&](HWND) { EXPECT_EQ(GetCursor(), arrow); })
        .key(VK_ESCAPE);
    ASSERT_TRUE(person::click(rollup, IDC_ABOUT)) << person::lastError();
    // Confirms that the whole script was used up during the click, Escape included.
    EXPECT_EQ(user->pendingSteps(), 0u);
}

// ---- Scene storage -------------------------------------------------------------------------

TEST_F(BlendEndToEnd, SceneFileKeepsTheParameters) {
    // The restriction to selected vertices is switched on below, so the selection has to survive
    // saving too: without it the loaded mesh would not move and the point comparisons would fail.
    INode* node = gridNode({8, 9, 14});
    Modifier* mod = applyBlend(node);
    IParamBlock* pb = blockOf(mod);
    set(pb, Settings{0.0f, 0, 1, 1, 1});
    AnimateOn();
    pb->SetValue(TENSION, 0, 1.5f);
    pb->SetValue(TENSION, 3200, 4.0f);
    AnimateOff();
    // Copied out before saving, since the reset below removes the node. Time 1600 lies between the
    // two keys, so it also tests that interpolation is the same after loading.
    const std::vector<Point3> at0 = evaluate(node, 0), at1600 = evaluate(node, 1600);
    EXPECT_FALSE(samePoints(at0, gridPoints()));

    std::vector<uint8_t> bytes;
    SceneFileResult saved = SaveSceneBytes(ip, bytes);
    ASSERT_TRUE(saved.ok) << saved.error;
    ip->ResetScene();
    SceneFileResult loadedScene = LoadSceneBytes(ip, bytes.data(), bytes.size());
    ASSERT_TRUE(loadedScene.ok) << loadedScene.error;
    EXPECT_TRUE(loadedScene.warnings.empty());

    // The old node, modifier and block went with the scene reset; from here on only objects found
    // in the loaded scene may be used.
    INode* back = ip->GetINodeByName("Grid");
    ASSERT_NE(back, nullptr);
    Modifier* again = blendOn(back);
    ASSERT_NE(again, nullptr);
    IParamBlock* lpb = blockOf(again);
    ASSERT_NE(lpb, nullptr);
    EXPECT_EQ(lpb->GetVersion(), 1u);
    EXPECT_EQ(lpb->NumKeys(TENSION), 2);
    EXPECT_FLOAT_EQ(lpb->GetFloat(TENSION, 0), 1.5f);
    EXPECT_FLOAT_EQ(lpb->GetFloat(TENSION, 3200), 4.0f);
    // All four switches were saved with values opposite to their defaults, so a block that was
    // recreated but not filled from the file would fail here.
    EXPECT_EQ(lpb->GetInt(CONCAVE, 0), 0);
    EXPECT_EQ(lpb->GetInt(FREEZE, 0), 1);
    EXPECT_EQ(lpb->GetInt(FLIP, 0), 1);
    EXPECT_EQ(lpb->GetInt(SELECTED, 0), 1);
    EXPECT_EQ(GetParamName(lpb, TENSION), "Tension");
    expectPoints(evaluate(back, 0), at0, "at 0 after loading");
    expectPoints(evaluate(back, 1600), at1600, "at 1600 after loading");
}

} // namespace
