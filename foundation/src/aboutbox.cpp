// The common About box.
#include "foundation/aboutbox.h"

#include "foundation/uihelpers.h"

namespace foundation {

// ShowMessage splits this text at the bar: the word before it becomes the caption and the rest the
// body.
const char* const ABOUT_CONTACT_MESSAGE =
    "Verandel|Tendral character skinning\n\rhttp://www.tendral.example.org\n\r"
    "support@tendral.example.org";

namespace {

// These carry the arguments of ShowAboutBox to AboutDlgProc, because the dialog's own parameter is
// passed as 0. They must be set before the dialog opens and serve one About box at a time.
int dateControl = 0;
HCURSOR linkCursor = nullptr;
HCURSOR arrowCursor = nullptr; // loaded on the first About box and kept

} // namespace

// A negative dialog ID is refused with -1 before any state changes; a box closed by OK or Cancel
// returns 0, the value given to EndDialog.
INT_PTR ShowAboutBox(HWND owner, int dialogId, int dateControlId, HCURSOR link) {
    if (dialogId < 0) return -1;
    dateControl = dateControlId;
    linkCursor = link;
    if (!arrowCursor) arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    return DialogBoxParamA(GetModuleInstance(), MAKEINTRESOURCE(dialogId), owner, AboutDlgProc, 0);
}

INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only the mouse messages below carry a position in lParam; the other cases ignore pt.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN));
        if (dateControl >= 1) SetDlgItemTextF(hwnd, dateControl, ABOUT_BUILD_DATE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The link cursor may still be showing, so the arrow is put back before the box goes.
            if (arrowCursor) SetCursor(arrowCursor);
            EndDialog(hwnd, 0);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEMOVE:
        if (linkCursor && PtInRect(&ABOUT_HOT_RECT, pt))
            SetCursor(linkCursor);
        else if (arrowCursor)
            SetCursor(arrowCursor);
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (!PtInRect(&ABOUT_HOT_RECT, pt)) return FALSE;
        ShowMessage(hwnd, MB_ICONINFORMATION, "%s", ABOUT_CONTACT_MESSAGE);
        return TRUE;
    default:
        return FALSE;
    }
}

DialogResource AboutDialogTemplate(int bitmapId, int dateControlId) {
    DialogResource d{ABOUT_DIALOG_ID,
                     "About",
                     0,
                     0,
                     364,
                     170,
                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                     {}};
    // The bitmap ends at y = 158 and the date line spans 160 to 168, inside the height of 170.
    d.items = {
        rc::bitmap(bitmapId, IDC_STATIC, 0, 0, 364, 158),
        rc::rText("", dateControlId, 246, 160, 115, 8),
    };
    return d;
}

} // namespace foundation
