// The viewer on the host: influence images of a bound mesh node put into the off-screen
// bitmap, the legend placed by the client rectangle, bone wireframes and their hit test, the
// camera from the active viewport, and an image with wireframes through a PNG file.
#include "viewer/viewer.h"

#include "engine/influence.h"
#include "host/max.h"
#include "host/plugins.h"
#include "skinplugin/editstate.h"
#include "skinplugin/plugin.h"
#include "skinres/resource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace foundation;
using namespace engine;
using namespace skinplugin;
using namespace skinviewer;

namespace {

constexpr int W = 64, H = 48;
constexpr COLORREF MARKER = 0x123456;

// A quad of 20 x 20 facing +z: screen (12..32, 14..34) through the camera below.
const std::vector<Point3> QUAD = {{-20, 10, 0}, {-20, -10, 0}, {0, 10, 0}, {0, -10, 0}};

class ViewerTest : public testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
        resetViewerState();
        // Orthographic down -z: world (x, y) lands on screen (x + 32, 24 - y).
        setupOrthographic(viewer.camera, W, H, Point3(0, 0, 10), Point3(0, 0, -1), Point3(0, 1, 0),
                          float(W), 1.0f);
        viewer.memoryDC = CreateCompatibleDC(nullptr);
        viewer.bitmap = CreateCompatibleBitmap(viewer.memoryDC, W, H);
        viewer.previousBitmap = SelectObject(viewer.memoryDC, viewer.bitmap);
        viewer.clientRect = RECT{0, 0, W, H};
        fillBitmap(MARKER);
    }
    void TearDown() override {
        resetViewerState();
        skinEdit.clear();
        ip->ResetScene();
    }

    void fillBitmap(COLORREF c) {
        const HBRUSH brush = CreateSolidBrush(c);
        const RECT all{0, 0, W, H};
        FillRect(viewer.memoryDC, &all, brush);
        DeleteObject(brush);
    }
    std::vector<COLORREF> pixels() {
        int w = 0, h = 0;
        std::vector<COLORREF> out;
        EXPECT_TRUE(HostBitmapPixels(viewer.bitmap, &w, &h, out));
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
        return out;
    }
    static COLORREF at(const std::vector<COLORREF>& px, int x, int y) {
        return px[size_t(y) * W + size_t(x)];
    }

    // A mesh node with the given points and faces, bound to one bone whose box holds it.
    INode* boundMesh(const std::vector<Point3>& points, const std::vector<int>& faces,
                     int boundVertices) {
        TriObject* tri = CreateNewTriObject();
        Mesh& m = tri->GetMesh();
        m.setNumVerts(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i) m.setVert(int(i), points[i]);
        m.setNumFaces(int(faces.size() / 3));
        for (size_t f = 0; f < faces.size() / 3; ++f)
            m.faces[f].setVerts(faces[3 * f], faces[3 * f + 1], faces[3 * f + 2]);
        INode* node = ip->CreateObjectNode(tri);

        SkinData& d = *state.skinData;
        d.resizeBones(1);
        BoneRecord& bone = *d.bones[0];
        bone.kind = BONE_GEOMETRY;
        bone.bindHalfSize = Point3(30, 30, 30);
        bone.falloffDistance = 60.0f;
        d.resizeVertices(boundVertices);
        d.resizeVertexStates(boundVertices);
        for (int v = 0; v < boundVertices; ++v)
            d.bindPositions[size_t(v)] = points[size_t(v) % points.size()];
        d.bindTime = 0;
        d.rebuildBoxMatrices(true, false);
        skinEdit.boundNode = node;
        return node;
    }

    Interface* ip = nullptr;
    SkinState state;
};

TEST_F(ViewerTest, InfluenceImageOfAllBonesFillsTheBitmap) {
    boundMesh(QUAD, {0, 1, 2, 2, 1, 3}, 4);
    viewer.backgroundColor = 0x203040;
    ASSERT_EQ(RenderInfluenceImage(state, COLOR_BY_STRONGEST), 1);
    ASSERT_TRUE(state.influenceTable);
    const COLORREF vertexColour = state.influenceTable->colors()[0];
    const std::vector<COLORREF> px = pixels();
    // Facing the camera, nearest-corner shading keeps the colour exactly; no legend.
    EXPECT_EQ(at(px, 20, 20), vertexColour);
    EXPECT_EQ(at(px, 12, 14), vertexColour);
    EXPECT_EQ(at(px, 40, 20), 0x203040u);
    EXPECT_EQ(at(px, 47, H - 6), 0x203040u);
    EXPECT_TRUE(viewer.colorBuffer.empty());
    EXPECT_EQ(viewer.mesh.pointCount, 0);
}

TEST_F(ViewerTest, OneBoneImageCarriesTheLegend) {
    boundMesh(QUAD, {0, 1, 2, 2, 1, 3}, 4);
    // With the client rectangle's bottom at 30 the legend's top would be negative: none.
    viewer.clientRect.bottom = 30;
    ASSERT_EQ(RenderInfluenceImage(state, 0), 1);
    std::vector<COLORREF> px = pixels();
    EXPECT_EQ(at(px, 20, 20), state.gradientColors[5]); // weight 1 everywhere: 100 %
    for (COLORREF c : px) ASSERT_NE(c, 0u);
    // At the window's bottom it covers the lower left corner, mesh included.
    viewer.clientRect.bottom = H;
    fillBitmap(MARKER);
    ASSERT_EQ(RenderInfluenceImage(state, 0), 1);
    px = pixels();
    EXPECT_EQ(at(px, 47, H - 6), 0u);                      // shadow
    EXPECT_EQ(at(px, 7, H - 13), state.gradientColors[0]); // first ramp column
    EXPECT_EQ(at(px, 20, 20), viewer.backgroundColor);     // face inside
    EXPECT_EQ(at(px, 50, 20), viewer.backgroundColor);     // image background
}

TEST_F(ViewerTest, NoImageWithoutAMatchingMesh) {
    // The node's mesh has 4 vertices, the binding 5: nothing is drawn.
    boundMesh(QUAD, {0, 1, 2, 2, 1, 3}, 5);
    EXPECT_EQ(RenderInfluenceImage(state, COLOR_BY_STRONGEST), 0);
    for (COLORREF c : pixels()) ASSERT_EQ(c, MARKER);
    // A mesh without faces, and no bound node at all, neither.
    ip->ResetScene();
    state.skinData->destroy();
    boundMesh(QUAD, {}, 4);
    EXPECT_EQ(RenderInfluenceImage(state, COLOR_BY_STRONGEST), 0);
    skinEdit.boundNode = nullptr;
    EXPECT_EQ(RenderInfluenceImage(state, COLOR_BY_STRONGEST), 0);
    for (COLORREF c : pixels()) ASSERT_EQ(c, MARKER);
}

TEST_F(ViewerTest, ClearViewerBitmapFillsItWithTheBackground) {
    viewer.backgroundColor = 0x0A0B0C;
    ClearViewerBitmap();
    for (COLORREF c : pixels()) ASSERT_EQ(c, 0x0A0B0Cu);
}

// One bone whose current box spans x -18..-2, y -6..6, z -1..1: screen (14..30, 18..30).
class WireframeTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        state.skinData->resizeBones(2);
        BoneRecord& bone = *state.skinData->bones[0];
        bone.currentHalfSize = Point3(8, 6, 1);
        setOrigin(bone.currentFrame, Point3(-10, 0, 0));
        state.skinData->bones[1].reset(); // an entry without a record
        viewer.modifier = &state;
        ASSERT_TRUE(buildBoneBoxes(state, 0));
        ProjectBoneBoxes();
    }
};

TEST_F(WireframeTest, FacingTrianglesDrawTheirOpenPolylines) {
    fillBitmap(0xFFFFFF);
    DrawAllBoneWireframes();
    std::vector<COLORREF> px = pixels();
    // The top face's outline in the bone's colour, without its diagonal; the far face (z = -1)
    // faces away and draws nothing of its own.
    for (int x = 14; x <= 30; ++x) EXPECT_EQ(at(px, x, 18), DEFAULT_BONE_COLOR) << x;
    for (int y = 18; y <= 30; ++y) EXPECT_EQ(at(px, 14, y), DEFAULT_BONE_COLOR) << y;
    EXPECT_EQ(at(px, 22, 24), 0xFFFFFFu);
    EXPECT_EQ(viewer.cornerVisible[8], 0); // the bone without a record stays invisible
    // Selected: the selection colour; highlighted: every channel moved by 128.
    state.skinData->bones[0]->flags |= SELECTED_FLAG;
    DrawBoneWireframe(0, 0);
    EXPECT_EQ(at(pixels(), 20, 18), state.selectedBonesColor);
    DrawBoneWireframe(0, 1);
    EXPECT_EQ(at(pixels(), 20, 18), state.selectedBonesColor ^ 0x808080u);
    EXPECT_EQ(viewer.dirty.left, 14);
    EXPECT_EQ(viewer.dirty.bottom, 30);
}

TEST_F(WireframeTest, HitTestFindsOnlyDrawnSegments) {
    EXPECT_EQ(HitTestBone(POINT{20, 18}), 0);
    EXPECT_EQ(HitTestBone(POINT{20, 16}), 0); // 2 pixels off
    EXPECT_EQ(HitTestBone(POINT{20, 15}), -1);
    EXPECT_EQ(HitTestBone(POINT{22, 24}), -1); // on the undrawn diagonal
    EXPECT_EQ(HitTestBone(POINT{31, 25}), 0);
    // Seen from below, the z = +1 face turns away and the z = -1 face shows instead; the
    // outline is the same box, so it still hits.
    setupOrthographic(viewer.camera, W, H, Point3(0, 0, -10), Point3(0, 0, 1), Point3(0, 1, 0),
                      float(W), 1.0f);
    ProjectBoneBoxes();
    EXPECT_EQ(HitTestBone(POINT{44, 18}), 0);
    EXPECT_EQ(HitTestBone(POINT{20, 18}), -1);
}

TEST_F(WireframeTest, LinkBoneIsAPyramidAlongX) {
    BoneRecord& bone = *state.skinData->bones[0];
    bone.kind = BONE_LINK;
    bone.currentHalfSize = Point3(10, 3, 3);
    setOrigin(bone.currentFrame, Point3(0, 0, 0));
    ASSERT_TRUE(buildBoneBoxes(state, 0));
    for (int c = 0; c < BOX_CORNERS; ++c) {
        const Point3 p = viewer.boneMesh.points[size_t(c)];
        const int8_t* s = BOX_CORNER_SIGNS[c];
        if (s[0] > 0) {
            EXPECT_EQ(p, Point3(10, 0, 0)) << c;
        } else {
            EXPECT_EQ(p, Point3(-10.0f, s[1] * 0.5f, s[2] * 0.5f)) << c;
        }
    }
    EXPECT_EQ(viewer.boneMesh.triangle(12 + 4)[0], 8 + 2);
}

TEST_F(WireframeTest, ImageWithWireframesThroughAPngFile) {
    ViewerMesh mesh;
    ASSERT_TRUE(mesh.create(4, 2));
    for (int i = 0; i < 4; ++i) mesh.points[size_t(i)] = QUAD[size_t(i)];
    const int32_t faces[] = {0, 1, 2, 2, 1, 3};
    std::copy(std::begin(faces), std::end(faces), mesh.triangles.begin());
    const std::vector<uint32_t> colours = {0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00};
    std::vector<uint32_t> image(W * H, viewer.backgroundColor);
    ASSERT_EQ(RenderMeshImage(viewer.camera, mesh, SHADE_SMOOTH, colours.data(), image.data()), 1);
    copyImageToDC(viewer.memoryDC, image.data(), W, H);
    DrawAllBoneWireframes();

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("viewer_test_" + std::to_string(getpid()) + ".png"))
                                 .string();
    ASSERT_TRUE(HostWriteBitmapPng(viewer.bitmap, path.c_str()));
    int w = 0, h = 0;
    std::vector<COLORREF> read;
    ASSERT_TRUE(HostReadPng(path.c_str(), &w, &h, read));
    std::remove(path.c_str());
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(read, pixels());
    // Rendered pixels are the image's, the wireframe lies on top.
    for (int y = 0; y < H; y += 3)
        for (int x = 0; x < 12; x += 3) ASSERT_EQ(at(read, x, y), image[size_t(y) * W + x]);
    EXPECT_EQ(at(read, 12, 14), 0x0000FFu);
    EXPECT_EQ(at(read, 32, 14), 0x00FF00u);
    EXPECT_EQ(at(read, 20, 18), DEFAULT_BONE_COLOR);
    EXPECT_EQ(at(read, 22, 24), image[24 * W + 22]);
}

TEST_F(ViewerTest, CameraFromTheActiveViewport) {
    ViewExp* vpt = ip->GetActiveViewport();
    ASSERT_NE(vpt, nullptr);
    vpt->SetSize(320, 200);
    vpt->getGW()->SetHWnd(nullptr);
    // World to view: the camera sits at (0, 0, 50) looking down -z.
    vpt->SetView(TransMatrix(Point3(0, 0, -50)), true, 1.0f);
    ip->ReleaseViewport(vpt);
    ASSERT_EQ(SetupViewerCamera(), 1);
    EXPECT_EQ(ip->GetViewportsInUse(), 0);
    const Camera& cam = viewer.camera;
    EXPECT_EQ(cam.screenWidth, 320);
    EXPECT_EQ(cam.screenHeight, 200);
    EXPECT_EQ(cam.projection, PROJECTION_PERSPECTIVE);
    EXPECT_EQ(cam.eye, Point3(0, 0, 50));
    EXPECT_EQ(cam.direction, Point3(0, 0, -1));
    EXPECT_EQ(cam.up, Point3(0, 1, 0));
    EXPECT_FLOAT_EQ(cam.focal, 1.0f / std::tan(0.5f));
    // Without a window, a rectangle of the viewport's size centred on the screen.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - 320) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - 200) / 2;
    EXPECT_EQ(viewer.viewportRect.left, left);
    EXPECT_EQ(viewer.viewportRect.top, top);
    EXPECT_EQ(viewer.viewportRect.right, left + 319);
    EXPECT_EQ(viewer.viewportRect.bottom, top + 199);

    // A parallel view: 1.3 times the view width across the screen.
    vpt = ip->GetActiveViewport();
    vpt->SetView(TransMatrix(Point3(0, 0, -50)), false, 1.0f, 100.0f);
    ip->ReleaseViewport(vpt);
    ASSERT_EQ(SetupViewerCamera(), 1);
    EXPECT_EQ(viewer.camera.projection, PROJECTION_ORTHOGRAPHIC);
    EXPECT_FLOAT_EQ(viewer.camera.focal, 2.0f / 130.0f);
}

// The window on a modeless copy of the viewer's dialog, with the opening, painting, hovering
// and closing of the viewer's window procedure.
INT_PTR CALLBACK testViewerProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        viewerWindowOpened(hwnd);
        return TRUE;
    case WM_PAINT:
        viewerPaint(hwnd);
        return TRUE;
    case WM_MOUSEMOVE:
        viewerHover(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return TRUE;
    case WM_DESTROY:
        viewerWindowGone();
        return TRUE;
    }
    return FALSE;
}

class WindowTest : public WireframeTest {
protected:
    static void SetUpTestSuite() {
        if (!skinPlugin.started)
            skinLibraryMain(CreateModuleHandle("tendral (linked into the viewer test)"),
                            DLL_PROCESS_ATTACH);
    }
    void SetUp() override {
        WireframeTest::SetUp();
        viewerWindowGone(); // the window makes its own bitmap
        viewer.viewportRect = RECT{100, 80, 100 + W - 1, 80 + H - 1};
    }
    void TearDown() override {
        if (window) DestroyWindow(window);
        HostResetWindowManager();
        WireframeTest::TearDown();
    }
    HWND open() {
        window = CreateDialogParam(skinPlugin.hInstance, MAKEINTRESOURCE(IDD_VIEWER), nullptr,
                                   testViewerProc, 0);
        EXPECT_NE(window, nullptr);
        return window;
    }
    HWND window = nullptr;
};

TEST_F(WindowTest, OpensOverTheViewportWithWireframesAndPaintsThem) {
    open();
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.right - r.left, W);
    EXPECT_EQ(r.bottom - r.top, H);
    EXPECT_NE(GetMenu(window), nullptr);
    EXPECT_EQ(viewer.clientRect.bottom, H - 2 - 19); // border and menu bar
    EXPECT_EQ(GetCursor(), skinCursor(IDCUR_PICK));
    ASSERT_NE(viewer.bitmap, nullptr);
    const std::vector<COLORREF> px = pixels();
    EXPECT_EQ(at(px, 20, 18), DEFAULT_BONE_COLOR);
    EXPECT_EQ(at(px, 22, 24), viewer.backgroundColor);

    ShowWindow(window, SW_SHOW); // a modal loop shows it; this copy is modeless
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    int w = 0, h = 0;
    std::vector<COLORREF> shown;
    ASSERT_TRUE(HostWindowPixels(window, &w, &h, shown));
    ASSERT_EQ(w, W - 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(shown[size_t(y) * w + x], at(px, x, y)) << x << "," << y;
    DestroyWindow(window);
    window = nullptr;
    EXPECT_EQ(viewer.memoryDC, nullptr);
    EXPECT_EQ(viewer.bitmap, nullptr);
}

TEST_F(WindowTest, OpeningImageIsDrawnOnceAndNotMarkedShown) {
    boundMesh(QUAD, {0, 1, 2, 2, 1, 3}, 4);
    viewer.visualizeTarget = VISUALIZE_ALL;
    open();
    EXPECT_EQ(viewer.visualizeTarget, VISUALIZE_NONE);
    EXPECT_FALSE(viewer.imageShown);
    EXPECT_EQ(at(pixels(), 20, 20), state.influenceTable->colors()[0]);
}

TEST_F(WindowTest, HoverShowsTheBoneOnThePromptLine) {
    INode* node = ip->CreateObjectNode(CreateNewTriObject());
    node->SetName("Forearm");
    BoneRecord& bone = *state.skinData->bones[0];
    bone.node = node;
    bone.falloff = 0.5f;
    bone.strength = 1.0f;
    open();
    const size_t before = ip->GetPromptHistory().size();
    viewerHover(POINT{20, 18});
    EXPECT_EQ(std::string(ip->GetPromptText()), "<Forearm>   Falloff=50;   Strength=1");
    EXPECT_EQ(GetCursor(), skinCursor(IDCUR_PICK_OVER_BONE));
    viewerHover(POINT{21, 19}); // the same bone: the prompt is not replaced again
    EXPECT_EQ(ip->GetPromptHistory().size(), before + 1);
    viewerHover(POINT{22, 24});
    EXPECT_EQ(std::string(ip->GetPromptText()), "");
    EXPECT_EQ(GetCursor(), skinCursor(IDCUR_PICK));
    EXPECT_EQ(viewer.hoveredBone, -1);
    viewer.pickArmed = true;
    viewerHover(POINT{22, 24});
    EXPECT_EQ(GetCursor(), skinCursor(IDCUR_VIEW));
    viewerHover(POINT{20, 18});
    EXPECT_EQ(GetCursor(), skinCursor(IDCUR_VIEW_OVER_BONE));
    EXPECT_NE(skinCursor(IDCUR_VIEW), skinCursor(IDCUR_VIEW_OVER_BONE));
}

} // namespace
