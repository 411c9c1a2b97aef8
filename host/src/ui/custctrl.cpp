// The host's custom controls: buttons, edits, spinners and colour swatches. Each window owns
// one control object; the Get calls hand out that object and keep it alive until released,
// even past the window's end (its calls then do nothing).
#include "text.h"
#include "wm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostui {

// Base of the four controls. It keeps the window's handle, not a Window pointer, and looks the
// window up through win() on every use, so an object that outlives its window finds null there
// instead of a dangling pointer.
class CustomControl {
public:
    virtual ~CustomControl() = default;
    HWND hwnd = nullptr;
    // Counts outstanding Get calls, not shared_ptr owners: handOut raises it and giveBack lowers
    // it.
    int refs = 0;
    bool alive() const { return win(hwnd) != nullptr; }
    int id() const {
        Window* w = win(hwnd);
        return w ? w->id : 0;
    }
    HWND parent() const {
        Window* w = win(hwnd);
        return w ? w->parent : nullptr;
    }
};

// Holds one owning pointer per handed-out object, however often it was handed out. The key is the
// raw address, so a release can find the entry from the pointer alone.
static std::map<CustomControl*, std::shared_ptr<CustomControl>>& handedOut() {
    static std::map<CustomControl*, std::shared_ptr<CustomControl>> h;
    return h;
}

// The cast comes before the count: asking for the wrong kind of control returns null and leaves
// nothing to release. Each non-null result needs one matching release.
template <class T> static T* handOut(HWND hwnd) {
    Window* w = win(hwnd);
    if (!w || !w->custom) return nullptr;
    T* t = dynamic_cast<T*>(w->custom.get());
    if (!t) return nullptr;
    ++w->custom->refs;
    // A repeated Get writes the same entry again. After two Gets refs is 2 with one entry; the
    // first release leaves 1, the second erases the entry.
    handedOut()[w->custom.get()] = w->custom;
    return t;
}

// The map is searched before the count is touched, so one release too many does nothing while the
// window still holds the object.
static void giveBack(CustomControl* c) {
    if (!c) return;
    auto it = handedOut().find(c);
    if (it == handedOut().end()) return;
    // Erasing drops the map's ownership. If the window no longer holds the object either, this
    // destroys it, so c must not be used after this line.
    if (--c->refs <= 0) handedOut().erase(it);
}

// The interfaces do not derive from CustomControl, so its members cannot override their virtuals.
// The macro writes the same overrides into each control class instead.
#define HOST_COMMON_CONTROL_METHODS                                                                \
    HWND GetHwnd() override {                                                                      \
        return alive() ? hwnd : nullptr;                                                           \
    }                                                                                              \
    void Enable(BOOL onOff) override {                                                             \
        EnableWindow(hwnd, onOff);                                                                 \
    }                                                                                              \
    void Disable() override {                                                                      \
        EnableWindow(hwnd, FALSE);                                                                 \
    }                                                                                              \
    BOOL IsEnabled() override {                                                                    \
        return IsWindowEnabled(hwnd);                                                              \
    }

// Cuts the text to size - 1 characters and ends it with a zero: "hello" into a buffer of 4 gives
// "hel". A null buffer or a size below 1 is left untouched.
static void copyOut(const std::string& s, char* buf, int size) {
    if (!buf || size <= 0) return;
    size_t n = std::min(s.size(), size_t(size - 1));
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
}

class ButtonImpl : public CustomControl, public ICustButton {
public:
    HOST_COMMON_CONTROL_METHODS
    void GetText(char* buf, int bufSize) override { copyOut(HostWindowText(hwnd), buf, bufSize); }
    void SetText(const char* text) override { SetWindowTextA(hwnd, text); }
    // The order of the four indexes must match the state number worked out in paintCustomControl:
    // bit 0 is down, bit 1 is disabled. The last two arguments are ignored, since painting asks
    // the image list for its size.
    void SetImage(HIMAGELIST list, int outEnabled, int inEnabled, int outDisabled, int inDisabled,
                  int, int) override {
        images = list;
        index[0] = outEnabled, index[1] = inEnabled, index[2] = outDisabled, index[3] = inDisabled;
    }
    void SetType(int t) override { type = t; }
    int GetType() override { return type; }
    // Changes the state without telling the parent; a click through custButtonClick does tell it.
    void SetCheck(BOOL c) override { checked = c != 0; }
    BOOL IsChecked() override { return checked; }
    void SetTooltip(BOOL onOff, const char* text) override { tooltip = onOff && text ? text : ""; }
    void SetHighlightColor(COLORREF c) override { highlight = c; }
    // The pointer leads into the object's own string, so it holds only until the next SetTooltip
    // or the object's end.
    const char* GetTooltip() override { return tooltip.c_str(); }
    HIMAGELIST GetImageList() override { return images; }
    int GetImageIndex(int state) override {
        return images && state >= 0 && state < 4 ? index[state] : -1;
    }

    int type = CBT_PUSH;
    bool checked = false;
    std::string tooltip;
    HIMAGELIST images = nullptr;
    int index[4] = {-1, -1, -1, -1};
    // 0 stands for "not set": a checked button is then painted in a built-in colour.
    COLORREF highlight = 0;
};

class SpinnerImpl;

class EditImpl : public CustomControl, public ICustEdit {
public:
    HOST_COMMON_CONTROL_METHODS
    void GetText(char* buf, int bufSize) override { copyOut(HostWindowText(hwnd), buf, bufSize); }
    void SetText(const char* text) override { SetWindowTextA(hwnd, text); }
    void SetText(int value) override { SetWindowTextA(hwnd, std::to_string(value).c_str()); }
    // The precision limit also keeps the text inside the buffer: the largest float has 39 digits,
    // and with a sign, a point, 20 decimals and the closing zero that makes 62 of 64 bytes.
    void SetText(float value, int precision) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(precision, 0, 20), double(value));
        SetWindowTextA(hwnd, buf);
    }
    // The whole text must be a number, apart from spaces after it: "12 " gives 12, while "12.5"
    // stops at the point and gives 0 with *valid false. Empty text is invalid too. Pass valid to
    // tell a real 0 from a failure.
    int GetInt(BOOL* valid) override {
        std::string t = HostWindowText(hwnd);
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        bool ok = end != t.c_str() && onlySpaces(end);
        if (valid) *valid = ok;
        return ok ? int(v) : 0;
    }
    float GetFloat(BOOL* valid) override {
        std::string t = HostWindowText(hwnd);
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        bool ok = end != t.c_str() && onlySpaces(end);
        if (valid) *valid = ok;
        return ok ? float(v) : 0.0f;
    }
    void SetLeading(int) override {}
    void WantReturn(BOOL yes) override { wantReturn = yes != 0; }
    // Reading clears the flag, so one Enter is reported once. custEditCommit sets it before it
    // sends WM_CUSTEDIT_ENTER, so the parent can ask from within that message.
    BOOL GotReturn() override {
        BOOL r = gotReturn;
        gotReturn = false;
        return r;
    }
    void GiveFocus() override { SetFocus(hwnd); }
    BOOL HasFocus() override { return GetFocus() == hwnd && alive(); }
    // Checked where typed characters arrive in custEditProc; the WM_SETTEXT branch there does not
    // look at it.
    void SetReadOnly(BOOL yes) override { readOnly = yes != 0; }

    static bool onlySpaces(const char* s) {
        while (*s == ' ') ++s;
        return *s == 0;
    }
    bool wantReturn = false, gotReturn = false, readOnly = false;
    bool dirty = false;     // typed into since the last WM_CUSTEDIT_ENTER
    HWND spinner = nullptr; // the spinner linked to this edit
};

class SpinnerImpl : public CustomControl, public ISpinnerControl {
public:
    HOST_COMMON_CONTROL_METHODS
    float GetFVal() override { return value; }
    int GetIVal() override { return int(std::lround(value)); }
    void SetAutoScale(BOOL on) override { autoScale = on != 0; }
    void SetScale(float s) override { scale = s; }
    float GetScale() override { return scale; }
    void SetValue(float v, int notify) override { set(v, notify != 0); }
    void SetValue(int v, int notify) override { set(float(v), notify != 0); }
    // Until an edit is linked, the overload called decides between whole and fractional values;
    // afterwards the edit type does. isInt is set before limits() because clamping the current
    // value depends on it.
    void SetLimits(int lo, int hi, int limitCurValue) override {
        if (!edit) isInt = true;
        limits(float(lo), float(hi), limitCurValue != 0);
    }
    void SetLimits(float lo, float hi, int limitCurValue) override {
        if (!edit) isInt = false;
        limits(lo, hi, limitCurValue != 0);
    }
    float GetFMin() override { return minimum; }
    float GetFMax() override { return maximum; }
    int GetIMin() override { return int(std::lround(minimum)); }
    int GetIMax() override { return int(std::lround(maximum)); }
    // The link is stored on both sides. The old edit is let go first, so its commits no longer
    // drive this spinner. A new edit then has its text replaced by the spinner's value, unless the
    // spinner is indeterminate.
    void LinkToEdit(HWND e, EditSpinnerType type) override {
        if (Window* old = win(edit); old && old->custom)
            if (auto* oe = dynamic_cast<EditImpl*>(old->custom.get())) oe->spinner = nullptr;
        edit = e;
        editType = type;
        isInt = type == EDITTYPE_INT || type == EDITTYPE_POS_INT || type == EDITTYPE_TIME;
        if (Window* we = win(e); we && we->custom)
            if (auto* ee = dynamic_cast<EditImpl*>(we->custom.get())) ee->spinner = hwnd;
        show();
    }
    // Only the display goes blank: value is kept, GetFVal still returns it, and turning the state
    // off shows it again.
    void SetIndeterminate(BOOL on) override {
        indeterminate = on != 0;
        if (indeterminate && win(edit))
            SetWindowTextA(edit, "");
        else
            show();
    }
    BOOL IsIndeterminate() override { return indeterminate; }
    void SetResetValue(float v) override { resetValue = v; }
    void SetResetValue(int v) override { resetValue = float(v); }
    EditSpinnerType GetEditType() override { return editType; }

    // Rounds before clamping: with whole numbers and limits 0 to 10, 3.6 becomes 4 and 12.2
    // becomes 12, then 10. std::clamp needs minimum <= maximum, which limits() ensures.
    float clampValue(float v) const {
        if (isInt) v = float(std::lround(v));
        return std::clamp(v, minimum, maximum);
    }
    // Limits given in reverse are swapped. Without limitCur the value may stay outside the new
    // range until the next set or step. The parent is not told in either case.
    void limits(float lo, float hi, bool limitCur) {
        minimum = std::min(lo, hi);
        maximum = std::max(lo, hi);
        if (limitCur) {
            value = clampValue(value);
            show();
        }
    }
    // An indeterminate spinner leaves its edit alone, so code that gives it a value must clear
    // that flag before calling this.
    void show() {
        if (!win(edit) || indeterminate) return;
        char buf[64];
        if (isInt)
            std::snprintf(buf, sizeof buf, "%d", int(std::lround(value)));
        else
            std::snprintf(buf, sizeof buf, "%.3f", double(value));
        SetWindowTextA(edit, buf);
    }
    // The low word carries the control id, the high word the drag flag. The static_cast matters:
    // ISpinnerControl is a second base whose address can differ from the object's, and the
    // receiver reads lParam as that interface.
    void changed(bool dragging) {
        SendMessageA(parent(), CC_SPINNER_CHANGE, MAKEWPARAM(id(), dragging ? TRUE : FALSE),
                     reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(this)));
    }
    // The order counts: show() would return early if the flag were still set, and the parent is
    // told last so that its handler finds the new value and text in place.
    void set(float v, bool notify) {
        value = clampValue(v);
        indeterminate = false;
        show();
        if (notify) changed(false);
    }

    float value = 0, minimum = -1e30f, maximum = 1e30f, scale = 1.0f, resetValue = 0;
    bool isInt = false, autoScale = false, indeterminate = false;
    HWND edit = nullptr;
    EditSpinnerType editType = EDITTYPE_FLOAT;
};

class SwatchImpl : public CustomControl, public IColorSwatch {
public:
    HOST_COMMON_CONTROL_METHODS
    COLORREF GetColor() override { return color; }
    // Keeps the three colour bytes and drops the top one. With notify set, the parent is told even
    // if the colour is the same as before.
    COLORREF SetColor(COLORREF c, int notify) override {
        COLORREF old = color;
        color = c & 0xFFFFFF;
        if (notify) changed();
        return old;
    }
    void SetModal() override { modal = true; }
    BOOL IsModal() override { return modal; }
    void Activate(int onOff) override { active = onOff != 0; }
    void SetName(const char* n) override { name = n ? n : ""; }
    const char* GetName() override { return name.c_str(); }

    void changed() {
        SendMessageA(parent(), CC_COLOR_CHANGE, MAKEWPARAM(id(), TRUE),
                     reinterpret_cast<LPARAM>(static_cast<IColorSwatch*>(this)));
    }
    COLORREF color = 0;
    bool modal = false, active = false;
    std::string name;
};

void attachCustomControl(Window& w) {
    switch (w.kind) {
    case Kind::CustButton:
        w.custom = std::make_shared<ButtonImpl>();
        break;
    case Kind::CustEdit:
        w.custom = std::make_shared<EditImpl>();
        break;
    case Kind::Spinner:
        w.custom = std::make_shared<SpinnerImpl>();
        break;
    case Kind::ColorSwatch:
        w.custom = std::make_shared<SwatchImpl>();
        break;
    default:
        // Other kinds get no control object, so this must leave before the line below, which needs
        // one.
        return;
    }
    // Every lookup of the control goes through this handle, so w.handle must be set before the
    // control is attached.
    w.custom->hwnd = w.handle;
}

// Like handOut but without counting: the pointer is borrowed. Callers that use it after sending
// messages hold a shared_ptr of their own.
template <class T> static T* implOf(HWND hwnd) {
    Window* w = win(hwnd);
    return w && w->custom ? dynamic_cast<T*>(w->custom.get()) : nullptr;
}

bool custButtonClick(HWND hwnd) {
    ButtonImpl* b = implOf<ButtonImpl>(hwnd);
    if (!b || !IsWindowEnabled(hwnd)) return false;
    // The check flips before the parent is notified, so a handler that asks IsChecked sees the new
    // state.
    if (b->type == CBT_CHECK) b->checked = !b->checked;
    notifyParent(hwnd, BN_CLICKED);
    return true;
}

std::string customTooltip(HWND hwnd) {
    ButtonImpl* b = implOf<ButtonImpl>(hwnd);
    return b ? b->tooltip : std::string();
}

// Takes the typed text as the spinner's value and writes the accepted form back. With whole
// numbers and limits 0 to 10, "12.7" rounds to 13, is clamped to 10, and the edit then reads "10".
// The parent hears of it even if the value is unchanged.
bool spinnerSetFromEdit(HWND spinner) {
    SpinnerImpl* s = implOf<SpinnerImpl>(spinner);
    if (!s || !win(s->edit)) return false;
    std::string t = HostWindowText(s->edit);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !EditImpl::onlySpaces(end)) {
        s->show(); // what is no number gives the old value back
        return false;
    }
    s->set(float(v), false);
    s->changed(false);
    return true;
}

bool custEditCommit(HWND hwnd, bool byEnter) {
    EditImpl* e = implOf<EditImpl>(hwnd);
    if (!e) return false;
    if (!byEnter && !e->dirty) return true; // leaving an untouched edit says nothing
    // Cleared before any message goes out: if a handler takes the focus away, the resulting
    // WM_KILLFOCUS finds the edit untouched and does not commit a second time.
    e->dirty = false;
    e->gotReturn = byEnter;
    // The spinner goes first, so by the time WM_CUSTEDIT_ENTER arrives the parent can read the
    // clamped value.
    if (win(e->spinner)) spinnerSetFromEdit(e->spinner);
    // Looked up afresh, because the parent's handler for the spinner change may have destroyed
    // this edit.
    if (Window* w = win(hwnd))
        SendMessageA(w->parent, WM_CUSTEDIT_ENTER, WPARAM(w->id), reinterpret_cast<LPARAM>(hwnd));
    return true;
}

// Steps the spinner by program with the messages of a mouse. For 3 steps a drag sends one
// button-down, up to three changes and one button-up; without drag each step is a full click with
// its own down and up.
bool spinnerSteps(HWND hwnd, int steps, bool drag) {
    SpinnerImpl* s = implOf<SpinnerImpl>(hwnd);
    if (!s || !IsWindowEnabled(hwnd)) return false;
    auto press = [&] {
        SendMessageA(s->parent(), CC_SPINNER_BUTTONDOWN, MAKEWPARAM(s->id(), 0),
                     reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(s)));
    };
    auto release = [&] {
        SendMessageA(s->parent(), CC_SPINNER_BUTTONUP, MAKEWPARAM(s->id(), TRUE),
                     reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(s)));
    };
    float step = s->scale;
    // A whole-number spinner moves by at least 1, or rounding could swallow the step: a scale of
    // 0.25 becomes 1, and 2.5 becomes 3.
    if (s->isInt) step = std::max(1.0f, std::round(step));
    int dir = steps >= 0 ? 1 : -1;
    int n = std::abs(steps);
    auto one = [&](bool dragging) {
        float next = s->clampValue(s->value + float(dir) * step);
        // At a limit the value stays and no change is sent, though the button messages still are.
        if (next == s->value) return;
        s->value = next;
        s->indeterminate = false;
        s->show();
        s->changed(dragging);
    };
    // A handler may destroy the window in the middle of the loop. This keeps the object behind s
    // valid, while the alive() tests stop further steps.
    std::shared_ptr<CustomControl> keep = win(hwnd)->custom;
    if (drag) {
        press();
        for (int i = 0; i < n && s->alive(); ++i) one(true);
        release();
    } else {
        for (int i = 0; i < n && s->alive(); ++i) {
            press();
            one(false);
            release();
        }
    }
    return true;
}

bool swatchClick(HWND hwnd) {
    SwatchImpl* s = implOf<SwatchImpl>(hwnd);
    if (!s || !IsWindowEnabled(hwnd)) return false;
    // Holds the object while the colour is being picked, as the window may be gone afterwards;
    // alive() then decides whether the result is still used.
    std::shared_ptr<CustomControl> keep = win(hwnd)->custom;
    ColorPickRequest request{topLevelOf(hwnd), s->name, s->color};
    COLORREF c = s->color;
    if (askPickColor(request, c) && s->alive()) {
        s->color = c & 0xFFFFFF;
        s->changed();
    }
    return true;
}

LRESULT CALLBACK custButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        SetFocus(hwnd);
        // Moving the focus can make another control commit and run the parent's handlers, so the
        // window is looked up again before it is touched.
        if ((w = win(hwnd))) w->buttonState = BST_PUSHED;
        return 0;
    }
    if (msg == WM_LBUTTONUP) {
        if (w->buttonState & BST_PUSHED) {
            // Reset before the click, whose handler may destroy the window; w is not used after
            // custButtonClick.
            w->buttonState = 0;
            // Released beside the button: no click, as on a desktop.
            SIZE cs = clientSize(*w);
            // The casts to short keep the sign: a release one pixel left of the button arrives as
            // 0xFFFF and must read as -1, not 65535.
            int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
            if (x >= 0 && y >= 0 && x < cs.cx && y < cs.cy) custButtonClick(hwnd);
        }
        return 0;
    }
    return builtinDefault(*w, msg, wParam, lParam);
}

LRESULT CALLBACK custEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    EditImpl* e = implOf<EditImpl>(hwnd);
    switch (msg) {
    case WM_CHAR: {
        if (!e || e->readOnly) return 0;
        e->dirty = true;
        char c = char(wParam);
        // The selection ends can come in either order and lie past the text. With selStart 5,
        // selEnd 2 and 4 characters, a is 2 and b is 4, so the erase and replace below stay in
        // range.
        size_t a = std::min({w->selStart, w->selEnd, w->text.size()});
        size_t b = std::min(std::max(w->selStart, w->selEnd), w->text.size());
        if (c == '\b') {
            // With nothing selected, backspace takes in the character to the left; at the start of
            // the text it erases nothing.
            if (a == b && a > 0) --a;
            w->text.erase(a, b - a);
            w->selStart = w->selEnd = a;
        } else if (static_cast<unsigned char>(c) >= 32) {
            // Replaces the selection with the character, or inserts it when a == b. Control
            // characters other than backspace do not reach the text.
            w->text.replace(a, b - a, 1, c);
            w->selStart = w->selEnd = a + 1;
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == WPARAM(VK_RETURN))
            custEditCommit(hwnd, true);
        else
            editCaretKeys(*w, msg, wParam, lParam);
        return 0;
    case WM_SETFOCUS:
        // Selects everything, so the first character typed replaces the old text.
        w->selStart = 0;
        w->selEnd = w->text.size();
        return 0;
    case WM_KILLFOCUS:
        custEditCommit(hwnd, false);
        return 0;
    case WM_LBUTTONDOWN: {
        // Read before SetFocus changes it: the click that brings the focus keeps the whole text
        // selected, and only a click in an already focused edit goes on to editCaretKeys.
        bool hadFocus = GetFocus() == hwnd;
        SetFocus(hwnd);
        if ((w = win(hwnd)) && hadFocus) editCaretKeys(*w, msg, wParam, lParam);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
        editCaretKeys(*w, msg, wParam, lParam);
        return 0;
    case WM_SETTEXT:
        // Does not mark the edit dirty, so text set by program is not committed when the focus
        // leaves.
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        w->selStart = w->selEnd = 0;
        return TRUE;
    default:
        return builtinDefault(*w, msg, wParam, lParam);
    }
}

// The person's mouse on a spinner: a press on an arrow half and its release is one step; a
// press held and dragged up or down changes the value one step every 2 pixels, each step a
// CC_SPINNER_CHANGE with the drag flag, the release a CC_SPINNER_BUTTONUP.
LRESULT CALLBACK spinnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    SpinnerImpl* s = implOf<SpinnerImpl>(hwnd);
    // Shared by all spinners, which works because one mouse drags one spinner at a time. Both are
    // set afresh on each press.
    static int pressY = 0, lastSteps = 0;
    int y = short(HIWORD(lParam));
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!s || !IsWindowEnabled(hwnd)) return 0;
        SIZE cs = clientSize(*w);
        // 1 is the upper half pressed, 2 the lower, 3 a drag in progress and 0 no press.
        // paintCustomControl reads the same values.
        w->buttonState = y < cs.cy / 2 ? 1 : 2;
        pressY = y;
        lastSteps = 0;
        // Moves and the release must still arrive here when the pointer leaves the small control.
        SetCapture(hwnd);
        SendMessageA(s->parent(), CC_SPINNER_BUTTONDOWN, MAKEWPARAM(s->id(), 0),
                     reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(s)));
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!s || !w->buttonState || !(wParam & MK_LBUTTON)) return 0;
        // Measured from the press, not from the last move, with up as positive: 7 pixels up gives
        // 3 steps.
        int steps = (pressY - y) / 2;
        // A shift of up to 2 pixels still counts as a click. Once dragging, this test is skipped,
        // so moving back to the start takes the steps back as well.
        if (w->buttonState != 3 && std::abs(pressY - y) < 3) return 0;
        w->buttonState = 3;
        std::shared_ptr<CustomControl> keep = w->custom;
        float step = s->isInt ? std::max(1.0f, std::round(s->scale)) : s->scale;
        // Walks to the target one step at a time: from 1 to 3 makes two changes. Steps blocked by
        // a limit still count as taken, so the loop ends and turning back moves the value at once.
        for (; lastSteps != steps && s->alive(); lastSteps += steps > lastSteps ? 1 : -1) {
            float next = s->clampValue(s->value + (steps > lastSteps ? step : -step));
            if (next == s->value) continue;
            s->value = next;
            s->indeterminate = false;
            s->show();
            s->changed(true);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!s || !w->buttonState) return 0;
        UINT st = w->buttonState;
        // State is copied and cleared before any message is sent, since w may be gone once a
        // handler has run.
        w->buttonState = 0;
        ReleaseCapture();
        std::shared_ptr<CustomControl> keep = w->custom;
        // A drag has already applied its steps, so its release adds none.
        if (st != 3) {
            float step = s->isInt ? std::max(1.0f, std::round(s->scale)) : s->scale;
            float next = s->clampValue(s->value + (st == 1 ? step : -step));
            if (next != s->value) {
                s->value = next;
                s->indeterminate = false;
                s->show();
                s->changed(false);
            }
        }
        if (s->alive())
            SendMessageA(s->parent(), CC_SPINNER_BUTTONUP, MAKEWPARAM(s->id(), TRUE),
                         reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(s)));
        return 0;
    }
    default:
        return builtinDefault(*w, msg, wParam, lParam);
    }
}

LRESULT CALLBACK swatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w) return 0;
    if (msg == WM_LBUTTONUP) {
        swatchClick(hwnd);
        return 0;
    }
    return builtinDefault(*w, msg, wParam, lParam);
}

// COLORREF keeps red in the low byte, the canvas in the high one of the three: red is 0x0000FF
// here and comes out as 0xFF0000.
static uint32_t dibOf(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Light at the top left and dark at the bottom right looks raised; swapped, it looks sunken. The
// bottom and right lines run the full length and the others stop one short, so the two shared
// corners take the second colour.
static void edge(const Canvas& c, RECT r, bool up) {
    uint32_t light = dibOf(GetSysColor(COLOR_3DHILIGHT)), dark = dibOf(GetSysColor(COLOR_3DSHADOW));
    uint32_t tl = up ? light : dark, br = up ? dark : light;
    c.hline(r.left, r.right - 1, r.top, tl);
    c.vline(r.left, r.top, r.bottom - 1, tl);
    c.hline(r.left, r.right, r.bottom - 1, br);
    c.vline(r.right - 1, r.top, r.bottom, br);
}

// Three rows of 5, 3 and 1 pixels. With dir above 0 the widest row is on top and the arrow points
// down; otherwise the rows are mirrored.
static void spinArrow(const Canvas& c, int cx, int cy, int dir, uint32_t ink) {
    for (int i = 0; i < 3; ++i)
        c.hline(cx - 2 + i, cx + 3 - i, cy + (dir > 0 ? i - 1 : 1 - i), ink);
}

// The custom controls in the host's look: flat buttons with a thin edge (sunken and in the
// highlight colour when checked), spinners as two arrow halves, swatches as a framed colour.
void paintCustomControl(const Canvas& c, Window& w, RECT r) {
    bool enabled = !(w.style & WS_DISABLED);
    uint32_t face = dibOf(GetSysColor(COLOR_BTNFACE));
    uint32_t ink = dibOf(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    if (auto* b = dynamic_cast<ButtonImpl*>(w.custom.get())) {
        bool down = (w.buttonState & BST_PUSHED) || b->checked;
        c.fill(r, b->checked ? (b->highlight ? dibOf(b->highlight) : 0xF0C850) : face);
        edge(c, r, !down);
        RECT in = r;
        if (w.buttonState & BST_PUSHED) OffsetRect(&in, 1, 1);
        // Matches the order of SetImage: a disabled, checked button gives 2 + 1 = 3.
        int state = (enabled ? 0 : 2) + (down ? 1 : 0);
        int index = b->images ? b->index[state] : -1;
        // A state without its own image borrows the first one; if that is missing too, the text is
        // drawn instead.
        if (index < 0 && b->images) index = b->index[0];
        if (index >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(b->images, &cx, &cy);
            int x0 = in.left + (in.right - in.left - cx) / 2,
                y0 = in.top + (in.bottom - in.top - cy) / 2;
            for (int y = 0; y < cy; ++y)
                for (int x = 0; x < cx; ++x) {
                    COLORREF p = HostImageListPixel(b->images, index, x, y);
                    if (p == CLR_NONE) continue;
                    uint32_t d = dibOf(p);
                    if (!enabled) {
                        // Averages the channels, then squeezes the grey into 128 to 213, so black
                        // becomes 128 and white 213: a pale picture with little contrast.
                        unsigned g = ((d >> 16 & 255) + (d >> 8 & 255) + (d & 255)) / 3;
                        g = 128 + g / 3;
                        d = (g << 16) | (g << 8) | g;
                    }
                    c.pixel(x0 + x, y0 + y, d);
                }
        } else {
            FontSpec f = uiFont();
            std::string t = stripMnemonic(w.text);
            // Works on a copy so that the clip narrowed to the button affects this text alone.
            Canvas cl = c;
            IntersectRect(&cl.clip, &c.clip, &r);
            cl.text(in.left + (in.right - in.left - textWidth(f, t)) / 2,
                    in.top + (in.bottom - in.top - fontMetrics(f).height) / 2, f, t, ink);
        }
        if (GetFocus() == w.handle) focusMark(c, r);
        return;
    }
    if (dynamic_cast<SpinnerImpl*>(w.custom.get())) {
        // The same halfway split as the press test in spinnerProc, so the half that sinks is the
        // one that was hit.
        int mid = (r.top + r.bottom) / 2;
        RECT up{r.left, r.top, r.right, mid}, dn{r.left, mid, r.right, r.bottom};
        bool upDown = w.buttonState == 1, dnDown = w.buttonState == 2, drag = w.buttonState == 3;
        c.fill(r, face);
        edge(c, up, !(upDown || drag));
        edge(c, dn, !(dnDown || drag));
        spinArrow(c, (r.left + r.right) / 2, (up.top + up.bottom) / 2, -1, ink);
        spinArrow(c, (r.left + r.right) / 2, (dn.top + dn.bottom) / 2, 1, ink);
        return;
    }
    if (auto* sw = dynamic_cast<SwatchImpl*>(w.custom.get())) {
        c.fill(r, face);
        edge(c, r, false);
        RECT in = r;
        InflateRect(&in, -2, -2);
        c.fill(in, dibOf(sw->color));
        return;
    }
    // A window whose object is none of the three kinds above is just filled with the face colour.
    c.fill(r, face);
}

} // namespace hostui

using namespace hostui;

void InitCustomControls(HINSTANCE) {
    wm().customControls = true;
}
void InitCommonControls() {
    wm().commonControls = true;
}
// Only a null pointer is refused; the contents of the structure are not looked at.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    if (!icc) return FALSE;
    wm().commonControls = true;
    return TRUE;
}

ICustButton* GetICustButton(HWND hwnd) {
    return handOut<ButtonImpl>(hwnd);
}
ICustEdit* GetICustEdit(HWND hwnd) {
    return handOut<EditImpl>(hwnd);
}
ISpinnerControl* GetISpinner(HWND hwnd) {
    return handOut<SpinnerImpl>(hwnd);
}

// Overwrites the control's colour and name on each call, without telling the parent. The overload
// taking just a window leaves both as they are.
IColorSwatch* GetIColorSwatch(HWND hwnd, COLORREF color, const char* name) {
    SwatchImpl* s = handOut<SwatchImpl>(hwnd);
    if (s) {
        s->color = color & 0xFFFFFF;
        s->name = name ? name : "";
    }
    return s;
}
IColorSwatch* GetIColorSwatch(HWND hwnd) {
    return handOut<SwatchImpl>(hwnd);
}

// The interface and CustomControl are sibling bases, so only a dynamic_cast can cross between
// them, and it yields the address used as the map's key. Null stays null and is ignored.
void ReleaseICustButton(ICustButton* b) {
    giveBack(dynamic_cast<CustomControl*>(b));
}
void ReleaseICustEdit(ICustEdit* e) {
    giveBack(dynamic_cast<CustomControl*>(e));
}
void ReleaseISpinner(ISpinnerControl* s) {
    giveBack(dynamic_cast<CustomControl*>(s));
}
void ReleaseIColorSwatch(IColorSwatch* s) {
    giveBack(dynamic_cast<CustomControl*>(s));
}
