// The viewer's adapter to the host: the camera of the active viewport, the bound node's render
// mesh turned into an influence image, and the bone wireframes drawn with GDI pens into the
// off-screen bitmap. The pixel work itself is in render.cpp.
#include "viewer/viewer.h"

#include "engine/bonebox.h"
#include "engine/influence.h"
#include "host/max.h"
#include "skinplugin/binding.h"
#include "skinplugin/editstate.h"
#include "skinplugin/plugin.h"
#include "skinres/resource.h"

#include <algorithm>
#include <new>

namespace skinviewer {

using namespace foundation;
using namespace engine;
using namespace skinplugin;

// Shared by every function below. The bone boxes need an order: SetupViewerCamera fills the
// camera, buildBoneBoxes makes boneMesh, ProjectBoneBoxes turns it into cornerPoints and
// cornerVisible, and drawing and hit testing read only those.
ViewerState viewer;

// Signs that scale a box's half size. Corners 0 to 3 lie on the -X face and 4 to 7 on the +X face,
// which the pyramid case in buildBoneBoxes relies on.
const int8_t BOX_CORNER_SIGNS[BOX_CORNERS][3] = {
    {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1},
    {+1, +1, -1}, {+1, -1, -1}, {+1, -1, +1}, {+1, +1, +1},
};

// Two triangles per face, wound alike seen from outside so that one sign test finds the faces
// turned away. In each triangle the edge from the last corner back to the first is the face's
// diagonal; keep that order, since drawing and hit testing skip that edge.
const int8_t BOX_TRIANGLE_CORNERS[BOX_TRIANGLES][3] = {
    {0, 1, 2}, {2, 3, 0}, {1, 5, 6}, {6, 2, 1}, {2, 6, 7}, {7, 3, 2},
    {4, 7, 6}, {6, 5, 4}, {0, 4, 5}, {5, 1, 0}, {0, 3, 7}, {7, 4, 0},
};

namespace {

int32_t imageWidth() {
    return viewer.camera.screenWidth;
}
int32_t imageHeight() {
    return viewer.camera.screenHeight;
}

// A missing modifier or missing skin data counts as zero bones, so callers' loops and range checks
// need no null test of their own.
int boneCountOf(const SkinState* s) {
    return s && s->skinData ? s->skinData->boneCount() : 0;
}

} // namespace

// viewerWindowGone runs first, while the fields still hold their values; the assignment then puts
// every field back to its default.
void resetViewerState() {
    viewerWindowGone();
    viewer = ViewerState();
}

// ---- Images ------------------------------------------------------------------------------

void copyImageToDC(HDC dc, const uint32_t* colors, int32_t width, int32_t height) {
    if (!dc || !colors || width < 1 || height < 1) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -1; // one top-down row at a time
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // One row is reused for the whole image. Pixels are 4 bytes wide, so a row meets the DIB's
    // 4-byte alignment at any width without padding.
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* src = colors + size_t(y) * size_t(width);
        // Device rows hold 0x00RRGGBB.
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = src[x];
            // Swaps the lowest and third bytes and drops the top one: 0x00112233 becomes
            // 0x00332211.
            row[size_t(x)] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
        SetDIBitsToDevice(dc, 0, y, DWORD(width), 1, 0, 0, 0, 1, row.data(), &info, DIB_RGB_COLORS);
    }
}

// Draws into colorBuffer, so it has to run between the render and the copy to the DC. A buffer
// that doesn't match the camera's size, such as the one RenderInfluenceImage empties at its end,
// ends the call.
void DrawWeightLegend(SkinState& modifier, uint32_t fillColor) {
    const int32_t w = imageWidth(), h = imageHeight();
    if (viewer.colorBuffer.size() != size_t(std::max(w, 0)) * size_t(std::max(h, 0))) return;
    DrawWeightLegend(viewer.colorBuffer.data(), w, h, viewer.clientRect.bottom,
                     influenceColors(modifier), fillColor);
}

// Returns 1 only once the image has been handed to memoryDC. A colorTarget of 0 or more gives
// smooth shading with the legend; a negative one gives nearest shading without it.
int RenderInfluenceImage(SkinState& modifier, int32_t colorTarget) {
    Interface* ip = GetCOREInterface();
    const TimeValue t = ip->GetTime();
    INode* node = skinEdit.boundNode;
    if (!node || !modifier.skinData) return 0;
    const int n = modifier.skinData->boneCount();
    const int m = modifier.skinData->vertexCount();
    const int32_t w = imageWidth(), h = imageHeight();
    if (w < 1 || h < 1) return 0;

    // The early returns come before the cursor changes, so one restore at the end is enough;
    // running out of memory is caught below and reaches it too.
    const HCURSOR previous = SetCursor(skinCursor(IDCUR_WAIT));
    int result = 0;
    try {
        const ObjectState& os = node->EvalWorldState(t);
        NodeRenderMesh rendered(node, t, os);
        const Mesh* hostMesh = rendered.get();
        // The influence is computed for the skin's m vertices, so a render mesh with another
        // vertex count can't be coloured. The face count is tested first because create() also
        // returns true for a zero count, leaving the mesh empty.
        if (hostMesh && hostMesh->getNumVerts() == m && hostMesh->getNumFaces() >= 1 &&
            viewer.mesh.create(m, hostMesh->getNumFaces())) {
            const Matrix3 tm = node->GetObjTMAfterWSM(t);
            for (int v = 0; v < m; ++v) viewer.mesh.points[size_t(v)] = hostMesh->getVert(v) * tm;
            for (int f = 0; f < viewer.mesh.triangleCount; ++f) {
                int32_t* tri = viewer.mesh.triangle(f);
                for (int k = 0; k < 3; ++k) tri[k] = int32_t(hostMesh->faces[f].v[k]);
            }
            // hostMesh came from this object, so everything needed from it is copied before the
            // release.
            rendered.release();

            viewer.colorBuffer.assign(size_t(w) * size_t(h), viewer.backgroundColor);
            if (computeInfluence(modifier, n, m, colorTarget) && modifier.influenceTable) {
                const uint32_t* colors = modifier.influenceTable->colors();
                // A failed render leaves the background, which is still shown.
                if (colorTarget >= 0) {
                    RenderMeshImage(viewer.camera, viewer.mesh, SHADE_SMOOTH, colors,
                                    viewer.colorBuffer.data());
                    DrawWeightLegend(modifier, viewer.backgroundColor);
                } else {
                    RenderMeshImage(viewer.camera, viewer.mesh, SHADE_NEAREST, colors,
                                    viewer.colorBuffer.data());
                }
                viewer.mesh.destroy();
                copyImageToDC(viewer.memoryDC, viewer.colorBuffer.data(), w, h);
                if (viewer.window) InvalidateRect(viewer.window, nullptr, FALSE);
                result = 1;
            }
        }
    } catch (const std::bad_alloc&) {
        result = 0;
    }
    // Repeated for the paths that never reached the destroy above; on an empty mesh it changes
    // nothing.
    viewer.mesh.destroy();
    // Assigning a new vector gives the storage back, where clear() would keep the capacity.
    viewer.colorBuffer = std::vector<uint32_t>();
    SetCursor(previous);
    return result;
}

void ClearViewerBitmap() {
    if (!viewer.memoryDC) return;
    const HBRUSH brush = CreateSolidBrush(viewer.backgroundColor);
    const RECT all{0, 0, imageWidth(), imageHeight()};
    FillRect(viewer.memoryDC, &all, brush);
    DeleteObject(brush);
}

// ---- Camera and bone boxes ---------------------------------------------------------------

int SetupViewerCamera() {
    Interface* ip = GetCOREInterface();
    ViewExp* vpt = ip->GetActiveViewport();
    if (!vpt) return 0;
    GraphicsWindow* gw = vpt->getGW();
    const int w = gw->getWinSizeX(), h = gw->getWinSizeY();
    Matrix3 view;
    vpt->GetAffineTM(view);
    // The inverse view matrix holds the camera in world space: row 3 is its position, row 1 its up
    // axis, and it looks along minus row 2. NoScale makes the axes unit length.
    Matrix3 c = Inverse(view);
    c.NoScale();
    const Point3 eye = c.GetRow(3), direction = -c.GetRow(2), up = c.GetRow(1);
    if (vpt->IsPerspView()) {
        setupPerspective(viewer.camera, w, h, eye, direction, up, vpt->GetFOV(), 1.0f);
    } else {
        setupOrthographic(viewer.camera, w, h, eye, direction, up,
                          1.3f * vpt->GetScreenScaleFactor(eye + direction), 1.0f);
    }
    // Read before ReleaseViewport, because gw was obtained from the viewport.
    const HWND window = gw->getHWnd();
    ip->ReleaseViewport(vpt);

    RECT rect{};
    if (window && GetWindowRect(window, &rect)) {
        // Kept with inclusive right and bottom, like the centred rectangle below.
        viewer.viewportRect = RECT{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
    } else {
        // Without a window rectangle, the viewport's size is centred on the primary screen: a
        // width of 800 on 1920 gives left 560 and right 1359.
        const int left = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
        viewer.viewportRect = RECT{left, top, left + w - 1, top + h - 1};
    }
    return 1;
}

// Empties the old boxes first, so a false return, for no bones or no memory, leaves none behind.
// Each bone gets its block of corners and triangles even without a record, which lets others find
// the bone by division.
bool buildBoneBoxes(SkinState& modifier, TimeValue t) {
    viewer.boneMesh.destroy();
    viewer.cornerPoints.clear();
    viewer.cornerVisible.clear();
    const int n = boneCountOf(&modifier);
    if (n < 1) return false;
    SkinData& data = *modifier.skinData;
    for (int b = 0; b < n; ++b)
        if (BoneRecord* bone = data.bone(b))
            computeBoneBox(*bone, t, modifier.minimumWidth, false, modifier.oldBoundingBox != 0,
                           modifier.oldBoundingBoxBiped != 0);
    try {
        if (!viewer.boneMesh.create(BOX_CORNERS * n, BOX_TRIANGLES * n)) return false;
        viewer.cornerPoints.assign(size_t(2 * BOX_CORNERS * n), 0);
        viewer.cornerVisible.assign(size_t(BOX_CORNERS * n), 0);
    } catch (const std::bad_alloc&) {
        viewer.boneMesh.destroy();
        viewer.cornerPoints = std::vector<int32_t>();
        viewer.cornerVisible = std::vector<uint8_t>();
        return false;
    }
    for (int b = 0; b < n; ++b) {
        if (const BoneRecord* bone = data.bone(b)) {
            const Point3 half = bone->currentHalfSize;
            const bool link = bone->kind == BONE_LINK;
            for (int c = 0; c < BOX_CORNERS; ++c) {
                const int8_t* s = BOX_CORNER_SIGNS[c];
                Point3 local(s[0] * half.x, s[1] * half.y, s[2] * half.z);
                // With half.x = 10 the base corners lie at x = -10 with y and z at ±0.5, and
                // corners 4 to 7 all meet at (10, 0, 0); half.y and half.z play no part.
                if (link) {
                    // A pyramid along X: the far face shrinks to the tip.
                    local = s[0] > 0
                                ? Point3(half.x, 0.0f, 0.0f)
                                : Point3(-half.x, s[1] * 0.05f * half.x, s[2] * 0.05f * half.x);
                }
                transformPoint(bone->currentFrame, local,
                               viewer.boneMesh.points[size_t(BOX_CORNERS * b + c)]);
            }
        }
        // Done for bones without a record too, to keep the numbering whole; ProjectBoneBoxes hides
        // their corners. Bone 2 owns corners 16 to 23 and triangles 24 to 35.
        for (int k = 0; k < BOX_TRIANGLES; ++k) {
            int32_t* tri = viewer.boneMesh.triangle(BOX_TRIANGLES * b + k);
            for (int i = 0; i < 3; ++i) tri[i] = BOX_TRIANGLE_CORNERS[k][i] + BOX_CORNERS * b;
        }
    }
    return true;
}

// Run it again after the camera or the boxes change. A hidden corner keeps its old cornerPoints,
// so these count only where cornerVisible is 1.
void ProjectBoneBoxes() {
    const int corners = std::min<int>(viewer.boneMesh.pointCount, int(viewer.cornerVisible.size()));
    const bool perspective = viewer.camera.projection == PROJECTION_PERSPECTIVE;
    const SkinData* data = viewer.modifier ? viewer.modifier->skinData.get() : nullptr;
    for (int c = 0; c < corners; ++c) {
        viewer.cornerVisible[size_t(c)] = 0;
        // Nothing is known of a bone without a record, not even its box.
        if (!data || !data->bone(c / BOX_CORNERS)) continue;
        Vec3 screen;
        int32_t point[2] = {0, 0};
        const Point3& p = viewer.boneMesh.points[size_t(c)];
        const int code =
            perspective ? projectPerspective(viewer.camera, p, screen, point, GUARD_BAND_MARGIN)
                        : projectOrthographic(viewer.camera, p, screen, point, GUARD_BAND_MARGIN);
        if (!inGuardBand(code)) continue;
        viewer.cornerVisible[size_t(c)] = 1;
        viewer.cornerPoints[size_t(2 * c)] = point[0];
        viewer.cornerPoints[size_t(2 * c + 1)] = point[1];
    }
}

// Gives the screen corners of triangle k, or false if k is out of range, a corner is hidden or the
// triangle faces away. On false, p may be partly filled.
bool wireframeTriangle(int k, POINT p[3]) {
    if (k < 0 || k >= viewer.boneMesh.triangleCount) return false;
    const int32_t* tri = viewer.boneMesh.triangle(k);
    for (int i = 0; i < 3; ++i) {
        const size_t c = size_t(tri[i]);
        if (c >= viewer.cornerVisible.size() || !viewer.cornerVisible[c]) return false;
        p[i] = POINT{viewer.cornerPoints[2 * c], viewer.cornerPoints[2 * c + 1]};
    }
    // Twice the signed area, multiplied in 64 bits against overflow. Points (0,0), (10,0), (0,10)
    // give 100 and are dropped; the reverse order gives -100 and is kept. Edge-on or collapsed
    // triangles, as at a pyramid's tip, give 0 and are kept.
    const int64_t facing =
        int64_t(p[2].y - p[0].y) * (p[1].x - p[0].x) - int64_t(p[1].y - p[0].y) * (p[2].x - p[0].x);
    return facing < 1;
}

void DrawBoneWireframe(int b, int highlight) {
    if (!viewer.memoryDC || b < 0 || b >= boneCountOf(viewer.modifier)) return;
    const BoneRecord* bone = viewer.modifier->skinData->bone(b);
    COLORREF color = !bone              ? DEFAULT_BONE_COLOR
                     : bone->selected() ? viewer.modifier->selectedBonesColor
                                        : bone->savedColor;
    if (highlight) color ^= 0x808080; // every channel + 128, modulo 256
    const HPEN pen = CreatePen(PS_SOLID, 1, color & 0xFFFFFF);
    const HGDIOBJ oldPen = SelectObject(viewer.memoryDC, pen);
    // Starts inside out, so the first point drawn replaces all four sides.
    viewer.dirty = RECT{10000, 10000, -1, -1};
    for (int k = BOX_TRIANGLES * b; k < BOX_TRIANGLES * (b + 1); ++k) {
        POINT p[3];
        if (!wireframeTriangle(k, p)) continue;
        // Two segments only: the closing one would show the quads' diagonals.
        Polyline(viewer.memoryDC, p, 3);
        for (const POINT& q : p) {
            viewer.dirty.left = std::min(viewer.dirty.left, q.x);
            viewer.dirty.top = std::min(viewer.dirty.top, q.y);
            viewer.dirty.right = std::max(viewer.dirty.right, q.x);
            viewer.dirty.bottom = std::max(viewer.dirty.bottom, q.y);
        }
    }
    // The pen must leave the DC before it is deleted, as GDI doesn't delete a selected pen.
    SelectObject(viewer.memoryDC, oldPen);
    DeleteObject(pen);
    if (viewer.window) {
        // The dirty rectangle includes its last pixels, while InvalidateRect leaves out right and
        // bottom, hence the + 1.
        const RECT touched{viewer.dirty.left, viewer.dirty.top, viewer.dirty.right + 1,
                           viewer.dirty.bottom + 1};
        InvalidateRect(viewer.window, &touched, FALSE);
    }
}

void DrawAllBoneWireframes() {
    const int n = boneCountOf(viewer.modifier);
    for (int b = 0; b < n; ++b) DrawBoneWireframe(b, 0);
}

// Tests the same two edges that DrawBoneWireframe draws, so hidden faces and diagonals can't be
// hit. The lowest bone index wins where boxes overlap; triangle 29 belongs to bone 29 / 12 = 2.
// Returns -1 for no hit.
int HitTestBone(POINT p) {
    const int32_t at[2] = {p.x, p.y};
    for (int k = 0; k < viewer.boneMesh.triangleCount; ++k) {
        POINT q[3];
        if (!wireframeTriangle(k, q)) continue;
        const int32_t a[2] = {q[0].x, q[0].y}, b[2] = {q[1].x, q[1].y}, c[2] = {q[2].x, q[2].y};
        if (nearSegment(at, a, b, 2) || nearSegment(at, b, c, 2)) return k / BOX_TRIANGLES;
    }
    return -1;
}

// Clears the bitmap only when an influence image covers it; otherwise the lines are drawn over the
// old ones. It uses the corners as last projected, so a camera change needs ProjectBoneBoxes
// first.
void RefreshViewer() {
    if (viewer.imageShown) {
        viewer.imageShown = false;
        ClearViewerBitmap();
        if (viewer.window) InvalidateRect(viewer.window, nullptr, FALSE);
    }
    DrawAllBoneWireframes();
    // Paints the invalidated areas now instead of waiting for the message queue to run empty.
    if (viewer.window) UpdateWindow(viewer.window);
}

} // namespace skinviewer
