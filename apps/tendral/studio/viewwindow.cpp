// The studio's viewport window over the host's: the scene drawn through the camera into an
// off-screen bitmap, the view's name, the selection drag, navigation, and the click that selects.
#include "studioapp.h"

#include "host/gdi.h"
#include "host/mainwindow.h"

#include <cstring>
#include <set>

namespace tendral::studio {

namespace {

// The viewport: the scene drawn into an off-screen bitmap, navigation with the middle button.
void syncViewExp() {
    Studio& s = S();
    // Copies the window size and the studio's camera into the host's view, so that picking by the
    // host works through the same projection as the drawing. ReleaseViewport pairs with
    // GetActiveViewport.
    if (ViewExp* vpt = ip().GetActiveViewport()) {
        RECT rc;
        GetClientRect(s.viewport, &rc);
        vpt->SetSize(rc.right, rc.bottom);
        vpt->SetView(s.view.camera.viewTM(), s.view.camera.kind == ViewKind::PERSP,
                     s.view.camera.fov, s.view.camera.orthoWidth());
        vpt->getGW()->SetHWnd(s.viewport);
        ip().ReleaseViewport(vpt);
    }
}

// The rectangle a selection drag spans: dots that alternate black and white, seen on any
// background.
void drawDottedRect(const RECT& r) {
    Studio& s = S();
    // Points outside the bitmap are dropped, since a drag can run past the window's edge. The
    // halved sum gives runs of two pixels: at y = 0, x = 0 and 1 are black, 2 and 3 white.
    auto dot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < s.view.width && y < s.view.height)
            s.view.bits[size_t(y) * size_t(s.view.width) + size_t(x)] =
                ((x + y) / 2) % 2 ? 0xFFFFFF : 0;
    };
    // The right and bottom edges are exclusive, so a rectangle from 10 to 20 has its last column
    // at 19.
    for (int x = r.left; x < r.right; ++x) dot(x, r.top), dot(x, r.bottom - 1);
    for (int y = r.top; y < r.bottom; ++y) dot(r.left, y), dot(r.right - 1, y);
}

void paintViewport(HWND hwnd) {
    Studio& s = S();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The bitmap is kept between paints and rebuilt only when the client size changes. If creation
    // fails, bits stays null, drawing is skipped and the next paint tries again.
    if (!s.view.bitmap || s.view.width != rc.right || s.view.height != rc.bottom) {
        if (s.view.bitmap) DeleteObject(s.view.bitmap);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = rc.right;
        // A negative height makes the rows run from the top down, so pixel (x, y) is at y * width
        // + x. At 32 bits a pixel, rows have no padding and the width is also the row stride.
        bi.bmiHeader.biHeight = -rc.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        s.view.bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        s.view.bits = static_cast<uint32_t*>(bits);
        s.view.width = rc.right, s.view.height = rc.bottom;
    }
    syncViewExp();
    if (s.view.bits) {
        s.view.view.render(ip(), ip().GetTime(), s.view.camera, s.view.bits, s.view.width,
                           s.view.width, s.view.height);
        RECT drag;
        if (HostViewportDragRect(&drag)) drawDottedRect(drag);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s.view.bitmap);
        static const char* names[] = {"Perspective", "Front", "Side", "Top"};
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, RGB(255, 255, 255));
        TextOutA(mem, 8, 6, names[int(s.view.camera.kind)],
                 int(std::strlen(names[int(s.view.camera.kind)])));
        BitBlt(dc, 0, 0, s.view.width, s.view.height, mem, 0, 0, SRCCOPY);
        // The bitmap must be out of the memory DC before a later resize can delete it.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

void viewMenu(POINT screen) {
    static const char* names[] = {"Perspective", "Front", "Side", "Top"};
    std::vector<MenuEntry> entries;
    for (int i = 0; i < 4; ++i) {
        MenuEntry e;
        e.text = names[i];
        // Relies on the four view ids being consecutive and in the order of ViewKind: i = 2 gives
        // ID_VIEW_SIDE.
        e.id = ID_VIEW_PERSP + UINT(i);
        e.flags = int(S().view.camera.kind) == i ? MF_CHECKED : 0;
        entries.push_back(e);
    }
    // Command ids start at 100, which leaves 0 free to mean that nothing was chosen.
    int chosen = S().user->showMenu(entries, screen.x, screen.y, nullptr);
    if (chosen) command(UINT(chosen));
}

void startNavigation(HWND hwnd, ViewWindow::Nav nav, POINT from) {
    // The capture keeps mouse moves coming here once the pointer leaves the window, until a button
    // release ends the navigation.
    S().view.nav = nav;
    S().view.navFrom = from;
    SetCapture(hwnd);
}

// A drag of the navigating button moves the camera.
void navigate(HWND hwnd, POINT pt) {
    ViewWindow& v = S().view;
    float dx = float(pt.x - v.navFrom.x), dy = float(pt.y - v.navFrom.y);
    // Each move applies only the distance since the previous one, so the start point advances with
    // the pointer.
    v.navFrom = pt;
    if (v.nav == ViewWindow::Nav::ORBIT)
        v.camera.orbit(-dx, dy);
    else if (v.nav == ViewWindow::Nav::PAN)
        v.camera.pan(dx, dy, v.width);
    else
        v.camera.zoom(-dy / 20.0f);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// A click outside any mode selects the mesh under the pointer (Ctrl adds), else a bone.
void selectAt(HWND hwnd, POINT pt, WPARAM wParam) {
    syncViewExp();
    // Meshes first: the bones' boxes are wireframes around them.
    struct NotBone : PickNodeCallback {
        std::set<INode*> bones;
        BOOL Filter(INode* n) override { return !bones.count(n); }
    } notBone;
    // The first pick skips the skin's bones; only if it finds nothing does the second pick
    // consider every node.
    notBone.bones = skinBones(ip());
    INode* n = ip().PickNode(hwnd, IPoint2(pt.x, pt.y), &notBone);
    if (!n) n = ip().PickNode(hwnd, IPoint2(pt.x, pt.y));
    // A plain click replaces the selection, or clears it on empty space; with Ctrl held, a miss
    // leaves it as it was.
    if (n)
        ip().SelectNode(n, (wParam & MK_CONTROL) ? 0 : 1);
    else if (!(wParam & MK_CONTROL))
        ip().ClearNodeSelection();
    hostmain::selectionChanged();
}

void viewMenuAt(HWND hwnd, POINT pt) {
    ClientToScreen(hwnd, &pt);
    viewMenu(pt);
}

} // namespace

LRESULT CALLBACK viewportWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Studio& s = S();
    // The casts to short keep the sign: during a captured drag, a pointer 10 pixels left of the
    // window arrives as 65526 and must read as -10.
    POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
    bool modes = ip().GetCurPickMode() || ip().GetCommandMode();
    switch (msg) {
    case WM_PAINT:
        paintViewport(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, because painting covers the whole client area and an
        // erase before it would flicker.
        return 1;
    case WM_MBUTTONDOWN:
        startNavigation(hwnd,
                        (wParam & MK_CONTROL) && GetKeyState(VK_MENU) < 0 ? ViewWindow::Nav::ZOOM
                        : GetKeyState(VK_MENU) < 0                        ? ViewWindow::Nav::ORBIT
                                                                          : ViewWindow::Nav::PAN,
                        pt);
        return 0;
    case WM_MBUTTONUP:
        s.view.nav = ViewWindow::Nav::NONE;
        ReleaseCapture();
        return 0;
    case WM_LBUTTONUP:
        // Alt with the left button starts an orbit, so its release ends here; other left releases
        // go on to the host.
        if (s.view.nav == ViewWindow::Nav::ORBIT) {
            s.view.nav = ViewWindow::Nav::NONE;
            ReleaseCapture();
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (s.view.nav != ViewWindow::Nav::NONE) {
            navigate(hwnd, pt);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        // One wheel notch is 120, so a notch towards the person gives -1.0, the same zoom as
        // dragging down 20 pixels.
        s.view.camera.zoom(float(short(HIWORD(wParam))) / WHEEL_DELTA);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    case WM_LBUTTONDOWN:
        if (GetKeyState(VK_MENU) < 0 && !modes) {
            startNavigation(hwnd, ViewWindow::Nav::ORBIT, pt);
            return 0;
        }
        // The corner around the view's name opens the view menu. It is tested before the modes, so
        // it works during a pick or command mode too.
        if (pt.x < 90 && pt.y < 22) {
            viewMenuAt(hwnd, pt);
            return 0;
        }
        if (!modes) {
            selectAt(hwnd, pt, wParam);
            return 0;
        }
        // While a mode is active the host's procedure handles the press, and it needs the current
        // camera and size first.
        syncViewExp();
        break;
    case WM_RBUTTONDOWN:
        if (!modes) {
            viewMenuAt(hwnd, pt);
            return 0;
        }
        syncViewExp();
        break;
    default:
        break;
    }
    return CallWindowProcA(s.view.proc, hwnd, msg, wParam, lParam);
}

} // namespace tendral::studio
