// The library's start-up, its class descriptor, the utility with its rollup, and the
// "Generate Boxes" dialog.
#include "foundation/aboutbox.h"
#include "foundation/uihelpers.h"
#include "foundation/utility.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "skeleton/skeleton.h"

#include <cmath>
#include <cstdlib>

using namespace foundation;

namespace skeletonutil {

// Connects the host's panel and dialogs to the box generation through one shared state object.
// Start-up records the module handle and registers the resources that the windows use. The
// rollup's button runs GenerateBoxes, which sets the count, width and prefix here before it opens
// the dialog; the dialog procedure shows them and, on OK, writes the edited width and prefix back
// for the boxes to be made from.
SkeletonState skeleton;

namespace {

INT_PTR CALLBACK rollupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_SKELETON_ABOUT_BUTTON:
        ShowAboutBox(hwnd, IDD_SKELETON_ABOUT, IDC_SKELETON_BUILD_DATE, skeleton.linkCursor);
        break;
    case IDC_GENERATE_BOXES:
        if (skeleton.ip) GenerateBoxes(skeleton.ip);
        break;
    default:
        break;
    }
    return TRUE;
}

// Takes the addresses of the state's fields, not their values, because the module handle is still
// null when this object is constructed.
RollupUtility skeletonUtility({&skeleton.hInstance, &skeleton.ip, &skeleton.iu, &skeleton.rollup},
                              IDD_SKELETON_ROLLUP, rollupProc);
UtilityClassDesc skeletonClassDescriptor(&skeletonUtility, SKELETON_CLASS_NAME, SKELETON_CLASS_ID,
                                         SKELETON_CATEGORY);

} // namespace

INT_PTR CALLBACK GenerateBoxesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN));
        // OK reads this text back, so even an unedited width is rounded to the six significant
        // digits of %g: 1.2345678 becomes 1.23457.
        SetDlgItemTextF(hwnd, IDC_BXBW_WIDTH, "%g", double(skeleton.boxWidth));
        SetDlgItemTextF(hwnd, IDC_BXBW_COUNT, "%d", skeleton.selectedBoneCount);
        SetDlgItemTextF(hwnd, IDC_BXBW_PREFIX, "%s", skeleton.namePrefix);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BXBW_OK: {
            // Stored before the width is checked, so a new prefix is kept even when the width is
            // refused. An empty one is allowed: CreateBoneBox then uses the default.
            GetDlgItemTextA(hwnd, IDC_BXBW_PREFIX, skeleton.namePrefix,
                            int(SKELETON_PREFIX_SIZE) - 1);
            char text[32];
            GetDlgItemTextA(hwnd, IDC_BXBW_WIDTH, text, int(sizeof text));
            // Text that does not start with a number gives 0 and is refused below, while "2.5cm"
            // gives 2.5.
            skeleton.boxWidth = float(std::atof(text));
            // An infinite width ("inf") would make boxes of no use; it is refused like zero.
            if (std::isfinite(skeleton.boxWidth) && skeleton.boxWidth >= SKELETON_MIN_WIDTH) {
                EndDialog(hwnd, 1);
            } else {
                ShowMessage(hwnd, MB_ICONHAND, GetResString(IDS_INVALID_WIDTH),
                            double(skeleton.boxWidth));
                EndDialog(hwnd, 0);
            }
            return TRUE;
        }
        case IDC_BXBW_CANCEL:
            EndDialog(hwnd, 0);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

ClassDesc* skeletonClassDesc() {
    return &skeletonClassDescriptor;
}

BOOL skeletonLibraryMain(HINSTANCE hinst, ULONG reason) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // Each load gets a new module handle, so its tables, controls and cursor go with it.
    skeleton.hInstance = hinst;
    SetModuleInstance(hinst);
    RegisterResources(hinst, skeletonResources());
    InitCustomControls(hinst);
    InitCommonControls();
    skeleton.linkCursor = LoadCursorA(hinst, MAKEINTRESOURCE(IDC_SKELETON_LINK));
    return TRUE;
}

} // namespace skeletonutil
