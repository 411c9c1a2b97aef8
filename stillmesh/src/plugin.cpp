// The library's start-up, its class descriptor, the utility with its rollup, and the options
// dialog.
#include "foundation/aboutbox.h"
#include "foundation/uihelpers.h"
#include "foundation/utility.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "stillmesh/stillmesh.h"

#include <climits>
#include <cstdint>
#include <cstdio>

using namespace foundation;

namespace stillmeshutil {

// Ties the utility to the host through this one shared record. stillmeshLibraryMain has to run
// first, because the rollup and dialogs depend on the module handle and resources it registers.
// The rollup's run button starts SnapshotCommand, and StillmeshOptionsDlgProc moves the options
// between the record and its controls, with readOptions checking them on OK. The options outlive
// the dialog, so each opening shows what the record holds at that moment.
StillmeshState stillmesh;

namespace {

INT_PTR CALLBACK rollupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_STILLMESH_RUN:
        // The stored interface is null while the panel is not open, hence the fallback to the
        // global one.
        SnapshotCommand(stillmesh.ip ? stillmesh.ip : GetCOREInterface());
        return TRUE;
    case IDC_STILLMESH_ABOUT_BUTTON:
        ShowAboutBox(hwnd, IDD_STILLMESH_ABOUT, IDC_STILLMESH_BUILD_DATE, stillmesh.linkCursor);
        return TRUE;
    default:
        return FALSE;
    }
}

// Takes the addresses of the fields, not their values: the module handle is still null when this
// static object is built and is filled in by stillmeshLibraryMain.
RollupUtility stillmeshUtility({&stillmesh.hInstance, &stillmesh.ip, &stillmesh.iu,
                                &stillmesh.rollup},
                               IDD_STILLMESH_ROLLUP, rollupProc, IDS_ROLLUP_TITLE);
UtilityClassDesc stillmeshClassDescriptor(&stillmeshUtility, STILLMESH_CLASS_NAME,
                                          STILLMESH_CLASS_ID, STILLMESH_CATEGORY);

// The select-by-name dialog for the node: one node, any node. Its texts are copied, since the
// string buffer is shared.
class PickSnapNode : public HitByNameDlgCallback {
public:
    PickSnapNode() {
        std::snprintf(title, sizeof title, "%s", GetResString(IDS_SELECT_TITLE));
        std::snprintf(button, sizeof button, "%s", GetResString(IDS_SELECT_BUTTON));
    }
    const TCHAR* dialogTitle() override { return title; }
    const TCHAR* buttonText() override { return button; }
    BOOL singleSelect() override { return TRUE; }
    BOOL useFilter() override { return FALSE; }
    BOOL useProc() override { return TRUE; }
    // An empty result stores null, which readOptions later refuses with IDS_NO_NODE.
    void proc(INodeTab& nodes) override { chosen = nodes.Count() > 0 ? nodes[0] : nullptr; }
    INode* chosen = nullptr;

private:
    char title[128];
    char button[64];
};

void showNode(HWND hwnd) {
    INode* n = stillmesh.options.snapNode;
    SetDlgItemTextF(hwnd, IDC_SP_NODE, "%s", n ? n->GetName() : "");
}

void enableRange(HWND hwnd, bool on) {
    for (int id : {IDC_SP_FROM, IDC_SP_TO, IDC_SP_STEP, IDC_SP_COPIES})
        EnableWindow(GetDlgItem(hwnd, id), on ? TRUE : FALSE);
}

// Frames typed in the dialog as ticks; values beyond the range of times stay beyond the
// animation range, so the checks refuse them.
TimeValue framesToTicks(int frames) {
    // The product is formed in 64 bits because it can exceed an int: at 160 ticks per frame,
    // 20,000,000 frames give 3,200,000,000, which is cut to INT_MAX instead of wrapping to a value
    // that might pass the range check.
    int64_t t = int64_t(frames) * stillmesh.ticksPerFrame;
    if (t > INT_MAX) return INT_MAX;
    if (t < INT_MIN + 1) return INT_MIN + 1;
    return TimeValue(t);
}

// Reads the options; the first value that fails its check is named in a message and keeps the
// dialog open.
bool readOptions(HWND hwnd) {
    StillmeshOptions& o = stillmesh.options;
    // Values are stored before they are checked, so a refused entry is already in the options
    // while the dialog stays open.
    o.rangeFrom = framesToTicks(GetDlgItemSigned(hwnd, IDC_SP_FROM));
    o.rangeTo = framesToTicks(GetDlgItemSigned(hwnd, IDC_SP_TO));
    o.copyCount = GetDlgItemSigned(hwnd, IDC_SP_COPIES);
    o.rangeStep = GetDlgItemSigned(hwnd, IDC_SP_STEP);
    o.singleMode = IsDlgButtonChecked(hwnd, IDC_SP_SINGLE) == BST_CHECKED ? 1 : 0;
    o.resetTransform = GetCheckBox(hwnd, IDC_SP_RESET) == BST_CHECKED ? 1 : 0;

    int refusal = 0;
    // Without an interface the range is the single time 0, so in Range mode only frame 0 passes.
    Interval range = stillmesh.ip ? stillmesh.ip->GetAnimRange() : Interval(0, 0);
    if (!o.snapNode)
        refusal = IDS_NO_NODE;
    else if (o.singleMode)
        refusal = 0;
    else if (o.rangeFrom < range.Start() || o.rangeFrom > range.End())
        refusal = IDS_BAD_FROM;
    else if (o.rangeTo < range.Start() || o.rangeTo > range.End() || o.rangeTo < o.rangeFrom)
        refusal = IDS_BAD_TO;
    else if (o.rangeStep < 1)
        refusal = IDS_BAD_STEP;
    else if (o.copyCount < 1)
        refusal = IDS_BAD_COPIES;
    if (refusal == 0) return true;
    ShowMessage(hwnd, MB_ICONHAND, "%s", GetResString(UINT(refusal)));
    return false;
}

} // namespace

INT_PTR CALLBACK StillmeshOptionsDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    StillmeshOptions& o = stillmesh.options;
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN));
        // Ticks are shown as whole frames and the division drops any remainder: at 160 ticks per
        // frame, 8000 and 8100 both show 50.
        SetDlgItemSigned(hwnd, IDC_SP_FROM, o.rangeFrom / stillmesh.ticksPerFrame);
        SetDlgItemSigned(hwnd, IDC_SP_TO, o.rangeTo / stillmesh.ticksPerFrame);
        SetDlgItemSigned(hwnd, IDC_SP_STEP, o.rangeStep);
        SetDlgItemSigned(hwnd, IDC_SP_COPIES, o.copyCount);
        CheckRadioButton(hwnd, IDC_SP_SINGLE, IDC_SP_RANGE,
                         o.singleMode ? IDC_SP_SINGLE : IDC_SP_RANGE);
        SetCheckBox(hwnd, IDC_SP_RESET, o.resetTransform ? BST_CHECKED : BST_UNCHECKED);
        enableRange(hwnd, !o.singleMode);
        showNode(hwnd);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SP_SINGLE:
        case IDC_SP_RANGE:
            // The mode is stored at the click, as is a picked node, whereas the number fields and
            // the reset box are read only on OK.
            o.singleMode = IsDlgButtonChecked(hwnd, IDC_SP_SINGLE) == BST_CHECKED ? 1 : 0;
            enableRange(hwnd, !o.singleMode);
            return TRUE;
        case IDC_SP_SELECT: {
            PickSnapNode pick;
            Interface* ip = stillmesh.ip ? stillmesh.ip : GetCOREInterface();
            // Cancelling the pick skips this block, so the earlier node and its displayed name
            // stay.
            if (ip->DoHitByNameDialog(&pick)) {
                o.snapNode = pick.chosen;
                showNode(hwnd);
            }
            return TRUE;
        }
        case IDC_SP_OK:
            if (readOptions(hwnd)) EndDialog(hwnd, 1);
            return TRUE;
        case IDC_SP_CANCEL:
            EndDialog(hwnd, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

ClassDesc* stillmeshClassDesc() {
    // The descriptor is a static object of this library, so every call gives the same pointer and
    // callers must not delete it.
    return &stillmeshClassDescriptor;
}

BOOL stillmeshLibraryMain(HINSTANCE hinst, ULONG reason) {
    // Thread notices and unloading also arrive here and must not repeat the registration below.
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // Each load gets a new module handle, so its tables, controls and cursors go with it.
    stillmesh.hInstance = hinst;
    SetModuleInstance(hinst);
    RegisterResources(hinst, stillmeshResources());
    InitCustomControls(hinst);
    InitCommonControls();
    // A null module selects a system cursor; the link cursor comes from this library's own
    // resources and needs hinst.
    stillmesh.waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    stillmesh.linkCursor = LoadCursorA(hinst, MAKEINTRESOURCE(IDC_STILLMESH_LINK));
    return TRUE;
}

} // namespace stillmeshutil
