// Dialogs: built from the library's templates, their default procedure, the modal loop that
// asks the person, and the dialog-item helpers.
#include "host/resources.h"
#include "wm.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

namespace hostui {

// Results of ended modal dialogs, keyed by handle. EndDialog writes them and runModalLoop takes
// them out, so a result outlives a window destroyed in between.
static std::map<uintptr_t, INT_PTR>& modalResults() {
    static std::map<uintptr_t, INT_PTR> r;
    return r;
}

// Asks by message, so the dialog's own procedure can answer in place of dialogDefault. Without a
// reported default the answer is IDOK.
int defaultButtonId(HWND dlg) {
    LRESULT r = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(r) == DC_HASDEFID) return LOWORD(r);
    return IDOK;
}

// Behaviour for messages the dialog's procedure left unhandled, and for those passed on through
// DefDlgProcA.
static LRESULT dialogDefault(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = w.handle;
    switch (msg) {
    // Closing turns into the Cancel command, and nothing is destroyed here: the dialog's procedure
    // decides. A disabled Cancel button blocks closing; with no such button the command still goes
    // out, with a null handle.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(h, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return 0;
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID: {
        // An id set by DM_SETDEFID wins over the button styles. If there is neither, 0 lacks the
        // DC_HASDEFID mark and defaultButtonId falls back to IDOK.
        if (w.defId) return MAKELRESULT(w.defId, DC_HASDEFID);
        for (HWND c : w.children)
            if (Window* cw = win(c);
                cw && cw->kind == Kind::Button && (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return MAKELRESULT(cw->id, DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID: {
        int id = int(wParam);
        for (HWND c : w.children) {
            Window* cw = win(c);
            if (!cw || cw->kind != Kind::Button) continue;
            // Read once, before either change. Only plain and default push buttons switch: moving
            // the default from button 1 to button 2 clears the style bit on 1 and sets it on 2,
            // while check boxes and radio buttons stay as they are.
            UINT type = cw->style & BS_TYPEMASK;
            if (type == BS_DEFPUSHBUTTON && cw->id != id) cw->style &= ~BS_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON && cw->id == id) cw->style |= BS_DEFPUSHBUTTON;
        }
        // Stored even if no button has this id; DM_GETDEFID will then report it all the same.
        w.defId = id;
        return TRUE;
    }
    case WM_ERASEBKGND:
        fillSurface(w, GetSysColor(COLOR_BTNFACE));
        return 1;
    default:
        return builtinDefault(w, msg, wParam, lParam);
    }
}

// The dialog's procedure sees each message first. Nonzero means handled, and the real answer is
// then msgResult; zero passes the message to dialogDefault.
LRESULT CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    if (DLGPROC p = w->dlgProc) {
        // Cleared before the call, so a message handled without setting a result does not return
        // the one left by an earlier message.
        w->msgResult = 0;
        INT_PTR r = p(hwnd, msg, wParam, lParam);
        // The procedure may have destroyed the dialog, so the pointer is fetched again before any
        // use.
        w = win(hwnd);
        if (!w) return r;
        if (r) {
            // For WM_INITDIALOG the return value itself is the answer: it tells
            // createDialogFromTemplate whether to set the focus.
            if (msg == WM_INITDIALOG) return r;
            return w->msgResult;
        }
    }
    return dialogDefault(*w, msg, wParam, lParam);
}

// Returns true with the number in id, or false for a real name, leaving id unchanged. A null
// pointer counts as the number 0, as its upper bits are zero.
bool resourceId(LPCSTR name, int& id) {
    if (!IS_INTRESOURCE(name)) {
        // "#123" names the resource 123, as resource scripts allow.
        if (name && name[0] == '#' && std::isdigit(static_cast<unsigned char>(name[1]))) {
            id = std::atoi(name + 1);
            return true;
        }
        return false;
    }
    id = int(LOWORD(reinterpret_cast<ULONG_PTR>(name)));
    return true;
}

// Builds the frame, then the controls in template order, then sends WM_INITDIALOG. On failure it
// returns null and, where error is given, stores the reason there. A modal dialog comes back
// hidden, for runModalLoop to show.
HWND createDialogFromTemplate(HINSTANCE hinst, int templateId, HWND parent, DLGPROC proc,
                              LPARAM param, bool modal, std::string* error, bool forceChild) {
    const DialogResource* t = FindDialogResource(hinst, templateId);
    char buf[160];
    if (!t) {
        std::snprintf(buf, sizeof buf, "dialog template %d is not among the library's resources",
                      templateId);
        if (error) *error = buf;
        return nullptr;
    }
    // Visibility is held back so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has run.
    DWORD style = t->style & ~WS_VISIBLE;
    // A dialog embedded in another window loses its popup style and frame; WS_POPUP and WS_CHILD
    // exclude each other.
    if (forceChild)
        style = (style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | DS_MODALFRAME)) |
                WS_CHILD;
    HMENU menu =
        t->menuId && !(style & WS_CHILD) ? LoadMenuA(hinst, MAKEINTRESOURCE(t->menuId)) : nullptr;
    // The template gives the size of the client area. This probe, never a real window, carries the
    // styles and menu from which insets works out the frame, which is then added to the size: a
    // client width of 300 with 3 on either side gives 306.
    Window probe;
    probe.kind = Kind::Dialog;
    probe.style = style;
    probe.exStyle = t->exStyle;
    probe.menu = menu;
    RECT in = insets(probe);
    int cw = dluToPixelsX(t->cx), ch = dluToPixelsY(t->cy);
    int ww = cw + in.left + in.right, wh = ch + in.top + in.bottom;
    int x = dluToPixelsX(t->x), y = dluToPixelsY(t->y);
    if (t->style & DS_CENTER) {
        x = (wm().screenWidth - ww) / 2;
        y = (wm().screenHeight - wh) / 2;
    } else if (!(style & WS_CHILD) && !(t->style & DS_ABSALIGN) && win(parent)) {
        POINT o = clientOrigin(*win(topLevelOf(parent)));
        x += o.x;
        y += o.y;
    }
    std::string why;
    HWND dlg = createWindow(t->exStyle, WC_DIALOG, t->caption, style, x, y, ww, wh, parent, 0, menu,
                            hinst, nullptr, &why);
    if (!dlg) {
        // No window took the menu over, so it has to be freed here.
        if (menu) DestroyMenu(menu);
        if (error) *error = "dialog " + std::to_string(templateId) + ": " + why;
        return nullptr;
    }
    Window* d = win(dlg);
    // Attached only once the frame exists, so the procedure is not called for messages sent while
    // the frame is being created.
    d->dlgProc = proc;
    d->templateId = templateId;
    d->modal = modal;
    HWND previous = nullptr;
    for (const DialogItem& item : t->items) {
        int cx = dluToPixelsX(item.cx), cy = dluToPixelsY(item.cy);
        std::string cls = lower(item.className);
        std::string text = item.text;
        HBITMAP image = nullptr;
        // A bitmap control names its picture by number: "#105" loads bitmap 105. The text is then
        // cleared, and the control takes the bitmap's size unless SS_CENTERIMAGE keeps the
        // template's.
        if (cls == "static" && (item.style & SS_TYPEMASK) == SS_BITMAP && text.size() > 1 &&
            text[0] == '#') {
            image = LoadBitmapA(hinst, MAKEINTRESOURCE(std::atoi(text.c_str() + 1)));
            text.clear();
            if (image && !(item.style & SS_CENTERIMAGE)) {
                BITMAP bm{};
                GetObjectA(image, sizeof bm, &bm);
                cx = bm.bmWidth;
                cy = bm.bmHeight;
            }
        }
        // In templates a combo's height includes its dropped list. The list is a window of its own
        // here, so the box is capped at 21 pixels, except for CBS_SIMPLE.
        if (cls == "combobox" && (item.style & 0x3) != CBS_SIMPLE) cy = std::min(cy, 21);
        HWND c = createWindow(item.exStyle, item.className, text, item.style | WS_CHILD,
                              dluToPixelsX(item.x), dluToPixelsY(item.y), cx, cy, dlg, item.id,
                              nullptr, hinst, nullptr, &why);
        // One failed control fails the whole dialog. The image belongs to no control yet and is
        // deleted separately; destroying the dialog takes the controls already made with it.
        if (!c) {
            if (image) DeleteObject(image);
            DestroyWindow(dlg);
            std::snprintf(buf, sizeof buf, "dialog %d, control %d: ", templateId, item.id);
            if (error) *error = buf + why;
            return nullptr;
        }
        if (image) win(c)->image = image;
        // An auto-buddy up-down control attaches to the control created just before it, so the
        // order of items in the template matters.
        if (cls == lower(UPDOWN_CLASSA) && (item.style & UDS_AUTOBUDDY) && previous) {
            win(c)->buddy = previous;
            placeUpDown(c);
        }
        previous = c;
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // Sent after all controls exist, so the procedure can fill them. Nonzero asks for the focus on
    // the first tab stop; zero leaves the focus as the procedure set it.
    LRESULT focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!win(dlg)) {
        if (error) *error = "dialog " + std::to_string(templateId) + " destroyed while opening";
        return nullptr;
    }
    if (focus && first && win(first)) SetFocus(first);
    // Modal dialogs are shown by runModalLoop, and embedded ones stay hidden until the caller
    // shows them.
    if ((t->style & WS_VISIBLE) && !modal && !forceChild) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

// Runs the dialog until EndDialog marks it ended, its window is gone, or nothing more is done in
// it; then restores the owner and destroys the dialog. Returns the result, or -1 if there is no
// such window at the start.
INT_PTR runModalLoop(HWND dlg, HWND focusBefore) {
    Window* w = win(dlg);
    if (!w) return -1;
    HWND owner = w->owner;
    // Only an owner that this loop disabled is enabled again. One already disabled, by an outer
    // dialog for instance, stays so.
    bool reenable = owner && IsWindowEnabled(owner);
    if (reenable) EnableWindow(owner, FALSE);
    // Copied now, because the window may be gone by the time the log needs them.
    int templateId = w->templateId;
    std::string caption = w->text;
    // Held in an optional so that the scope can be ended by the reset below, after the dialog is
    // destroyed and the owner is back in front.
    std::optional<ModalScope> scope(std::in_place, dlg, focusBefore);
    // EndDialog may already have been called during WM_INITDIALOG. The dialog is then never shown,
    // and the loop leaves in its first round.
    if (!w->ended) {
        ShowWindow(dlg, SW_SHOW);
        SetForegroundWindow(dlg);
    }
    char buf[256];
    std::snprintf(buf, sizeof buf, "dialog %d \"%s\" opened", templateId, caption.c_str());
    hostLog(buf);
    INT_PTR result = 0;
    // Posted messages and painting come first, so actInModal meets an up-to-date dialog. After
    // 10000 calls it is no longer asked, and the dialog ends with 0, which stops a dialog that
    // never closes.
    for (int rounds = 0;; ++rounds) {
        deliverPosted();
        paintAll();
        // Delivery, painting and actInModal can each run code that destroys the dialog, so the
        // pointer is looked up again after them.
        w = win(dlg);
        if (!w || w->ended) break;
        bool acted = rounds < 10000 && GetHostUser()->actInModal(dlg, templateId);
        w = win(dlg);
        if (!w || w->ended) break;
        if (!acted) {
            std::snprintf(buf, sizeof buf,
                          "dialog %d left open with nothing more to do: the host ends it with 0",
                          templateId);
            hostLog(buf);
            w->result = 0;
            w->ended = true;
            modalResults()[reinterpret_cast<uintptr_t>(dlg)] = 0;
            break;
        }
    }
    // Taken from the map, since the window may no longer exist. Without an entry, as when it was
    // destroyed without EndDialog, the result stays 0. Erasing the entry keeps it from a later
    // dialog with the same handle.
    auto it = modalResults().find(reinterpret_cast<uintptr_t>(dlg));
    if (it != modalResults().end()) {
        result = it->second;
        modalResults().erase(it);
    }
    // The owner is enabled before the dialog is destroyed, because a disabled window cannot take
    // the activation back.
    if (reenable && win(owner)) EnableWindow(owner, TRUE);
    if (win(dlg)) DestroyWindow(dlg);
    if (win(owner)) SetForegroundWindow(owner);
    scope.reset();
    std::snprintf(buf, sizeof buf, "dialog %d ended with %ld", templateId, long(result));
    hostLog(buf);
    return result;
}

} // namespace hostui

using namespace hostui;

// Creates the dialog and runs it to its end. -1 means it could not be opened, so a procedure that
// ends with -1 looks the same to the caller.
INT_PTR DialogBoxParamA(HINSTANCE hinst, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam) {
    int id = 0;
    if (!resourceId(templateName, id)) {
        hostLog("dialog named \"" + std::string(templateName ? templateName : "") +
                "\": templates are found by number");
        return -1;
    }
    std::string error;
    // Read before creation, which may move the focus; runModalLoop passes it to the modal scope.
    HWND focus = GetFocus();
    HWND dlg = createDialogFromTemplate(hinst, id, owner, proc, initParam, true, &error);
    if (!dlg) {
        hostLog(error);
        return -1;
    }
    return runModalLoop(dlg, focus);
}

HWND CreateDialogParamA(HINSTANCE hinst, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam) {
    int id = 0;
    if (!resourceId(templateName, id)) return nullptr;
    std::string error;
    HWND dlg = createDialogFromTemplate(hinst, id, parent, proc, initParam, false, &error);
    if (!dlg) hostLog(error);
    return dlg;
}

// Only marks and hides the dialog; runModalLoop destroys it once it sees the mark. That makes the
// call usable from inside the dialog's own procedure. A second call replaces the result.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    Window* w = win(dlg);
    if (!w || w->kind != Kind::Dialog) return FALSE;
    w->result = result;
    w->ended = true;
    // Stored for modal dialogs only, as nothing would take out the entry of a modeless one.
    if (w->modal) modalResults()[reinterpret_cast<uintptr_t>(dlg)] = result;
    ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

// Goes straight to the defaults and past the dialog's procedure, so a procedure may call it
// without being entered again for the same message.
LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(dlg);
    return w ? dialogDefault(*w, msg, wParam, lParam) : 0;
}

// Searches direct children only, and the first one with the id wins.
HWND GetDlgItem(HWND dlg, int id) {
    Window* w = win(dlg);
    if (!w) return nullptr;
    for (HWND c : w->children)
        if (Window* cw = win(c); cw && cw->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = win(hwnd);
    return w && (w->style & WS_CHILD) ? w->id : 0;
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetDlgItem(dlg, id), msg, wParam, lParam);
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int maxCount) {
    // Emptied first, so a missing control leaves an empty string in the buffer.
    if (buf && maxCount > 0) buf[0] = 0;
    HWND c = GetDlgItem(dlg, id);
    return c ? UINT(GetWindowTextA(c, buf, maxCount)) : 0;
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    // The longest text, "-2147483648", needs 12 bytes with its terminator.
    char buf[16];
    if (isSigned)
        std::snprintf(buf, sizeof buf, "%d", int(value));
    else
        std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemTextA(dlg, id, buf);
}

// Accepts a whole number with spaces around it and nothing else. Failure returns 0 as a real zero
// does, so only translated tells them apart.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND c = GetDlgItem(dlg, id);
    if (!c) return 0;
    std::string t = HostWindowText(c);
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (isSigned && i < t.size() && t[i] == '-') negative = true, ++i;
    size_t digitsAt = i;
    long long v = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        v = v * 10 + (t[i] - '0');
        // Checked at each digit, so v stays far below the limit of long long however long the text
        // is.
        if (v > 0xFFFFFFFFLL) return 0;
        ++i;
    }
    while (i < t.size() && t[i] == ' ') ++i;
    // Rejects text without digits, such as "-", and anything left over, such as "12a".
    if (i == digitsAt || i != t.size()) return 0;
    if (negative) v = -v;
    if (isSigned ? (v < INT_MIN || v > INT_MAX) : v > 0xFFFFFFFFLL) return 0;
    if (translated) *translated = TRUE;
    // A negative value comes back as its 32-bit pattern: "-5" gives 0xFFFFFFFB, which the caller
    // casts to int.
    return UINT(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    return UINT(SendMessageA(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0));
}

// Both ends of the range are included and ids without a control are skipped. A checkId outside the
// range clears every button in it.
BOOL CheckRadioButton(HWND dlg, int firstId, int lastId, int checkId) {
    if (!win(dlg)) return FALSE;
    for (int id = firstId; id <= lastId; ++id)
        if (HWND c = GetDlgItem(dlg, id))
            SendMessageA(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

BOOL MapDialogRect(HWND, LPRECT rect) {
    if (!rect) return FALSE;
    rect->left = dluToPixelsX(rect->left);
    rect->right = dluToPixelsX(rect->right);
    rect->top = dluToPixelsY(rect->top);
    rect->bottom = dluToPixelsY(rect->bottom);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    // Low word is the horizontal base unit, high word the vertical. By the Windows definition, 4
    // horizontal dialog units make 6 pixels and 8 vertical ones make 13.
    return MAKELONG(6, 13);
}

static bool tabbable(HWND c) {
    Window* w = win(c);
    return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// Walks the children in order, wrapping at the end, and returns the first that can take a tab
// stop, or null.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    Window* d = win(dlg);
    if (!d || d->children.empty()) return nullptr;
    std::vector<HWND> order = d->children;
    if (previous) std::reverse(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), ctl);
    // An unknown or null ctl starts at the last place, so the search begins with the first child.
    // With 4 children and ctl at 2 the order is 3, 0, 1, 2: ctl itself comes last and is returned
    // if it is the only stop.
    size_t start = at == order.end() ? order.size() - 1 : size_t(at - order.begin());
    for (size_t k = 1; k <= order.size(); ++k) {
        HWND c = order[(start + k) % order.size()];
        if (tabbable(c)) return c;
    }
    return nullptr;
}

// Finds the next usable control in ctl's group, wrapping within it, and returns ctl itself if
// there is no other.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    Window* d = win(dlg);
    Window* c = win(ctl);
    if (!d || !c) return nullptr;
    const auto& sib = d->children;
    auto it = std::find(sib.begin(), sib.end(), ctl);
    if (it == sib.end()) return nullptr;
    // A group runs from the nearest WS_GROUP control at or before ctl up to the next one after it.
    // In A, B, C, D with the style on A and D, the group of C is A, B, C, and the control after C
    // is A.
    auto first = it;
    while (first != sib.begin() && !(win(*first)->style & WS_GROUP)) --first;
    auto last = it + 1;
    while (last != sib.end() && !(win(*last)->style & WS_GROUP)) ++last;
    std::vector<HWND> group(first, last);
    if (previous) std::reverse(group.begin(), group.end());
    auto at = std::find(group.begin(), group.end(), ctl);
    for (size_t k = 1; k <= group.size(); ++k) {
        HWND n = group[(size_t(at - group.begin()) + k) % group.size()];
        if (Window* nw = win(n); nw && (nw->style & WS_VISIBLE) && !(nw->style & WS_DISABLED))
            return n;
    }
    return ctl;
}

// TRUE means the key was used up and must not be delivered again. Only WM_KEYDOWN for Enter,
// Escape and Tab is handled.
BOOL IsDialogMessageA(HWND dlg, LPMSG msg) {
    Window* d = win(dlg);
    if (!d || !msg) return FALSE;
    if (msg->message != WM_KEYDOWN) return FALSE;
    HWND focus = GetFocus();
    // A focus outside this dialog is treated as none, so Enter goes to the default button and Tab
    // starts from the first stop.
    if (focus && focus != dlg && !IsChild(dlg, focus)) focus = nullptr;
    Window* f = win(focus);
    switch (int(msg->wParam)) {
    case VK_RETURN: {
        // Custom edit fields, and multiline ones with ES_WANTRETURN, keep Enter for themselves.
        if (f &&
            (f->kind == Kind::CustEdit ||
             (f->kind == Kind::Edit && (f->style & ES_MULTILINE) && (f->style & ES_WANTRETURN))))
            return FALSE;
        int id;
        HWND button = nullptr;
        // A focused push button answers Enter itself, ahead of the dialog's default button.
        if (f && f->kind == Kind::Button &&
            ((f->style & BS_TYPEMASK) == BS_PUSHBUTTON ||
             (f->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)) {
            id = f->id;
            button = focus;
        } else {
            id = defaultButtonId(dlg);
            button = GetDlgItem(dlg, id);
        }
        // A disabled button beeps and uses up the key. With no button for the id, the command is
        // still sent, with a null handle.
        if (button && !IsWindowEnabled(button)) {
            MessageBeep(0);
            return TRUE;
        }
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return TRUE;
        }
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel));
        return TRUE;
    }
    case VK_TAB: {
        // Shift reverses the direction. Tab is used up even when there is no stop to move to.
        HWND next = GetNextDlgTabItem(dlg, focus, GetKeyState(VK_SHIFT) < 0);
        if (next) SetFocus(next);
        return TRUE;
    }
    default:
        return FALSE;
    }
}
