// The standard controls: buttons (push, check, radio, group box), edits, statics, combo boxes
// and up-down controls.
#include "text.h"
#include "wm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostui {

// Gives the standard controls their behaviour as window procedures that change the state held in a
// Window record. Each procedure looks the record up by handle, answers the messages of its class
// and passes the rest to builtinDefault. Changes are reported to the parent by messages, whose
// handlers may run arbitrary code, so a record needed after such a call is looked up again. Typing
// and deleting meet in editReplaceSelection, and an up-down control reads its number from its
// buddy before a step and writes it back afterwards.
static UINT buttonType(const Window& w) {
    // The type is a number in the low style bits, not a set of flags, so it is masked out and
    // compared whole.
    return w.style & BS_TYPEMASK;
}

// The kind is tested as well, because the same low style bits mean something else in other
// classes.
static bool isRadio(const Window& w) {
    return w.kind == Kind::Button &&
           (buttonType(w) == BS_RADIOBUTTON || buttonType(w) == BS_AUTORADIOBUTTON);
}

// The siblings of a control's group: from the control with WS_GROUP at or before it up to the
// next one with WS_GROUP.
static std::vector<HWND> groupOf(HWND hwnd) {
    Window* w = win(hwnd);
    std::vector<HWND> out;
    if (!w || !w->parent) return out;
    const auto& sib = win(w->parent)->children;
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    if (it == sib.end()) return out;
    // With siblings A, B, C and D, where A and D have WS_GROUP, a search for C walks back to A and
    // then collects A, B and C. If none has the style, the walk back ends at the first child.
    auto first = it;
    while (first != sib.begin() && !(win(*first)->style & WS_GROUP)) --first;
    for (auto j = first; j != sib.end(); ++j) {
        // The first control is exempt, or its own WS_GROUP would end the group before it began.
        if (j != first && (win(*j)->style & WS_GROUP)) break;
        out.push_back(*j);
    }
    return out;
}

// The shared end of a mouse click and BM_CLICK. The check state changes before the parent is told,
// so a BN_CLICKED handler that asks for it gets the new value.
void buttonClicked(HWND hwnd) {
    Window* w = win(hwnd);
    if (!w) return;
    switch (buttonType(*w)) {
    case BS_GROUPBOX:
        return;
    case BS_AUTOCHECKBOX:
        // Two states only: a box that is indeterminate becomes checked.
        w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        // Goes round from unchecked to checked to indeterminate and back: 0, 1, 2, 0.
        w->check = (w->check + 1) % 3;
        break;
    case BS_AUTORADIOBUTTON:
        // Clears the other radio buttons of the group. Check boxes and other controls in the same
        // group are passed over.
        for (HWND s : groupOf(hwnd))
            if (Window* o = win(s); o && s != hwnd && isRadio(*o)) o->check = BST_UNCHECKED;
        w->check = BST_CHECKED;
        break;
    // The types that are not automatic keep their check state; it is up to the parent to change it
    // when it gets the notification.
    default:
        break;
    }
    notifyParent(hwnd, BN_CLICKED);
}

LRESULT CALLBACK buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    // Read afresh for each message, because BM_SETSTYLE can turn one type into another.
    UINT type = buttonType(*w);
    bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                     type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    switch (msg) {
    case BM_GETCHECK:
        return checkable ? LRESULT(w->check) : 0;
    case BM_SETCHECK:
        if (checkable) {
            UINT v = UINT(wParam);
            // Only three-state types can hold the indeterminate state; others take it as checked.
            // A value beyond the known states, such as 5, also counts as checked.
            if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                v = BST_CHECKED;
            w->check = v > BST_INDETERMINATE ? BST_CHECKED : v;
        }
        return 0;
    case BM_GETSTATE:
        // The check state is at most 2 and BST_PUSHED is a separate bit, so the two can share one
        // number.
        return LRESULT(w->check | w->buttonState);
    case BM_SETSTATE:
        w->buttonState = wParam ? BST_PUSHED : 0;
        return 0;
    case BM_SETSTYLE:
        // Only the low 16 bits belong to the button class. The high ones, such as WS_VISIBLE and
        // WS_CHILD, must survive a change of type.
        w->style = (w->style & ~0xFFFFu) | (DWORD(wParam) & 0xFFFFu);
        return 0;
    case BM_CLICK:
        if (!(w->style & WS_DISABLED)) buttonClicked(hwnd);
        return 0;
    case BM_SETIMAGE: {
        // The former image goes back to the caller. Nothing is freed here, so its owner stays
        // responsible for it.
        HGDIOBJ old = w->image;
        w->image = reinterpret_cast<HGDIOBJ>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(w->image);
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, and is treated as a press so
    // that fast clicking loses none.
    case WM_LBUTTONDBLCLK:
        if (type != BS_GROUPBOX) {
            SetFocus(hwnd);
            // Moving the focus runs other handlers, which may destroy this button, so its record
            // is looked up again.
            if ((w = win(hwnd))) w->buttonState = BST_PUSHED;
        }
        return 0;
    case WM_LBUTTONUP:
        // A release counts only if the button took the press. The state is cleared first, so the
        // parent finds the button up and the same press cannot fire twice.
        if (w->buttonState & BST_PUSHED) {
            w->buttonState = 0;
            buttonClicked(hwnd);
        }
        return 0;
    default:
        return builtinDefault(*w, msg, wParam, lParam);
    }
}

// ---- Edits ---------------------------------------------------------------------------------

static void editChanged(HWND hwnd) {
    notifyParent(hwnd, EN_UPDATE);
    notifyParent(hwnd, EN_CHANGE);
}

// Replaces the selected part of the text, or inserts at the caret when nothing is selected, and
// leaves the caret after the new text. With "hello", a selection from 1 to 3 and "X", the result
// is "hXlo" with the caret at 2. byPerson applies the length limit, which text set by the program
// is spared.
static void editReplaceSelection(Window& w, const std::string& s, bool byPerson) {
    size_t a = std::min(w.selStart, w.selEnd), b = std::max(w.selStart, w.selEnd);
    // The offsets may be left over from a longer text, and substr throws when it starts beyond the
    // end.
    a = std::min(a, w.text.size());
    b = std::min(b, w.text.size());
    std::string next = w.text.substr(0, a) + s + w.text.substr(b);
    // Text that would be too long is refused whole, not cut to fit: the parent gets EN_MAXTEXT,
    // and text and selection stay as they were.
    if (byPerson && next.size() > w.limit) {
        notifyParent(w.handle, EN_MAXTEXT);
        return;
    }
    w.text = next;
    // Set before the notifications, so that a handler sees text and caret in agreement.
    w.selStart = w.selEnd = a + s.size();
    editChanged(w.handle);
}

void editTypeChar(HWND hwnd, char c) {
    // Sent as a message so that it takes the same path as a real key. The cast keeps a character
    // such as 0xE9 at 233 instead of a sign-extended value.
    SendMessageA(hwnd, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
}

// A typed character, unless the edit is read-only: backspace, a new line where the edit takes
// one, or a printable character that the edit's style allows (digits only, upper or lower case).
static void editChar(Window& w, char c) {
    if (w.style & ES_READONLY) return;
    if (c == '\b') {
        // With nothing selected, the selection is stretched back over one character and then
        // deleted like any other: in "abc" with the caret at 3, it covers 2 to 3 and "c" goes. At
        // the start there is nothing to delete.
        if (w.selStart == w.selEnd) {
            if (w.selStart == 0) return;
            w.selStart = std::min(w.selStart, w.text.size()) - 1;
        }
        editReplaceSelection(w, "", true);
        return;
    }
    if (c == '\r' || c == '\n') {
        // The edit needs both styles to take a new line. The line break is stored as two
        // characters, and both count towards the limit.
        if ((w.style & ES_MULTILINE) && (w.style & ES_WANTRETURN))
            editReplaceSelection(w, "\r\n", true);
        return;
    }
    // Without the cast, characters above 127 would be negative where char is signed, and would be
    // dropped as control codes.
    if (static_cast<unsigned char>(c) < 32) return;
    if ((w.style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) {
        MessageBeep(0);
        return;
    }
    if (w.style & ES_UPPERCASE) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (w.style & ES_LOWERCASE) c = char(std::tolower(static_cast<unsigned char>(c)));
    editReplaceSelection(w, std::string(1, c), true);
}

// The mouse press is dealt with first, then editCaretKeys gets its chance at the message, and only
// what it does not take reaches the switch.
LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    if (msg == WM_LBUTTONDOWN) {
        // Has to be read before SetFocus, after which the edit would have the focus in either
        // case.
        bool hadFocus = GetFocus() == hwnd;
        SetFocus(hwnd);
        // A click into an edit that had the keyboard places the caret; the first click keeps
        // the selection of everything that focusing gives.
        if ((w = win(hwnd)) && hadFocus) editCaretKeys(*w, msg, wParam, lParam);
        return 0;
    }
    if (editCaretKeys(*w, msg, wParam, lParam)) return 0;
    switch (msg) {
    case WM_SETTEXT:
        // A null pointer gives an empty text. Neither the length limit nor the read-only style
        // holds back text set this way.
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        w->selStart = w->selEnd = 0;
        editChanged(hwnd);
        return TRUE;
    case WM_CHAR:
        editChar(*w, char(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == WPARAM(VK_DELETE) && !(w->style & ES_READONLY)) {
            // With no selection, Delete takes in the character after the caret, and the shared
            // replacement then removes it.
            if (w->selStart == w->selEnd && w->selEnd < w->text.size()) ++w->selEnd;
            editReplaceSelection(*w, "", true);
        } else if (wParam == WPARAM(VK_HOME)) {
            w->selStart = w->selEnd = 0;
        } else if (wParam == WPARAM(VK_END)) {
            w->selStart = w->selEnd = w->text.size();
        }
        return 0;
    case EM_SETSEL: {
        long s = long(intptr_t(wParam)), e = long(lParam);
        long n = long(w->text.size());
        // A negative start drops the selection and leaves the caret at its moving end.
        if (s < 0) {
            w->selStart = w->selEnd = std::min(w->selEnd, w->text.size());
            return 0;
        }
        // A negative or too large end means the end of the text, so 0 and -1 select everything.
        if (e < 0 || e > n) e = n;
        if (s > n) s = n;
        // The two are stored as given, even with the start after the end, because selEnd is where
        // the caret stands. Code that needs them in order sorts them itself.
        w->selStart = size_t(s);
        w->selEnd = size_t(e);
        return 0;
    }
    case EM_GETSEL: {
        DWORD s = DWORD(std::min(w->selStart, w->selEnd)),
              e = DWORD(std::max(w->selStart, w->selEnd));
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = s;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = e;
        // The packed answer has only 16 bits for each position; in longer text, the pointers give
        // the full values.
        return MAKELRESULT(s, e);
    }
    case EM_REPLACESEL:
        // The program's own replacement ignores the length limit, and a null pointer just deletes
        // the selection.
        editReplaceSelection(*w, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
        return 0;
    case EM_LIMITTEXT:
        // Zero lifts the limit to a very large number instead of forbidding all text.
        w->limit = wParam ? size_t(wParam) : size_t(0x7FFFFFFE);
        return 0;
    case EM_GETLIMITTEXT:
        return LRESULT(w->limit);
    case EM_SETREADONLY:
        if (wParam)
            w->style |= ES_READONLY;
        else
            w->style &= ~ES_READONLY;
        return TRUE;
    case WM_SETFOCUS:
        // Taking the focus selects the whole text, so the next character typed replaces it. This
        // is done before the parent hears of the focus.
        w->selStart = 0;
        w->selEnd = w->text.size();
        notifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        notifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    default:
        return builtinDefault(*w, msg, wParam, lParam);
    }
}

// ---- Statics -------------------------------------------------------------------------------

LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    switch (msg) {
    case STM_SETIMAGE: {
        HGDIOBJ old = w->image;
        w->image = reinterpret_cast<HGDIOBJ>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(w->image);
    case WM_LBUTTONUP:
        // Without SS_NOTIFY a click is swallowed and the parent hears nothing.
        if (w->style & SS_NOTIFY) notifyParent(hwnd, STN_CLICKED);
        return 0;
    default:
        return builtinDefault(*w, msg, wParam, lParam);
    }
}

// ---- Combo boxes ---------------------------------------------------------------------------

static bool lessNoCase(const std::string& a, const std::string& b) {
    // Folds case with the same function as comboFind, so sorting and searching treat letters
    // alike.
    return lower(a) < lower(b);
}

// Searches in a circle, beginning after start and trying start itself last: with four items and a
// start of 2 the order is 3, 0, 1, 2. A start of -1 begins at the first item. Case is ignored;
// exact compares whole items, otherwise the item only has to begin with the text.
static LRESULT comboFind(const Window& w, WPARAM start, LPARAM text, bool exact) {
    if (!text) return CB_ERR;
    std::string key = lower(reinterpret_cast<const char*>(text));
    int n = int(w.items.size());
    int from = int(intptr_t(start));
    if (from < -1 || from >= n) from = -1;
    // An empty list never enters the loop, so the division by n is not reached with zero.
    for (int k = 1; k <= n; ++k) {
        int i = (from + k) % n;
        std::string item = lower(w.items[i]);
        if (exact ? item == key : item.compare(0, key.size(), key) == 0) return i;
    }
    return CB_ERR;
}

// Keeps the selected index and the shown text in step, so a selection should be changed through
// here. The index must be valid, or negative for no selection. The parent is not notified.
static void comboSelect(Window& w, int index) {
    w.curSel = index;
    w.text = index >= 0 ? w.items[index] : std::string();
}

// The messages that change the list: its items, their data and the room kept for them. False
// for any other message.
static bool comboListMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    int n = int(w.items.size());
    const char* s = reinterpret_cast<const char*>(lParam);
    // Stores the reply and returns true, which tells comboProc that the message was taken even
    // when the reply is an error.
    auto answer = [&](LRESULT r) {
        result = r;
        return true;
    };
    switch (msg) {
    case CB_ADDSTRING: {
        std::string t = s ? s : "";
        int at = n;
        // Places the new item after any equal ones, and relies on the list being in order already:
        // "banana" added to "apple" and "Pear" goes to index 1.
        if (w.style & CBS_SORT)
            at = int(std::upper_bound(w.items.begin(), w.items.end(), t, lessNoCase) -
                     w.items.begin());
        w.items.insert(w.items.begin() + at, t);
        // itemData runs parallel to items, so every insertion and removal has to be made in both
        // at the same index.
        w.itemData.insert(w.itemData.begin() + at, 0);
        // The selection follows its item: with index 2 selected, an insertion at 1 makes it 3. No
        // selection is -1 and is never moved, since at is not negative.
        if (w.curSel >= at) ++w.curSel;
        return answer(at);
    }
    case CB_INSERTSTRING: {
        int at = int(intptr_t(wParam));
        // -1 appends. Unlike CB_ADDSTRING, this message puts the item where it is told, even in a
        // sorted list.
        if (at == -1) at = n;
        if (at < 0 || at > n) return answer(CB_ERR);
        w.items.insert(w.items.begin() + at, s ? s : "");
        w.itemData.insert(w.itemData.begin() + at, 0);
        if (w.curSel >= at) ++w.curSel;
        return answer(at);
    }
    case CB_DELETESTRING: {
        int at = int(intptr_t(wParam));
        if (at < 0 || at >= n) return answer(CB_ERR);
        w.items.erase(w.items.begin() + at);
        w.itemData.erase(w.itemData.begin() + at);
        // Deleting the selected item clears the selection and the text; deleting an earlier one
        // moves the index down with its item.
        if (w.curSel == at)
            comboSelect(w, -1);
        else if (w.curSel > at)
            --w.curSel;
        return answer(LRESULT(w.items.size()));
    }
    case CB_RESETCONTENT:
        w.items.clear();
        w.itemData.clear();
        comboSelect(w, -1);
        return answer(CB_OKAY);
    case CB_GETITEMDATA: {
        int at = int(intptr_t(wParam));
        // Item data may itself be -1, so an answer of CB_ERR does not prove that the index was
        // wrong.
        return answer(at < 0 || at >= n ? CB_ERR : w.itemData[at]);
    }
    case CB_SETITEMDATA: {
        int at = int(intptr_t(wParam));
        if (at < 0 || at >= n) return answer(CB_ERR);
        w.itemData[at] = lParam;
        return answer(TRUE);
    }
    case CB_INITSTORAGE:
        // The room asked for adds up: with 3 items, a request for 10 gives 13, and a further one
        // for 5 gives 18. The items themselves do not change.
        w.reserved = std::max(w.reserved, w.items.size()) + size_t(wParam);
        w.items.reserve(w.reserved);
        w.itemData.reserve(w.reserved);
        return answer(LRESULT(w.reserved));
    default:
        return false;
    }
}

LRESULT CALLBACK comboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    LRESULT result = 0;
    if (comboListMessage(*w, msg, wParam, lParam, result)) return result;
    int n = int(w->items.size());
    switch (msg) {
    case CB_GETCOUNT:
        return n;
    case CB_GETCURSEL:
        return w->curSel;
    case CB_SETCURSEL: {
        int at = int(intptr_t(wParam));
        if (at < 0 || at >= n) {
            // An index out of range, usually -1, is how a caller clears the selection, and the
            // answer is CB_ERR even then.
            comboSelect(*w, -1);
            return CB_ERR;
        }
        comboSelect(*w, at);
        return at;
    }
    case CB_GETLBTEXT: {
        int at = int(intptr_t(wParam));
        if (at < 0 || at >= n || !lParam) return CB_ERR;
        std::strcpy(reinterpret_cast<char*>(lParam), w->items[at].c_str());
        return LRESULT(w->items[at].size());
    }
    // The length leaves out the terminating null, so a buffer for CB_GETLBTEXT needs one byte
    // more.
    case CB_GETLBTEXTLEN: {
        int at = int(intptr_t(wParam));
        if (at < 0 || at >= n) return CB_ERR;
        return LRESULT(w->items[at].size());
    }
    case CB_FINDSTRING:
        return comboFind(*w, wParam, lParam, false);
    case CB_FINDSTRINGEXACT:
        return comboFind(*w, wParam, lParam, true);
    case CB_SELECTSTRING: {
        // Matches by the beginning of the item. When nothing matches, the present selection stays.
        LRESULT at = comboFind(*w, wParam, lParam, false);
        if (at != CB_ERR) comboSelect(*w, int(at));
        return at;
    }
    case CB_SHOWDROPDOWN:
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return FALSE;
    case CB_LIMITTEXT:
        return TRUE;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_SETTEXT:
        // A drop-down list can show only one of its items, so setting its text means selecting the
        // item that equals it, ignoring case. With no such item the selection is left alone and
        // the caller gets CB_ERR.
        if ((w->style & 0x3) == CBS_DROPDOWNLIST) {
            LRESULT at = comboFind(*w, WPARAM(-1), lParam, true);
            if (at == CB_ERR) return CB_ERR;
            comboSelect(*w, int(at));
            return TRUE;
        }
        return builtinDefault(*w, msg, wParam, lParam);
    default:
        return builtinDefault(*w, msg, wParam, lParam);
    }
}

// ---- Up-down controls ----------------------------------------------------------------------

static std::string formatPosition(const Window& w, int pos) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", pos);
    std::string s = buf;
    if (w.style & UDS_NOTHOUSANDS) return s;
    // The sign is set aside so that it is not counted as a digit; otherwise -100 would come out as
    // "-,100".
    std::string digits = s[0] == '-' ? s.substr(1) : s;
    std::string out;
    int k = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++k) {
        // Counts digits from the right and puts a comma in front of each full group of three when
        // another digit follows: -1234567 becomes "-1,234,567".
        if (k && k % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
    }
    return s[0] == '-' ? "-" + out : out;
}

// Does nothing unless the style asks for it and the buddy still exists. An edit as buddy answers
// the new text with its usual change notifications, so the parent may be called from inside this.
static void showInBuddy(Window& w) {
    if ((w.style & UDS_SETBUDDYINT) && win(w.buddy))
        SetWindowTextA(w.buddy, formatPosition(w, w.udPos).c_str());
}

// Brings udPos up to date with what has been typed in the buddy. True also covers having no buddy
// to read; false means the text is no number, and udPos then keeps its last value. The number read
// is not held to the range here.
static bool readBuddy(Window& w) {
    if (!(w.style & UDS_SETBUDDYINT) || !win(w.buddy)) return true;
    std::string t = HostWindowText(w.buddy), digits;
    // Commas and spaces are dropped, so text written by formatPosition reads back: "1,234" gives
    // 1234.
    for (char c : t)
        if (c != ',' && c != ' ') digits += c;
    // strtol would turn an empty text into 0 and leave nothing behind to show the failure.
    if (digits.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(digits.c_str(), &end, 10);
    if (*end) return false;
    w.udPos = int(v);
    return true;
}

static int clampPos(const Window& w, int pos) {
    // The range may be set upside down, and std::clamp needs its bounds in order. With a minimum
    // of 100 and a maximum of 0, position 120 becomes 100.
    int lo = std::min(w.udMin, w.udMax), hi = std::max(w.udMin, w.udMax);
    return std::clamp(pos, lo, hi);
}

// Takes the control's width out of its buddy, so the pair fills the space the buddy had: a buddy
// from 0 to 100 and a width of 16 give 0 to 84 and 84 to 100. Each call narrows the buddy again,
// so it belongs to attaching one, not to ordinary moves.
void placeUpDown(HWND hwnd) {
    Window* w = win(hwnd);
    if (!w) return;
    Window* b = win(w->buddy);
    if (!b || !(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    int width = w->rect.right - w->rect.left;
    RECT br = b->rect;
    if (w->style & UDS_ALIGNRIGHT) {
        w->rect = RECT{br.right - width, br.top, br.right, br.bottom};
        b->rect.right -= width;
    } else {
        w->rect = RECT{br.left, br.top, br.left + width, br.bottom};
        b->rect.left += width;
    }
}

// One step up (direction 1) or down (-1): read the buddy, ask the parent, move, show the number,
// then send the scroll messages. False means only that the window does not exist; a step the
// parent refuses still returns true.
bool upDownStep(HWND hwnd, int direction) {
    Window* w = win(hwnd);
    if (!w) return false;
    readBuddy(*w);
    NMUPDOWN nm{};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = UINT_PTR(w->id);
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = w->udPos;
    // A step up always heads for udMax. With a range set upside down, such as 100 to 0, that means
    // subtracting 1.
    nm.iDelta = direction * (w->udMax >= w->udMin ? 1 : -1);
    HWND parent = w->parent;
    if (SendMessageA(parent, WM_NOTIFY, WPARAM(w->id), reinterpret_cast<LPARAM>(&nm)) != 0)
        return true;
    // The parent's handler may have destroyed the control, so the record is looked up again before
    // it is changed.
    if (!(w = win(hwnd))) return true;
    int lo = std::min(w->udMin, w->udMax), hi = std::max(w->udMin, w->udMax);
    // Taken from nm, not from the earlier values, because the parent may have altered the step in
    // its handler.
    int next = nm.iPos + nm.iDelta;
    // In a range of 0 to 10, a step up from 10 goes to 0 with UDS_WRAP and stays at 10 without it.
    if (next < lo || next > hi)
        next = (w->style & UDS_WRAP) ? (next > hi ? lo : hi) : clampPos(*w, next);
    w->udPos = next;
    showInBuddy(*w);
    UINT scroll = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // The position travels in the high 16 bits, so a larger one arrives cut off and has to be
    // asked for with UDM_GETPOS32. The buddy already shows the new number by now.
    SendMessageA(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, next),
                 reinterpret_cast<LPARAM>(hwnd));
    SendMessageA(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, next), reinterpret_cast<LPARAM>(hwnd));
    return true;
}

LRESULT CALLBACK upDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    switch (msg) {
    case UDM_SETRANGE:
        // The maximum is in the low word and the minimum in the high one. The casts to short bring
        // back negative limits: 0xFFFF is -1.
        w->udMax = short(LOWORD(lParam));
        w->udMin = short(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE:
        return MAKELRESULT(WORD(w->udMax), WORD(w->udMin));
    case UDM_SETRANGE32:
        // Here the minimum comes first, in wParam, the other way round from the 16-bit message.
        w->udMin = int(intptr_t(wParam));
        w->udMax = int(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = w->udMin;
        if (lParam) *reinterpret_cast<int*>(lParam) = w->udMax;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = w->udPos;
        // The 16-bit form goes through short to keep its sign. Either way the position is held to
        // the range before it is stored and shown.
        w->udPos = clampPos(*w, msg == UDM_SETPOS ? int(short(LOWORD(lParam))) : int(lParam));
        showInBuddy(*w);
        return old;
    }
    case UDM_GETPOS: {
        bool ok = readBuddy(*w);
        // A high word of 1 says that the buddy's text could not be read, and the low word is then
        // the last good position.
        return MAKELRESULT(WORD(w->udPos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = readBuddy(*w);
        // The flag reports an error, so it is the opposite of ok.
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
        return w->udPos;
    }
    case UDM_SETBUDDY: {
        HWND old = w->buddy;
        // Stored first, because both calls that follow work on w->buddy.
        w->buddy = reinterpret_cast<HWND>(wParam);
        placeUpDown(hwnd);
        showInBuddy(*w);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(w->buddy);
    case UDM_SETBASE:
    case UDM_GETBASE:
        // Only decimal is offered, in keeping with the way positions are written and read back.
        return 10;
    default:
        return builtinDefault(*w, msg, wParam, lParam);
    }
}

} // namespace hostui

using namespace hostui;

// Creates the control and sets it up through its own messages. Range and position go in 16-bit
// form, so values outside -32768 to 32767 do not arrive whole. Returns null if the window could
// not be made.
HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id,
                         HINSTANCE hinst, HWND buddy, int upper, int lower, int pos) {
    HWND h = createWindow(0, UPDOWN_CLASSA, "", style | WS_CHILD, x, y, cx, cy, parent, id, nullptr,
                          hinst, nullptr, nullptr);
    if (!h) return nullptr;
    // The range has to be set before the position, which is clamped to it. The buddy is attached
    // in between, so that the final position is written into it.
    SendMessageA(h, UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
    if (buddy) SendMessageA(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    SendMessageA(h, UDM_SETPOS, 0, MAKELPARAM(pos, 0));
    return h;
}
