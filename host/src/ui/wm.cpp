// Windows: the handle table, classes, creation and destruction, messages, geometry, focus and
// the posted-message queue.
#include "wm.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace hostui {

// Handles count up by 4 and are not recycled: the first is 0x10004, the next 0x10008. A handle
// kept after its window is destroyed therefore finds nothing in the table rather than a newer
// window.
uintptr_t newHandle() {
    // Shared by every kind of handle, so that one kind passed for another is refused too.
    static uintptr_t next = 0x10000;
    next += 4;
    return next;
}

// The manager is allocated on first use and not deleted, so code that runs during static
// destruction can still reach it.
WindowManager& wm() {
    static WindowManager* m = [] {
        auto* p = new WindowManager;
        return p;
    }();
    static bool registered = false;
    if (!registered) {
        // Must be set before the call below: registerBuiltinClasses goes through addClass, which
        // calls wm() again and would otherwise recurse without end.
        registered = true;
        registerBuiltinClasses();
    }
    return *m;
}

// Null for a null, unknown or destroyed handle. The table holds owning pointers, so the address
// stays good while other windows come and go, but sending a message can destroy this very window.
// Look the handle up again after each send before touching the Window.
Window* win(HWND hwnd) {
    auto& m = wm();
    auto it = m.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == m.windows.end() ? nullptr : it->second.get();
}

std::string lower(const std::string& s) {
    std::string r = s;
    // The cast matters: tolower is undefined for negative values, which plain char gives for bytes
    // above 127 where char is signed.
    for (auto& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Names match without regard to case because the table is keyed by the lowered name, while
// ClassInfo::name keeps the spelling given at registration.
const ClassInfo* findClass(const std::string& name) {
    auto& m = wm();
    auto it = m.classes.find(lower(name));
    return it == m.classes.end() ? nullptr : it->second.get();
}

// An entry with the same lowered name is replaced. The common and custom flags make createWindow
// refuse the class until the matching manager flag, commonControls or customControls, is set.
static void addClass(const char* name, WNDPROC proc, Kind kind, UINT style, bool common = false,
                     bool custom = false) {
    auto c = std::make_unique<ClassInfo>();
    c->name = name;
    c->proc = proc;
    c->kind = kind;
    c->style = style;
    c->needsCommonControls = common;
    c->needsCustomControls = custom;
    wm().classes[lower(name)] = std::move(c);
}

void registerBuiltinClasses() {
    addClass(WC_DIALOG, dialogProc, Kind::Dialog, CS_DBLCLKS);
    addClass(WC_BUTTONA, buttonProc, Kind::Button, CS_DBLCLKS);
    addClass(WC_EDITA, editProc, Kind::Edit, CS_DBLCLKS);
    addClass(WC_STATICA, staticProc, Kind::Static, 0);
    addClass(WC_COMBOBOXA, comboProc, Kind::ComboBox, CS_DBLCLKS);
    addClass(UPDOWN_CLASSA, upDownProc, Kind::UpDown, 0, true);
    addClass(CUSTBUTTONWINDOWCLASS, custButtonProc, Kind::CustButton, CS_DBLCLKS, false, true);
    addClass(CUSTEDITWINDOWCLASS, custEditProc, Kind::CustEdit, CS_DBLCLKS, false, true);
    addClass(SPINNERWINDOWCLASS, spinnerProc, Kind::Spinner, 0, false, true);
    addClass(COLORSWATCHWINDOWCLASS, swatchProc, Kind::ColorSwatch, 0, false, true);
}

// ---- Geometry ------------------------------------------------------------------------------

int dluToPixelsX(int x) {
    return MulDiv(x, 6, 4);
}
int dluToPixelsY(int y) {
    return MulDiv(y, 13, 8);
}

// Thickness of the non-client area on each side; the layout, client size and hit testing here all
// rest on it. A captioned top-level window with a dialog frame and a menu gets 3 on the left,
// right and bottom, and 3 + 18 + 19 = 40 on top.
RECT insets(const Window& w) {
    RECT r{0, 0, 0, 0};
    int frame = 0;
    // WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window without a sizing frame takes
    // this 3-pixel frame and not the 1-pixel border.
    bool dialogFrame = (w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME) ||
                       (w.kind == Kind::Dialog && (w.style & DS_MODALFRAME));
    if (w.style & WS_THICKFRAME)
        frame = 4;
    else if (dialogFrame)
        frame = 3;
    else if (w.style & WS_BORDER)
        frame = 1;
    if (w.exStyle & WS_EX_CLIENTEDGE) frame += 2;
    r.left = r.top = r.right = r.bottom = frame;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a plain
    // test would give a merely bordered window a title bar.
    if ((w.style & WS_CAPTION) == WS_CAPTION) r.top += 18;
    if (w.menu && !(w.style & WS_CHILD)) r.top += 19;
    return r;
}

// Calls screenRect, which calls back here for the parent, so the two climb the parent chain
// together until they reach a window that is not a child.
POINT clientOrigin(const Window& w) {
    RECT s = screenRect(w);
    RECT in = insets(w);
    return POINT{s.left + in.left, s.top + in.top};
}

// A child's rect is relative to its parent's client area, a top-level one's to the screen. With a
// captioned, dialog-framed parent at (100,100), the client origin is (103,121), so a child at
// (10,10) lands at (113,131).
RECT screenRect(const Window& w) {
    RECT r = w.rect;
    if ((w.style & WS_CHILD) && w.parent) {
        if (Window* p = win(w.parent)) {
            POINT o = clientOrigin(*p);
            OffsetRect(&r, o.x, o.y);
        }
    }
    return r;
}

SIZE clientSize(const Window& w) {
    RECT in = insets(w);
    LONG cx = (w.rect.right - w.rect.left) - in.left - in.right;
    LONG cy = (w.rect.bottom - w.rect.top) - in.top - in.bottom;
    // A window smaller than its own frame reports a zero client size, not a negative one.
    return SIZE{std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

// Climbs parents, not owners, so an owned popup is its own top level. Null when the handle or a
// parent on the way is gone.
HWND topLevelOf(HWND hwnd) {
    Window* w = win(hwnd);
    while (w && (w->style & WS_CHILD) && w->parent) w = win(w->parent);
    return w ? w->handle : nullptr;
}

// Statics without SS_NOTIFY and group boxes let the mouse through. descend and the default
// WM_NCHITTEST answer share this test, so that both agree on who gets a click.
bool transparentToMouse(const Window& w) {
    if (w.kind == Kind::Static) return !(w.style & SS_NOTIFY);
    if (w.kind == Kind::Button) return (w.style & BS_TYPEMASK) == BS_GROUPBOX;
    return false;
}

// topLevel is kept front to back, index 0 being the topmost window. A child or unknown handle is
// not in the list and changes nothing.
void bringToTop(HWND hwnd) {
    auto& top = wm().topLevel;
    auto it = std::find(top.begin(), top.end(), hwnd);
    if (it == top.end()) return;
    top.erase(it);
    top.insert(top.begin(), hwnd);
}

// ---- Creation and destruction -----------------------------------------------------------------

HWND createWindow(DWORD exStyle, const std::string& className, const std::string& text, DWORD style,
                  int x, int y, int cx, int cy, HWND parent, int idOrZero, HMENU menu,
                  HINSTANCE hinst, LPVOID param, std::string* error) {
    auto& m = wm();
    ++m.screenGeneration;
    const ClassInfo* cls = findClass(className);
    auto failWith = [&](const std::string& why) -> HWND {
        if (error) *error = why;
        return nullptr;
    };
    if (!cls) return failWith("no window class \"" + className + "\"");
    if (cls->needsCommonControls && !m.commonControls)
        return failWith("class \"" + className + "\" used before InitCommonControls");
    if (cls->needsCustomControls && !m.customControls)
        return failWith("class \"" + className + "\" used before InitCustomControls");
    if ((style & WS_CHILD) && !win(parent)) return failWith("child window without a parent");

    auto w = std::make_unique<Window>();
    HWND h = reinterpret_cast<HWND>(newHandle());
    w->handle = h;
    w->cls = cls;
    w->kind = cls->kind;
    w->text = text;
    w->style = style;
    w->exStyle = exStyle;
    w->proc = cls->proc;
    w->hinst = hinst;
    // A default x sets y to 0 too, and a default cx replaces cy, so a caller's y or cy is ignored
    // in those cases.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = 640, cy = 480;
    w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = idOrZero;
    } else {
        // An owner is stored as a top-level window, so passing a control as parent makes the
        // window that contains it the owner.
        w->owner = parent ? topLevelOf(parent) : nullptr;
        w->menu = menu;
    }
    // The table takes ownership on the next line and leaves w empty; raw keeps the address for the
    // rest of the setup.
    Window* raw = w.get();
    m.windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    // A new child goes behind its siblings, at the end of the list, while a new top-level window
    // goes in front of the others.
    if (style & WS_CHILD)
        win(parent)->children.push_back(h);
    else
        m.topLevel.insert(m.topLevel.begin(), h);
    // Done before WM_CREATE, so the control is already attached when its procedure gets its first
    // message.
    if (raw->kind == Kind::CustButton || raw->kind == Kind::CustEdit ||
        raw->kind == Kind::Spinner || raw->kind == Kind::ColorSwatch)
        attachCustomControl(*raw);

    CREATESTRUCTA cs{param,
                     hinst,
                     menu,
                     parent,
                     cy,
                     cx,
                     y,
                     x,
                     LONG(style),
                     raw->text.c_str(),
                     cls->name.c_str(),
                     exStyle};
    // The window is already in the table and in its sibling list here, so its procedure can use
    // the handle during WM_CREATE. A result of -1 takes it out again through the normal
    // destruction path.
    if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return failWith("WM_CREATE refused the window");
    }
    // Looked up afresh because the WM_CREATE handler may have destroyed the window or changed its
    // style.
    if (Window* again = win(h); again && (again->style & WS_VISIBLE))
        InvalidateRect(h, nullptr, TRUE);
    return h;
}

// Does nothing for a top-level window, since parent is set for children and an owner is kept
// apart. The id goes in the low word and the code in the high word: id 5 with code 2 arrives as
// 0x00020005.
void notifyParent(HWND ctl, UINT code) {
    Window* w = win(ctl);
    if (!w || !w->parent) return;
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(ctl));
}

// Default behaviour behind DefWindowProcA. The Window is passed by reference, so a branch that may
// destroy it must return without reading w again.
LRESULT builtinDefault(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = w.handle;
    switch (msg) {
    case WM_SETTEXT:
        w.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) return 0;
        // wParam counts the terminator: "Hello" read with wParam 4 copies "Hel", writes the zero
        // after it and returns 3.
        size_t n = std::min(w.text.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w.text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(w.text.size());
    case WM_CLOSE:
        // This can free w, so the branch returns at once.
        DestroyWindow(h);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        fillSurface(w, classBackground(w));
        return 1;
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of a WM_SYSCOMMAND wParam for itself, so they are masked
        // off before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(h, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETCURSOR:
        // A child asks its parent first; nobody sets a cursor by default.
        if ((w.style & WS_CHILD) && w.parent) return SendMessageA(w.parent, msg, wParam, lParam);
        return FALSE;
    case WM_NCHITTEST:
        return transparentToMouse(w) ? HTTRANSPARENT : HTCLIENT;
    default:
        return 0;
    }
}

// Drains the queue, including messages posted by the handlers it runs. The bound stops a handler
// that keeps posting to itself from hanging the host. Messages with a null or dead window are
// taken out and dropped.
void deliverPosted() {
    auto& m = wm();
    for (int guard = 0; guard < 100000 && !m.posted.empty(); ++guard) {
        // Copied and popped before dispatch, because the handler may change the queue and would
        // invalidate a reference into it.
        MSG msg = m.posted.front();
        m.posted.pop_front();
        if (msg.hwnd && win(msg.hwnd)) DispatchMessageA(&msg);
    }
}

// Handles are gathered first, since a WM_PAINT handler may create or destroy windows and so upset
// a walk over the table. A hidden window is skipped and keeps its update rectangle for when it is
// shown.
void paintAll() {
    auto& m = wm();
    std::vector<HWND> todo;
    for (auto& [k, w] : m.windows)
        if (!IsRectEmpty(&w->update) && IsWindowVisible(w->handle)) todo.push_back(w->handle);
    for (HWND h : todo) {
        Window* w = win(h);
        // An earlier handler in this pass may have destroyed this window or already cleared its
        // update area.
        if (!w || IsRectEmpty(&w->update)) continue;
        SendMessageA(h, WM_PAINT, 0, 0);
        // A procedure that does not paint must not be asked forever.
        if ((w = win(h))) SetRectEmpty(&w->update);
    }
}

} // namespace hostui

using namespace hostui;

// ---- Classes and creation ------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    auto& m = wm();
    std::string key = lower(wc->lpszClassName);
    // Names are compared in lower case, so registering a name that differs only in case from an
    // existing or built-in class fails with 0.
    if (m.classes.count(key)) return 0;
    auto c = std::make_unique<ClassInfo>();
    c->name = wc->lpszClassName;
    c->proc = wc->lpfnWndProc;
    c->style = wc->style;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->hinst = wc->hInstance;
    m.classes[key] = std::move(c);
    static ATOM atoms = 0xC000;
    // The first atom given out is 0xC001. It is not stored with the class, which is found by name
    // alone.
    return ++atoms;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className) return FALSE;
    auto& m = wm();
    auto it = m.classes.find(lower(className));
    // Built-in control and dialog classes fail the kind test, and a class registered without an
    // instance cannot be removed either. The instance argument itself is not compared.
    if (it == m.classes.end() || it->second->kind != Kind::Generic || !it->second->hinst)
        return FALSE;
    // Windows keep a plain pointer to their class, so erasing one still in use would leave that
    // pointer dangling.
    for (auto& [k, w] : m.windows)
        if (w->cls == it->second.get()) return FALSE;
    m.classes.erase(it);
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE hinst,
                     LPVOID param) {
    if (!className) return nullptr;
    // For a child window the menu argument carries the control id, so it is turned into a number
    // here and the menu is passed on as null.
    int id = (style & WS_CHILD) ? int(reinterpret_cast<intptr_t>(menu)) : 0;
    return createWindow(exStyle, className, windowName ? windowName : "", style, x, y, width,
                        height, parent, id, (style & WS_CHILD) ? nullptr : menu, hinst, param,
                        nullptr);
}

// Order: owned windows, then WM_DESTROY to this window, then its children, then WM_NCDESTROY, then
// removal from the lists and the table. A handler may do anything in between, so w is looked up
// again after each step that runs foreign code.
BOOL DestroyWindow(HWND hwnd) {
    ++wm().screenGeneration;
    Window* w = win(hwnd);
    // The flag set below makes a nested call from a WM_DESTROY handler return FALSE instead of
    // tearing the window down twice.
    if (!w || w->destroying) return FALSE;
    auto& m = wm();
    w->destroying = true;
    // Owned windows go first, as on a desktop.
    std::vector<HWND> owned;
    // Collected first because each nested DestroyWindow erases from topLevel, which would
    // invalidate this loop.
    for (HWND t : m.topLevel)
        if (Window* o = win(t); o && o->owner == hwnd) owned.push_back(t);
    for (HWND t : owned) DestroyWindow(t);
    if ((w = win(hwnd)) == nullptr) return TRUE;
    if (w->style & WS_VISIBLE) w->style &= ~WS_VISIBLE;
    // Focus and capture are dropped before WM_DESTROY goes out, also when a descendant holds them;
    // no WM_KILLFOCUS is sent here.
    if (m.focus && (m.focus == hwnd || IsChild(hwnd, m.focus))) m.focus = nullptr;
    if (m.capture && (m.capture == hwnd || IsChild(hwnd, m.capture))) m.capture = nullptr;
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    if ((w = win(hwnd)) == nullptr) return TRUE;
    // A copy, since each destroyed child removes itself from this window's list.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) DestroyWindow(c);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    if ((w = win(hwnd)) == nullptr) return TRUE;
    // A top-level window owns its menu, so a menu attached with SetMenu must not be destroyed
    // again by the caller afterwards.
    if (w->menu && !(w->style & WS_CHILD)) DestroyMenu(w->menu);
    if (w->modal) w->ended = true; // a modal loop ends with its window
    if (w->parent) {
        if (Window* p = win(w->parent)) {
            auto& ch = p->children;
            ch.erase(std::remove(ch.begin(), ch.end(), hwnd), ch.end());
        }
    }
    m.topLevel.erase(std::remove(m.topLevel.begin(), m.topLevel.end(), hwnd), m.topLevel.end());
    // Runs after this window has left topLevel, so the front entry is the next window in line.
    if (m.active == hwnd) m.active = m.topLevel.empty() ? nullptr : m.topLevel.front();
    m.accelerators.erase(std::remove_if(m.accelerators.begin(), m.accelerators.end(),
                                        [&](auto& a) { return a.first == hwnd; }),
                         m.accelerators.end());
    // Frees the Window; w must not be used past this line.
    m.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return win(hwnd) != nullptr;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    return w ? builtinDefault(*w, msg, wParam, lParam) : 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Calls the procedure directly and returns its result; nothing is queued. The generation counter
// rises first, since a message may change what is on screen. A window being destroyed still gets
// messages until it leaves the table.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = win(hwnd);
    if (!w || !w->proc) return 0;
    ++wm().screenGeneration;
    return w->proc(hwnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted: PeekMessageA can fetch such a message, while deliverPosted
    // discards it.
    if (hwnd && !win(hwnd)) return FALSE;
    MSG m{hwnd, msg, wParam, lParam, 0, {0, 0}};
    GetCursorPos(&m.pt);
    wm().posted.push_back(m);
    return TRUE;
}

// Raises a flag instead of queueing a message, and the exit code is not kept.
void PostQuitMessage(int) {
    wm().quit = true;
}

// Returns the oldest queued message that passes both filters. A window filter also admits messages
// for its descendants, and a range of 0 to 0 admits every message. Without PM_REMOVE the message
// stays in the queue.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    auto& q = wm().posted;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (hwnd && it->hwnd != hwnd && !IsChild(hwnd, it->hwnd)) continue;
        if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax))
            continue;
        if (msg) *msg = *it;
        if (removeMsg & PM_REMOVE) q.erase(it);
        return TRUE;
    }
    return FALSE;
}

// Covers letters, digits, space and a few control and keypad keys; other keys give FALSE. Shift
// affects letters alone: key 65 gives 'A' with shift and 65 + 32 = 97, 'a', without.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    int vk = int(msg->wParam);
    char c = 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (vk >= 'A' && vk <= 'Z')
        c = char(shift ? vk : vk + 32);
    else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE)
        c = char(vk);
    else if (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB)
        c = char(vk);
    else if (vk == VK_SUBTRACT)
        c = '-';
    else if (vk == VK_DECIMAL)
        c = '.';
    if (!c) return FALSE;
    // Sent, not posted, so WM_CHAR has been handled by the time this returns, before a caller goes
    // on to dispatch the WM_KEYDOWN itself.
    SendMessageA(msg->hwnd, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), msg->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- Relations -----------------------------------------------------------------------------

HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = win(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    // Sibling lists run front to back, so GW_HWNDNEXT means the window behind and GW_HWNDPREV the
    // one in front.
    const std::vector<HWND>* sib = &wm().topLevel;
    if ((w->style & WS_CHILD) && w->parent) sib = &win(w->parent)->children;
    auto it = std::find(sib->begin(), sib->end(), hwnd);
    // The desktop window, for one, is in the table but not in topLevel, and so has no siblings.
    if (it == sib->end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST:
        return sib->front();
    case GW_HWNDLAST:
        return sib->back();
    case GW_HWNDNEXT:
        return it + 1 == sib->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == sib->begin() ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

// An owner is reported for popups only; an owned window without WS_POPUP or WS_CHILD gives null,
// though GW_OWNER would find its owner.
HWND GetParent(HWND hwnd) {
    Window* w = win(hwnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Moves an existing child to the front of the new parent's list. Its rect is left as it was, so
// the same numbers now count from the new parent's client origin.
HWND SetParent(HWND child, HWND newParent) {
    Window* w = win(child);
    if (!w || !(w->style & WS_CHILD) || !win(newParent)) return nullptr;
    HWND old = w->parent;
    if (Window* p = win(old)) {
        auto& ch = p->children;
        ch.erase(std::remove(ch.begin(), ch.end(), child), ch.end());
    }
    w->parent = newParent;
    win(newParent)->children.insert(win(newParent)->children.begin(), child);
    return old;
}

// Made on first use and put in the table without WM_CREATE. It stays out of topLevel, so hit
// testing, z-order walks and HostResetWindowManager pass it by. Its class is a local static that
// is not in the class table, so findClass does not see it.
HWND GetDesktopWindow() {
    static HWND desktop = nullptr;
    if (!win(desktop)) {
        static ClassInfo desktopClass{"#32769", DefWindowProcA};
        auto w = std::make_unique<Window>();
        desktop = reinterpret_cast<HWND>(newHandle());
        w->handle = desktop;
        w->cls = &desktopClass;
        w->proc = DefWindowProcA;
        w->style = WS_VISIBLE;
        w->rect = RECT{0, 0, wm().screenWidth, wm().screenHeight};
        wm().windows[reinterpret_cast<uintptr_t>(desktop)] = std::move(w);
    }
    // Refreshed on each call because HostSetScreenSize may have changed the screen since.
    win(desktop)->rect = RECT{0, 0, wm().screenWidth, wm().screenHeight};
    return desktop;
}

HWND GetTopWindow(HWND parent) {
    if (!parent) return wm().topLevel.empty() ? nullptr : wm().topLevel.front();
    return GetWindow(parent, GW_CHILD);
}

// True at any depth. A window is not its own child, and the walk ends at the first non-child
// window, so owned popups do not count.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = win(hwnd);
    while (w && (w->style & WS_CHILD) && w->parent) {
        if (w->parent == parent) return TRUE;
        w = win(w->parent);
    }
    return FALSE;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = win(hwnd);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
    HWND root = topLevelOf(hwnd);
    if (flags == GA_ROOT) return root;
    // Climbs from owner to owner, so a dialog owned by a dialog of the main window yields the main
    // window.
    for (Window* r = win(root); r && r->owner; r = win(r->owner)) root = r->owner;
    return root;
}

int GetClassNameA(HWND hwnd, LPSTR buf, int maxCount) {
    Window* w = win(hwnd);
    if (!w || !buf || maxCount <= 0) return 0;
    // Room is kept for the terminator: "Button" with maxCount 4 gives "But" and a result of 3.
    size_t n = std::min(w->cls->name.size(), size_t(maxCount - 1));
    std::memcpy(buf, w->cls->name.data(), n);
    buf[n] = 0;
    return int(n);
}

// Depth first, each window before its own children. The list is copied and each handle checked,
// because the callback may destroy windows. A false from the callback ends the whole walk through
// every level of recursion.
static bool enumDescendants(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    Window* p = win(parent);
    if (!p) return true;
    std::vector<HWND> kids = p->children;
    for (HWND c : kids) {
        if (!win(c)) continue;
        if (!proc(c, lParam)) return false;
        if (!enumDescendants(c, proc, lParam)) return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    return enumDescendants(parent, proc, lParam) ? TRUE : FALSE;
}

// ---- Text, state, position -----------------------------------------------------------------

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!win(hwnd)) return FALSE;
    // Goes through WM_SETTEXT so that a control's own procedure can react to the new text; its
    // result decides the return value.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowTextA(HWND hwnd, LPSTR buf, int maxCount) {
    if (!buf || maxCount <= 0) return 0;
    // Terminated up front, so a dead window or a procedure that ignores WM_GETTEXT leaves an empty
    // string.
    buf[0] = 0;
    if (!win(hwnd)) return 0;
    return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLengthA(HWND hwnd) {
    return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// The result tells whether the window was disabled before, not whether the call worked; an unknown
// handle also gives FALSE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    ++wm().screenGeneration;
    Window* w = win(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // Equal means the state did not change, such as disabling a disabled window, so neither focus
    // nor WM_ENABLE is touched.
    if (bool(wasDisabled) == !enable) return wasDisabled;
    auto& m = wm();
    if (!enable && m.focus && (m.focus == hwnd || IsChild(hwnd, m.focus))) SetFocus(nullptr);
    SendMessageA(hwnd, WM_ENABLE, WPARAM(enable ? TRUE : FALSE), 0);
    return wasDisabled;
}

// Looks at the window's own flag; a disabled parent does not count.
BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = win(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    ++wm().screenGeneration;
    Window* w = win(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmdShow != SW_HIDE;
    // Showing a window that is already visible ends here, so it is neither raised nor activated.
    if (show == bool(wasVisible)) return wasVisible;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    SendMessageA(hwnd, WM_SHOWWINDOW, WPARAM(show), 0);
    auto& m = wm();
    if (show) {
        InvalidateRect(hwnd, nullptr, TRUE);
        if (!(w->style & WS_CHILD) && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE) {
            bringToTop(hwnd);
            m.active = hwnd;
        }
    } else if (m.focus && (m.focus == hwnd || IsChild(hwnd, m.focus))) {
        m.focus = nullptr;
    }
    return wasVisible;
}

// Every parent up to the top level must be visible too. The FALSE at the end is reached for an
// unknown handle or a parent that no longer exists.
BOOL IsWindowVisible(HWND hwnd) {
    Window* w = win(hwnd);
    while (w) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!(w->style & WS_CHILD) || !w->parent) return TRUE;
        w = win(w->parent);
    }
    return FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    ++wm().screenGeneration;
    Window* w = win(hwnd);
    if (!w) return FALSE;
    RECT old = w->rect;
    SIZE oldClient = clientSize(*w);
    // Moving shifts the whole rect and keeps its size. It comes before sizing, which measures from
    // the new left and top.
    if (!(flags & SWP_NOMOVE)) OffsetRect(&w->rect, x - w->rect.left, y - w->rect.top);
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(cx, 0);
        w->rect.bottom = w->rect.top + std::max(cy, 0);
    }
    if (!(flags & SWP_NOZORDER)) {
        std::vector<HWND>* sib = &wm().topLevel;
        if ((w->style & WS_CHILD) && w->parent) sib = &win(w->parent)->children;
        auto it = std::find(sib->begin(), sib->end(), hwnd);
        if (it != sib->end()) {
            // Removed before insertAfter is searched for, since erasing shifts the positions
            // behind it. An insertAfter that is not a sibling puts the window in front, and the
            // topmost values act just like HWND_TOP.
            sib->erase(it);
            if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                insertAfter == HWND_NOTOPMOST) {
                sib->insert(sib->begin(), hwnd);
            } else if (insertAfter == HWND_BOTTOM) {
                sib->push_back(hwnd);
            } else {
                auto after = std::find(sib->begin(), sib->end(), insertAfter);
                sib->insert(after == sib->end() ? sib->begin() : after + 1, hwnd);
            }
        }
    }
    // SW_SHOWNA shows the window without activating or raising it, so the order chosen above is
    // kept.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // Showing, hiding and WM_MOVE each run window procedures that may destroy the window, so it is
    // looked up again after each.
    if (!(w = win(hwnd))) return TRUE;
    if (old.left != w->rect.left || old.top != w->rect.top)
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (!(w = win(hwnd))) return TRUE;
    SIZE now = clientSize(*w);
    // Compares client sizes, so WM_SIZE is skipped when a resize leaves the client area as it was.
    if (now.cx != oldClient.cx || now.cy != oldClient.cy) {
        InvalidateRect(hwnd, nullptr, TRUE);
        SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(now.cx, now.cy));
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = win(hwnd);
    if (!w || !rect) return FALSE;
    *rect = screenRect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = win(hwnd);
    if (!w || !rect) return FALSE;
    SIZE s = clientSize(*w);
    *rect = RECT{0, 0, s.cx, s.cy};
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // A throwaway window lets insets do the sum, so the result agrees with clientSize. A client
    // rect of (0,0,200,100) with WS_CAPTION alone becomes (-3,-21,203,103).
    Window probe;
    probe.style = style;
    probe.exStyle = exStyle;
    // insets honours DS_MODALFRAME for dialogs only, hence the kind.
    probe.kind = (style & DS_MODALFRAME) ? Kind::Dialog : Kind::Generic;
    // Not a real menu: insets just tests it for null.
    probe.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
    RECT in = insets(probe);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    Window* w = win(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = clientOrigin(*w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    Window* w = win(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = clientOrigin(*w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

// A null window stands for the screen, with origin (0,0). The offset added to each point is also
// returned, x in the low word and y in the high word, so 0 can mean either an unknown window or
// equal origins.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        if (!win(from)) return 0;
        a = clientOrigin(*win(from));
    }
    if (to) {
        if (!win(to)) return 0;
        b = clientOrigin(*win(to));
    }
    for (UINT i = 0; i < count && pts; ++i) {
        pts[i].x += a.x - b.x;
        pts[i].y += a.y - b.y;
    }
    return MAKELONG(a.x - b.x, a.y - b.y);
}

// Finds the deepest window under a screen point; h must exist. The first matching child wins and
// its siblings are not tried again. Hidden, disabled and transparent children are passed over, so
// a click on a disabled control goes to what lies behind it or to the parent.
static HWND descend(HWND h, POINT pt) {
    Window* w = win(h);
    for (HWND c : w->children) {
        Window* cw = win(c);
        if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
        if (transparentToMouse(*cw)) continue;
        RECT r = screenRect(*cw);
        if (PtInRect(&r, pt)) return descend(c, pt);
    }
    return h;
}

HWND WindowFromPoint(POINT pt) {
    // Front to back, so the first visible window holding the point is the one seen there. A
    // disabled top-level window is still returned, unlike a disabled child in descend.
    for (HWND t : wm().topLevel) {
        Window* w = win(t);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        RECT r = screenRect(*w);
        if (PtInRect(&r, pt)) return descend(t, pt);
    }
    return nullptr;
}

// Unlike WindowFromPoint, this looks at direct children alone and also returns hidden, disabled or
// transparent ones. Child rects are already in the parent's client coordinates, so no conversion
// is needed.
HWND ChildWindowFromPoint(HWND parent, POINT clientPt) {
    Window* w = win(parent);
    if (!w) return nullptr;
    SIZE s = clientSize(*w);
    RECT c{0, 0, s.cx, s.cy};
    if (!PtInRect(&c, clientPt)) return nullptr;
    for (HWND ch : w->children) {
        Window* cw = win(ch);
        if (cw && PtInRect(&cw->rect, clientPt)) return ch;
    }
    return parent;
}

// The caption, menu and frame sizes repeat the numbers in insets and must change together with
// them, or callers that add up metrics will disagree with clientSize.
int GetSystemMetrics(int index) {
    auto& m = wm();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return m.screenWidth;
    case SM_CYSCREEN:
        return m.screenHeight;
    case SM_CYFULLSCREEN:
        return m.screenHeight - 18;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 18;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return 19;
    case SM_MOUSEPRESENT:
        return 1;
    case SM_SWAPBUTTON:
        return 0;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CMOUSEBUTTONS:
        return 3;
    default:
        return 0;
    }
}

// A child handle activates the top-level window that contains it. The order and the active handle
// change without any message being sent.
BOOL SetForegroundWindow(HWND hwnd) {
    HWND top = topLevelOf(hwnd);
    if (!top) return FALSE;
    bringToTop(top);
    wm().active = top;
    return TRUE;
}

HWND GetForegroundWindow() {
    return wm().active;
}
HWND GetActiveWindow() {
    return wm().active;
}

// Null means either that the handle was unknown or that no window was active before.
HWND SetActiveWindow(HWND hwnd) {
    HWND old = wm().active;
    HWND top = topLevelOf(hwnd);
    if (!top) return nullptr;
    bringToTop(top);
    wm().active = top;
    return old;
}

HWND SetFocus(HWND hwnd) {
    ++wm().screenGeneration;
    auto& m = wm();
    HWND old = m.focus;
    if (hwnd) {
        Window* w = win(hwnd);
        if (!w || (w->style & WS_DISABLED)) return nullptr;
    }
    if (old == hwnd) return old;
    // Set before the messages go out, so GetFocus inside a handler already names the new window.
    m.focus = hwnd;
    if (old && win(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have destroyed the new window or moved the focus elsewhere;
    // WM_SETFOCUS would then be false news.
    if (hwnd && win(hwnd) && m.focus == hwnd)
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

// Returns null when the stored handle no longer has a window behind it; GetCapture does the same.
HWND GetFocus() {
    return win(wm().focus) ? wm().focus : nullptr;
}

HWND SetCapture(HWND hwnd) {
    HWND old = wm().capture;
    // An unknown handle releases the capture instead of being stored.
    wm().capture = win(hwnd) ? hwnd : nullptr;
    return old;
}
BOOL ReleaseCapture() {
    wm().capture = nullptr;
    return TRUE;
}
HWND GetCapture() {
    return win(wm().capture) ? wm().capture : nullptr;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = win(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->hinst);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return LONG_PTR(w->style);
    case GWL_EXSTYLE:
        return LONG_PTR(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    // The remaining indexes are dialog slots and exist for dialogs alone; other windows answer 0.
    if (w->kind != Kind::Dialog) return 0;
    if (index == DWLP_MSGRESULT) return w->msgResult;
    if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgProc);
    if (index == DWLP_USER) return w->dlgUser;
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = win(hwnd);
    if (!w) return 0;
    // Read through the getter so that the old value comes from the same field the switch below
    // writes.
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        w->hinst = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_ID:
        w->id = int(value);
        return old;
    case GWL_STYLE:
        // Stored as is: no message, repaint or generation change follows, even when the visible or
        // disabled bit flips.
        w->style = DWORD(value);
        return old;
    case GWL_EXSTYLE:
        w->exStyle = DWORD(value);
        return old;
    case GWLP_USERDATA:
        w->userData = value;
        return old;
    case GWLP_HWNDPARENT:
        // Changes the owner only. A child is left alone, because a new parent also means updating
        // both child lists, which SetParent does.
        if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
        return old;
    default:
        break;
    }
    if (w->kind != Kind::Dialog) return 0;
    if (index == DWLP_MSGRESULT)
        w->msgResult = value;
    else if (index == DWLP_DLGPROC)
        w->dlgProc = reinterpret_cast<DLGPROC>(value);
    else if (index == DWLP_USER)
        w->dlgUser = value;
    return old;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = win(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    if (menu && !IsMenu(menu)) return FALSE;
    SIZE before = clientSize(*w);
    w->menu = menu;
    SIZE after = clientSize(*w);
    // The bar has a fixed height, so this is true when a menu appears or disappears and not when
    // one replaces another. The previous menu is not destroyed here.
    if (before.cy != after.cy) {
        InvalidateRect(hwnd, nullptr, TRUE);
        SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(after.cx, after.cy));
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = win(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    Window* w = win(hwnd);
    return w && w->menu ? TRUE : FALSE;
}

// ---- Rectangles ----------------------------------------------------------------------------

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) {
    return SetRect(r, 0, 0, 0, 0);
}
BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* r) {
    // Null and inverted rectangles count as empty too.
    return !r || r->left >= r->right || r->top >= r->bottom;
}
BOOL PtInRect(const RECT* r, POINT pt) {
    // Right and bottom are outside: (0,0,10,10) holds (9,9) but not (10,10), so touching
    // rectangles never share a point.
    return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    // Each side moves, so dx = 2 widens the rect by 4; negative values shrink it.
    r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // Built in a local so that dst may be the same object as a or b. (0,0,10,10) and (5,5,20,20)
    // give (5,5,10,10); rectangles that merely touch give an empty result.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // An empty rect is ignored, otherwise one at (0,0,0,0) would stretch the union to the origin.
    if (IsRectEmpty(a))
        *dst = *b;
    else if (IsRectEmpty(b))
        *dst = *a;
    else
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return !IsRectEmpty(dst);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

// Multiplies in 64 bits so the product cannot overflow, then rounds halves away from zero: -5 * 6
// / 4 is -7.5, worked as (30 + 2) / 4 = 8 and returned as -8. A zero denominator gives -1.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long p = (long long)number * numerator;
    long long d = denominator;
    bool negative = (p < 0) != (d < 0);
    long long ap = p < 0 ? -p : p, ad = d < 0 ? -d : d;
    long long q = (ap + ad / 2) / ad;
    return int(negative ? -q : q);
}

// ---- Host extras ---------------------------------------------------------------------------

void HostSetScreenSize(int width, int height) {
    wm().screenWidth = std::max(width, 1);
    wm().screenHeight = std::max(height, 1);
}

// Painting may post new messages, so the two steps repeat until a paint pass leaves the queue
// empty. The bound ends the loop if handlers keep posting.
void HostPumpMessages() {
    for (int guard = 0; guard < 1000; ++guard) {
        deliverPosted();
        paintAll();
        if (wm().posted.empty()) break;
    }
}

void hostResetInput(); // input.cpp

void HostResetWindowManager() {
    auto& m = wm();
    // Takes the front window afresh each time, since destroying one can remove its owned windows
    // as well. The bound covers handlers that create new windows while being destroyed.
    for (int guard = 0; guard < 10000 && !m.topLevel.empty(); ++guard)
        DestroyWindow(m.topLevel.front());
    // Cleared after the windows are gone because their destruction handlers may still post. The
    // hooks at the end thus see an empty manager; registered classes are not removed here.
    m.posted.clear();
    m.focus = m.capture = m.active = nullptr;
    m.modalStack.clear();
    m.accelerators.clear();
    m.quit = false;
    hostResetInput();
    for (auto hook : m.resetHooks) hook();
}

int HostDialogTemplateId(HWND hwnd) {
    Window* w = win(hwnd);
    return w ? w->templateId : 0;
}

// Returns the full count even when out is null or too small, so a first call with null tells how
// much room is needed.
int HostTopLevelWindows(HWND* out, int maxCount) {
    int n = 0;
    for (HWND h : wm().topLevel) {
        if (out && n < maxCount) out[n] = h;
        ++n;
    }
    return n;
}

std::string HostWindowClass(HWND hwnd) {
    Window* w = win(hwnd);
    return w ? w->cls->name : std::string();
}

std::string HostWindowText(HWND hwnd) {
    Window* w = win(hwnd);
    return w ? w->text : std::string();
}

// Modal windows nest, with the innermost at the back of the stack.
HWND HostActiveModal() {
    auto& s = wm().modalStack;
    return s.empty() ? nullptr : s.back();
}

// Rises with each delivered message and with calls that create, destroy, show, enable, move or
// focus windows, even when nothing visible changed. A differing value means the screen may have
// changed, not that it did.
unsigned HostScreenGeneration() {
    return wm().screenGeneration;
}

hostui::ModalScope::ModalScope(HWND modalWindow, HWND focusBefore)
    : modal(modalWindow), focus(focusBefore) {
    auto& m = wm();
    m.modalStack.push_back(modal);
    HWND c = GetCapture();
    // A capture held outside the modal window would go on drawing the mouse away from it, so it is
    // released.
    if (c && topLevelOf(c) != modal) ReleaseCapture();
}

hostui::ModalScope::~ModalScope() {
    auto& m = wm();
    // Removed by value rather than popped, and before the focus test below, which needs the back
    // of the stack to be the modal window that remains.
    m.modalStack.erase(std::remove(m.modalStack.begin(), m.modalStack.end(), modal),
                       m.modalStack.end());
    // Focus goes back only to a window that still exists, is visible and, when an outer modal
    // window remains, lies inside it.
    if (win(focus) && IsWindowVisible(focus) &&
        (m.modalStack.empty() || topLevelOf(focus) == m.modalStack.back()))
        SetFocus(focus);
}
