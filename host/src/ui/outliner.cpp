// The outliner of the main window's Scene tab.
#include "host/gdi.h"
#include "host/mainwindow.h"
#include "mainwindow_ui.h"

#include <algorithm>

namespace hostui {

namespace {

// Shows the scene's node tree as indented rows and turns mouse input into selection and renaming.
// The rows are rebuilt from the scene for each paint, click and wheel turn, so no node list is
// kept between messages. What lasts is one shared state, with the scroll position and the rename
// under way, which the rename field's own procedure reaches too. That procedure asks for the end
// of a rename by posting a message to the outliner, whose window procedure then carries it out.
// startOutliner has to run first, as it sets the window those messages go to.
struct OutlinerRow {
    INode* node;
    int depth;
};
constexpr int OUTLINER_LINE = 16;
constexpr UINT WM_END_RENAME = WM_APP + 1; // wParam: 1 takes the name

struct Outliner {
    HWND window = nullptr;
    std::function<void(const char*)> stepNamed;
    HWND rename = nullptr; // the field of a rename under way
    INode* renaming = nullptr;
    WNDPROC editProc = nullptr;
    int top = 0; // the first row shown
};

Outliner& O() {
    static Outliner o;
    return o;
}

Interface& ip() {
    return *GetCOREInterface();
}

void outlinerRows(INode* parent, int depth, std::vector<OutlinerRow>& out) {
    for (int i = 0; i < parent->NumberOfChildren(); ++i) {
        INode* c = parent->GetChildNode(i);
        out.push_back({c, depth});
        outlinerRows(c, depth + 1, out);
    }
}

std::vector<OutlinerRow> outlinerRows() {
    std::vector<OutlinerRow> rows;
    outlinerRows(ip().GetRootNode(), 0, rows);
    return rows;
}

std::string typeOf(INode* n) {
    Object* o = n->GetObjectRef();
    // Modifiers wrap an object in derived objects. Following the references down gives the type of
    // the base object; a node without an object gives an empty name.
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID)
        o = static_cast<IDerivedObject*>(o)->GetObjRef();
    TSTR name;
    if (o) o->GetClassName(name);
    return name;
}

// The name typed in the outliner's field: taken (unless another node has it) or dropped.
void endRename(bool take) {
    Outliner& s = O();
    HWND field = s.rename;
    INode* n = s.renaming;
    if (!field) return;
    std::string name = HostWindowText(field);
    // Cleared before the window goes: a focus loss while it is destroyed posts another
    // WM_END_RENAME, which must find no field and return. The same holds for one that arrives
    // while the message box is open.
    s.rename = nullptr, s.renaming = nullptr;
    DestroyWindow(field);
    if (take && n && !name.empty() && name != n->GetName()) {
        INode* other = ip().GetINodeByName(name.c_str());
        if (other && other != n)
            MessageBoxA(ip().GetMAXHWnd(),
                        ("There is a node named '" + name + "' already.").c_str(), "Rename",
                        MB_OK | MB_ICONEXCLAMATION);
        else {
            // Told before SetName, while the node still has its old name.
            if (s.stepNamed) s.stepNamed("Rename");
            n->SetName(name.c_str());
        }
    }
    hostmain::refreshLists();
}

LRESULT CALLBACK renameFieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND outliner = O().window;
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Posted, not called: endRename destroys this very window, which must not happen while its
        // procedure is still running.
        PostMessageA(outliner, WM_END_RENAME, wParam == VK_RETURN, 0);
        return 0;
    }
    if (msg == WM_KILLFOCUS) PostMessageA(outliner, WM_END_RENAME, 1, 0);
    return CallWindowProcA(O().editProc, hwnd, msg, wParam, lParam);
}

void startRename(HWND hwnd, INode* n, int row) {
    Outliner& s = O();
    endRename(true);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Rows start one pixel down. With top 2, row 5 lies at 1 + 3 * 16 = 49, and the field covers
    // 47 to 67, a little more than the row.
    int y = 1 + (row - s.top) * OUTLINER_LINE;
    s.renaming = n;
    s.rename =
        CreateWindowExA(0, "EDIT", n->GetName(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, y - 2,
                        rc.right - 2, OUTLINER_LINE + 4, hwnd, nullptr, nullptr, nullptr);
    s.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.rename, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(renameFieldProc)));
    SetFocus(s.rename);
    SendMessageA(s.rename, EM_SETSEL, 0, -1);
}

void paintRow(HDC dc, const RECT& rc, const OutlinerRow& row, int y) {
    bool on = row.node->Selected();
    RECT lr{1, y, rc.right - 1, y + OUTLINER_LINE};
    if (on) FillRect(dc, &lr, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Each level indents by 12 pixels: depth 2 puts the name at 1 + 4 + 24 = 29.
    lr.left += 4 + 12 * row.depth;
    SetTextColor(dc, GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    std::string name = row.node->GetName();
    DrawTextA(dc, name.c_str(), -1, &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SIZE sz{};
    GetTextExtentPoint32A(dc, name.c_str(), int(name.size()), &sz);
    lr.left += sz.cx + 8;
    SetTextColor(dc, GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
    std::string type = typeOf(row.node);
    DrawTextA(dc, type.c_str(), -1, &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void paintOutliner(HWND hwnd) {
    Outliner& s = O();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    std::vector<OutlinerRow> rows = outlinerRows();
    if (rows.empty()) {
        RECT lr{5, 1, rc.right, 1 + OUTLINER_LINE};
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, "(the scene is empty)", -1, &lr, DT_SINGLELINE | DT_VCENTER);
    }
    for (size_t i = size_t(std::max(0, s.top)); i < rows.size(); ++i) {
        int y = 1 + (int(i) - s.top) * OUTLINER_LINE;
        if (y > rc.bottom) break;
        paintRow(dc, rc, rows[i], y);
    }
    EndPaint(hwnd, &ps);
}

void clickOutliner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Outliner& s = O();
    endRename(true);
    std::vector<OutlinerRow> rows = outlinerRows();
    // The inverse of the painting's row position: with top 3, y 50 gives 3 + 49 / 16 = row 6. A
    // click below the last row finds no node.
    int i = s.top + (short(HIWORD(lParam)) - 1) / OUTLINER_LINE;
    INode* n = i >= 0 && size_t(i) < rows.size() ? rows[size_t(i)].node : nullptr;
    if (msg == WM_LBUTTONDBLCLK && n) {
        startRename(hwnd, n, i);
        return;
    }
    // Ctrl on a selected node takes it away and on another adds it; a plain click selects the node
    // alone. Empty space clears the selection unless Ctrl is held.
    if (n && (wParam & MK_CONTROL) && n->Selected())
        ip().DeselectNode(n);
    else if (n)
        ip().SelectNode(n, (wParam & MK_CONTROL) ? 0 : 1);
    else if (!(wParam & MK_CONTROL))
        ip().ClearNodeSelection();
    hostmain::selectionChanged();
}

} // namespace

void startOutliner(HWND outliner, std::function<void(const char*)> stepNamed) {
    O() = Outliner{outliner, std::move(stepNamed)};
}

LRESULT CALLBACK outlinerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Outliner& s = O();
    switch (msg) {
    case WM_PAINT:
        paintOutliner(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        clickOutliner(hwnd, msg, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL: {
        int rows = int(outlinerRows().size());
        // One notch towards the person (-120) moves top from 4 to 7; less than a full notch
        // divides to 0. The inner max keeps the upper bound from falling to -1 in an empty scene,
        // since clamp needs its bounds in order.
        s.top =
            std::clamp(s.top - short(HIWORD(wParam)) / WHEEL_DELTA * 3, 0, std::max(0, rows - 1));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    case WM_END_RENAME:
        endRename(wParam != 0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace hostui
