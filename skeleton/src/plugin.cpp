// The library's start-up, its class descriptor, the utility with its rollup, and the
// "Generate Boxes" dialog.
#include "foundation/aboutbox.h"
#include "foundation/uihelpers.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "skeleton/skeleton.h"

#include <cmath>
#include <cstdlib>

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

class SkeletonUtility : public UtilityObj {
public:
    void BeginEditParams(Interface* ip, IUtil* iu) override {
        skeleton.ip = ip;
        skeleton.iu = iu;
        skeleton.rollup = ip->AddRollupPage(skeleton.hInstance,
                                            MAKEINTRESOURCE(IDD_SKELETON_ROLLUP), rollupProc, "");
    }
    void EndEditParams(Interface* ip, IUtil*) override {
        if (skeleton.rollup) ip->DeleteRollupPage(skeleton.rollup);
        skeleton.rollup = nullptr;
        skeleton.ip = nullptr;
        skeleton.iu = nullptr;
    }
    // The instance is static.
    void DeleteThis() override {}
};

SkeletonUtility skeletonUtility;

class SkeletonClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return &skeletonUtility; }
    const TCHAR* ClassName() override { return SKELETON_CLASS_NAME; }
    SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
    Class_ID ClassID() override { return SKELETON_CLASS_ID; }
    const TCHAR* Category() override { return SKELETON_CATEGORY; }
};

SkeletonClassDesc skeletonClassDescriptor;

} // namespace

INT_PTR CALLBACK GenerateBoxesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN));
        SetDlgItemTextF(hwnd, IDC_BXBW_WIDTH, "%g", double(skeleton.boxWidth));
        SetDlgItemTextF(hwnd, IDC_BXBW_COUNT, "%d", skeleton.selectedBoneCount);
        SetDlgItemTextF(hwnd, IDC_BXBW_PREFIX, "%s", skeleton.namePrefix);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BXBW_OK: {
            GetDlgItemTextA(hwnd, IDC_BXBW_PREFIX, skeleton.namePrefix,
                            int(SKELETON_PREFIX_SIZE) - 1);
            char text[32];
            GetDlgItemTextA(hwnd, IDC_BXBW_WIDTH, text, int(sizeof text));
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
