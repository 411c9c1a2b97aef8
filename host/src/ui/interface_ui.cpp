// The user-interface services of the host's Interface: the main window with its command panel
// and viewport window, rollups, the edited object and the open utility, sub-object levels and
// their named sets, command and pick modes, the select-by-name dialog, accelerators, and
// parameter maps.
#include "host/interface.h"
#include "host/interfaceui.h"
#include "viewport_ui.h"
#include "wm.h"

#include <algorithm>

using namespace hostui;

namespace {

// Keeps the host's user interface in one shared UiState: three windows, the rollups, the edited
// object, the open utility, the command mode stack and the pick mode. ensureWindows makes the
// windows on request, and again after a window manager reset. Changes to rollups end in
// layoutRollups, which places the dialogs under the titles that panelWindowProc draws. Parameter
// maps are rollups too: control messages are written to the parameter block, and block changes
// return through a hook to refresh the controls. The edited object, utility and pick mode are
// cleared before their end callbacks, which may call back in.
constexpr int PANEL_WIDTH = 190;
constexpr int ROLLUP_TITLE = 16;
constexpr int ROLLUP_GAP = 4;

// One entry of the command panel. The place in the vector is the place on screen from top to
// bottom, and the dialog handle is the key by which findRollup looks an entry up.
struct Rollup {
    HWND dlg;
    TSTR title;
    bool open;
    int category;
};

class HostIUtil : public IUtil {
public:
    // A utility that closes itself through this object takes the same path as a close from
    // outside, so its EndEditParams runs there as well.
    void CloseUtility() override { GetCOREInterface()->CloseUtility(); }
};

struct UiState {
    HWND main = nullptr, panel = nullptr, viewport = nullptr;
    std::vector<Rollup> rollups;
    BaseObject* editObject = nullptr;
    UtilityObj* utility = nullptr;
    HostIUtil iutil;
    std::vector<TSTR> subObjectTypes;
    int subLevel = 0;
    int pipeSelChanges = 0;
    std::vector<TSTR> namedSets;
    TSTR curNamedSet;
    // A stack whose last element is the current mode. Modes below it have been exited and wait to
    // be entered again when the ones above are popped.
    std::vector<CommandMode*> modes;
    PickModeCallback* pick = nullptr;
    // Set only while person::pickNode runs; PickNode then returns this node instead of searching
    // by geometry.
    INode* underMouse = nullptr;
    std::vector<int> commands;
    bool showEndResult = true;
    int scroll = 0; // pixels the panel's rollups are scrolled up
};

UiState& ui() {
    static UiState s;
    return s;
}

Interface* ip() {
    return GetCOREInterface();
}

void registerHostClass(const char* name, WNDPROC proc = DefWindowProcA) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    // Win32 takes a system colour in place of a brush if 1 is added to its index, which keeps
    // colour 0 apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.hInstance = reinterpret_cast<HINSTANCE>(&ui); // any non-null value marks it as the host's
    RegisterClassA(&wc);
}

LRESULT CALLBACK panelWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The window manager was reset: every window is gone, the panel's rollups with them.
void windowsGone() {
    UiState& s = ui();
    s.main = s.panel = s.viewport = nullptr;
    s.rollups.clear();
    if (ViewExp* vpt = ip()->GetActiveViewport()) {
        vpt->getGW()->SetHWnd(nullptr);
        ip()->ReleaseViewport(vpt);
    }
}

// Creates whichever of the three windows is missing and returns early when they all exist. The
// reset hook is added once, on the first call, since a second copy would run the same cleanup
// twice.
void ensureWindows() {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        wm().resetHooks.push_back(windowsGone);
    }
    UiState& s = ui();
    if (IsWindow(s.main) && IsWindow(s.panel) && IsWindow(s.viewport)) return;
    registerHostClass("TendralHostMain");
    registerHostClass("TendralCommandPanel", panelWindowProc);
    registerHostClass("TendralViewport", viewportWindowProc);
    if (!IsWindow(s.main)) {
        s.main =
            CreateWindowExA(0, "TendralHostMain", "Tendral host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                            nullptr, nullptr, nullptr, nullptr);
        // The panel and viewport are children of the main window and cannot outlive it, so a new
        // main window needs new ones.
        s.panel = s.viewport = nullptr;
    }
    RECT client;
    GetClientRect(s.main, &client);
    if (!IsWindow(s.panel))
        s.panel = CreateWindowExA(0, "TendralCommandPanel", "", WS_CHILD | WS_VISIBLE,
                                  client.right - PANEL_WIDTH, 0, PANEL_WIDTH, client.bottom, s.main,
                                  nullptr, nullptr, nullptr);
    if (!IsWindow(s.viewport)) {
        // The viewport window takes its size from the active view's graphics window, or 640 by 480
        // without a view. Each view obtained here is released again in the block below.
        ViewExp* vpt = ip()->GetActiveViewport();
        int w = 640, h = 480;
        if (vpt) {
            w = vpt->getGW()->getWinSizeX();
            h = vpt->getGW()->getWinSizeY();
        }
        s.viewport = CreateWindowExA(0, "TendralViewport", "", WS_CHILD | WS_VISIBLE, 8, 8, w, h,
                                     s.main, nullptr, nullptr, nullptr);
        if (vpt) {
            // The graphics window projects onto exactly the client area.
            RECT rc;
            GetClientRect(s.viewport, &rc);
            vpt->SetSize(rc.right - rc.left, rc.bottom - rc.top);
            vpt->getGW()->SetHWnd(s.viewport);
            ip()->ReleaseViewport(vpt);
        }
    }
}

int rollupsHeight();

// Places the dialogs one under another, starting ROLLUP_GAP below the top and shifted up by the
// scroll. Unscrolled, an open rollup 100 pixels high has its title at 4 and its dialog at 20, and
// the next title is at 4 + 16 + 100 + 4 = 124. A closed one takes up only its title and gap.
void layoutRollups() {
    UiState& s = ui();
    // A panel that has grown (or rollups that closed) shows its top again.
    RECT pc{0, 0, 0, 0};
    if (IsWindow(s.panel)) GetClientRect(s.panel, &pc);
    // The scroll stays between 0 and the height that does not fit. With 700 pixels of rollups in a
    // panel of 500, a scroll of 260 becomes 200; if everything fits it becomes 0.
    s.scroll = std::clamp(s.scroll, 0, std::max(0, rollupsHeight() - int(pc.bottom)));
    int y = ROLLUP_GAP - s.scroll;
    for (Rollup& r : s.rollups) {
        RECT rc;
        GetWindowRect(r.dlg, &rc);
        SetWindowPos(r.dlg, nullptr, 4, y + ROLLUP_TITLE, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(r.dlg, r.open ? SW_SHOWNA : SW_HIDE);
        y += ROLLUP_TITLE + (r.open ? rc.bottom - rc.top : 0) + ROLLUP_GAP;
    }
    if (IsWindow(s.panel)) InvalidateRect(s.panel, nullptr, TRUE);
}

// The title bars of the rollups, in panel client coordinates, in rollup order.
std::vector<RECT> rollupTitles() {
    UiState& s = ui();
    std::vector<RECT> out;
    // The steps must match those in layoutRollups, or titles would be drawn and clicked away from
    // their dialogs. Positions include the scroll, so a title scrolled off the top has a negative
    // y.
    int y = ROLLUP_GAP - s.scroll;
    RECT pc{0, 0, 0, 0};
    if (IsWindow(s.panel)) GetClientRect(s.panel, &pc);
    for (Rollup& r : s.rollups) {
        RECT rc;
        GetWindowRect(r.dlg, &rc);
        // A title is as wide as its dialog or as the panel less 4 pixels on each side, whichever
        // is more.
        int w = std::max<int>(rc.right - rc.left, int(pc.right) - 8);
        out.push_back(RECT{4, y, 4 + w, y + ROLLUP_TITLE - 2});
        y += ROLLUP_TITLE + (r.open ? rc.bottom - rc.top : 0) + ROLLUP_GAP;
    }
    return out;
}

// The full height of the stack as if unscrolled, gaps at top and bottom included. Layout and the
// mouse wheel both derive their scroll limit from it.
int rollupsHeight() {
    int h = ROLLUP_GAP;
    for (Rollup& r : ui().rollups) {
        RECT rc;
        GetWindowRect(r.dlg, &rc);
        h += ROLLUP_TITLE + (r.open ? rc.bottom - rc.top : 0) + ROLLUP_GAP;
    }
    return h;
}

// The command panel: each rollup under a title bar that opens and closes it with a click
// ("+" closed, "-" open); the wheel scrolls a panel taller than its window.
LRESULT CALLBACK panelWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UiState& s = ui();
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT pc;
        GetClientRect(hwnd, &pc);
        FillRect(dc, &pc, GetSysColorBrush(COLOR_BTNFACE));
        std::vector<RECT> titles = rollupTitles();
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < titles.size() && i < s.rollups.size(); ++i) {
            RECT t = titles[i];
            FillRect(dc, &t, GetSysColorBrush(COLOR_BTNSHADOW));
            RECT inner{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1};
            FillRect(dc, &inner, GetSysColorBrush(COLOR_3DLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            std::string text = std::string(s.rollups[i].open ? "-  " : "+  ") + s.rollups[i].title;
            DrawTextA(dc, text.c_str(), -1, &t,
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // The coordinates are signed 16-bit halves; without the cast to short a negative one would
        // turn into a large positive one.
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        std::vector<RECT> titles = rollupTitles();
        for (size_t i = 0; i < titles.size() && i < s.rollups.size(); ++i)
            if (PtInRect(&titles[i], p)) {
                s.rollups[i].open = !s.rollups[i].open;
                layoutRollups();
                return 0;
            }
        return 0;
    }
    case WM_SIZE:
        layoutRollups();
        return 0;
    case WM_MOUSEWHEEL: {
        RECT pc;
        GetClientRect(hwnd, &pc);
        int most = std::max(0, rollupsHeight() - int(pc.bottom));
        // One notch of the wheel is WHEEL_DELTA and moves the panel 40 pixels. Turning it forward
        // gives a positive delta, so the scroll shrinks and the top comes into view. The integer
        // division makes a delta smaller than a notch count as no movement.
        int next = std::clamp(s.scroll - short(HIWORD(wParam)) / WHEEL_DELTA * 40, 0, most);
        if (next != s.scroll) {
            s.scroll = next;
            layoutRollups();
        }
        return 1;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

std::vector<Rollup>::iterator findRollup(HWND h) {
    auto& r = ui().rollups;
    return std::find_if(r.begin(), r.end(), [&](const Rollup& x) { return x.dlg == h; });
}

// Ends the pick mode, if one is on. The pointer is cleared before ExitMode, so a callback that
// clears the pick mode again from there finds none and is not exited twice.
void endPick() {
    UiState& s = ui();
    if (PickModeCallback* p = s.pick) {
        s.pick = nullptr;
        p->ExitMode(ip());
    }
}

// Holds the action's keys on top of those the person holds anyway.
struct HeldKeys {
    UINT before;
    explicit HeldKeys(UINT extra) : before(heldModifiers()) { setModifierKeys(before | extra); }
    ~HeldKeys() { setModifierKeys(before); }
};

// Each name brings its own leading space, so the result can follow other text directly: Shift with
// Ctrl gives " Shift Ctrl", and no keys give an empty string.
std::string describeKeys(UINT m) {
    std::string s;
    if (m & person::SHIFT) s += " Shift";
    if (m & person::CTRL) s += " Ctrl";
    if (m & person::ALT) s += " Alt";
    return s;
}

} // namespace

// ---- Windows -------------------------------------------------------------------------------

HWND InterfaceUI::GetMAXHWnd() {
    ensureWindows();
    return ui().main;
}

HWND InterfaceUI::GetCommandPanelHWnd() {
    ensureWindows();
    return ui().panel;
}

HWND InterfaceUI::GetViewportHWnd() {
    ensureWindows();
    return ui().viewport;
}

// ---- Rollups -------------------------------------------------------------------------------

HWND InterfaceUI::AddRollupPage(HINSTANCE hInst, const TCHAR* dlgTemplate, DLGPROC dlgProc,
                                const TCHAR* title, LPARAM param, DWORD flags, int category) {
    int id = 0;
    // A template name that gives no resource id ends the call before a window is made; a dialog
    // that cannot be created is written to the log as well. Both return null.
    if (!resourceId(dlgTemplate, id)) return nullptr;
    HWND panel = GetCommandPanelHWnd();
    std::string error;
    HWND dlg = createDialogFromTemplate(hInst, id, panel, dlgProc, param, false, &error, true);
    if (!dlg) {
        hostLog("rollup: " + error);
        return nullptr;
    }
    // The entry is added after the dialog exists, so code running in its WM_INITDIALOG cannot yet
    // find the rollup by handle. APPENDROLL_CLOSED makes it start closed, with just its title
    // showing.
    ui().rollups.push_back(Rollup{dlg, title ? title : "", !(flags & APPENDROLL_CLOSED), category});
    layoutRollups();
    return dlg;
}

void InterfaceUI::DeleteRollupPage(HWND hRollup) {
    auto it = findRollup(hRollup);
    if (it == ui().rollups.end()) return;
    // The entry leaves the list before the window is destroyed, so code that runs during the
    // destruction no longer finds it, and layout does not measure a dead window.
    ui().rollups.erase(it);
    DestroyWindow(hRollup);
    layoutRollups();
}

void InterfaceUI::ReplaceRollupPage(HWND hOldRollup, HINSTANCE hInst, const TCHAR* dlgTemplate,
                                    DLGPROC dlgProc, const TCHAR* title, LPARAM param, DWORD flags,
                                    int category) {
    auto it = findRollup(hOldRollup);
    // The position is taken before the deletion, which invalidates the iterator. For an unknown
    // handle it equals the size of the list, and the new rollup then simply stays at the end.
    size_t at = size_t(it - ui().rollups.begin());
    DeleteRollupPage(hOldRollup);
    HWND dlg = AddRollupPage(hInst, dlgTemplate, dlgProc, title, param, flags, category);
    auto& r = ui().rollups;
    // AddRollupPage appends, so the new entry is moved back to the old position. Replacing the
    // second of three leaves two, adds the new one at index 2 and moves it to index 1. If creation
    // failed there is nothing to move.
    if (dlg && at < r.size() - 1) {
        Rollup moved = r.back();
        r.pop_back();
        r.insert(r.begin() + long(at), moved);
        layoutRollups();
    }
}

int InterfaceUI::NumRollupPages() {
    return int(ui().rollups.size());
}

HWND InterfaceUI::GetRollupPage(int i) {
    auto& r = ui().rollups;
    return i >= 0 && size_t(i) < r.size() ? r[size_t(i)].dlg : nullptr;
}

TSTR InterfaceUI::GetRollupTitle(HWND hRollup) {
    auto it = findRollup(hRollup);
    return it == ui().rollups.end() ? TSTR() : it->title;
}

void InterfaceUI::SetRollupTitle(HWND hRollup, const TCHAR* title) {
    auto it = findRollup(hRollup);
    if (it == ui().rollups.end()) return;
    it->title = title ? title : "";
    layoutRollups();
}

BOOL InterfaceUI::IsRollupPanelOpen(HWND hRollup) {
    auto it = findRollup(hRollup);
    return it != ui().rollups.end() && it->open;
}

void InterfaceUI::SetRollupPanelOpen(HWND hRollup, BOOL open) {
    auto it = findRollup(hRollup);
    if (it == ui().rollups.end()) return;
    it->open = open != 0;
    layoutRollups();
}

// ---- The edited object and the utility ------------------------------------------------------

void InterfaceUI::EditObjectParams(BaseObject* obj, ULONG flags) {
    UiState& s = ui();
    BaseObject* prev = s.editObject;
    if (prev) {
        s.editObject = nullptr;
        prev->EndEditParams(ip(), END_EDIT_REMOVEUI, obj);
    }
    s.subObjectTypes.clear();
    s.subLevel = 0;
    s.namedSets.clear();
    s.curNamedSet.clear();
    if (obj) {
        s.editObject = obj;
        obj->BeginEditParams(ip(), flags, prev);
    }
}

BaseObject* InterfaceUI::GetCurEditObject() {
    return ui().editObject;
}

// An open utility is closed first, even when the argument is null. The new one is recorded before
// BeginEditParams, so GetCurUtility already returns it from there.
void InterfaceUI::OpenUtility(UtilityObj* util) {
    CloseUtility();
    if (!util) return;
    ui().utility = util;
    util->BeginEditParams(ip(), &ui().iutil);
}

void InterfaceUI::CloseUtility() {
    UiState& s = ui();
    if (UtilityObj* u = s.utility) {
        // Cleared first, so that a utility asking to be closed from its own EndEditParams does not
        // get a second call.
        s.utility = nullptr;
        u->EndEditParams(ip(), &s.iutil);
    }
}

UtilityObj* InterfaceUI::GetCurUtility() {
    return ui().utility;
}

// ---- Sub-object levels and named sets ------------------------------------------------------

void InterfaceUI::RegisterSubObjectTypes(const TCHAR** types, int count, int startIndex) {
    auto& t = ui().subObjectTypes;
    t.clear();
    for (int i = std::max(startIndex, 0); types && i < count; ++i)
        t.push_back(types[i] ? types[i] : "");
}

void InterfaceUI::SetSubObjectLevel(int level, BOOL force) {
    UiState& s = ui();
    if (!s.editObject) return;
    // Level 0 is accepted besides one level per registered type, so three types allow 0 to 3. The
    // force flag repeats the current level but does not get round this check.
    if (level < 0 || level > int(s.subObjectTypes.size())) return;
    if (level == s.subLevel && !force) return;
    // The level is stored before the object is told, so GetSubObjectLevel gives the new value
    // during ActivateSubobjSel. If the object supplies a select mode, that becomes the command
    // mode.
    s.subLevel = level;
    XFormModes modes;
    s.editObject->ActivateSubobjSel(level, modes);
    if (modes.select) SetCommandMode(modes.select);
}

int InterfaceUI::GetSubObjectLevel() {
    return ui().subLevel;
}
int InterfaceUI::GetNumSubObjectTypes() {
    return int(ui().subObjectTypes.size());
}
TSTR InterfaceUI::GetSubObjectType(int i) {
    auto& t = ui().subObjectTypes;
    return i >= 0 && size_t(i) < t.size() ? t[size_t(i)] : TSTR();
}
void InterfaceUI::PipeSelLevelChanged() {
    ++ui().pipeSelChanges;
}
int InterfaceUI::GetPipeSelLevelChangeCount() {
    return ui().pipeSelChanges;
}

void InterfaceUI::ClearCurNamedSelSet() {
    ui().curNamedSet.clear();
}
void InterfaceUI::ClearSubObjectNamedSelSets() {
    ui().namedSets.clear();
}
void InterfaceUI::AppendSubObjectNamedSelSet(const TCHAR* set) {
    ui().namedSets.push_back(set ? set : "");
}
void InterfaceUI::SetCurNamedSelSet(const TCHAR* setName) {
    ui().curNamedSet = setName ? setName : "";
}
void InterfaceUI::NamedSelSetListChanged() {
    // The list is rebuilt through the edited object's SetupNamedSelDropDown.
    if (BaseObject* o = ui().editObject) {
        ui().namedSets.clear();
        o->SetupNamedSelDropDown();
    }
}
const std::vector<TSTR>& InterfaceUI::GetSubObjectNamedSelSets() {
    return ui().namedSets;
}
TSTR InterfaceUI::GetCurNamedSelSet() {
    return ui().curNamedSet;
}

// ---- Command modes -------------------------------------------------------------------------

void InterfaceUI::PushCommandMode(CommandMode* m) {
    if (!m) return;
    endPick();
    auto& modes = ui().modes;
    if (!modes.empty()) modes.back()->ExitMode();
    modes.push_back(m);
    m->EnterMode();
}

// Swaps the top of the stack and leaves the modes below untouched. Setting the mode that is
// already on top neither exits nor enters it, though it still ends a pick mode.
void InterfaceUI::SetCommandMode(CommandMode* m) {
    if (!m) return;
    endPick();
    auto& modes = ui().modes;
    if (!modes.empty()) {
        if (modes.back() == m) return;
        CommandMode* old = modes.back();
        modes.pop_back();
        old->ExitMode();
    }
    modes.push_back(m);
    m->EnterMode();
}

void InterfaceUI::PopCommandMode() {
    auto& modes = ui().modes;
    if (modes.empty()) return;
    CommandMode* old = modes.back();
    modes.pop_back();
    old->ExitMode();
    if (!modes.empty()) modes.back()->EnterMode();
}

CommandMode* InterfaceUI::GetCommandMode() {
    auto& modes = ui().modes;
    return modes.empty() ? nullptr : modes.back();
}

// Removes each occurrence of the mode from the stack. ExitMode is called only if the mode was on
// top, since lower ones were exited when they were covered; the mode now on top is then entered
// again.
void InterfaceUI::DeleteMode(CommandMode* m) {
    auto& modes = ui().modes;
    if (!m || std::find(modes.begin(), modes.end(), m) == modes.end()) return;
    bool current = modes.back() == m;
    modes.erase(std::remove(modes.begin(), modes.end(), m), modes.end());
    if (current) {
        m->ExitMode();
        if (!modes.empty()) modes.back()->EnterMode();
    }
}

void InterfaceUI::SetStdCommandMode(int) {
    endPick();
    auto& modes = ui().modes;
    while (!modes.empty()) {
        CommandMode* old = modes.back();
        modes.pop_back();
        if (modes.empty()) old->ExitMode();
    }
}

// ---- Pick modes ----------------------------------------------------------------------------

void InterfaceUI::SetPickMode(PickModeCallback* pc) {
    endPick();
    if (!pc) return;
    ui().pick = pc;
    pc->EnterMode(ip());
    // EnterMode may itself have ended or replaced the pick mode, so the cursor is set only if this
    // one is still in force.
    if (ui().pick == pc)
        if (HCURSOR c = pc->GetDefCursor(ip())) SetCursor(c);
}

void InterfaceUI::ClearPickMode() {
    endPick();
}

PickModeCallback* InterfaceUI::GetCurPickMode() {
    return ui().pick;
}

// The filter applies to a named node as well: a node it refuses counts as no hit, and the geometry
// is not tried instead.
INode* InterfaceUI::PickNode(HWND, IPoint2 pt, PickNodeCallback* filt) {
    // A node the person named is under the mouse; otherwise the geometry says.
    INode* n = ui().underMouse;
    if (!n) return nodeAtViewportPoint(pt, filt);
    if (filt && !filt->Filter(n)) return nullptr;
    return n;
}

// ---- Select by name ------------------------------------------------------------------------

BOOL InterfaceUI::DoHitByNameDialog(HitByNameDlgCallback* cb) {
    // Stands in for a missing callback, so the code below needs no null checks on it. It lives
    // until the function returns.
    HitByNameDlgCallback plain;
    if (!cb) cb = &plain;
    INodeTab all;
    ip()->GetAllNodes(all);
    // Runs parallel to request.listed: the same index means the same node. Entries must be added
    // to both together, because the chosen names are turned back into nodes by index.
    std::vector<INode*> listedNodes;
    SelectByNameRequest request{GetMAXHWnd(),
                                cb->dialogTitle() ? cb->dialogTitle() : "",
                                cb->buttonText() ? cb->buttonText() : "",
                                cb->singleSelect() != 0,
                                {},
                                {}};
    for (int i = 0; i < all.Count(); ++i) {
        INode* n = all[i];
        if (!cb->showHiddenAndFrozen() && (n->IsHidden() || n->IsFrozen())) continue;
        if (cb->useFilter() && !cb->filter(n)) continue;
        listedNodes.push_back(n);
        request.listed.push_back(n->GetName());
        bool lit = cb->doCustomHilite() ? cb->doHilite(n) != 0 : n->Selected() != 0;
        if (lit) request.highlighted.push_back(n->GetName());
    }
    std::vector<std::string> chosen;
    // A cancelled dialog leaves the selection as it was and calls no proc.
    if (!GetHostUser()->selectByName(request, chosen)) return FALSE;
    INodeTab picked;
    // Names are matched back to nodes in list order, and the first match wins, so of several nodes
    // with one name the first listed is taken. A name that was not listed is ignored.
    for (auto& name : chosen)
        for (size_t i = 0; i < listedNodes.size(); ++i)
            if (request.listed[i] == name) {
                INode* n = listedNodes[i];
                picked.Append(1, &n);
                break;
            }
    // A callback with its own proc receives the nodes and the selection stays untouched here;
    // otherwise the picked nodes replace the selection.
    if (cb->useProc()) {
        cb->proc(picked);
    } else {
        ip()->ClearNodeSelection(FALSE);
        ip()->SelectNodeTab(picked, TRUE, TRUE);
    }
    return TRUE;
}

// ---- Accelerators --------------------------------------------------------------------------

void InterfaceUI::RegisterAccelTable(HWND hWnd, HACCEL hAccel) {
    HostRegisterAccelerators(hWnd, hAccel);
}

int InterfaceUI::UnRegisterAccelTable(HWND hWnd, HACCEL hAccel) {
    HostUnregisterAccelerators(hWnd, hAccel);
    return 1;
}

void InterfaceUI::ExecuteMAXCommand(int id) {
    // The id is recorded for GetExecutedCommands, in order and with repeats, until ResetUI clears
    // the list.
    ui().commands.push_back(id);
}
const std::vector<int>& InterfaceUI::GetExecutedCommands() {
    return ui().commands;
}
void InterfaceUI::EnableShowEndResult(BOOL enabled) {
    ui().showEndResult = enabled != 0;
}
BOOL InterfaceUI::GetShowEndResult() {
    return ui().showEndResult;
}

void InterfaceUI::ResetUI() {
    // The edited object and utility are ended while their rollups still exist, so that they can
    // remove their own; the rollups still left are deleted further down.
    EditObjectParams(nullptr);
    CloseUtility();
    endPick();
    SetStdCommandMode(0);
    UiState& s = ui();
    while (!s.rollups.empty()) DeleteRollupPage(s.rollups.back().dlg);
    s.subObjectTypes.clear();
    s.subLevel = 0;
    s.pipeSelChanges = 0;
    s.namedSets.clear();
    s.curNamedSet.clear();
    s.underMouse = nullptr;
    s.commands.clear();
    s.showEndResult = true;
}

// ---- The person in the viewports ------------------------------------------------------------

bool person::pickNode(const std::string& name, UINT modifiers) {
    UiState& s = ui();
    if (!s.pick) {
        hostLog("pick \"" + name + "\": no pick mode is on");
        return false;
    }
    if (HostActiveModal()) return false;
    INode* node = ip()->GetINodeByName(name.c_str());
    if (!node) {
        hostLog("pick \"" + name + "\": the scene has no such node");
        return false;
    }
    HeldKeys keys(modifiers);
    ensureWindows();
    ViewExp* vpt = ip()->GetActiveViewport();
    IPoint2 m(0, 0);
    if (vpt) {
        Point3 world = node->GetNodeTM(ip()->GetTime()).GetTrans(), screen;
        GraphicsWindow* gw = vpt->getGW();
        gw->setTransform(Matrix3());
        // The mouse goes to where the node's origin appears on screen, or stays at 0, 0 if that
        // point cannot be projected.
        if (gw->transPoint(&world, &screen)) m = IPoint2(int(screen.x), int(screen.y));
    }
    POINT sp{m.x, m.y};
    ClientToScreen(s.viewport, &sp);
    SetCursorPos(sp.x, sp.y);
    // Kept in a local because the callbacks below may change s.pick. The comparison at the end
    // then ends this mode only if it is still current, not one that Pick has just started.
    PickModeCallback* pick = s.pick;
    s.underMouse = node;
    BOOL hit = pick->HitTest(ip(), s.viewport, vpt, m, 0);
    if (HCURSOR c = hit ? pick->GetHitCursor(ip()) : pick->GetDefCursor(ip())) SetCursor(c);
    BOOL end = FALSE;
    if (hit) end = pick->Pick(ip(), vpt);
    s.underMouse = nullptr;
    if (vpt) ip()->ReleaseViewport(vpt);
    hostLog("pick \"" + name + "\"" + describeKeys(modifiers) +
            (hit ? " -> picked" : " -> no hit"));
    // Pick returns true when the mode is finished; otherwise it stays on for further picks.
    if (end && s.pick == pick) endPick();
    return true;
}

// RightClick tells whether the mode should end. As in pickNode, a mode started by the callback
// itself is left on.
bool person::rightClickViewport() {
    UiState& s = ui();
    if (!s.pick) return false;
    ViewExp* vpt = ip()->GetActiveViewport();
    PickModeCallback* pick = s.pick;
    BOOL end = pick->RightClick(ip(), vpt);
    if (vpt) ip()->ReleaseViewport(vpt);
    hostLog(std::string("right click in the viewport") + (end ? " -> pick mode ended" : ""));
    if (end && s.pick == pick) endPick();
    return true;
}

// ---- Parameter maps ------------------------------------------------------------------------

ParamUIDesc::ParamUIDesc(int i, ControlType t, int ctl) : index(i), type(t), id(ctl) {}

ParamUIDesc::ParamUIDesc(int i, ControlType t, const int* ids, int count, const int* v)
    : index(i), type(t) {
    for (int k = 0; ids && k < count; ++k) {
        ctrlIDs.push_back(ids[k]);
        // Without a list of values the button's position is its value, so the third radio button
        // stands for 2.
        vals.push_back(v ? v[k] : k);
    }
}

ParamUIDesc::ParamUIDesc(int i, EditSpinnerType st, int idEdit, int spin, float lo, float hi,
                         float sc, ParamDimension* d)
    : index(i), type(TYPE_SPINNER), spinType(st), id(idEdit), idSpin(spin), lowLimit(lo),
      highLimit(hi), scale(sc), dim(d) {}

namespace {

class ParamMapImpl;
// The maps that exist now. blockChanged goes through this list to find those showing a changed
// block, and a map must leave it before it is deleted.
std::vector<ParamMapImpl*>& liveMaps() {
    static std::vector<ParamMapImpl*> m;
    return m;
}

bool intSpinner(EditSpinnerType t) {
    return t == EDITTYPE_INT || t == EDITTYPE_POS_INT || t == EDITTYPE_TIME;
}

// Ties the controls of one rollup to a parameter block. Entry k of spinners and swatches belongs
// to desc[k], and stays null where the type differs or the control was not found. The map owns its
// user procedure, but not the block, which it merely points to.
class ParamMapImpl : public IParamMap {
public:
    std::vector<ParamUIDesc> desc;
    IParamArray* pb = nullptr;
    HWND hwnd = nullptr;
    ParamMapUserDlgProc* user = nullptr;
    // True while write() stores a value. The block's change hook may then reach this same map, and
    // Invalidate returns at once instead of setting the control the person is using. Other maps on
    // the block are still refreshed.
    bool writing = false;
    std::vector<ISpinnerControl*> spinners;
    std::vector<IColorSwatch*> swatches;

    void SetParamBlock(IParamArray* p) override {
        pb = p;
        Invalidate();
    }
    IParamArray* GetParamBlock() override { return pb; }
    void SetUserDlgProc(ParamMapUserDlgProc* proc) override {
        // The map disposes of the procedure it replaces. Setting the same one again keeps it, but
        // sends it another WM_INITDIALOG if the rollup is open.
        if (user && user != proc) user->DeleteThis();
        user = proc;
        // The new procedure starts as if its rollup had just opened.
        if (user && IsWindow(hwnd)) user->DlgProc(ip()->GetTime(), this, hwnd, WM_INITDIALOG, 0, 0);
    }
    ParamMapUserDlgProc* GetUserDlgProc() override { return user; }
    HWND GetHWnd() override { return IsWindow(hwnd) ? hwnd : nullptr; }

    // Values pass through the descriptor's dimension, if it has one, on the way to a spinner, and
    // through stored() on the way back. Integer spinners use neither.
    static float shown(const ParamUIDesc& d, float v) { return d.dim ? d.dim->Convert(v) : v; }
    static float stored(const ParamUIDesc& d, float v) { return d.dim ? d.dim->UnConvert(v) : v; }

    // Copies the block's values at the current time into the controls, then lets the user
    // procedure update its own. Without a window or a block it does nothing. A value the block
    // cannot supply leaves its control unchanged.
    void Invalidate() override {
        if (!IsWindow(hwnd) || !pb || writing) return;
        TimeValue t = ip()->GetTime();
        for (size_t k = 0; k < desc.size(); ++k) {
            const ParamUIDesc& d = desc[k];
            Interval valid = FOREVER;
            switch (d.type) {
            case TYPE_SPINNER: {
                if (!spinners[k]) break;
                if (intSpinner(d.spinType)) {
                    int v = 0;
                    // FALSE asks for no change notice, since a value that came from the block need
                    // not be written back to it.
                    if (pb->GetValue(d.index, t, v, valid)) spinners[k]->SetValue(v, FALSE);
                } else {
                    float v = 0;
                    if (pb->GetValue(d.index, t, v, valid))
                        spinners[k]->SetValue(shown(d, v), FALSE);
                }
                break;
            }
            case TYPE_SINGLECHEKBOX: {
                int v = 0;
                if (pb->GetValue(d.index, t, v, valid))
                    CheckDlgButton(hwnd, d.id, v ? BST_CHECKED : BST_UNCHECKED);
                break;
            }
            case TYPE_RADIO: {
                int v = 0;
                if (pb->GetValue(d.index, t, v, valid))
                    for (size_t j = 0; j < d.ctrlIDs.size(); ++j)
                        CheckDlgButton(hwnd, d.ctrlIDs[j],
                                       d.vals[j] == v ? BST_CHECKED : BST_UNCHECKED);
                break;
            }
            case TYPE_COLORSWATCH: {
                Color c;
                // Channels go from 0..1 to 0..255, and adding 0.5 rounds to the nearest: 0.5 gives
                // 127.5 + 0.5 = 128.
                if (swatches[k] && pb->GetValue(d.index, t, c, valid))
                    swatches[k]->SetColor(RGB(int(c.r * 255.0f + 0.5f), int(c.g * 255.0f + 0.5f),
                                              int(c.b * 255.0f + 0.5f)),
                                          FALSE);
                break;
            }
            default:
                break;
            }
        }
        if (user) user->Update(t);
    }

    // Runs from WM_INITDIALOG, before AddRollupPage has returned the handle, so the handle is
    // stored here for Invalidate to use. Spinners are linked and given limits and scale before
    // Invalidate puts the first values in.
    void setUp(HWND h) {
        hwnd = h;
        spinners.assign(desc.size(), nullptr);
        swatches.assign(desc.size(), nullptr);
        for (size_t k = 0; k < desc.size(); ++k) {
            const ParamUIDesc& d = desc[k];
            if (d.type == TYPE_SPINNER) {
                ISpinnerControl* s = GetISpinner(GetDlgItem(h, d.idSpin));
                if (!s) continue;
                s->LinkToEdit(GetDlgItem(h, d.id), d.spinType);
                // The limits are used as given, without the dimension's conversion, so they are in
                // the units the spinner displays.
                if (intSpinner(d.spinType))
                    s->SetLimits(int(d.lowLimit), int(d.highLimit), FALSE);
                else
                    s->SetLimits(d.lowLimit, d.highLimit, FALSE);
                s->SetScale(d.scale);
                spinners[k] = s;
            } else if (d.type == TYPE_COLORSWATCH) {
                swatches[k] = GetIColorSwatch(GetDlgItem(h, d.id));
            }
        }
        Invalidate();
    }

    // Gives the controls back and clears the pointers. It can therefore run twice, once at
    // WM_DESTROY and once in DestroyCPParamMap, without releasing a control a second time.
    void release() {
        for (auto*& s : spinners)
            if (s) ReleaseISpinner(s), s = nullptr;
        for (auto*& s : swatches)
            if (s) ReleaseIColorSwatch(s), s = nullptr;
    }

    template <class T> void write(int index, T v) {
        if (!pb) return;
        writing = true;
        pb->SetValue(index, ip()->GetTime(), v);
        writing = false;
        // The host shows what a rollup changed at once.
        ip()->RedrawViews(ip()->GetTime());
    }

    // The person changed a control: the block follows.
    void controlChanged(UINT msg, WPARAM wParam) {
        int id = LOWORD(wParam);
        // The loop does not stop at the first match, so a control named by several descriptors
        // updates each of their parameters.
        for (size_t k = 0; k < desc.size(); ++k) {
            const ParamUIDesc& d = desc[k];
            if (msg == CC_SPINNER_CHANGE && d.type == TYPE_SPINNER && d.idSpin == id &&
                spinners[k]) {
                if (intSpinner(d.spinType))
                    write(d.index, spinners[k]->GetIVal());
                else
                    write(d.index, stored(d, spinners[k]->GetFVal()));
            } else if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
                if (d.type == TYPE_SINGLECHEKBOX && d.id == id)
                    write(d.index, IsDlgButtonChecked(hwnd, id) == BST_CHECKED ? 1 : 0);
                if (d.type == TYPE_RADIO)
                    for (size_t j = 0; j < d.ctrlIDs.size(); ++j)
                        if (d.ctrlIDs[j] == id) write(d.index, d.vals[j]);
            } else if (msg == CC_COLOR_CHANGE && d.type == TYPE_COLORSWATCH && d.id == id &&
                       swatches[k]) {
                COLORREF c = swatches[k]->GetColor();
                Color v(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
                write(d.index, v);
            }
        }
    }
};

void blockChanged(IParamBlock* pb, int, TimeValue) {
    // Works on a copy because a refresh may create or destroy maps. Each map is looked up in the
    // live list again before it is used, since an earlier refresh may have deleted it.
    std::vector<ParamMapImpl*> maps = liveMaps();
    for (ParamMapImpl* m : maps)
        if (std::find(liveMaps().begin(), liveMaps().end(), m) != liveMaps().end() && m->pb &&
            m->pb->GetParamBlock() == pb)
            m->Invalidate();
}

INT_PTR CALLBACK paramMapProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ParamMapImpl* m = nullptr;
    if (msg == WM_INITDIALOG) {
        // The map arrives as the dialog's creation parameter and is kept in the window's user data
        // for later messages. Messages that come before this one find no map and return FALSE.
        m = reinterpret_cast<ParamMapImpl*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(lParam));
        if (m) m->setUp(hwnd);
    } else {
        m = reinterpret_cast<ParamMapImpl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    if (!m) return FALSE;
    if (msg == CC_SPINNER_CHANGE || msg == WM_COMMAND || msg == CC_COLOR_CHANGE)
        m->controlChanged(msg, wParam);
    // WM_INITDIALOG returns TRUE whatever the user procedure answers; for other messages its
    // answer is the result.
    INT_PTR result = msg == WM_INITDIALOG ? TRUE : FALSE;
    if (m->user) {
        BOOL r = m->user->DlgProc(ip()->GetTime(), m, hwnd, msg, wParam, lParam);
        if (msg != WM_INITDIALOG) result = r;
    }
    // Handled last, so the user procedure still sees its controls and window during WM_DESTROY.
    // Clearing hwnd then turns later Invalidate calls into no-ops.
    if (msg == WM_DESTROY) {
        m->release();
        m->hwnd = nullptr;
    }
    return result;
}

} // namespace

IParamMap* CreateCPParamMap(ParamUIDesc* desc, int count, IParamArray* pb, Interface* ipIn,
                            HINSTANCE hInst, const TCHAR* dlgTemplate, const TCHAR* title,
                            DWORD flags) {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        SetParamBlockUIHook(blockChanged);
    }
    Interface* iface = ipIn ? ipIn : GetCOREInterface();
    auto* m = new ParamMapImpl;
    // The descriptors are copied, so the caller's array need not outlive this call; dimensions are
    // kept as pointers and must.
    for (int i = 0; desc && i < count; ++i) m->desc.push_back(desc[i]);
    m->pb = pb;
    // The map has to be complete before AddRollupPage, because the dialog is set up from it during
    // that call. If no rollup could be made, the map is taken off the list again and deleted.
    liveMaps().push_back(m);
    HWND h = iface->AddRollupPage(hInst, dlgTemplate, paramMapProc, title,
                                  reinterpret_cast<LPARAM>(m), flags);
    if (!h) {
        liveMaps().erase(std::remove(liveMaps().begin(), liveMaps().end(), m), liveMaps().end());
        delete m;
        return nullptr;
    }
    return m;
}

void DestroyCPParamMap(IParamMap* map) {
    auto* m = dynamic_cast<ParamMapImpl*>(map);
    if (!m) return;
    auto& maps = liveMaps();
    if (std::find(maps.begin(), maps.end(), m) == maps.end()) return;
    // Taken off the list first, so that a block change during the teardown no longer reaches this
    // map.
    maps.erase(std::remove(maps.begin(), maps.end(), m), maps.end());
    // Deleting the rollup sends WM_DESTROY through paramMapProc, which still uses the map and its
    // user procedure. Both are therefore deleted after it. If the rollup is already gone, hwnd is
    // null and this step is skipped.
    if (IsWindow(m->hwnd)) GetCOREInterface()->DeleteRollupPage(m->hwnd);
    if (m->user) m->user->DeleteThis();
    m->release();
    delete m;
}
