// A person's real mouse and keys, from a desktop front end, delivered as the messages a desktop
// sends: the button under the pointer (or the window holding the capture; a press captures the
// pointer for its window until the release), double clicks for classes that want them, the
// wheel to the window under the pointer, keys to the focused window after the accelerators and
// the dialog keys, characters to the focus. A combo box opens its drop list under it; a click
// outside the list closes it.
#include "text.h"
#include "viewport_ui.h"
#include "wm.h"

#include <algorithm>
#include <chrono>

using namespace hostui;

namespace {

// Window that a press in HostInputMouseButton captured the pointer for, or null. The release ends
// only a capture recorded here, so one that a window took for itself stays in force.
HWND implicitCapture = nullptr;

// State of the one drop list that can be open. Closed means both handles are null. hot is the
// highlighted row, with -1 for none.
struct DropList {
    HWND list = nullptr, combo = nullptr;
    int hot = -1;
};
DropList& drop() {
    static DropList d;
    return d;
}

// Painting, hit testing and the height of the list window all use this value, so a row is picked
// exactly where it is drawn.
int itemHeight() {
    return fontMetrics(uiFont()).height + 2;
}

// The list keeps no items of its own: painting and picking read them from the combo recorded in
// drop(), so they follow the combo's current contents.
LRESULT CALLBACK dropListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    DropList& d = drop();
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        // The combo may be gone while its list is still up; the loop below then draws no rows over
        // the cleared background.
        Window* c = win(d.combo);
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; c && i < c->items.size(); ++i) {
            RECT ir{0, int(i) * itemHeight(), rc.right, int(i + 1) * itemHeight()};
            bool hot = int(i) == d.hot;
            if (hot) FillRect(dc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            ir.left += 3;
            DrawTextA(dc, c->items[i].c_str(), -1, &ir, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // The cast to short keeps the sign of a y above the client area. With rows 15 high, y = 32
        // gives row 2. A row past the last item matches nothing in the paint loop, so no row is
        // highlighted.
        int hot = short(HIWORD(lParam)) / itemHeight();
        if (hot != d.hot) {
            d.hot = hot;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        int at = short(HIWORD(lParam)) / itemHeight();
        // Copied before closing, because HostCloseDropList resets the state d refers to and
        // destroys this very window. After that call only the local values are used.
        HWND combo = d.combo;
        Window* c = win(combo);
        HostCloseDropList();
        if (c && at >= 0 && size_t(at) < c->items.size()) {
            // The selection is set before the notices go out, so a parent that asks for it in its
            // CBN_SELCHANGE handler gets the new row.
            SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
            notifyParent(combo, CBN_SELCHANGE);
            notifyParent(combo, CBN_CLOSEUP);
            notifyParent(combo, CBN_SELENDOK);
        } else if (win(combo)) {
            // Releasing on no item closes the list as a cancel and leaves the selection alone.
            notifyParent(combo, CBN_CLOSEUP);
            notifyParent(combo, CBN_SELENDCANCEL);
        }
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Opens the list for a combo that has items. HostInputMouseButton closes any other open list
// first, since drop() holds just one.
void openDropList(HWND combo) {
    Window* c = win(combo);
    if (!c || c->items.empty()) return;
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASSA wc{};
        wc.lpfnWndProc = dropListProc;
        wc.lpszClassName = "ComboLBox";
        // The address of a variable in this module serves as a non-null instance handle, different
        // from the one the tooltip class uses.
        wc.hInstance = reinterpret_cast<HINSTANCE>(&implicitCapture);
        // Window classes take a system colour as its index plus one in place of a brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
        RegisterClassA(&wc);
    }
    notifyParent(combo, CBN_DROPDOWN);
    // The parent may fill or destroy the combo while handling CBN_DROPDOWN, so it is looked up
    // again and its items are counted only afterwards.
    if (!(c = win(combo))) return;
    RECT s = screenRect(*c);
    // At most 12 rows, plus 2 pixels for the border. With rows 15 high, 5 items give 77 and 30
    // items give 182.
    int h = std::min<int>(int(c->items.size()), 12) * itemHeight() + 2;
    DropList& d = drop();
    // The combo and the hot row are stored before the window is created, so that dropListProc
    // already finds them if it has to paint during creation.
    d.combo = combo;
    d.hot = c->curSel;
    d.list = CreateWindowExA(0, "ComboLBox", "", WS_POPUP | WS_BORDER | WS_VISIBLE, s.left,
                             s.top + comboBoxHeight(), s.right - s.left, h, nullptr, nullptr,
                             nullptr, nullptr);
}

// The check for an open list comes first, so that a null top-level window does not match a null
// list handle.
bool insideDropList(HWND h) {
    return drop().list && topLevelOf(h) == drop().list;
}

// The drop list is never activated, which keeps the combo's own window active. While a modal
// dialog is up, no other top-level window can be activated.
void activateTopLevel(HWND target) {
    HWND top = topLevelOf(target);
    if (!top || insideDropList(top)) return;
    if (HostActiveModal() && top != HostActiveModal()) return;
    if (wm().active != top) {
        SetActiveWindow(top);
        InvalidateRect(top, nullptr, FALSE);
    }
}

// Relies on the Windows numbering, where each button has down, up and double click in a row:
// 0x201, 0x202 and 0x203 for the left one. A release ignores twice, and a button that is neither
// right nor middle counts as left.
UINT buttonMessage(int button, bool down, bool twice) {
    UINT base = button == VK_RBUTTON   ? WM_RBUTTONDOWN
                : button == VK_MBUTTON ? WM_MBUTTONDOWN
                                       : WM_LBUTTONDOWN;
    return down ? (twice ? base + 2 : base) : base + 1;
}

// Tooltips: a control with one shows it when the pointer has rested on it for a while; a move
// to another window or a press takes it away.
struct Tooltip {
    HWND over = nullptr, shown = nullptr;
    // When the pointer entered the window in over. Moves inside that window do not restart it. A
    // steady clock keeps the delay right when the system time is changed.
    std::chrono::steady_clock::time_point since;
    bool pressed = false; // no tooltip again until the pointer leaves the control
};
Tooltip& tooltip() {
    static Tooltip t;
    return t;
}
constexpr int TOOLTIP_DELAY_MS = 600;

// Forgets the handle before destroying the window, so a call arriving during the destruction finds
// nothing shown.
void hideTooltip() {
    Tooltip& t = tooltip();
    HWND h = t.shown;
    t.shown = nullptr;
    if (win(h)) DestroyWindow(h);
}

LRESULT CALLBACK tooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        HBRUSH info = CreateSolidBrush(RGB(255, 255, 225));
        FillRect(dc, &rc, info);
        DeleteObject(info);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        std::string text = HostWindowText(hwnd);
        rc.left += 3;
        DrawTextA(dc, text.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Lets hit testing look through the tooltip to the control below. Otherwise a pointer over the
    // tooltip would count as having left the control, and the tooltip would be hidden.
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void showTooltip(HWND over, const std::string& text) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASSA wc{};
        wc.lpfnWndProc = tooltipProc;
        wc.lpszClassName = "tooltips_class32";
        wc.hInstance = reinterpret_cast<HINSTANCE>(&tooltip);
        RegisterClassA(&wc);
    }
    POINT p;
    GetCursorPos(&p);
    int w = textWidth(uiFont(), text) + 8, h = fontMetrics(uiFont()).height + 4;
    // Kept within the screen's width: on a screen 800 wide, a tooltip of 100 at pointer x = 750
    // moves from 752 to 700. The inner max keeps the upper bound from falling below 0 for a text
    // wider than the screen, as clamp requires.
    int x = std::clamp<int>(p.x + 2, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
    // Sits 20 pixels below the pointer, or above it where the bottom edge is too near. With a
    // height of 17 on a screen 600 high, y = 570 would reach 607, so it goes to 549.
    int y = p.y + 20 + h > GetSystemMetrics(SM_CYSCREEN) ? p.y - h - 4 : p.y + 20;
    HWND t = CreateWindowExA(WS_EX_TOPMOST, "tooltips_class32", text.c_str(), WS_POPUP | WS_BORDER,
                             x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    // Shown without activation, so the keyboard focus stays where it is.
    ShowWindow(t, SW_SHOWNA);
    bringToTop(t);
    tooltip().shown = t;
    (void)over;
}

// A press on an entry of a window's menu bar opens that menu below it; the command chosen goes
// to the window. Returns whether the press was on the menu bar.
bool menuBarPress(POINT pt) {
    HWND top = topLevelOf(WindowFromPoint(pt));
    HMENU bar = top ? GetMenu(top) : nullptr;
    // Returning false lets the caller treat the press as an ordinary one, with its own modal and
    // enabled checks.
    if (!bar || (HostActiveModal() && top != HostActiveModal()) || !IsWindowEnabled(top))
        return false;
    std::vector<RECT> items = menuBarItemRects(top);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!PtInRect(&items[i], pt)) continue;
        HMENU sub = GetSubMenu(bar, int(i));
        // An entry without a submenu uses up the press but sends no command.
        if (!sub) return true;
        // Both messages go out before menuEntries reads the submenu, so the window can still
        // check, grey or change its entries.
        SendMessageA(top, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
        SendMessageA(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(WORD(i), 0));
        PopupMenuRequest request{top,           int(items[i].left), int(items[i].bottom),
                                 TPM_RETURNCMD, menuEntries(sub),   items[i]};
        setMenuBarHighlight(top, int(i));
        UINT chosen = GetHostUser()->popupMenu(request);
        // The window may have been destroyed while the menu was open, so it is checked before each
        // further use. A chosen value of 0 means no command.
        if (win(top)) setMenuBarHighlight(top, -1);
        if (chosen && win(top)) SendMessageA(top, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
        return true;
    }
    return false;
}

} // namespace

// Meant to be called repeatedly: each call shows the tooltip if it is due and otherwise does
// nothing. A held mouse button or a modal dialog over another window holds it back.
void HostInputTick() {
    Tooltip& t = tooltip();
    if (t.shown || t.pressed || !win(t.over)) return;
    if (GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0) return;
    if (HostActiveModal() && topLevelOf(t.over) != HostActiveModal()) return;
    if (std::chrono::steady_clock::now() - t.since < std::chrono::milliseconds(TOOLTIP_DELAY_MS))
        return;
    std::string text = customTooltip(t.over);
    if (!text.empty() && IsWindowVisible(t.over)) showTooltip(t.over, text);
}

namespace {
// Counts button releases, wheel turns, presses of keys other than modifiers, and characters. Moves
// and button presses do not count, so a click adds one.
unsigned acts = 0;
}

unsigned HostInputActs() {
    return acts;
}

// Milliseconds until HostInputTick can show a tooltip: -1 when none is pending, 0 when it is
// already due.
int HostInputWaitMs() {
    Tooltip& t = tooltip();
    if (t.shown || t.pressed || !win(t.over) || customTooltip(t.over).empty()) return -1;
    auto due = t.since + std::chrono::milliseconds(TOOLTIP_DELAY_MS);
    auto now = std::chrono::steady_clock::now();
    if (due <= now) return 0;
    // The cast drops fractions, so 1 is added to keep a caller from waking just before the tooltip
    // is due. 349.6 ms left gives 350.
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
}

// Clears the shared state before destroying the window, so code running during the destruction
// sees no open list. It sends no notices; dropListProc and HostInputMouseButton send theirs after
// calling it.
void HostCloseDropList() {
    DropList& d = drop();
    HWND l = d.list;
    d = DropList{};
    if (win(l)) DestroyWindow(l);
}

void HostInputMouseMove(int x, int y) {
    SetCursorPos(x, y);
    Tooltip& t = tooltip();
    HWND over = WindowFromPoint(POINT{x, y});
    // Only a change of window restarts the delay and allows a tooltip again after a press.
    if (over != t.over) {
        hideTooltip();
        t.over = over;
        t.since = std::chrono::steady_clock::now();
        t.pressed = false;
    }
    deliverScreenMouse(POINT{x, y}, WM_MOUSEMOVE);
}

void HostInputMouseButton(int x, int y, int button, bool down, bool doubleClick) {
    SetCursorPos(x, y);
    if (!down) ++acts;
    if (down) {
        hideTooltip();
        tooltip().pressed = true;
    }
    POINT pt{x, y};
    // A window holding the capture gets the button even when the pointer is outside it.
    HWND under = GetCapture() ? GetCapture() : WindowFromPoint(pt);
    if (down && drop().list && !insideDropList(under)) {
        HWND combo = drop().combo;
        HostCloseDropList();
        if (win(combo)) notifyParent(combo, CBN_CLOSEUP);
        if (under == combo) return; // a second click on the box only closes its list
        // The closed list, or the parent's handling of the notice, may have changed what lies
        // under the pointer.
        under = WindowFromPoint(pt);
    }
    // Comes before setKeyDown, so a press that opens a menu is not recorded as a held button while
    // the menu runs.
    if (down && button == VK_LBUTTON && !GetCapture() && menuBarPress(pt)) return;
    setKeyDown(button, down);
    if (down) {
        activateTopLevel(under);
        Window* w = win(under);
        bool modalBlocks = HostActiveModal() && under && topLevelOf(under) != HostActiveModal() &&
                           !insideDropList(under);
        if (w && !modalBlocks && IsWindowEnabled(under)) {
            // A combo gets focus and its list instead of a button message. Returning before the
            // capture lets the release go to the window under the pointer, which may be a row of
            // the list.
            if (w->kind == Kind::ComboBox && button == VK_LBUTTON) {
                SetFocus(under);
                openDropList(under);
                return;
            }
            if (w->kind == Kind::UpDown && button == VK_LBUTTON) {
                POINT c = pt;
                ScreenToClient(under, &c);
                // The upper half steps by 1, the lower by -1. In a control 20 high, y = 9 steps up
                // and y = 10 steps down.
                upDownStep(under, c.y < clientSize(*w).cy / 2 ? 1 : -1);
                return;
            }
        }
        if (!GetCapture() && under && !modalBlocks) {
            implicitCapture = under;
            SetCapture(under);
        }
    }
    deliverScreenMouse(pt, buttonMessage(button, down, doubleClick));
    // Done after delivery, so the release still reaches the window that got the press. The handler
    // may have moved or ended the capture, hence the comparison.
    if (!down && implicitCapture) {
        if (GetCapture() == implicitCapture) ReleaseCapture();
        implicitCapture = nullptr;
    }
}

void HostInputWheel(int x, int y, int delta) {
    SetCursorPos(x, y);
    ++acts;
    // What scrolls moves from under a tooltip.
    hideTooltip();
    tooltip().pressed = true;
    HWND target = WindowFromPoint(POINT{x, y});
    if (HostActiveModal() && target && topLevelOf(target) != HostActiveModal()) return;
    // Offers the wheel to the window under the pointer, then to its parents, until one answers
    // with nonzero or a window that is no child has been asked. Each handle is checked again, as a
    // handler may destroy windows.
    for (HWND h = target; h && win(h); h = (win(h)->style & WS_CHILD) ? win(h)->parent : nullptr)
        if (SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(mouseKeyFlags(), WORD(short(delta))),
                         MAKELPARAM(x, y)) != 0)
            break;
}

// A key without Ctrl or Alt is typing while an edit field has the keyboard: no accelerator
// takes it from the field.
static bool typing(HWND target) {
    Window* w = win(target);
    // Of the combo styles, only CBS_DROPDOWN counts as an edit field here.
    bool field = w && (w->kind == Kind::Edit || w->kind == Kind::CustEdit ||
                       (w->kind == Kind::ComboBox && (w->style & 0x3) == CBS_DROPDOWN));
    return field && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
}

void HostInputKey(int vk, bool down) {
    bool modifier = vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LSHIFT ||
                    vk == VK_RSHIFT || vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_LMENU ||
                    vk == VK_RMENU;
    // Modifiers are recorded but send no message; later keys read them through GetKeyState.
    setKeyDown(vk, down);
    if (modifier) return;
    if (down) ++acts;
    if (drop().list && down && (vk == VK_ESCAPE || vk == VK_RETURN)) {
        HostCloseDropList();
        return;
    }
    HWND modal = HostActiveModal();
    HWND target = GetFocus();
    // With no focus, or a focus outside the modal dialog, the key goes to that dialog, or else to
    // the active window.
    if (!target || (modal && topLevelOf(target) != modal)) target = modal ? modal : wm().active;
    if (!target || !win(target)) return;
    bool alt = GetKeyState(VK_MENU) < 0;
    if (!down) {
        // Bits 30 and 31 mark a key that was down and is now released; the low 1 is the repeat
        // count.
        SendMessageA(target, alt ? WM_SYSKEYUP : WM_KEYUP, WPARAM(vk), 0xC0000001);
        return;
    }
    MSG msg{target, UINT(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), WPARAM(vk), 1, 0, {0, 0}};
    GetCursorPos(&msg.pt);
    // The host translates the accelerators registered with it; a modal loop does not.
    if (!modal && !typing(target)) {
        for (HWND h = target; h && win(h);
             h = (win(h)->style & WS_CHILD) ? win(h)->parent : nullptr) {
            // Iterates over a copy, so that a command handler may change the registered
            // accelerators meanwhile.
            auto tables = wm().accelerators;
            for (auto& [w, accel] : tables)
                if (w == h && TranslateAcceleratorA(h, accel, &msg)) return;
        }
    }
    // Only the nearest enclosing dialog sees the key; an outer one is not asked.
    for (Window* w = win(target); w; w = (w->style & WS_CHILD) ? win(w->parent) : nullptr)
        if (w->kind == Kind::Dialog) {
            if (IsDialogMessageA(w->handle, &msg)) return;
            break;
        }
    if (!win(target)) return;
    SendMessageA(target, msg.message, msg.wParam, msg.lParam);
    // Backspace is followed by its character here, as TranslateMessage would produce it.
    if (vk == VK_BACK && win(target)) SendMessageA(target, WM_CHAR, WPARAM('\b'), 1);
    // Enter and Escape in a window that is no dialog go to its top-level window as well (the
    // host's own question boxes answer them).
    HWND top = topLevelOf(target);
    if ((vk == VK_RETURN || vk == VK_ESCAPE) && top && top != target && win(top))
        SendMessageA(top, WM_KEYDOWN, WPARAM(vk), 1);
}

void HostInputChar(char c) {
    ++acts;
    HWND target = GetFocus();
    HWND modal = HostActiveModal();
    // Unlike a key, a character has no fallback target: without a usable focus it is dropped.
    if (!target || (modal && topLevelOf(target) != modal)) return;
    // Accelerators that are characters (the V of a panel) come before the control.
    if (!modal && !typing(target)) {
        // The cast through unsigned char keeps bytes above 127 positive, so 0xE9 arrives as 233
        // and not as a sign-extended value.
        MSG msg{target, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1, 0, {0, 0}};
        for (HWND h = target; h && win(h);
             h = (win(h)->style & WS_CHILD) ? win(h)->parent : nullptr) {
            auto tables = wm().accelerators;
            for (auto& [w, accel] : tables)
                if (w == h && TranslateAcceleratorA(h, accel, &msg)) return;
        }
    }
    SendMessageA(target, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
}
