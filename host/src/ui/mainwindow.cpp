// The host's whole main window: its layout, the tabs of the command panel with the stack list and
// the utilities, the time slider with Play, and the prompt line. The outliner of the Scene tab
// is in outliner.cpp.
#include "host/gdi.h"
#include "host/mainwindow.h"
#include "mainwindow_ui.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace hostmain {

namespace {

// Builds the child windows around a host's viewport and command panel, lays them out, and keeps
// them in step with the host interface. A single Frame holds the window handles, the current tab
// and the playback state. Button presses reach the subclassed main window procedure as commands,
// while the slider and the stack list handle their own mouse and paint messages. Painting reads
// time, selection and edited object afresh from the interface, so a change only has to invalidate
// the right window. Call build before layout or any tab change; advancePlaying and sync do one
// step per call and so need calling repeatedly.
constexpr int PANEL_WIDTH = 200;
constexpr int TABS_HEIGHT = 26;
constexpr int STACK_HEIGHT = 84;
constexpr int SLIDER_HEIGHT = 30;
constexpr int PROMPT_HEIGHT = 20;

struct Frame {
    Setup setup;
    HWND main = nullptr, viewport = nullptr, panel = nullptr, slider = nullptr, play = nullptr;
    HWND tabModify = nullptr, tabUtilities = nullptr, tabScene = nullptr, stack = nullptr;
    HWND prompt = nullptr, outliner = nullptr;
    WNDPROC mainProc = nullptr;
    Tab tab = Tab::MODIFY;
    // Index into setup.utilities, with -1 for none yet. It is not reset when a utility closes, so
    // stackLines also asks the interface whether one is open before highlighting the entry.
    int openUtility = -1; // the entry of the utility list opened last
    // Redraw count at the last sync. Starting from -1 makes the first sync repaint for any count
    // of zero or more.
    int redrawSeen = -1;
    std::string lastPrompt;
    bool playing = false;
    // Kept as a fraction, because one call of advancePlaying may cover less than a whole frame.
    double playFrame = 0;
    std::chrono::steady_clock::time_point lastTick;
};

// The state is reached through a function because window procedures have no parameter for it. It
// is created on first use and reset by build.
Frame& F() {
    static Frame f;
    return f;
}

Interface& ip() {
    return *GetCOREInterface();
}

// ---- The time slider: the animation range as a track, the thumb at the current frame --------

int frameAt(HWND hwnd, int x) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    Interval r = ip().GetAnimRange();
    int tpf = GetTicksPerFrame();
    int a = r.Start() / tpf, b = r.End() / tpf;
    int span = std::max(1, int(rc.right) - 60);
    // The track is inset 30 pixels at each end. In a 660 pixel wide slider the span is 600, so
    // with a range of 0 to 100, x = 330 gives frame 50. An x outside the track gives a frame
    // outside the range, which setFrame clamps.
    return a + int(std::lround(double(x - 30) / span * (b - a)));
}

void paintSlider(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    Interval r = ip().GetAnimRange();
    int tpf = GetTicksPerFrame();
    int a = r.Start() / tpf, b = r.End() / tpf, f = ip().GetTime() / tpf;
    int span = std::max(1, int(rc.right) - 60);
    RECT track{30, rc.bottom / 2 - 2, 30 + span, rc.bottom / 2 + 2};
    FillRect(dc, &track, GetSysColorBrush(COLOR_BTNSHADOW));
    // About twenty intervals whatever the range: 0 to 100 steps by 5 and draws 21 ticks, while
    // ranges under 40 frames step by 1. The b > a test also keeps the division below from dividing
    // by zero.
    for (int k = a; k <= b && b > a; k += std::max(1, (b - a) / 20)) {
        int x = 30 + int(double(k - a) / (b - a) * span);
        RECT tick{x, track.bottom + 2, x + 1, track.bottom + 6};
        FillRect(dc, &tick, GetSysColorBrush(COLOR_BTNTEXT));
    }
    // A range of a single frame puts the thumb at the left end. The thumb reaches 26 pixels to
    // either side, which fits within the 30 pixel inset.
    int x = 30 + (b > a ? int(double(f - a) / (b - a) * span) : 0);
    RECT thumb{x - 26, 3, x + 26, rc.bottom - 3};
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &thumb, GetSysColorBrush(COLOR_BTNTEXT));
    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", f, b);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    DrawTextA(dc, text, -1, &thumb, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK sliderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        paintSlider(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        // Capture keeps the drag going when the pointer leaves the slider.
        SetCapture(hwnd);
        // The cast to short keeps the sign: during a captured drag x may be -10, which unsigned
        // would read as 65526 and jump to the last frame instead of the first.
        setFrame(frameAt(hwnd, short(LOWORD(lParam))));
        return 0;
    case WM_MOUSEMOVE:
        // The capture test ignores a move whose button was pressed over another window.
        if ((wParam & MK_LBUTTON) && GetCapture() == hwnd)
            setFrame(frameAt(hwnd, short(LOWORD(lParam))));
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- The stack list of the Modify tab, or the utilities of the Utilities tab -----------------

constexpr int LINE = 16;

// Returns each line's text and whether it is highlighted. Line i must stay entry i of the utility
// list or of stackOf, since clickStack turns a line number straight back into that index.
std::vector<std::pair<std::string, bool>> stackLines() {
    Frame& s = F();
    std::vector<std::pair<std::string, bool>> lines;
    if (s.tab == Tab::UTILITIES) {
        for (size_t i = 0; i < s.setup.utilities.size(); ++i)
            lines.push_back({s.setup.utilities[i].name,
                             s.openUtility == int(i) && ip().GetCurUtility() != nullptr});
        return lines;
    }
    INode* n = selectedNode();
    // This line has no stack entry behind it; a click on it finds an empty stack and is ignored.
    if (!n) lines.push_back({"(nothing selected)", false});
    for (auto& e : stackOf(n)) lines.push_back({e.name, e.object == ip().GetCurEditObject()});
    return lines;
}

void paintStack(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    int y = 1;
    for (auto& [text, on] : stackLines()) {
        RECT lr{1, y, rc.right - 1, y + LINE};
        if (on) FillRect(dc, &lr, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        lr.left += 4;
        // DT_NOPREFIX shows an ampersand in a name as it is, not as an underline.
        DrawTextA(dc, text.c_str(), -1, &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        y += LINE;
    }
    EndPaint(hwnd, &ps);
}

void clickStack(HWND hwnd, int i) {
    Frame& s = F();
    if (s.tab == Tab::UTILITIES) {
        if (i >= 0 && size_t(i) < s.setup.utilities.size())
            openUtility(s.setup.utilities[size_t(i)].id);
    } else {
        // The stack is built anew at the click, so its object pointers come from the node as it is
        // now. Clicking the entry already being edited leaves it and its sub-object level alone.
        std::vector<StackEntry> st = stackOf(selectedNode());
        if (i >= 0 && size_t(i) < st.size() && ip().GetCurEditObject() != st[size_t(i)].object) {
            // The level belongs to the object still being edited, so it is left before another
            // object takes over.
            if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
            ip().EditObjectParams(st[size_t(i)].object);
        }
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK stackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        paintStack(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        // Inverse of the layout in paintStack, where line i starts at y = 1 + 16 * i. A click at y
        // = 40 gives 39 / 16 = 2, the line covering 33 to 48.
        clickStack(hwnd, (short(HIWORD(lParam)) - 1) / LINE);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- The main window -------------------------------------------------------------------------

LRESULT CALLBACK mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case ID_TAB_MODIFY:
            showTab(Tab::MODIFY);
            return 0;
        case ID_TAB_UTILITIES:
            showTab(Tab::UTILITIES);
            return 0;
        case ID_TAB_SCENE:
            showTab(Tab::SCENE);
            return 0;
        case ID_PLAY:
            togglePlay();
            return 0;
        default:
            break;
        }
    }
    // Everything but the four commands goes on to the procedure the window had before build
    // replaced it.
    return CallWindowProcA(F().mainProc, hwnd, msg, wParam, lParam);
}

// A class of the main window's own children (double clicks on), on a system colour.
void registerClass(const char* name, WNDPROC proc, int background) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hInstance = reinterpret_cast<HINSTANCE>(&F); // any non-null value marks it as the host's
    // Win32 takes a system colour index plus one in place of a brush handle; the one keeps index 0
    // apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(background + 1));
    RegisterClassA(&wc);
}

// Needs F().main to be set already. The 10 by 10 size is provisional until layout runs. For a
// child window the menu argument carries the control id, which comes back in the low word of
// WM_COMMAND.
HWND child(const char* cls, const char* text, DWORD style, UINT id = 0, DWORD exStyle = 0) {
    return CreateWindowExA(exStyle, cls, text, WS_CHILD | style, 0, 0, 10, 10, F().main,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
}

HWND tabButton(const char* text, UINT id) {
    // BS_CHECKBOX does not toggle itself on a click, so the pressed look changes only when showTab
    // sends BM_SETCHECK.
    return child("BUTTON", text, WS_VISIBLE | BS_CHECKBOX | BS_PUSHLIKE, id);
}

} // namespace

void build(const Setup& setup) {
    Frame& s = F();
    // Drops all earlier state, including the handles, before the new ones are collected.
    s = Frame{};
    s.setup = setup;
    s.main = ip().GetMAXHWnd();
    s.viewport = ip().GetViewportHWnd();
    s.panel = ip().GetCommandPanelHWnd();
    SetWindowLongPtrA(s.main, GWL_STYLE, LONG_PTR(WS_POPUP | WS_VISIBLE));
    s.mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mainProc)));
    registerClass("StudioTimeSlider", sliderProc, COLOR_BTNFACE);
    registerClass("StudioStackList", stackProc, COLOR_WINDOW);
    registerClass("StudioOutliner", hostui::outlinerProc, COLOR_WINDOW);
    s.slider = child("StudioTimeSlider", "", WS_VISIBLE);
    s.play = child("BUTTON", "Play", WS_VISIBLE | BS_PUSHBUTTON, ID_PLAY);
    s.prompt = child("STATIC", "",
                     WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN | SS_CENTERIMAGE);
    s.tabModify = tabButton("Modify", ID_TAB_MODIFY);
    s.tabUtilities = tabButton("Utilities", ID_TAB_UTILITIES);
    s.stack = child("StudioStackList", "", WS_VISIBLE, 0, WS_EX_CLIENTEDGE);
    s.tabScene = tabButton("Scene", ID_TAB_SCENE);
    // Created without WS_VISIBLE because the Modify tab is the starting one; showTab reveals it
    // for the Scene tab.
    s.outliner = child("StudioOutliner", "", 0, 0, WS_EX_CLIENTEDGE);
    hostui::startOutliner(s.outliner, s.setup.stepNamed);
    SendMessageA(s.tabModify, BM_SETCHECK, BST_CHECKED, 0);
}

void layout(int width, int height) {
    Frame& s = F();
    HostSetScreenSize(width, height);
    SetWindowPos(s.main, nullptr, 0, 0, width, height, SWP_NOZORDER);
    RECT c;
    GetClientRect(s.main, &c);
    // With a client area of 1280 by 720 the viewport gets 1080 by 670, the slider starts at y =
    // 670 and the prompt at 700. The lower limit of 64 keeps sizes from going negative in a tiny
    // window.
    int vw = std::max<int>(64, c.right - PANEL_WIDTH);
    int vh = std::max<int>(64, c.bottom - SLIDER_HEIGHT - PROMPT_HEIGHT);
    SetWindowPos(s.viewport, nullptr, 0, 0, vw, vh, SWP_NOZORDER);
    SetWindowPos(s.slider, nullptr, 0, vh, vw - 64, SLIDER_HEIGHT, SWP_NOZORDER);
    SetWindowPos(s.play, nullptr, vw - 62, vh + 3, 58, SLIDER_HEIGHT - 6, SWP_NOZORDER);
    SetWindowPos(s.prompt, nullptr, 0, vh + SLIDER_HEIGHT, vw, PROMPT_HEIGHT, SWP_NOZORDER);
    // A third is 64 pixels, so the buttons start 4, 68 and 132 pixels into the panel column and
    // are 62 wide.
    int third = (PANEL_WIDTH - 8) / 3;
    HWND tabs[3] = {s.tabModify, s.tabUtilities, s.tabScene};
    for (int i = 0; i < 3; ++i)
        SetWindowPos(tabs[i], nullptr, vw + 4 + i * third, 3, third - 2, TABS_HEIGHT - 6,
                     SWP_NOZORDER);
    SetWindowPos(s.stack, nullptr, vw + 4, TABS_HEIGHT, PANEL_WIDTH - 8, STACK_HEIGHT - 4,
                 SWP_NOZORDER);
    // Shares its top left corner with the stack list and also covers the panel's area; showTab
    // keeps the two sides from being visible together.
    SetWindowPos(s.outliner, nullptr, vw + 4, TABS_HEIGHT, PANEL_WIDTH - 8,
                 c.bottom - TABS_HEIGHT - 4, SWP_NOZORDER);
    SetWindowPos(s.panel, nullptr, vw, TABS_HEIGHT + STACK_HEIGHT, PANEL_WIDTH,
                 c.bottom - TABS_HEIGHT - STACK_HEIGHT, SWP_NOZORDER);
    // A null window handle invalidates all windows, so nothing keeps pixels from the old layout.
    InvalidateRect(nullptr, nullptr, TRUE);
}

Tab tab() {
    return F().tab;
}

void showTab(Tab tab) {
    Frame& s = F();
    s.tab = tab;
    SendMessageA(s.tabModify, BM_SETCHECK, tab == Tab::MODIFY, 0);
    SendMessageA(s.tabUtilities, BM_SETCHECK, tab == Tab::UTILITIES, 0);
    SendMessageA(s.tabScene, BM_SETCHECK, tab == Tab::SCENE, 0);
    bool scene = tab == Tab::SCENE;
    ShowWindow(s.outliner, scene ? SW_SHOW : SW_HIDE);
    ShowWindow(s.stack, scene ? SW_HIDE : SW_SHOW);
    ShowWindow(s.panel, scene ? SW_HIDE : SW_SHOW);
    // Only the Modify tab edits an object, so the other two end editing. A utility stays open when
    // the Utilities tab is shown again, but the Scene and Modify tabs close it.
    if (tab != Tab::MODIFY) {
        if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
        ip().EditObjectParams(nullptr);
        if (scene) ip().CloseUtility();
    } else {
        ip().CloseUtility();
        std::vector<StackEntry> st = stackOf(selectedNode());
        // Showing the Modify tab edits the top of the stack, unless that entry is being edited
        // already.
        if (!st.empty() && ip().GetCurEditObject() != st.front().object)
            ip().EditObjectParams(st.front().object);
        if (st.empty()) ip().EditObjectParams(nullptr);
    }
    refreshLists();
}

INode* selectedNode() {
    // With several nodes selected, the stack and the editing follow the first one only.
    return ip().GetSelNodeCount() > 0 ? ip().GetSelNode(0) : nullptr;
}

// Lists the stack from the top down: world-space modifiers, then the modifiers of each nested
// derived object from the outermost inward, then the base object. A Bend on a Box gives Bend at 0
// and Box at 1. A null node gives an empty list, so callers can pass selectedNode() unchecked. The
// entries hold plain pointers and the list is rebuilt for each use.
std::vector<StackEntry> stackOf(INode* n) {
    std::vector<StackEntry> out;
    if (!n) return out;
    auto add = [&](IDerivedObject* d) {
        // The test of d covers a node without a world-space derived object.
        for (int i = 0; d && i < d->NumModifiers(); ++i) {
            Modifier* m = d->GetModifier(i);
            TSTR name;
            m->GetClassName(name);
            out.push_back({name, m});
        }
    };
    add(n->GetWSMDerivedObject());
    Object* o = n->GetObjectRef();
    // A derived object may refer to another one, so the walk goes on until it meets something else
    // or null.
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
        auto* d = static_cast<IDerivedObject*>(o);
        add(d);
        o = d->GetObjRef();
    }
    if (o) {
        TSTR name;
        o->GetClassName(name);
        out.push_back({name, o});
    }
    return out;
}

void selectionChanged() {
    Frame& s = F();
    if (s.tab == Tab::MODIFY) {
        std::vector<StackEntry> st = stackOf(selectedNode());
        BaseObject* want = st.empty() ? nullptr : st.front().object;
        // Restarting the edit only for a different object keeps the current sub-object level when
        // the same object is still on top. With nothing selected, want is null and editing ends.
        if (ip().GetCurEditObject() != want) {
            if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
            ip().EditObjectParams(want);
        }
    }
    refreshLists();
    InvalidateRect(s.viewport, nullptr, FALSE);
}

void refreshLists() {
    InvalidateRect(F().stack, nullptr, FALSE);
    InvalidateRect(F().outliner, nullptr, FALSE);
}

void openUtility(const Class_ID& id) {
    Frame& s = F();
    // Comes first so that object editing has ended before the utility opens. If the lookup below
    // fails, the Utilities tab stays shown and openUtility keeps its old value.
    showTab(Tab::UTILITIES);
    ClassDesc* cd = ClassDirectory::Instance().Find(UTILITY_CLASS_ID, id);
    // The cast relies on the lookup having been made under UTILITY_CLASS_ID.
    auto* u = cd ? static_cast<UtilityObj*>(cd->Create()) : nullptr;
    if (!u) {
        MessageBoxA(s.main, "That utility is not in the plug-in folder.", s.setup.program.c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ip().OpenUtility(u);
    // A utility's rollup without a title of its own bears the utility's name.
    for (int i = 0; i < ip().NumRollupPages(); ++i)
        if (ip().GetRollupTitle(ip().GetRollupPage(i)).empty())
            ip().SetRollupTitle(ip().GetRollupPage(i), cd->ClassName());
    auto& list = s.setup.utilities;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const UtilityEntry& e) { return e.id == id; });
    // An id outside the list gives an index equal to the list's size, which matches no line, so
    // nothing is highlighted.
    s.openUtility = int(it - list.begin());
    refreshLists();
}

void endEditing() {
    if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
    ip().EditObjectParams(nullptr);
    ip().CloseUtility();
}

// Records the edited entry by position, so the place can be found again even if the objects have
// been replaced. When no stack entry is being edited, the position equals the stack's size. Take
// it before endEditing, which clears both the edited object and the level.
PanelPlace panelPlace() {
    std::vector<StackEntry> st = stackOf(selectedNode());
    auto edited = std::find_if(st.begin(), st.end(), [](const StackEntry& e) {
        return e.object == ip().GetCurEditObject();
    });
    return PanelPlace{size_t(edited - st.begin()), ip().GetSubObjectLevel()};
}

void restorePanelPlace(const PanelPlace& place) {
    std::vector<StackEntry> st = stackOf(selectedNode());
    if (F().tab == Tab::MODIFY && place.entry < st.size()) {
        // The entry comes before the level, because a sub-object level applies to the object being
        // edited.
        if (ip().GetCurEditObject() != st[place.entry].object)
            ip().EditObjectParams(st[place.entry].object);
        if (place.level) ip().SetSubObjectLevel(place.level);
    }
}

void setFrame(int frame) {
    Interval r = ip().GetAnimRange();
    int tpf = GetTicksPerFrame();
    frame = std::clamp(frame, r.Start() / tpf, r.End() / tpf);
    // Dragging within one frame ends here without a redraw. The comparison is in ticks, so a time
    // lying between two frames still gets moved onto the frame.
    if (frame * tpf == ip().GetTime()) return;
    ip().SetTime(frame * tpf);
    InvalidateRect(F().slider, nullptr, FALSE);
    InvalidateRect(F().viewport, nullptr, FALSE);
}

void timeChanged() {
    Interval r = ip().GetAnimRange();
    // Brings a time outside the animation range back to its nearer end. Unlike setFrame it does
    // not round to a whole frame.
    TimeValue t = std::clamp(ip().GetTime(), r.Start(), r.End());
    if (t != ip().GetTime()) ip().SetTime(t);
    InvalidateRect(F().slider, nullptr, FALSE);
    InvalidateRect(F().viewport, nullptr, FALSE);
}

bool playing() {
    return F().playing;
}

void togglePlay() {
    Frame& s = F();
    s.playing = !s.playing;
    s.playFrame = double(ip().GetTime()) / GetTicksPerFrame();
    // Restarting the clock here keeps the time spent stopped from counting as playback.
    s.lastTick = std::chrono::steady_clock::now();
    SetWindowTextA(s.play, s.playing ? "Stop" : "Play");
}

void advancePlaying() {
    Frame& s = F();
    if (!s.playing) return;
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - s.lastTick).count();
    s.lastTick = now;
    Interval r = ip().GetAnimRange();
    int tpf = GetTicksPerFrame();
    double a = r.Start() / tpf, b = r.End() / tpf;
    // Advances by elapsed real time, so slow calls skip frames rather than slow the animation. At
    // 30 frames a second, calls 0.016 s apart add 0.48 each, and a start at frame 0 reaches frame
    // 1 on the third call.
    s.playFrame += dt * double(TIME_TICKSPERSEC) / tpf;
    // Goes back to the start and drops the overshoot: in a range of 0 to 100, 100.7 becomes 0.
    if (s.playFrame > b) s.playFrame = a;
    int f = int(s.playFrame);
    if (f * tpf != ip().GetTime()) setFrame(f);
}

void sync() {
    Frame& s = F();
    // Changes made elsewhere are noticed by polling the count, so several redraws between two
    // calls cost one repaint.
    if (ip().GetRedrawCount() != s.redrawSeen) {
        s.redrawSeen = ip().GetRedrawCount();
        InvalidateRect(s.viewport, nullptr, FALSE);
        refreshLists();
    }
    std::string p = ip().GetPromptText();
    // Setting the text only when it differs avoids repainting the prompt on each call.
    if (p != s.lastPrompt) {
        s.lastPrompt = p;
        SetWindowTextA(s.prompt, (" " + p).c_str());
    }
}

// Gives the text as of the last sync, without the leading space shown in the window. The reference
// is to shared state, so its content changes with a later sync or build.
const std::string& prompt() {
    return F().lastPrompt;
}

} // namespace hostmain
