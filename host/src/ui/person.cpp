// What a person does at the host: typing, clicking, picking, spinning, dragging, mouse and
// keys, with the messages a desktop would send.
#include "viewport_ui.h"
#include "wm.h"

#include <algorithm>

using namespace hostui;

namespace {

// Plays a person's actions as window messages and answers whether each could be done. Actions on a
// control find it through control(), which demands that it is reachable; mouse actions all end in
// deliverMouse, which picks the target window and respects capture and modal windows. A refused
// action stores its reason here through fail(), and lastError() hands it out. Success does not
// clear the text, so it means something only right after a false result. Handlers may destroy
// windows during an action, which is why handles are looked up again between steps.
std::string error;
// Modifier bits set by holdKeys. They outlast single actions.
UINT held = 0;

// Returns false so that a caller can record the reason and leave in one statement.
bool fail(const std::string& why) {
    error = why;
    return false;
}

std::string describe(HWND dlg, int id) {
    return "control " + std::to_string(id) + " of dialog " +
           std::to_string(HostDialogTemplateId(dlg));
}

void applyModifiers(UINT m) {
    setModifierKeys(m);
}

// Holds the modifiers of one action on top of those held for good.
struct Modifiers {
    // Adds to the held keys instead of replacing them: with Shift held, a Ctrl action runs with
    // both.
    explicit Modifiers(UINT extra) { applyModifiers(held | extra); }
    // Goes back to the held keys on every way out of the action, early returns included.
    ~Modifiers() { applyModifiers(held); }
};

// Whether the person can reach a window now: it exists, is shown and enabled, and no modal
// window other than its own keeps its top-level window disabled.
bool reachable(HWND hwnd, std::string& why) {
    Window* w = win(hwnd);
    // The comma expression stores the reason in why and then returns false.
    if (!w) return why = "the window does not exist", false;
    if (!IsWindowVisible(hwnd)) return why = "it is hidden", false;
    // Climbs from a child to its parent up to the first window that is not a child. A disabled
    // dialog thus makes its controls unreachable too.
    for (HWND h = hwnd; h; h = (win(h)->style & WS_CHILD) ? win(h)->parent : nullptr)
        if (!IsWindowEnabled(h)) return why = "it is disabled", false;
    return true;
}

// Gives nullptr with the reason recorded if the control is missing, hidden or disabled. The
// pointer lasts only as long as the window, so callers keep the handle as well.
Window* control(HWND dlg, int id) {
    if (!win(dlg)) return fail("the dialog does not exist"), nullptr;
    HWND c = GetDlgItem(dlg, id);
    if (!c) return fail(describe(dlg, id) + ": no such control"), nullptr;
    std::string why;
    if (!reachable(c, why)) return fail(describe(dlg, id) + ": " + why), nullptr;
    return win(c);
}

void focusControl(HWND c) {
    // A control that already has the focus is left alone, so repeated actions on it cause no
    // further focus change.
    if (GetFocus() != c) SetFocus(c);
}

bool deliverMouse(POINT screen, UINT msg) {
    // The cursor moves first, so a handler that asks for its position sees the point of this
    // event.
    SetCursorPos(screen.x, screen.y);
    // A window that has captured the mouse gets the message wherever the pointer is. Only without
    // capture does the window under the point count.
    HWND target = GetCapture();
    if (!target) target = WindowFromPoint(screen);
    HWND modal = HostActiveModal();
    auto insideModal = [&](HWND h) {
        // Follows owners, not just the top-level window itself, so a window owned by the modal one
        // still takes the mouse.
        for (HWND t = topLevelOf(h); t; t = win(t) ? win(t)->owner : nullptr)
            if (t == modal) return true;
        return false;
    };
    if (modal && (!target || !insideModal(target))) {
        // The desktop tells the modal window of a click beside it.
        SendMessageA(modal, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(WORD(HTERROR), msg));
        return true;
    }
    // Empty desktop under the point counts as done, because a person can click there too.
    if (!target) return true;
    std::string why;
    if (!reachable(target, why)) return true; // a click on a disabled window does nothing
    POINT pt = screen;
    ScreenToClient(target, &pt);
    Window* w = win(target);
    // The double-click messages lie two above their button-down: WM_LBUTTONDBLCLK 0x203 becomes
    // WM_LBUTTONDOWN 0x201.
    if ((msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK) &&
        !(w->cls->style & CS_DBLCLKS))
        msg -= 2; // a class without double clicks gets a second button-down
    // WM_SETCURSOR comes before the mouse message itself, as on a desktop, so the window can set
    // its cursor first.
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg));
    SendMessageA(target, msg, mouseKeyFlags(), MAKELPARAM(pt.x, pt.y));
    return true;
}

// Callers rely on the message order after the result: one more is button-up, two more is the
// double click (0x201, 0x202, 0x203 for the left button). Any other button code would give the
// left one, so clickScreenPoint checks it first.
UINT downMessage(int button) {
    return button == VK_RBUTTON   ? WM_RBUTTONDOWN
           : button == VK_MBUTTON ? WM_MBUTTONDOWN
                                  : WM_LBUTTONDOWN;
}

bool clickScreenPoint(POINT screen, int button, UINT modifiers, bool twice) {
    if (button != VK_LBUTTON && button != VK_RBUTTON && button != VK_MBUTTON)
        return fail("no such mouse button");
    Modifiers m(modifiers);
    UINT down = downMessage(button);
    // The button's key state changes before each message, so it already matches a press or release
    // when the handler runs. Each message also looks for its target afresh, so a window opened by
    // the press can receive the release.
    setKeyDown(button, true);
    deliverMouse(screen, down);
    setKeyDown(button, false);
    deliverMouse(screen, down + 1);
    // A double click is down, up, double click, up. The first full click is always sent before it.
    if (twice) {
        setKeyDown(button, true);
        deliverMouse(screen, down + 2);
        setKeyDown(button, false);
        deliverMouse(screen, down + 1);
    }
    return true;
}

bool clickClientPoint(HWND hwnd, int x, int y, int button, UINT modifiers, bool twice) {
    if (!win(hwnd)) return fail("the window does not exist");
    POINT p{x, y};
    // The point becomes a screen point and the target is searched again from there, so a child or
    // another window lying over it gets the click instead of hwnd.
    ClientToScreen(hwnd, &p);
    return clickScreenPoint(p, button, modifiers, twice);
}

// The window itself counts if it is a dialog. The climb ends at the first window that is not a
// child, so owners are not searched.
HWND nearestDialog(HWND h) {
    for (Window* w = win(h); w; w = (w->style & WS_CHILD) ? win(w->parent) : nullptr)
        if (w->kind == Kind::Dialog) return w->handle;
    return nullptr;
}

} // namespace

// Leaves modifiers and button state as they are; the caller has to set them.
bool hostui::deliverScreenMouse(POINT screen, UINT msg) {
    return deliverMouse(screen, msg);
}

const std::string& person::lastError() {
    return error;
}

void person::holdKeys(UINT modifiers) {
    // Replaces the former set rather than adding to it, so 0 lets go of all modifiers.
    held = modifiers;
    applyModifiers(held);
}

bool person::typeText(HWND dlg, int id, const std::string& text) {
    Window* c = control(dlg, id);
    if (!c) return false;
    HWND h = c->handle;
    if (c->kind == Kind::Edit) {
        if (c->style & ES_READONLY) return fail(describe(dlg, id) + ": it is read-only");
        focusControl(h);
        // Selects the whole old text, so that the typed characters replace it instead of being
        // added to it.
        SendMessageA(h, EM_SETSEL, 0, -1);
        for (char ch : text) editTypeChar(h, ch);
        return true;
    }
    if (c->kind == Kind::CustEdit) {
        focusControl(h);
        // The window is looked up again because the focus change may have run a handler that
        // destroyed it.
        if (Window* w = win(h)) w->selStart = 0, w->selEnd = w->text.size();
        // The cast keeps characters above 127 positive: 0xE4 is sent as 228, not as a
        // sign-extended huge value.
        for (char ch : text) SendMessageA(h, WM_CHAR, WPARAM(static_cast<unsigned char>(ch)), 1);
        SendMessageA(h, WM_KEYDOWN, VK_RETURN, 1);
        return true;
    }
    // The low two style bits hold the combo box type. A drop-down list (3) has no edit part and
    // falls through to the refusal.
    if (c->kind == Kind::ComboBox && (c->style & 0x3) == CBS_DROPDOWN) {
        focusControl(h);
        c->text = text;
        // The text is set in one piece, so the parent hears of one change and not of one per
        // character.
        notifyParent(h, CBN_EDITCHANGE);
        return true;
    }
    return fail(describe(dlg, id) + ": no edit (" + c->cls->name + ")");
}

bool person::click(HWND dlg, int id) {
    Window* c = control(dlg, id);
    if (!c) return false;
    HWND h = c->handle;
    switch (c->kind) {
    case Kind::Button:
        if ((c->style & BS_TYPEMASK) == BS_GROUPBOX)
            return fail(describe(dlg, id) + ": a group box cannot be clicked");
        focusControl(h);
        // If taking the focus destroyed the button, there is nothing left to press and the click
        // counts as done.
        if (win(h)) buttonClicked(h);
        return true;
    case Kind::CustButton:
        focusControl(h);
        return win(h) ? custButtonClick(h) : true;
    case Kind::ColorSwatch:
        return swatchClick(h);
    case Kind::Static:
        // Only a static with SS_NOTIFY reports clicks to its parent.
        if (!(c->style & SS_NOTIFY))
            return fail(describe(dlg, id) + ": a static does not answer clicks");
        notifyParent(h, STN_CLICKED);
        return true;
    default:
        return fail(describe(dlg, id) + ": cannot be clicked (" + c->cls->name + ")");
    }
}

bool person::setCheck(HWND dlg, int id, bool checked) {
    Window* c = control(dlg, id);
    if (!c) return false;
    HWND h = c->handle;
    // Reads the present state from the control. It uses c, so after a click it may be called only
    // while the window still exists.
    auto state = [&]() -> bool {
        if (c->kind == Kind::CustButton) {
            ICustButton* b = GetICustButton(h);
            bool s = b && b->IsChecked();
            ReleaseICustButton(b);
            return s;
        }
        return SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
    };
    if (c->kind == Kind::CustButton) {
        ICustButton* b = GetICustButton(h);
        // Without the interface the type falls back to a push button, which the next check
        // refuses.
        int type = b ? b->GetType() : CBT_PUSH;
        ReleaseICustButton(b);
        if (type != CBT_CHECK) return fail(describe(dlg, id) + ": a push button has no check");
    } else {
        // A control that is no button is given the group box type, so the same refusal covers it.
        UINT type = c->kind == Kind::Button ? (c->style & BS_TYPEMASK) : BS_GROUPBOX;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX ||
            c->kind != Kind::Button)
            return fail(describe(dlg, id) + ": not a check box or radio button");
        // A click can set a radio button but not clear it. One that is already clear passes and
        // ends at the next check.
        if (!checked && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) && state())
            return fail(describe(dlg, id) + ": a radio button is cleared by choosing another");
    }
    // Nothing is clicked if the state is already right, so the dialog gets no notification.
    if (state() == checked) return true;
    if (!person::click(dlg, id)) return false;
    // The click may have closed the dialog. Then there is no state to compare and the action
    // counts as done.
    if (win(h) && state() != checked)
        return fail(describe(dlg, id) + ": the click did not change its state");
    return true;
}

bool person::pickCombo(HWND dlg, int id, int index) {
    Window* c = control(dlg, id);
    if (!c) return false;
    if (c->kind != Kind::ComboBox) return fail(describe(dlg, id) + ": not a combo box");
    // The negative case is tested first, since the cast would turn it into a huge number.
    if (index < 0 || size_t(index) >= c->items.size())
        return fail(describe(dlg, id) + ": no entry " + std::to_string(index) + " among " +
                    std::to_string(c->items.size()));
    HWND h = c->handle;
    focusControl(h);
    notifyParent(h, CBN_DROPDOWN);
    // CB_SETCURSEL does not notify the parent itself, so the notifications are sent by hand. The
    // selection is set before CBN_SELCHANGE, because a handler reads it there.
    SendMessageA(h, CB_SETCURSEL, WPARAM(index), 0);
    notifyParent(h, CBN_SELCHANGE);
    notifyParent(h, CBN_CLOSEUP);
    notifyParent(h, CBN_SELENDOK);
    return true;
}

bool person::pickCombo(HWND dlg, int id, const std::string& text) {
    Window* c = control(dlg, id);
    if (!c) return false;
    if (c->kind != Kind::ComboBox) return fail(describe(dlg, id) + ": not a combo box");
    // The text must match exactly, and of equal entries the first is picked.
    auto it = std::find(c->items.begin(), c->items.end(), text);
    if (it == c->items.end()) return fail(describe(dlg, id) + ": no entry \"" + text + "\"");
    return pickCombo(dlg, id, int(it - c->items.begin()));
}

bool person::spin(HWND dlg, int id, int clicks) {
    Window* c = control(dlg, id);
    if (!c) return false;
    HWND h = c->handle;
    if (c->kind == Kind::UpDown) {
        // One step per click, in the direction of the sign: -3 makes three steps of -1, and 0
        // makes none. A handler that destroys the control ends the loop.
        for (int i = 0; i < std::abs(clicks) && win(h); ++i) upDownStep(h, clicks > 0 ? 1 : -1);
        return true;
    }
    if (c->kind == Kind::Spinner) return spinnerSteps(h, clicks, false);
    return fail(describe(dlg, id) + ": neither an up-down control nor a spinner");
}

bool person::dragSpinner(HWND dlg, int id, int steps) {
    Window* c = control(dlg, id);
    if (!c) return false;
    if (c->kind != Kind::Spinner) return fail(describe(dlg, id) + ": not a spinner");
    // Shares spinnerSteps with spin; the last argument tells a drag from clicks.
    return spinnerSteps(c->handle, steps, true);
}

bool person::moveMouse(HWND hwnd, int x, int y, UINT modifiers) {
    if (!win(hwnd)) return fail("the window does not exist");
    Modifiers m(modifiers);
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    // Like a click, the move goes to the capturing window or the one under the point, which need
    // not be hwnd.
    return deliverMouse(p, WM_MOUSEMOVE);
}

bool person::clickAt(HWND hwnd, int x, int y, int button, UINT modifiers) {
    return clickClientPoint(hwnd, x, y, button, modifiers, false);
}

bool person::doubleClickAt(HWND hwnd, int x, int y, int button, UINT modifiers) {
    return clickClientPoint(hwnd, x, y, button, modifiers, true);
}

bool person::clickScreen(int x, int y, int button, UINT modifiers) {
    return clickScreenPoint(POINT{x, y}, button, modifiers, false);
}

bool person::pressKey(HWND hwnd, int vk, UINT modifiers) {
    std::string why;
    if (!reachable(hwnd, why)) return fail("key for a window that cannot take it: " + why);
    HWND modal = HostActiveModal();
    HWND focus = GetFocus();
    // Keys go to the focused window if it is hwnd or lies inside it, otherwise to hwnd itself.
    HWND target = focus && (focus == hwnd || IsChild(hwnd, focus)) ? focus : hwnd;
    Modifiers m(modifiers);
    // Alt counts whether it is held for good or given for this key, and turns the key into a
    // system key message.
    bool alt = (held | modifiers) & person::ALT;
    MSG msg{target, UINT(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), WPARAM(vk), 1, 0, {0, 0}};
    GetCursorPos(&msg.pt);
    setKeyDown(vk, true);
    bool done = false;
    // The host translates the accelerators registered with it; a modal loop does not.
    if (!modal) {
        // Tries the target first and then its parents up to the top-level window; the first table
        // that takes the key ends the search.
        for (HWND h = target; h && !done && win(h);
             h = (win(h)->style & WS_CHILD) ? win(h)->parent : nullptr) {
            // A copy, because a command handler run by TranslateAcceleratorA may change the
            // registered tables during the loop.
            auto tables = wm().accelerators;
            for (auto& [w, accel] : tables)
                if (w == h && TranslateAcceleratorA(h, accel, &msg)) {
                    done = true;
                    break;
                }
        }
    }
    // Next comes the dialog around the target, which may use the key for navigation, such as Tab.
    // Only a key nobody took is sent to the target as it is.
    if (!done && win(target))
        if (HWND dlg = nearestDialog(target)) done = IsDialogMessageA(dlg, &msg) != 0;
    if (!done && win(target)) {
        SendMessageA(target, msg.message, msg.wParam, msg.lParam);
        TranslateMessage(&msg);
    }
    setKeyDown(vk, false);
    // The key-up follows even if an accelerator or dialog took the key, provided the target
    // survived. The lParam sets bits 31 and 30 (released, was down before) and a repeat count of
    // 1.
    if (win(target)) SendMessageA(target, alt ? WM_SYSKEYUP : WM_KEYUP, WPARAM(vk), 0xC0000001);
    return true;
}

bool person::chooseMenu(HWND hwnd, const std::vector<std::string>& path) {
    HWND top = topLevelOf(hwnd);
    std::string why;
    if (!top || !reachable(top, why)) return fail("menu of a window that cannot take it: " + why);
    HMENU menu = GetMenu(top);
    if (!menu) return fail("the window has no menu bar");
    if (path.empty()) return fail("an empty menu path");
    // Sent before any entry is looked up, so the window can bring its menu up to date first.
    SendMessageA(top, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    for (size_t level = 0; level < path.size(); ++level) {
        // Looked up again at each level, since the messages sent on the way may have destroyed the
        // menu.
        Menu* m = menuOf(menu);
        if (!m) return fail("the menu went away");
        // The whole stored text is compared, so an ampersand or shortcut text in an entry must
        // stand in the path too.
        auto it = std::find_if(m->items.begin(), m->items.end(), [&](const MenuItem& i) {
            return !(i.flags & MF_SEPARATOR) && i.text == path[level];
        });
        if (it == m->items.end()) {
            std::string have;
            for (auto& i : m->items) have += (have.empty() ? "" : ", ") + ("\"" + i.text + "\"");
            return fail("menu has no entry \"" + path[level] + "\" (it has " + have + ")");
        }
        if (it->flags & (MF_GRAYED | MF_DISABLED))
            return fail("menu entry \"" + path[level] + "\" is greyed");
        if (it->sub) {
            if (level + 1 == path.size()) return fail("\"" + path[level] + "\" opens a submenu");
            // Copied before the message is sent, because a handler that changes the menu can make
            // the iterator invalid.
            HMENU sub = it->sub;
            SendMessageA(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub),
                         MAKELPARAM(WORD(it - m->items.begin()), 0));
            menu = sub;
            continue;
        }
        if (level + 1 != path.size()) return fail("\"" + path[level] + "\" has no submenu");
        // Sent, not posted, so the command has been handled when this returns.
        SendMessageA(top, WM_COMMAND, MAKEWPARAM(WORD(it->id), 0), 0);
        return true;
    }
    return true;
}
