// The person at a real screen: every question the host asks becomes a window on the screen
// (message boxes, popup menus, the file dialogs, select-by-name, the colour picker), and the
// person's mouse and keys, which the front end feeds in through its frame function, answer it.
// A modal dialog simply runs frames until it ends.
#include "text.h"
#include "wm.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <optional>
#include <sys/stat.h>

using namespace hostui;

namespace {

// Turns host requests into hand-built windows and blocks until they are answered, by calling the
// frame function in a loop. Boxes, lists and menus keep their state in static maps keyed by window
// handle, and the window procedures look it up there. A box or menu also points to an Answer on
// the stack of the method that opened it: the procedures only fill that Answer in, and the waiting
// loop then sees it and destroys the window. A box is therefore built in order: makeBox, children,
// answer pointer and callbacks, ShowWindow, runUntilAnswered.
InteractiveUser* active = nullptr;

// ---- A window that runs modally until answered ---------------------------------------------

struct Answer {
    bool done = false;
    // Means something only once done is set; the waiting loops substitute their own cancel value
    // otherwise.
    int value = 0;
};

const char* const BOX_CLASS = "HostQuestionBox";
const char* const LIST_CLASS = "HostListBox";
const char* const MENU_CLASS = "HostPopupMenu";
const char* const PREVIEW_CLASS = "HostColorPreview";

// The colour picker's preview: filled with the colour its user data holds.
LRESULT CALLBACK previewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The brush is made afresh for each paint, since the colour can change between paints, and has
    // to be deleted again or every repaint would leak a GDI object.
    HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    FillRect(dc, &rc, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
}

// ---- Question boxes: a caption, a text, a row of buttons -----------------------------------

struct BoxState {
    // Points to a local of the method that asks the question, so the window must be gone before
    // that method returns; runUntilAnswered sees to that.
    Answer* answer = nullptr;
    HWND focusBefore = nullptr;               // where the keyboard goes back to
    // When empty, any command id answers the box, which is what message boxes rely on. When set,
    // returning false keeps the box open.
    std::function<bool(HWND, int)> onCommand; // true when it answers
};
// A std::map keeps references to its entries valid while others are added or removed, so a
// BoxState& stays usable when another box opens. Looking up a missing handle with [] creates an
// entry, so procedures use find instead.
std::map<HWND, BoxState>& boxes() {
    static std::map<HWND, BoxState> b;
    return b;
}

// Makes hwnd the modal window and runs frames until the answer is in, the window is gone or
// the front end quits (which cancels).
int runUntilAnswered(InteractiveUser& user, HWND hwnd, Answer& answer, int cancelValue) {
    {
        // The inner block ends the modal scope after the window has been destroyed but before the
        // answer is returned.
        ModalScope scope(hwnd, boxes()[hwnd].focusBefore);
        SetForegroundWindow(hwnd);
        // The window can also disappear without an answer, so its existence is tested in every
        // round; otherwise the loop would never end.
        while (!answer.done && IsWindow(hwnd)) {
            if (!user.frame()) {
                answer.done = true;
                answer.value = cancelValue;
            }
        }
        // Sends WM_DESTROY, which erases the box's state along with its onCommand. Those callbacks
        // capture the caller's locals by reference, so they must not outlive this call.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    return answer.done ? answer.value : cancelValue;
}

// Enter presses the button that has the keyboard, else OK (the default of the box's field).
int enterAnswer(HWND box) {
    HWND f = GetFocus();
    // Only a button that is a direct child of this box counts; focus in an edit field, in another
    // window or nowhere falls through to IDOK.
    Window* w = win(f);
    if (w && w->parent == box && w->kind == Kind::Button) return w->id;
    return IDOK;
}

// Escape (and closing) answers Cancel where there is one, else No, else the only button: never
// the Yes of a question.
int escapeAnswer(HWND box) {
    // The first id that exists as a child wins. A Yes/No box gives IDNO, and a box with Abort,
    // Retry and Ignore gives IDABORT.
    for (int id : {IDCANCEL, IDNO, IDOK, IDABORT})
        if (GetDlgItem(box, id)) return id;
    return IDCANCEL;
}

// Funnels every way of answering into WM_COMMAND: a button press arrives as one, while Enter,
// Escape and closing are translated into one. The onCommand check therefore applies to all of them
// alike.
LRESULT CALLBACK boxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages sent while CreateWindowExA is still running arrive before makeBox has stored the
    // state, so each use of the entry is guarded.
    auto it = boxes().find(hwnd);
    switch (msg) {
    case WM_COMMAND:
        if (it != boxes().end()) {
            int id = LOWORD(wParam);
            BoxState& b = it->second;
            // The handler sees every command, including notifications from edit fields, and its
            // result decides whether this id becomes the answer.
            if (!b.onCommand || b.onCommand(hwnd, id)) {
                b.answer->done = true;
                b.answer->value = id;
            }
        }
        return 0;
    case WM_KEYDOWN:
        // The command only marks the answer and leaves the window and its map entry in place, so
        // the iterator is still good for the Escape test below.
        if (it != boxes().end() && wParam == VK_RETURN)
            SendMessageA(hwnd, WM_COMMAND, WPARAM(enterAnswer(hwnd)), 0);
        if (it != boxes().end() && wParam == VK_ESCAPE)
            SendMessageA(hwnd, WM_COMMAND, WPARAM(escapeAnswer(hwnd)), 0);
        return 0;
    case WM_CLOSE:
        // Closing does not destroy the window here. It goes through the same command path, and
        // runUntilAnswered removes the window afterwards.
        SendMessageA(hwnd, WM_COMMAND, WPARAM(escapeAnswer(hwnd)), 0);
        return 0;
    case WM_DESTROY:
        boxes().erase(hwnd);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void registerClasses();

// Takes the size of the client area, lets AdjustWindowRectEx add the frame and caption, and
// centres the result on the screen. The box is created hidden so that the caller can add its
// children before showing it.
HWND makeBox(const std::string& caption, int cw, int ch) {
    registerClasses();
    RECT r{0, 0, cw, ch};
    AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_DLGFRAME, FALSE, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    // Read before the box exists, because the callers move the focus into the box and the old
    // holder could no longer be found.
    HWND focus = GetFocus();
    HWND box =
        CreateWindowExA(0, BOX_CLASS, caption.c_str(), WS_POPUP | WS_CAPTION | WS_DLGFRAME, x, y, w,
                        h, active ? active->owner() : nullptr, nullptr, nullptr, nullptr);
    boxes()[box].focusBefore = focus;
    return box;
}

HWND addChild(HWND parent, const char* cls, const std::string& text, DWORD style, int x, int y,
              int w, int h, int id, DWORD exStyle = 0) {
    // For a child window the menu parameter carries the control id, which GetDlgItem and
    // WM_COMMAND use later. Labels that are never looked up pass -1.
    return CreateWindowExA(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                           parent, reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
}

const char* buttonText(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "&Abort";
    case IDRETRY:
        return "&Retry";
    case IDIGNORE:
        return "&Ignore";
    case IDYES:
        return "&Yes";
    case IDNO:
        return "&No";
    default:
        return "?";
    }
}

// ---- A list of lines: one or several chosen, double click to open ------------------------

struct ListState {
    std::vector<std::string> items;
    // Runs parallel to items and must have the same length, since painting and clicking index both
    // with one row number. setListItems keeps them in step.
    std::vector<bool> chosen;
    bool multiple = false;
    // Index of the first visible row; the wheel moves it and setListItems puts it back to 0.
    int top = 0;
    // onPick runs on every press on a row, onOpen only on a double click and after onPick. Both
    // get the row index, and either may be empty.
    std::function<void(int)> onPick, onOpen;
};
std::map<HWND, ListState>& lists() {
    static std::map<HWND, ListState> l;
    return l;
}
int lineHeight() {
    // Painting, hit testing and the count of visible rows all use this height, so a click lands on
    // the row that was drawn there.
    return fontMetrics(uiFont()).height + 2;
}

LRESULT CALLBACK listProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = lists().find(hwnd);
    // The state is added only after the window has been created, so earlier messages take the
    // default path.
    if (it == lists().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
    ListState& l = it->second;
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Counts whole rows only, and at least one, so a list lower than a line of text still shows
    // something.
    int rows = std::max<int>(1, rc.bottom / lineHeight());
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        SetBkMode(dc, TRANSPARENT);
        for (int i = l.top; i < int(l.items.size()) && i < l.top + rows; ++i) {
            RECT ir{0, (i - l.top) * lineHeight(), rc.right, (i - l.top + 1) * lineHeight()};
            if (l.chosen[size_t(i)]) FillRect(dc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc,
                         GetSysColor(l.chosen[size_t(i)] ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            ir.left += 3;
            DrawTextA(dc, l.items[size_t(i)].c_str(), -1, &ir,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The cast to short keeps the sign of the y coordinate. With top at 5, a line height of 15
        // and y at 40, the row is 5 + 2 = 7. A press below the last item gives an index past the
        // end and is ignored.
        int i = l.top + short(HIWORD(lParam)) / lineHeight();
        if (i < 0 || i >= int(l.items.size())) return 0;
        // Ctrl toggles one row and leaves the others alone, but only in a list that allows
        // several; any other press makes the row the sole choice.
        if (l.multiple && (wParam & MK_CONTROL)) {
            l.chosen[size_t(i)] = !l.chosen[size_t(i)];
        } else {
            std::fill(l.chosen.begin(), l.chosen.end(), false);
            l.chosen[size_t(i)] = true;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        // Copied before the calls, because a callback may refill the list or close it, and closing
        // erases the state that holds the functions. Nothing in the state is touched after they
        // run.
        auto pick = l.onPick, open = l.onOpen;
        if (pick) pick(i);
        if (msg == WM_LBUTTONDBLCLK && open) open(i);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        int notches = short(HIWORD(wParam)) / WHEEL_DELTA;
        // Three rows per notch, kept within the list. With 30 items and 10 visible rows, top
        // ranges from 0 to 20, so one notch down from 19 asks for 22 and stops at 20. The inner
        // max keeps the upper bound from going negative when everything fits.
        l.top = std::clamp(l.top - notches * 3, 0, std::max(0, int(l.items.size()) - rows));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    case WM_DESTROY:
        lists().erase(it);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

HWND addList(HWND parent, int x, int y, int w, int h, int id, bool multiple) {
    // Creation comes first because the handle is the key of the state; the items and callbacks are
    // filled in afterwards by the caller.
    HWND l = addChild(parent, LIST_CLASS, "", 0, x, y, w, h, id, WS_EX_CLIENTEDGE);
    lists()[l].multiple = multiple;
    return l;
}

void setListItems(HWND l, std::vector<std::string> items, std::vector<bool> chosen = {}) {
    ListState& s = lists()[l];
    s.items = std::move(items);
    // Marks of the wrong length, including the empty default, are replaced by an unmarked set of
    // the right size. A newly shown folder therefore starts with nothing chosen.
    s.chosen = chosen.size() == s.items.size() ? chosen : std::vector<bool>(s.items.size(), false);
    s.top = 0;
    InvalidateRect(l, nullptr, FALSE);
}

// ---- Popup menus ---------------------------------------------------------------------------

struct MenuState {
    std::vector<MenuEntry> entries;
    // Index of the entry under the mouse, -1 for none. It may be a disabled entry, which painting
    // then leaves without a highlight.
    int hot = -1;
    // At most one is open per menu, and it is destroyed when the mouse moves to another entry or
    // when this menu goes.
    HWND sub = nullptr; // an open submenu
    HWND parentMenu = nullptr;
    // Shared by a menu and all its submenus, so a choice at any depth ends the one loop in
    // showMenu.
    Answer* answer = nullptr;
};
std::map<HWND, MenuState>& menus() {
    static std::map<HWND, MenuState> m;
    return m;
}
// Pixel heights used for sizing the window, painting, hit testing and placing submenus; these
// places must agree or clicks would hit the wrong entry.
constexpr int MENU_ITEM = 20, MENU_SEPARATOR = 8;

// Walks down the entries adding up their heights from a 2 pixel margin. For item, separator, item
// the rows cover 2 to 21, 22 to 29 and 30 to 49, so y = 35 gives 2, while y = 25 hits the
// separator and gives -1, as do the margins.
int menuEntryAt(const MenuState& m, int y) {
    int top = 2;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        int h = m.entries[i].separator() ? MENU_SEPARATOR : MENU_ITEM;
        if (y >= top && y < top + h) return m.entries[i].separator() ? -1 : int(i);
        top += h;
    }
    return -1;
}

HWND openMenuWindow(const std::vector<MenuEntry>& entries, int x, int y, Answer* answer,
                    HWND parentMenu);

LRESULT CALLBACK menuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = menus().find(hwnd);
    if (it == menus().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
    MenuState& m = it->second;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        int top = 2;
        for (size_t i = 0; i < m.entries.size(); ++i) {
            const MenuEntry& e = m.entries[i];
            if (e.separator()) {
                RECT line{4, top + 3, rc.right - 4, top + 4};
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
                OffsetRect(&line, 0, 1);
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
                top += MENU_SEPARATOR;
                continue;
            }
            RECT ir{2, top, rc.right - 2, top + MENU_ITEM};
            bool hot = int(i) == m.hot && e.enabled();
            if (hot) FillRect(dc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(!e.enabled() ? COLOR_GRAYTEXT
                                         : hot        ? COLOR_HIGHLIGHTTEXT
                                                      : COLOR_BTNTEXT));
            RECT tr = ir;
            tr.left += 18;
            std::string text = e.text;
            // A tab divides the label from its shortcut: "Undo\tCtrl+Z" draws "Undo" on the left
            // and "Ctrl+Z" against the right edge. Without a tab, substr(0, npos) is the whole
            // text.
            size_t tab = text.find('\t');
            DrawTextA(dc, text.substr(0, tab).c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER);
            if (tab != std::string::npos) {
                tr.right -= 8;
                DrawTextA(dc, text.substr(tab + 1).c_str(), -1, &tr,
                          DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            }
            if (e.checked()) {
                RECT cr{ir.left + 4, ir.top, ir.left + 16, ir.bottom};
                DrawTextA(dc, "x", 1, &cr, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            }
            if (!e.items.empty()) {
                RECT ar{ir.right - 12, ir.top, ir.right - 2, ir.bottom};
                DrawTextA(dc, ">", 1, &ar, DT_SINGLELINE | DT_VCENTER);
            }
            top += MENU_ITEM;
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE: {
        int hot = menuEntryAt(m, short(HIWORD(lParam)));
        // Without this return, each small movement within an entry would close its submenu and
        // open it again.
        if (hot == m.hot) return 0;
        m.hot = hot;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (m.sub) {
            HWND sub = m.sub;
            // Cleared before the window is destroyed, so the state never refers to a submenu that
            // is gone.
            m.sub = nullptr;
            DestroyWindow(sub);
        }
        if (hot >= 0 && !m.entries[size_t(hot)].items.empty() && m.entries[size_t(hot)].enabled()) {
            RECT s;
            GetWindowRect(hwnd, &s);
            int y = s.top;
            for (int i = 0; i < hot; ++i)
                y += m.entries[size_t(i)].separator() ? MENU_SEPARATOR : MENU_ITEM;
            // Items and answer pointer are copied out first, so opening the submenu does not
            // depend on this menu's own entry staying alive.
            std::vector<MenuEntry> items = m.entries[size_t(hot)].items;
            Answer* a = m.answer;
            HWND sub = openMenuWindow(items, s.right - 2, y, a, hwnd);
            // Looked up again instead of going through m, so a menu that closed in the meantime is
            // not written to or recreated.
            if (auto again = menus().find(hwnd); again != menus().end()) again->second.sub = sub;
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        int i = menuEntryAt(m, short(HIWORD(lParam)));
        if (i < 0) return 0;
        const MenuEntry& e = m.entries[size_t(i)];
        // A release on a disabled entry or on one that leads to a submenu chooses nothing and
        // leaves the menu open.
        if (!e.enabled() || !e.items.empty()) return 0;
        m.answer->done = true;
        m.answer->value = int(e.id);
        return 0;
    }
    case WM_DESTROY: {
        // Read before the erase, which ends the life of m. Destroying the submenu runs this same
        // case for it, so a whole chain of open menus closes from the top down.
        HWND sub = m.sub;
        menus().erase(it);
        if (sub) DestroyWindow(sub);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Sizes the window to its widest entry and the sum of the entry heights, then stores the state
// before showing it, so that painting finds the entries. The Answer stays the caller's and must
// outlive the window.
HWND openMenuWindow(const std::vector<MenuEntry>& entries, int x, int y, Answer* answer,
                    HWND parentMenu) {
    registerClasses();
    FontSpec f = uiFont();
    // The starting height of 4 is the 2 pixel margin above and below. Two items and a separator
    // make 4 + 20 + 20 + 8 = 52, and the frame brings that to 58.
    int w = 60, h = 4;
    for (auto& e : entries) {
        w = std::max(w, textWidth(f, stripMnemonic(e.text)) + 48);
        h += e.separator() ? MENU_SEPARATOR : MENU_ITEM;
    }
    w += 6, h += 6; // the frame
    // Shifts the menu back onto the screen: 200 pixels wide on a 1920 pixel screen, it starts at
    // 1720 at the latest. The inner max pins a menu larger than the screen to 0.
    x = std::clamp(x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
    y = std::clamp(y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - h));
    HWND hwnd = CreateWindowExA(0, MENU_CLASS, "", WS_POPUP | WS_DLGFRAME, x, y, w, h, nullptr,
                                nullptr, nullptr, nullptr);
    MenuState& m = menus()[hwnd];
    m.entries = entries;
    m.answer = answer;
    m.parentMenu = parentMenu;
    // Shows the menu without activating it.
    ShowWindow(hwnd, SW_SHOWNA);
    bringToTop(hwnd);
    return hwnd;
}

bool isMenuWindow(HWND h) {
    // True for submenus too, since each has its own entry in the map; a press in any of them
    // therefore does not dismiss the menu.
    return menus().count(topLevelOf(h)) != 0;
}

void registerClasses() {
    static bool done = false;
    // Every function that creates a box or a menu calls this first, so repeated calls must cost
    // nothing and register nothing twice.
    if (done) return;
    done = true;
    auto reg = [](const char* name, WNDPROC proc, int bg) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        // Windows sends WM_LBUTTONDBLCLK only to classes with this style; without it a list would
        // never call onOpen.
        wc.style = CS_DBLCLKS;
        wc.hInstance = reinterpret_cast<HINSTANCE>(&active);
        // A class background may be a system colour index plus one in place of a real brush; the
        // added one keeps index 0 distinct from no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(bg + 1));
        RegisterClassA(&wc);
    };
    reg(BOX_CLASS, boxProc, COLOR_BTNFACE);
    reg(LIST_CLASS, listProc, COLOR_WINDOW);
    reg(MENU_CLASS, menuProc, COLOR_BTNFACE);
    reg(PREVIEW_CLASS, previewProc, COLOR_BTNFACE);
}

// ---- Files ---------------------------------------------------------------------------------

struct Folder {
    std::vector<std::string> names; // directories end in '/'
};

// Lists the subfolders, then the files that match one of the patterns separated by semicolons,
// each group sorted. A folder that cannot be opened yields an empty list, not an error.
Folder readFolder(const std::string& dir, const std::string& patterns) {
    Folder f;
    std::vector<std::string> pats;
    // For "*.txt;*.log" the first round takes "*.txt" and moves i to 6, and the second finds no
    // semicolon, takes the rest and stops. Empty pieces are dropped, and if none remain every file
    // matches.
    for (size_t i = 0; i <= patterns.size();) {
        size_t semi = patterns.find(';', i);
        std::string p =
            patterns.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
        if (!p.empty()) pats.push_back(p);
        if (semi == std::string::npos) break;
        i = semi + 1;
    }
    if (pats.empty()) pats.push_back("*");
    std::vector<std::string> dirs, files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Hidden files and the folder itself stay out; the parent is listed first by the
            // caller.
            if (n.empty() || n[0] == '.') continue;
            struct stat st;
            // stat follows symbolic links, so a link to a folder is listed as a folder and a
            // dangling link is left out.
            if (stat((dir + "/" + n).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                dirs.push_back(n + "/");
            } else {
                // Matching ignores case, and the break keeps a file that fits two patterns from
                // being listed twice.
                for (auto& p : pats)
                    if (fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD) == 0) {
                        files.push_back(n);
                        break;
                    }
            }
        }
        closedir(d);
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    f.names = dirs;
    f.names.insert(f.names.end(), files.begin(), files.end());
    return f;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    // An empty name means the folder itself, and an absolute name replaces the folder altogether.
    if (name.empty()) return dir;
    if (name[0] == '/') return name;
    if (name == "../") {
        std::string d = dir;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        size_t slash = d.rfind('/');
        // From "/a/b" this gives "/a". From "/a" the only slash is at 0, so the result is "/", and
        // "/" stays where it is.
        return slash == 0 || slash == std::string::npos ? "/" : d.substr(0, slash);
    }
    std::string n = name;
    if (n.back() == '/') n.pop_back();
    // The root already ends in a slash, so it is handled apart to avoid "//name".
    return dir == "/" ? "/" + n : dir + "/" + n;
}

bool isDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string currentDir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

} // namespace

// ---- The interactive user ----------------------------------------------------------------------

InteractiveUser::InteractiveUser(std::function<bool()> frameFn, std::function<HWND()> ownerFn)
    : frameFunction(std::move(frameFn)), ownerFunction(std::move(ownerFn)) {
    // Users nest like a stack: each remembers the one it replaced, so they should be destroyed in
    // the reverse order of creation.
    previous = SetHostUser(this);
    active = this;
}

InteractiveUser::~InteractiveUser() {
    if (active == this) active = nullptr;
    SetHostUser(previous);
}

bool InteractiveUser::frame() {
    // A missing frame function counts as the person quitting, so questions are cancelled instead
    // of looping forever.
    return frameFunction ? frameFunction() : false;
}

HWND InteractiveUser::owner() {
    return ownerFunction ? ownerFunction() : nullptr;
}

void InteractiveUser::note(const std::string& line) {
    if (log) std::fprintf(log, "%s\n", line.c_str());
    // The prompt is kept whether or not a log is set. The prefix is 8 characters long, so "prompt:
    // Pick a node" stores "Pick a node".
    if (line.rfind("prompt: ", 0) == 0) promptText = line.substr(8);
}

int InteractiveUser::messageBox(const MessageBoxRequest& request) {
    note("message box \"" + request.caption + "\": " + EscapeText(request.text));
    FontSpec f = uiFont();
    std::string text;
    for (char c : request.text)
        if (c != '\r') text += c;
    std::vector<std::string> lines = wrapText(f, text, 420, true);
    int tw = 0;
    for (auto& l : lines) tw = std::max(tw, textWidth(f, l));
    std::vector<int> buttons = MessageBoxButtons(request.style);
    int bw = 75, gap = 8;
    // Three buttons need 3 * 75 + 2 * 8 = 241 pixels. The box is as wide as the wider of text and
    // button row, plus 20 pixels on each side.
    int rowW = int(buttons.size()) * bw + int(buttons.size() - 1) * gap;
    int cw = std::max(tw + 40, rowW + 40), th = int(lines.size()) * fontMetrics(f).height;
    int ch = th + 20 + 23 + 18;
    HWND box = makeBox(request.caption, cw, ch);
    Answer answer;
    // Must be set before any command can arrive: a message box has no onCommand, so boxProc writes
    // through this pointer at once.
    boxes()[box].answer = &answer;
    addChild(box, "STATIC", text, SS_LEFT | SS_NOPREFIX, 20, 14, cw - 40, th, -1);
    int x = (cw - rowW) / 2, def = MessageBoxDefaultButton(request.style);
    for (int id : buttons) {
        HWND b =
            addChild(box, "BUTTON", buttonText(id), id == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, x,
                     ch - 23 - 12, bw, 23, id);
        if (id == def) SetFocus(b);
        x += bw + gap;
    }
    ShowWindow(box, SW_SHOW);
    bool hasCancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
    int r = runUntilAnswered(*this, box, answer, hasCancel ? IDCANCEL : def);
    // Enter can answer IDOK in a box without an OK button, for instance Yes/No with the focus
    // elsewhere. Such an id is replaced, so the host only ever gets a button it asked for,
    // provided the default is one of them.
    if (std::find(buttons.begin(), buttons.end(), r) == buttons.end())
        r = hasCancel ? IDCANCEL : def;
    return r;
}

UINT InteractiveUser::popupMenu(const PopupMenuRequest& request) {
    // An empty opener rectangle means that nothing needs protecting, so any press outside the
    // menus dismisses.
    bool opened = !IsRectEmpty(&request.opener);
    return UINT(
        showMenu(request.entries, request.x, request.y, opened ? &request.opener : nullptr));
}

int InteractiveUser::showMenu(const std::vector<MenuEntry>& entries, int x, int y,
                              const RECT* keepOpenOver) {
    Answer answer;
    HWND m = openMenuWindow(entries, x, y, &answer, nullptr);
    // The menu is modal in its own way: a press outside every menu window dismisses it.
    std::optional<ModalScope> scope(std::in_place, m, GetFocus());
    // The press that opened the menu may still be held down. Starting from the current state makes
    // only a new press count as one outside the menu.
    bool wasDown = GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0;
    while (!answer.done && IsWindow(m)) {
        if (!frame()) break;
        bool down = GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0;
        if (down && !wasDown) {
            POINT p;
            GetCursorPos(&p);
            HWND under = WindowFromPoint(p);
            if (!under || !isMenuWindow(under)) {
                // The cursor position is in screen coordinates, so the opener's rectangle has to
                // be as well.
                if (!(keepOpenOver && PtInRect(keepOpenOver, p))) break;
            }
        }
        if (GetAsyncKeyState(VK_ESCAPE) < 0) break;
        wasDown = down;
    }
    // Takes any open submenus with it through WM_DESTROY. It also has to happen before returning,
    // because the windows point to the local Answer.
    if (IsWindow(m)) DestroyWindow(m);
    scope.reset();
    return answer.done ? answer.value : 0;
}

bool InteractiveUser::actInModal(HWND dialog, int) {
    // The person works in the dialog until it ends; a quit ends it with 0.
    while (IsWindow(dialog)) {
        Window* w = win(dialog);
        // The dialog can be marked as ended while its window still exists, so IsWindow alone would
        // keep the frames running too long.
        if (!w || w->ended) return true;
        if (!frame()) return false;
    }
    return true;
}

// Works as a small folder browser: a click copies a file name into the field, a double click opens
// a folder or accepts a file, and OK resolves the field against the current folder. The path is
// written only when a file is accepted.
bool InteractiveUser::fileDialog(const FileDialogRequest& request, std::string& path) {
    std::string dir = request.initialDir.empty() ? currentDir() : request.initialDir;
    std::string patterns = "*", filterName = "All files";
    if (!request.filters.empty()) {
        // The filter index counts from 1 and is forced into range: with three filters, 0 picks the
        // first and 9 picks the last.
        size_t k =
            std::min(size_t(std::max(1, request.filterIndex)) - 1, request.filters.size() - 1);
        patterns = request.filters[k].second;
        filterName = request.filters[k].first;
    }
    int cw = 460, ch = 360;
    std::string title = request.title.empty() ? (request.save ? "Save As" : "Open") : request.title;
    HWND box = makeBox(title, cw, ch);
    Answer answer;
    HWND folder =
        addChild(box, "STATIC", dir, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 12, 10, cw - 24, 16, 100);
    HWND list = addList(box, 12, 30, cw - 24, ch - 110, 101, false);
    addChild(box, "STATIC", "File name:", SS_LEFT, 12, ch - 72, 70, 16, -1);
    HWND name = addChild(box, "EDIT", request.initialName, ES_AUTOHSCROLL, 84, ch - 75, cw - 96, 21,
                         102, WS_EX_CLIENTEDGE);
    addChild(box, "STATIC", "Files of type: " + filterName, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 12,
             ch - 46, cw - 196, 16, -1);
    addChild(box, "BUTTON", request.save ? "&Save" : "&Open", BS_DEFPUSHBUTTON, cw - 172, ch - 35,
             75, 23, IDOK);
    addChild(box, "BUTTON", "Cancel", BS_PUSHBUTTON, cw - 87, ch - 35, 75, 23, IDCANCEL);
    Folder shown;
    // Changes the current folder and refreshes everything that depends on it: the names, the list
    // and the folder line.
    auto show = [&](const std::string& d) {
        dir = d;
        shown = readFolder(dir, patterns);
        std::vector<std::string> items{"../"};
        items.insert(items.end(), shown.names.begin(), shown.names.end());
        // Stored with "../" in front, so that a row number in the list is also the index into
        // shown.names.
        shown.names = items;
        setListItems(list, items);
        SetWindowTextA(folder, dir.c_str());
    };
    show(dir);
    ListState& ls = lists()[list];
    ls.onPick = [&](int i) {
        const std::string& n = shown.names[size_t(i)];
        // Folders stay out of the name field, so looking through them keeps a name already typed
        // for saving.
        if (n.back() != '/') SetWindowTextA(name, n.c_str());
    };
    ls.onOpen = [&](int i) {
        // A copy, because show replaces shown.names while the name is still needed. For a file,
        // the click that comes first has already put the name in the field, which the OK command
        // then reads.
        std::string n = shown.names[size_t(i)];
        if (n.back() == '/')
            show(joinPath(dir, n));
        else
            SendMessageA(box, WM_COMMAND, IDOK, 0);
    };
    std::string chosen;
    boxes()[box].answer = &answer;
    boxes()[box].onCommand = [&](HWND, int id) {
        if (id == IDCANCEL) return true;
        // Changes in the edit field also arrive as commands; they must not end the dialog.
        if (id != IDOK) return false;
        std::string n = HostWindowText(name);
        if (n.empty()) return false;
        std::string full = joinPath(dir, n);
        // A typed folder is entered instead of being returned, and the field is cleared for the
        // file name to come.
        if (isDir(full)) {
            show(full);
            SetWindowTextA(name, "");
            return false;
        }
        // The search for a dot starts after the last slash, so dots in folder names do not count:
        // with "txt" as default, "/tmp/v1.2/scene" becomes "/tmp/v1.2/scene.txt", while
        // "/tmp/a.log" stays as it is.
        if (!request.defaultExt.empty() && full.find('.', full.rfind('/') + 1) == std::string::npos)
            full += "." + request.defaultExt;
        chosen = full;
        return true;
    };
    ShowWindow(box, SW_SHOW);
    SetFocus(name);
    int r = runUntilAnswered(*this, box, answer, IDCANCEL);
    if (r != IDOK || chosen.empty()) return false;
    path = chosen;
    note(std::string(request.save ? "save" : "open") + " file: " + path);
    return true;
}

// Shows the names as a list with the highlighted ones already marked. On OK the chosen names
// replace the caller's list, possibly with an empty one; on cancel it is left alone.
bool InteractiveUser::selectByName(const SelectByNameRequest& request,
                                   std::vector<std::string>& chosen) {
    int cw = 300, ch = 380;
    HWND box = makeBox(request.title, cw, ch);
    Answer answer;
    addChild(box, "STATIC", request.single ? "Click a name." : "Click names (Ctrl adds).", SS_LEFT,
             12, 8, cw - 24, 16, -1);
    HWND list = addList(box, 12, 28, cw - 24, ch - 80, 101, !request.single);
    std::vector<bool> marks;
    for (auto& n : request.listed)
        marks.push_back(std::find(request.highlighted.begin(), request.highlighted.end(), n) !=
                        request.highlighted.end());
    setListItems(list, request.listed, marks);
    int bx = 12;
    if (!request.single) {
        addChild(box, "BUTTON", "&All", BS_PUSHBUTTON, bx, ch - 38, 50, 23, 201);
        addChild(box, "BUTTON", "&None", BS_PUSHBUTTON, bx + 56, ch - 38, 50, 23, 202);
    }
    addChild(box, "BUTTON", request.buttonText.empty() ? "Select" : request.buttonText,
             BS_DEFPUSHBUTTON, cw - 172, ch - 38, 75, 23, IDOK);
    addChild(box, "BUTTON", "Cancel", BS_PUSHBUTTON, cw - 87, ch - 38, 75, 23, IDCANCEL);
    boxes()[box].answer = &answer;
    boxes()[box].onCommand = [&](HWND, int id) {
        // All and None change the marks and keep the box open.
        if (id == 201 || id == 202) {
            ListState& l = lists()[list];
            std::fill(l.chosen.begin(), l.chosen.end(), id == 201);
            InvalidateRect(list, nullptr, FALSE);
            return false;
        }
        return id == IDOK || id == IDCANCEL;
    };
    lists()[list].onOpen = [&](int) { SendMessageA(box, WM_COMMAND, IDOK, 0); };
    ShowWindow(box, SW_SHOW);
    std::vector<std::string> picked;
    // The list goes with the window: read the choice before it closes.
    boxes()[box].onCommand = [&, inner = boxes()[box].onCommand](HWND h, int id) {
        if (id == IDOK) {
            ListState& l = lists()[list];
            // Collected in the order of the list, not in the order of the clicks.
            for (size_t i = 0; i < l.items.size(); ++i)
                if (l.chosen[i]) picked.push_back(l.items[i]);
        }
        return inner(h, id);
    };
    int r = runUntilAnswered(*this, box, answer, IDCANCEL);
    if (r != IDOK) return false;
    chosen = picked;
    return true;
}

bool InteractiveUser::pickColor(const ColorPickRequest& request, COLORREF& color) {
    int cw = 260, ch = 150;
    HWND box = makeBox(request.title.empty() ? "Color" : request.title, cw, ch);
    Answer answer;
    const char* names[3] = {"Red:", "Green:", "Blue:"};
    int values[3] = {GetRValue(request.color), GetGValue(request.color), GetBValue(request.color)};
    HWND edits[3];
    for (int i = 0; i < 3; ++i) {
        addChild(box, "STATIC", names[i], SS_LEFT, 12, 14 + i * 28, 50, 16, -1);
        edits[i] = addChild(box, "EDIT", std::to_string(values[i]), ES_NUMBER, 64, 10 + i * 28, 50,
                            21, 110 + i, WS_EX_CLIENTEDGE);
    }
    HWND preview = addChild(box, PREVIEW_CLASS, "", 0, 140, 10, 100, 77, 120, WS_EX_CLIENTEDGE);
    // previewProc paints whatever colour is stored here, so a change takes effect with the next
    // repaint.
    SetWindowLongPtrA(preview, GWLP_USERDATA, LONG_PTR(request.color));
    // Reads the edits as they stand: an empty field counts as 0 and 300 is cut to 255.
    auto current = [&] {
        int v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = std::clamp(std::atoi(HostWindowText(edits[i]).c_str()), 0, 255);
        return RGB(v[0], v[1], v[2]);
    };
    addChild(box, "BUTTON", "OK", BS_DEFPUSHBUTTON, cw - 172, ch - 35, 75, 23, IDOK);
    addChild(box, "BUTTON", "Cancel", BS_PUSHBUTTON, cw - 87, ch - 35, 75, 23, IDCANCEL);
    COLORREF picked = request.color;
    boxes()[box].answer = &answer;
    boxes()[box].onCommand = [&](HWND, int id) {
        // Taken while the edits still exist; by the time runUntilAnswered returns, the box and its
        // children are destroyed.
        if (id == IDOK) picked = current();
        // What is typed shows in the preview at once.
        SetWindowLongPtrA(preview, GWLP_USERDATA, LONG_PTR(current()));
        InvalidateRect(preview, nullptr, FALSE);
        // Commands from the three edits only refresh the preview, and only the two buttons end the
        // box.
        return id == IDOK || id == IDCANCEL;
    };
    ShowWindow(box, SW_SHOW);
    int r = runUntilAnswered(*this, box, answer, IDCANCEL);
    if (r != IDOK) return false;
    color = picked;
    return true;
}
