// The viewer's modal run: OpenInfluenceViewer builds the bone boxes and the camera, takes the
// host's pick mode and prompt line for the time the window is open, and gives them back; the
// window procedure turns clicks, menus and keys into selections and influence images.
#include "viewer/viewer.h"

#include "host/max.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/plugin.h"
#include "skinplugin/popup.h"
#include "skinplugin/selection.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

namespace skinviewer {

using namespace engine;
using namespace skinplugin;

namespace {

// Runs the viewer as a modal dialog over one shared viewer record, which the helpers here read and
// update. OpenInfluenceViewer fills that record and needs bone boxes, camera and projection ready
// before DialogBoxParam, because opening the window already draws from them. While the dialog
// runs, ViewerDlgProc refreshes the picture before acting on a button press, then passes the point
// to leftClick or rightClick, and menu ids to menuCommand. A press outside the viewport is kept in
// the record, so that it can be posted once the dialog has ended.
SkinModifier* viewedModifier() {
    return viewer.modifier ? SkinModifier::of(viewer.modifier) : nullptr;
}

// Gates the entries that draw an influence image; a viewer without a modifier or without skin data
// counts as unbound, so callers need no null check of their own.
bool skinBound() {
    return viewer.modifier && viewer.modifier->skinData && viewer.modifier->skinData->isBound(0, 0);
}

// Puts back the cursor that viewerWindowOpened replaced. EndDialog only marks the dialog as
// finished, so the window procedure still returns normally afterwards. The result must not be -1,
// which OpenInfluenceViewer takes as a dialog that never opened.
void closeViewer(HWND hwnd) {
    SetCursor(viewer.savedCursor);
    EndDialog(hwnd, 1);
}

// An image drawn by a command or a click stays until the next refresh.
void showImage(int32_t colorTarget) {
    // A failed render returns before imageShown is set, so the flag is raised only for a picture
    // that was really drawn.
    if (!viewer.modifier || !RenderInfluenceImage(*viewer.modifier, colorTarget)) return;
    if (viewer.window) UpdateWindow(viewer.window);
    viewer.imageShown = true;
}

void leftClick(POINT p, WPARAM keys) {
    SkinModifier* mod = viewedModifier();
    const int b = HitTestBone(p);
    // A click that misses every bone leaves pickArmed set, so the user can try again without
    // choosing the command a second time.
    if (b < 0 || !mod) return;
    if (viewer.pickArmed) {
        // The armed pick serves one bone only and is cleared before rendering. If the render
        // fails, control falls through and the same click is handled as an ordinary selection.
        viewer.pickArmed = false;
        SetCursor(skinCursor(IDCUR_PICK));
        if (RenderInfluenceImage(mod->state, b)) {
            if (viewer.window) UpdateWindow(viewer.window);
            viewer.imageShown = true;
            return;
        }
    }
    const bool ctrl = (keys & MK_CONTROL) || GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    // A plain click replaces the selection: all bones are cleared, then this one is set. Any
    // wireframe may have changed, so all are redrawn; the modifier-key branch touches one bone and
    // redraws just that one.
    if (!ctrl && !alt) {
        selectBones(*mod, SelectOp::None);
        setBoneDisplay(mod->state, b, true);
        DrawAllBoneWireframes();
    } else {
        // Ctrl adds the bone and Alt alone removes it. With both held, ctrl is true and the bone
        // is added.
        setBoneDisplay(mod->state, b, ctrl);
        DrawBoneWireframe(b, 0);
    }
    if (viewer.window) UpdateWindow(viewer.window);
}

// The bone menu over a bone, the background menu elsewhere. True when the viewer is to close.
bool rightClick(POINT p) {
    SkinModifier* mod = viewedModifier();
    if (!mod) return false;
    const int b = HitTestBone(p);
    const HWND owner = skinHost.mainWindow;
    const bool bound = skinBound();
    if (b >= 0 && mod->state.skinData->boneNode(b)) {
        // Highlights the bone while its menu is open; the matching call with 0 after the switch
        // takes the highlight off again.
        DrawBoneWireframe(b, 1);
        if (viewer.window) UpdateWindow(viewer.window);
        const int entry = popupAtMouse(owner, {{IDS_UNLINKED_BONES},
                                               {IDS_VISUALIZE_ONE, bound},
                                               {IDS_VISUALIZE_ALL, bound},
                                               {IDS_RETURN_TO_MAX},
                                               {0},
                                               {IDS_CANCEL}});
        // Entries are numbered from 1 in the order listed, so 1 opens the submenu for unlinked
        // bones and 4 closes the viewer. Reordering the list means renumbering these cases. Cancel
        // and a dismissed menu fall to the default.
        switch (entry) {
        case 1: {
            const int action = popupAtMouse(owner, {{IDS_MENU_SELECT},
                                                    {IDS_MENU_DESELECT},
                                                    {IDS_MENU_SELECT_ONLY},
                                                    {0},
                                                    {IDS_CANCEL}});
            if (action >= 1 && action <= 3)
                unlinkedBones(*mod, b,
                              action == 1   ? UnlinkedAction::Select
                              : action == 2 ? UnlinkedAction::Deselect
                                            : UnlinkedAction::SelectOnly);
            DrawAllBoneWireframes();
            break;
        }
        case 2:
            showImage(b);
            break;
        case 3:
            showImage(VISUALIZE_ALL);
            break;
        case 4:
            return true;
        default:
            break;
        }
        // An image just drawn keeps the bone unhighlighted under its wireframe.
        DrawBoneWireframe(b, 0);
        if (viewer.window) UpdateWindow(viewer.window);
        return false;
    }
    const int entry =
        popupAtMouse(owner, {{IDS_VISUALIZE_ALL, bound}, {IDS_RETURN_TO_MAX}, {0}, {IDS_CANCEL}});
    // This shorter menu has its own numbering: here 1 is the whole image and 2 the return, which
    // are 3 and 4 in the bone menu.
    if (entry == 1) showImage(VISUALIZE_ALL);
    return entry == 2;
}

void menuCommand(HWND hwnd, int id) {
    SkinModifier* mod = viewedModifier();
    // Handled before the modifier check, so the viewer can be left even when there is no modifier
    // to work on.
    if (id == ID_VIEWER_EXIT) {
        closeViewer(hwnd);
        return;
    }
    if (!mod) return;
    switch (id) {
    case ID_VIEWER_SELECT_ALL:
    case ID_VIEWER_SELECT_NONE:
    case ID_VIEWER_SELECT_INVERT:
        selectBones(*mod, id == ID_VIEWER_SELECT_ALL    ? SelectOp::All
                          : id == ID_VIEWER_SELECT_NONE ? SelectOp::None
                                                        : SelectOp::Invert);
        RefreshViewer();
        break;
    case ID_VIEWER_SELECT_LIST:
        selectBonesByName(*mod);
        RefreshViewer();
        break;
    case ID_VIEWER_VISUALIZE_ALL:
        if (skinBound()) showImage(VISUALIZE_ALL);
        break;
    case ID_VIEWER_VISUALIZE_ONE:
        // Nothing is drawn yet: the next left click on a bone does that in leftClick. The cursor
        // is chosen from the bone last hovered, since the pointer may not move before the click.
        viewer.pickArmed = true;
        SetCursor(skinCursor(viewerCursorId(viewer.hoveredBone)));
        break;
    default:
        break; // Enter (IDOK) and anything else do nothing
    }
}

// A button pressed outside the viewport rectangle closes the viewer; the click is passed on to
// the window under it once the viewer has gone.
bool outsideClickSeen(HWND hwnd) {
    // Once a press has been recorded, later messages must not overwrite it or end the dialog
    // again.
    if (viewer.outsideClick) return false;
    POINT p{};
    if (!GetCursorPos(&p)) return false;
    const RECT& r = viewer.viewportRect; // inclusive right and bottom
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return false;
    UINT message = 0;
    // A negative result means the high bit is set, that is, the button is down now. If both
    // buttons are down, the left one is reported.
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        message = WM_LBUTTONDOWN;
    else if (GetAsyncKeyState(VK_RBUTTON) < 0)
        message = WM_RBUTTONDOWN;
    if (!message) return false;
    viewer.outsideClick = true;
    viewer.outsideMessage = message;
    viewer.outsidePoint = p;
    closeViewer(hwnd);
    return true;
}

POINT pointOf(LPARAM lParam) {
    // These macros keep the sign: an x of -1 stays -1, where LOWORD would make it 65535.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

INT_PTR CALLBACK ViewerDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        viewerWindowOpened(hwnd);
        return TRUE;
    case WM_PAINT:
        viewerPaint(hwnd);
        return TRUE;
    case WM_MOUSEMOVE:
        viewerHover(pointOf(lParam));
        return TRUE;
    case WM_LBUTTONDOWN:
        viewer.mousePoint = pointOf(lParam);
        RefreshViewer();
        leftClick(viewer.mousePoint, wParam);
        return TRUE;
    case WM_RBUTTONDOWN:
        viewer.mousePoint = pointOf(lParam);
        // The refresh comes before the hit test and the menu, so an image left from an earlier
        // command is dealt with before a new one can be drawn.
        RefreshViewer();
        if (rightClick(viewer.mousePoint)) closeViewer(hwnd);
        return TRUE;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        closeViewer(hwnd);
        return TRUE;
    case WM_COMMAND:
        menuCommand(hwnd, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        // A window without its bitmap has nothing left to show: closing it ends the viewer.
        viewerWindowGone();
        closeViewer(hwnd);
        return TRUE;
    case WM_DESTROY:
    // After WM_CLOSE this is a second call; it finds the handles already null and does nothing.
    case WM_QUIT:
        viewerWindowGone();
        return TRUE;
    default:
        // Messages without a case of their own serve as the occasion to poll the buttons, since a
        // press outside the window is not delivered here.
        return outsideClickSeen(hwnd) ? TRUE : FALSE;
    }
}

// Returns 1 when the dialog ran and 0 when there were no bones, the boxes or camera could not be
// set up, or the dialog failed to open. Each outcome reaches the reset at the end, so no pointer
// to the modifier's state stays behind.
int OpenInfluenceViewer(SkinModifier& mod, int32_t target) {
    Interface* ip = GetCOREInterface();
    const TimeValue t = ip->GetTime();
    SkinState& s = mod.state;
    resetViewerState();
    viewer.backgroundColor = s.backgroundColor;
    viewer.modifier = &s;

    int result = 0;
    const int n = s.skinData ? s.skinData->boneCount() : 0;
    if (n < 1) {
        skinMessage(MB_ICONEXCLAMATION, IDS_NO_BONES);
    } else if (!buildBoneBoxes(s, t)) {
        skinMessage(MB_ICONHAND, IDS_NO_MEMORY);
    } else if (SetupViewerCamera()) {
        ProjectBoneBoxes();
        // With 5 bones, targets 0 to 4 are kept and 5 becomes VISUALIZE_NONE, so the window opens
        // with wireframes only.
        viewer.visualizeTarget =
            (target >= 0 && target < n) || target == VISUALIZE_ALL ? target : VISUALIZE_NONE;
        // Pushes an entry for the hover texts to replace; the PopPrompt below must match it, even
        // when the dialog fails to open.
        ip->PushPrompt(" ");
        const int pickMode = pickModeState();
        if (pickMode) endPickMode();
        const INT_PTR ran = DialogBoxParam(skinPlugin.hInstance, MAKEINTRESOURCE(IDD_VIEWER),
                                           skinHost.mainWindow, ViewerDlgProc, 0);
        if (pickMode) startPickMode(mod, pickMode);
        ip->PopPrompt();
        if (ran != -1) {
            if (s.visualize) {
                s.freeInfluenceTable();
                mod.touch();
            }
            mod.redraw();
            result = 1;
        }
    }

    viewer.visualizeTarget = VISUALIZE_NONE;
    // The click is copied out because resetViewerState clears the record. It is posted last, when
    // the viewer no longer covers the point and WindowFromPoint can find what lies beneath.
    const bool passOn = viewer.outsideClick;
    const UINT message = viewer.outsideMessage;
    const POINT point = viewer.outsidePoint;
    resetViewerState();
    if (passOn) {
        if (HWND under = WindowFromPoint(point))
            PostMessage(under, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, 0);
    }
    return result;
}

} // namespace skinviewer
