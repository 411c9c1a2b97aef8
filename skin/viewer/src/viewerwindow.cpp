// The viewer window's own drawing and hover feedback: opening, painting from the off-screen
// bitmap, the cursor and prompt of the bone under the pointer.
#include "viewer/viewer.h"

#include "host/max.h"
#include "skinplugin/plugin.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <cstdio>
#include <string>

namespace skinviewer {

using namespace foundation;
using namespace engine;
using namespace skinplugin;

namespace {

// Keeps the viewer's picture in an off-screen bitmap and gives feedback for the bone under the
// pointer. viewerWindowOpened creates the bitmap at the camera's screen size and draws the first
// picture; viewerPaint only copies it to the window. viewerHover stores the hit bone in the shared
// record, where the cursor choice and the menu command find it. viewerWindowGone releases the
// drawing objects and nulls their handles, so it can be called again.
std::string bonePrompt(const BoneRecord& bone) {
    const char* name = bone.node ? bone.node->GetName() : "";
    const char* format = skinText(IDS_BONE_PROMPT);
    const double falloff = double(bone.falloff) * 100.0, strength = double(bone.strength);
    const int n = std::snprintf(nullptr, 0, format, name, falloff, strength);
    if (n <= 0) return std::string();
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, name, falloff, strength);
    text.resize(size_t(n));
    return text;
}

} // namespace

void viewerWindowOpened(HWND hwnd) {
    viewer.window = hwnd;
    viewer.outsideClick = false;
    viewer.outsideMessage = 0;
    viewer.outsidePoint = POINT{};
    const int w = viewer.camera.screenWidth, h = viewer.camera.screenHeight;
    SetWindowPos(hwnd, nullptr, viewer.viewportRect.left, viewer.viewportRect.top, w, h,
                 SWP_NOZORDER);
    if (HMENU menu = LoadMenu(skinPlugin.hInstance, MAKEINTRESOURCE(IDR_VIEWER_MENU))) {
        SetMenu(hwnd, menu);
        DrawMenuBar(hwnd);
    }
    GetClientRect(hwnd, &viewer.clientRect);

    const HDC windowDC = GetDC(hwnd);
    viewer.memoryDC = CreateCompatibleDC(windowDC);
    // Made from the window's context, not the memory one: a new memory context holds a monochrome
    // bitmap, and a bitmap compatible with it would be monochrome too.
    viewer.bitmap = w > 0 && h > 0 ? CreateCompatibleBitmap(windowDC, w, h) : nullptr;
    ReleaseDC(hwnd, windowDC);
    if (viewer.memoryDC && viewer.bitmap) {
        viewer.previousBitmap = SelectObject(viewer.memoryDC, viewer.bitmap);
    } else {
        // With only one of the two objects made, the other is released here, and viewerPaint then
        // copies nothing.
        viewerWindowGone();
    }

    ClearViewerBitmap();
    DrawAllBoneWireframes();
    if (viewer.visualizeTarget != VISUALIZE_NONE && viewer.modifier) {
        RenderInfluenceImage(*viewer.modifier, viewer.visualizeTarget);
        // The requested image is drawn once, at opening; clearing the target keeps it from being
        // asked for again.
        viewer.visualizeTarget = VISUALIZE_NONE;
    }
    viewer.savedCursor = SetCursor(skinCursor(IDCUR_PICK));
}

void viewerPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (dc && viewer.memoryDC)
        BitBlt(dc, 0, 0, viewer.camera.screenWidth, viewer.camera.screenHeight, viewer.memoryDC, 0,
               0, SRCCOPY);
    EndPaint(hwnd, &ps);
}

int viewerCursorId(int b) {
    if (viewer.pickArmed) return b >= 0 ? IDCUR_VIEW_OVER_BONE : IDCUR_VIEW;
    return b >= 0 ? IDCUR_PICK_OVER_BONE : IDCUR_PICK;
}

void viewerHover(POINT p) {
    viewer.mousePoint = p;
    const int b = HitTestBone(p);
    SetCursor(skinCursor(viewerCursorId(b)));
    // The cursor is set on every move, but the prompt is rebuilt only when the bone changes.
    // Moving off a bone gives -1 or another negative index and so an empty prompt.
    if (b == viewer.hoveredBone) return;
    viewer.hoveredBone = b;
    const BoneRecord* bone = b >= 0 && viewer.modifier && viewer.modifier->skinData
                                 ? viewer.modifier->skinData->bone(b)
                                 : nullptr;
    const std::string text = bone ? bonePrompt(*bone) : std::string();
    GetCOREInterface()->ReplacePrompt(text.c_str());
}

void viewerWindowGone() {
    if (viewer.memoryDC) {
        // GDI does not delete a bitmap that is still selected into a context, so the earlier one
        // goes back in first.
        if (viewer.previousBitmap) SelectObject(viewer.memoryDC, viewer.previousBitmap);
        DeleteDC(viewer.memoryDC);
    }
    if (viewer.bitmap) DeleteObject(viewer.bitmap);
    viewer.memoryDC = nullptr;
    viewer.bitmap = nullptr;
    viewer.previousBitmap = nullptr;
}

} // namespace skinviewer
