// The Options dialog: minimum bone width, influence tolerance, the two "old" bounding-box
// switches and the nine colours. The width (on each arrow click) and the colours (on each
// pick) go into the modifier at once; Cancel puts every option back.
#include "foundation/uihelpers.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/win.h"
#include "skinplugin/dialogs.h"
#include "skinplugin/plugin.h"
#include "skinplugin/skinmod.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace skinplugin {

using namespace foundation;
using namespace engine;

namespace {

constexpr int SWATCH_COUNT = 9; // controls 1128 .. 1136

// Connects the dialog procedure with the state being edited. The pointer is set only while
// showOptionsDialog runs its modal dialog, and the swatches are held from WM_INITDIALOG until
// releaseSwatches.
struct OptionsDialog {
    SkinState* state = nullptr;
    std::array<IColorSwatch*, SWATCH_COUNT> swatches{};
};
OptionsDialog optionsDialog;

// The option fields, remembered for Cancel.
struct Options {
    float minimumWidth;
    int32_t tolerancePercent, oldBoundingBox, oldBoundingBoxBiped;
    COLORREF selectedBonesColor, backgroundColor, excludedColor;
    std::array<COLORREF, GRADIENT_COLOR_COUNT> gradientColors;
};

// The values are matched to the fields of Options by position. Two neighbours of the same type,
// such as the bounding-box switches, could be swapped without an error, so keep both orders in
// step.
Options remember(const SkinState& s) {
    return {s.minimumWidth,       s.tolerancePercent, s.oldBoundingBox, s.oldBoundingBoxBiped,
            s.selectedBonesColor, s.backgroundColor,  s.excludedColor,  s.gradientColors};
}

// Must cover the same fields as remember; one left out here would keep its edited value after
// Cancel.
void restore(SkinState& s, const Options& o) {
    s.minimumWidth = o.minimumWidth;
    s.tolerancePercent = o.tolerancePercent;
    s.oldBoundingBox = o.oldBoundingBox;
    s.oldBoundingBoxBiped = o.oldBoundingBoxBiped;
    s.selectedBonesColor = o.selectedBonesColor;
    s.backgroundColor = o.backgroundColor;
    s.excludedColor = o.excludedColor;
    s.gradientColors = o.gradientColors;
}

float clampWidth(float w) {
    // Not-a-number compares false both ways: it is taken as too small.
    if (!(w >= MINIMUM_WIDTH_MIN)) return MINIMUM_WIDTH_MIN;
    return w >= MINIMUM_WIDTH_MAX ? MINIMUM_WIDTH_MAX : w;
}

// The field a swatch control edits.
COLORREF* colorField(SkinState& s, int id) {
    if (id == IDC_COLOR_SELECTED_BONES) return &s.selectedBonesColor;
    if (id == IDC_COLOR_BACKGROUND) return &s.backgroundColor;
    if (id == IDC_COLOR_EXCLUDED) return &s.excludedColor;
    // The gradient controls have consecutive IDs, so the distance from the first is the index:
    // IDC_COLOR_GRADIENT_0 + 2 edits gradientColors[2].
    if (id >= IDC_COLOR_GRADIENT_0 && id <= IDC_COLOR_GRADIENT_100)
        return &s.gradientColors[size_t(id - IDC_COLOR_GRADIENT_0)];
    return nullptr;
}

const char* swatchName(int id) {
    if (id == IDC_COLOR_SELECTED_BONES) return skinText(IDS_COLOR_SELECTED_BONES);
    if (id == IDC_COLOR_BACKGROUND) return skinText(IDS_COLOR_BACKGROUND);
    return skinText(IDS_COLOR_GRADIENT);
}

void openSwatches(HWND dlg, SkinState& s) {
    for (int k = 0; k < SWATCH_COUNT; ++k) {
        // Counts through the swatch IDs from the first one. Each of the nine must be known to
        // colorField, because its result is dereferenced without a test.
        int id = IDC_COLOR_SELECTED_BONES + k;
        IColorSwatch* swatch =
            GetIColorSwatch(GetDlgItem(dlg, id), *colorField(s, id), swatchName(id));
        if (swatch) swatch->SetModal();
        optionsDialog.swatches[size_t(k)] = swatch;
    }
}

// Each pointer is set to null after its release, which lets this run both at WM_DESTROY and again
// after the dialog has returned.
void releaseSwatches() {
    for (IColorSwatch*& swatch : optionsDialog.swatches) {
        if (swatch) ReleaseIColorSwatch(swatch);
        swatch = nullptr;
    }
}

// Arrow clicks and colour picks are written to the state at once, while the check boxes, the
// tolerance and a typed width wait for OK. Nothing is undone here: the result passed to EndDialog
// tells showOptionsDialog whether to restore.
INT_PTR CALLBACK optionsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    SkinState* s = optionsDialog.state;
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(dlg, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        if (!s) return TRUE;
        openSwatches(dlg, *s);
        // This spin only reports the direction of a click, so its range is not the range of the
        // width.
        SetSpinRange(dlg, IDC_MINIMUM_WIDTH_SPIN, -100, 100);
        SetDlgItemFloat(dlg, IDC_MINIMUM_WIDTH, s->minimumWidth);
        SetCheckBox(dlg, IDC_OLD_BOUNDING_BOX, s->oldBoundingBox);
        SetCheckBox(dlg, IDC_OLD_BOUNDING_BOX_BIPED, s->oldBoundingBoxBiped);
        SetDlgItemSigned(dlg, IDC_TOLERANCE, s->tolerancePercent);
        SetSpinRange(dlg, IDC_TOLERANCE_SPIN, 0, TOLERANCE_MAX);
        SendDlgItemMessage(dlg, IDC_TOLERANCE_SPIN, UDM_SETBUDDY,
                           reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_TOLERANCE)), 0);
        // The position travels in the low word and is clamped to the range set above.
        SendDlgItemMessage(dlg, IDC_TOLERANCE_SPIN, UDM_SETPOS, 0,
                           MAKELONG(std::clamp(s->tolerancePercent, 0, TOLERANCE_MAX), 0));
        return TRUE;
    case WM_NOTIFY: {
        // Every WM_NOTIFY structure begins with an NMHDR, so hdr can be read before the kind is
        // known. iDelta exists only once the code is UDN_DELTAPOS, hence the test before its use.
        auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
        if (!s || !nm || nm->hdr.code != UDN_DELTAPOS || nm->hdr.idFrom != IDC_MINIMUM_WIDTH_SPIN)
            return FALSE;
        // Only the arrow's direction counts: up multiplies by 10, down divides by 10.
        float w = clampWidth(GetDlgItemFloat(dlg, IDC_MINIMUM_WIDTH));
        if (nm->iDelta < 0) w *= 0.1f;
        if (nm->iDelta > 0) w *= 10.0f;
        // Clamped a second time because the factor of 10 can leave the range. The field then shows
        // what was stored: 2 becomes 20 after an up click, or 0.2 after a down click, where the
        // limits allow it.
        s->minimumWidth = clampWidth(w);
        SetDlgItemFloat(dlg, IDC_MINIMUM_WIDTH, s->minimumWidth);
        return FALSE;
    }
    // The swatch sends its control ID in the low word of wParam and its interface in lParam.
    case CC_COLOR_CHANGE: {
        int id = LOWORD(wParam);
        auto* swatch = reinterpret_cast<IColorSwatch*>(lParam);
        COLORREF* field = s ? colorField(*s, id) : nullptr;
        if (!field || !swatch) return FALSE;
        *field = swatch->GetColor();
        // FALSE asks for no notification, so setting the colour does not send this message again.
        swatch->SetColor(*field, FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (s) {
                s->oldBoundingBox = GetCheckBox(dlg, IDC_OLD_BOUNDING_BOX) ? 1 : 0;
                s->oldBoundingBoxBiped = GetCheckBox(dlg, IDC_OLD_BOUNDING_BOX_BIPED) ? 1 : 0;
                // Typed text is not bound by the spin's range: -5 is stored as 0, and anything
                // above TOLERANCE_MAX as TOLERANCE_MAX.
                s->tolerancePercent =
                    std::clamp(GetDlgItemSigned(dlg, IDC_TOLERANCE), 0, TOLERANCE_MAX);
                // A width typed without an arrow click reaches the state only here.
                s->minimumWidth = clampWidth(GetDlgItemFloat(dlg, IDC_MINIMUM_WIDTH));
            }
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        releaseSwatches();
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void showOptionsDialog(SkinModifier* mod, HWND owner) {
    if (!mod) return;
    refreshHostInterface();
    SkinState& s = mod->state;
    // Taken before the dialog opens, because the dialog edits the live state while it is up.
    const Options before = remember(s);
    optionsDialog.state = &s;
    INT_PTR result =
        DialogBoxParam(skinPlugin.hInstance, MAKEINTRESOURCE(IDD_OPTIONS),
                       skinHost.mainWindow ? skinHost.mainWindow : owner, optionsDlgProc, 0);
    releaseSwatches(); // in case the dialog never got its WM_DESTROY
    optionsDialog.state = nullptr;
    // Anything but OK restores the copy, including a dialog that failed to open.
    if (result != 1) restore(s, before);
}

} // namespace skinplugin
