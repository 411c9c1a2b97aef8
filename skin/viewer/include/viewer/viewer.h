// The influence viewer's state and drawing: the camera taken from the host's active viewport,
// the influence images built from a modifier's bound mesh, the bone boxes drawn as wireframes
// into the viewer's off-screen bitmap and hit-tested by clicks. One instance for the whole
// plug-in, used on the user-interface thread only.
#pragma once

#include "engine/skinstate.h"
#include "host/gdi.h"
#include "host/win.h"
#include "viewer/render.h"

#include <cstdint>
#include <vector>

namespace skinplugin {
class SkinModifier;
}

namespace skinviewer {

// Visualise targets besides a bone index.
constexpr int32_t VISUALIZE_NONE = -1;
constexpr int32_t VISUALIZE_ALL = -2;

// Every bone has 8 box corners (8b .. 8b + 7) and 12 triangles (12b .. 12b + 11).
constexpr int BOX_CORNERS = 8;
constexpr int BOX_TRIANGLES = 12;
// Local corner signs, multiplied component-wise by the bone's current half-size.
extern const int8_t BOX_CORNER_SIGNS[BOX_CORNERS][3];
// Triangle corners; the polyline p0 -> p1 -> p2 of a triangle is what is drawn.
extern const int8_t BOX_TRIANGLE_CORNERS[BOX_TRIANGLES][3];

struct ViewerState {
    // ---- Renderer
    foundation::Camera camera{};         // ViewerCamera: W x H is the image size
    uint32_t backgroundColor = 0xAFAFAF; // 0x00BBGGRR
    std::vector<uint32_t> colorBuffer;   // only while an image is built
    ViewerMesh mesh;                     // the bound mesh, only while an image is built

    // ---- Window
    engine::SkinState* modifier = nullptr; // the modifier the viewer shows
    HWND window = nullptr;
    HDC memoryDC = nullptr;   // the off-screen bitmap is selected into it
    HBITMAP bitmap = nullptr; // W x H
    HGDIOBJ previousBitmap = nullptr;
    RECT clientRect{};                  // of the window; its bottom places the legend
    RECT viewportRect{};                // screen pixels, inclusive right and bottom
    ViewerMesh boneMesh;                // 8 corners and 12 triangles per bone
    std::vector<int32_t> cornerPoints;  // two per corner
    std::vector<uint8_t> cornerVisible; // one per corner
    RECT dirty{10000, 10000, -1, -1};   // what the last wireframe touched
    int32_t visualizeTarget = VISUALIZE_NONE;
    bool pickArmed = false; // "&One": the next click on a bone shows its image
    bool imageShown = false;
    int32_t hoveredBone = -1;
    POINT mousePoint{};
    HCURSOR savedCursor = nullptr;
    bool outsideClick = false;
    UINT outsideMessage = 0;
    POINT outsidePoint{};
};
extern ViewerState viewer;

// Everything back to the closed viewer: buffers and bone boxes freed, the bitmap and memory
// device context released, the background 0xAFAFAF.
void resetViewerState();

// ---- Images ------------------------------------------------------------------------------

// Builds one influence image of the bound node's mesh at the current time (colorTarget: a
// bone index, or COLOR_BY_STRONGEST) and puts it into the off-screen bitmap, invalidating the
// window. 1 when the image was built; 0 without a bound node, for an object that is not a
// deformable geometric object, a render mesh without faces or with another vertex count than
// the bound one, or when memory or the weights fail (the bitmap is then left as it was).
int RenderInfluenceImage(engine::SkinState& modifier, int32_t colorTarget);

// The gradient legend into the colour buffer, placed by the client rectangle's bottom.
void DrawWeightLegend(engine::SkinState& modifier, uint32_t fillColor);

// Puts an image of 0x00BBGGRR words, row-major, into a device context at (0, 0).
void copyImageToDC(HDC dc, const uint32_t* colors, int32_t width, int32_t height);

// Fills the whole bitmap (0, 0, W, H) with the background colour.
void ClearViewerBitmap();

// ---- Camera and bone boxes ---------------------------------------------------------------

// The camera and the viewport rectangle from the host's active viewport; 0 without one.
int SetupViewerCamera();

// The bone boxes of the modifier at t: every bone's current box computed, then 8 corners per
// bone (a link bone as a pyramid along its X axis) and 12 triangles, the corner points and
// visible flags zeroed. A bone without a record keeps its corners at the origin. False when
// memory ran out (nothing is kept).
bool buildBoneBoxes(engine::SkinState& modifier, TimeValue t);

// Projects every corner with the camera; a corner inside the guard band becomes visible with
// its screen point, the others invisible. Corners of a bone without a record stay invisible.
void ProjectBoneBoxes();

// Whether triangle k of the bone-box mesh has all three corners visible and faces the camera
// by the wireframe test; its screen points into p.
bool wireframeTriangle(int k, POINT p[3]);

// The open polylines of the bone's facing triangles in its colour (the selection colour when
// it is selected, else its own; highlight shifts each channel by 128), into the bitmap; the
// touched rectangle is invalidated without erasing.
void DrawBoneWireframe(int b, int highlight);
void DrawAllBoneWireframes();

// The first bone (in mesh order) with a drawn segment within 2 pixels of p, else -1.
int HitTestBone(POINT p);

// A shown image is cleared (the bitmap to the background, the window invalidated), then every
// wireframe is drawn again and the window updated.
void RefreshViewer();

// ---- The window ----------------------------------------------------------------------------

// What the window does when it opens: placed at the viewport rectangle's top left with the
// image's size, menu 125 attached, the client rectangle read, the memory device context and
// bitmap created, cleared and given every wireframe, the opening image drawn (the visualise
// target is then cleared; the image does not count as shown), cursor 6002 shown (the previous
// one saved). Without a memory device context or bitmap the window stays grey.
void viewerWindowOpened(HWND hwnd);
// Copies the bitmap to the window.
void viewerPaint(HWND hwnd);
// The cursor resource for the pointer over bone b (-1: none), by the one-bone pick state.
int viewerCursorId(int b);
// Mouse move at client point p: the cursor, and the prompt line when the bone under the pointer
// changed (empty off the bones, else the bone's name, falloff in percent and strength).
void viewerHover(POINT p);
// The window closes or is destroyed: the memory device context and bitmap go.
void viewerWindowGone();

// ---- The modal run -------------------------------------------------------------------------

// Opens the viewer over the host's active viewport and runs it modally: target a bone index
// shows that bone's image at once, VISUALIZE_ALL every bone's, anything else none. The pick
// mode is ended for the time the window is open and started again after it, a prompt is
// pushed and popped; a click outside the window that closed it is posted to the window under
// it. 1 after the window ran; 0 without bones ("No bones found"), without memory for the bone
// boxes ("Can't allocate memory") or without an active viewport (no message).
int OpenInfluenceViewer(skinplugin::SkinModifier& mod, int32_t target);
// The viewer window's procedure (dialog 7032 with menu 125).
INT_PTR CALLBACK ViewerDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace skinviewer
