// A probe plug-in for the host's user interface: a utility whose rollup opens a settings
// dialog with every control kind, a popup menu of its string table, a file dialog and the
// common About box. Every result comes back to the person as a message box, so a test sees
// what the plug-in read in the transcript.
#include "foundation/aboutbox.h"
#include "foundation/filehelpers.h"
#include "foundation/uihelpers.h"
#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/gdi.h"
#include "host/interface.h"
#include "host/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace foundation;

namespace {

// DllMain registers the strings, dialogs and pictures built by resources() and then loads the
// cursor and icons from them, so registration has to come first. LibClassDesc hands out one class
// descriptor, whose Create returns the one static utility; that utility adds and removes the
// rollup. The rollup's WM_COMMAND cases start each modal exchange and report its outcome with
// ShowMessage. The dialog and the rollup share the file-scope settings, which change only when the
// dialog closes with OK.
enum : int {
    IDD_SETTINGS = 101,
    IDD_ROLLUP = 102,
    IDB_ABOUT = 130,
    IDB_ICONS = 131,
    IDB_ICON_MASK = 132,
    IDC_LINK = 6009,
    IDC_BUILD_DATE = 1009,
    // Rollup.
    IDC_SETTINGS = 1001,
    IDC_MENU = 1002,
    IDC_ABOUT = 1003,
    IDC_OPEN = 1004,
    // Settings dialog.
    IDC_COUNT = 1101,
    IDC_COUNT_SPIN = 1102,
    IDC_CHECK = 1103,
    IDC_SMALL = 1104,
    IDC_LARGE = 1105,
    IDC_MODE = 1106,
    IDC_FALLOFF = 1107,
    IDC_FALLOFF_SPIN = 1108,
    IDC_LOCK = 1109,
    IDC_COLOR = 1110,
    IDC_NAME = 1111,
    IDC_SCALE = 1112,
    IDC_SCALE_SPIN = 1113,
    // Strings.
    IDS_RESULT = 1,
    IDS_TND = 10249,
    IDS_STRUCTURE = 10274,
    IDS_ANIMATION = 10283,
    IDS_CANCEL = 10155,
};

// Holds the accepted values between openings of the dialog. The initial falloff lies inside the
// spinner's limits of 0 to 1, and mode is the selection passed to the combo box filled from MODES.
// The size of name also bounds the read on OK: 63 characters and the terminator.
struct Settings {
    int count = 5;
    int check = 0;
    int size = 0; // 0 small, 1 large
    int mode = 1;
    float falloff = 0.5f;
    int locked = 0;
    COLORREF color = RGB(255, 0, 0);
    float scale = 1.0f;
    char name[64] = "Box";
};

Settings settings;
HINSTANCE module = nullptr;
HCURSOR linkCursor = nullptr;
HIMAGELIST icons = nullptr;
bool started = false;

// The array goes to FillComboBox without a count, so the closing nullptr has to stay last when
// modes are added.
const char* const MODES[] = {"Mesh (absolute)", "Bones", "Mesh (bones c.s.)", nullptr};

// The result points into one static buffer: it stays valid after the return, but the next call
// overwrites it. Text beyond 255 characters is cut off by snprintf.
const char* describe(const Settings& s) {
    static char buf[256];
    // A COLORREF keeps red in its lowest byte, so the colour prints as blue, green, red. The
    // default settings give "count=5 check=0 size=0 mode=1 falloff=0.5 locked=0 color=0000FF
    // scale=1 name=Box".
    std::snprintf(buf, sizeof buf,
                  "count=%d check=%d size=%d mode=%d falloff=%g locked=%d color=%06X scale=%g "
                  "name=%s",
                  s.count, s.check, s.size, s.mode, double(s.falloff), s.locked, unsigned(s.color),
                  double(s.scale), s.name);
    return buf;
}

// ---- The settings dialog -------------------------------------------------------------------

struct Controls {
    // The three interface pointers are obtained in WM_INITDIALOG and given back in WM_DESTROY;
    // outside that span they are null.
    ISpinnerControl* falloff = nullptr;
    ICustButton* lock = nullptr;
    IColorSwatch* color = nullptr;
    // Working copies that follow the person's changes while the dialog is open. Cancel drops them,
    // so the stored settings stay as they were.
    COLORREF workColor = 0;
    float workScale = 1;
};
// One set serves the dialog procedure, which relies on a single settings dialog being open at a
// time; DialogBoxParamA runs it modally.
Controls controls;

// Loads the controls from settings, tracks colour and scale in controls while the dialog is open,
// and copies everything back on OK. TRUE marks a message as handled; FALSE leaves it to the
// default dialog processing.
INT_PTR CALLBACK settingsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindowInRect(hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN));
        SetDlgItemSigned(hwnd, IDC_COUNT, settings.count);
        SetSpinRange(hwnd, IDC_COUNT_SPIN, 0, 100);
        SetCheckBox(hwnd, IDC_CHECK, settings.check);
        // CheckRadioButton clears every button in the ID range before checking one, so the IDs of
        // the two sizes must stay next to each other.
        CheckRadioButton(hwnd, IDC_SMALL, IDC_LARGE, settings.size ? IDC_LARGE : IDC_SMALL);
        FillComboBox(hwnd, IDC_MODE, MODES);
        SetComboSelection(hwnd, IDC_MODE, settings.mode);
        controls.falloff = GetISpinner(GetDlgItem(hwnd, IDC_FALLOFF_SPIN));
        // Without a spinner the dialog still opens, and OK then leaves the stored falloff alone.
        // The lock button and the colour swatch are guarded in the same way.
        if (controls.falloff) {
            controls.falloff->LinkToEdit(GetDlgItem(hwnd, IDC_FALLOFF), EDITTYPE_FLOAT);
            controls.falloff->SetLimits(0.0f, 1.0f, FALSE);
            controls.falloff->SetScale(0.1f);
            controls.falloff->SetValue(settings.falloff, FALSE);
        }
        controls.lock = GetICustButton(GetDlgItem(hwnd, IDC_LOCK));
        if (controls.lock) {
            controls.lock->SetType(CBT_CHECK);
            controls.lock->SetCheck(settings.locked);
            controls.lock->SetTooltip(TRUE, "Lock the settings");
            // The indices 0 and 1 are the two 16 x 16 images that DllMain cut from the 32-pixel
            // strip, so the image list has to exist before the dialog opens.
            controls.lock->SetImage(icons, 0, 0, 1, 1, 16, 16);
        }
        // Seeded from the stored colour because OK always writes workColor back; with no colour
        // change the same value returns.
        controls.workColor = settings.color;
        controls.color =
            GetIColorSwatch(GetDlgItem(hwnd, IDC_COLOR), settings.color, "Probe colour");
        if (controls.color) controls.color->SetModal();
        controls.workScale = settings.scale;
        SetDlgItemFloat(hwnd, IDC_SCALE, controls.workScale);
        // The position of this spin control is never read. Only the direction of a step counts,
        // and the scale itself lives in controls.workScale.
        SetSpinRange(hwnd, IDC_SCALE_SPIN, -100, 100);
        SetDlgItemTextF(hwnd, IDC_NAME, "%s", settings.name);
        return TRUE;
    case WM_NOTIFY: {
        // An NMUPDOWN begins with an NMHDR, so hdr can be read for any notification. The iDelta
        // field has meaning only after the code has been matched to UDN_DELTAPOS.
        auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
        if (nm->hdr.idFrom != UINT_PTR(IDC_SCALE_SPIN) || nm->hdr.code != UDN_DELTAPOS)
            return FALSE;
        // Each up arrow multiplies by 10, each down arrow divides, within 0.001 .. 1000.
        controls.workScale =
            std::clamp(controls.workScale * (nm->iDelta > 0 ? 10.0f : 0.1f), 0.001f, 1000.0f);
        // OK reads the scale from this text, so it must follow each step. From 1, three up steps
        // show 10, 100 and 1000, and a fourth stays at 1000.
        SetDlgItemFloat(hwnd, IDC_SCALE, controls.workScale);
        return TRUE;
    }
    case CC_COLOR_CHANGE:
        // The message carries the swatch in lParam. The dialog has just one, so no control ID is
        // checked.
        controls.workColor = reinterpret_cast<IColorSwatch*>(lParam)->GetColor();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            settings.count = GetDlgItemSigned(hwnd, IDC_COUNT);
            settings.check = GetCheckBox(hwnd, IDC_CHECK);
            // Asking about Large alone is enough: any other state of the pair is stored as 0,
            // small.
            settings.size = IsDlgButtonChecked(hwnd, IDC_LARGE) == BST_CHECKED ? 1 : 0;
            settings.mode = GetComboSelection(hwnd, IDC_MODE);
            if (controls.falloff) settings.falloff = controls.falloff->GetFVal();
            if (controls.lock) settings.locked = controls.lock->IsChecked() ? 1 : 0;
            settings.color = controls.workColor;
            settings.scale = GetDlgItemFloat(hwnd, IDC_SCALE);
            GetDlgItemTextA(hwnd, IDC_NAME, settings.name, int(sizeof settings.name));
            // The 1 is what rollupProc compares with to report "accepted"; Cancel ends with 0. All
            // controls are read before this call, while the dialog still exists.
            EndDialog(hwnd, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Releasing here covers both ways out, since OK and Cancel each lead to the window being
        // destroyed.
        ReleaseISpinner(controls.falloff);
        ReleaseICustButton(controls.lock);
        ReleaseIColorSwatch(controls.color);
        // Clears the released pointers, so the next opening starts from nulls and default working
        // values.
        controls = Controls{};
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- The rollup ----------------------------------------------------------------------------

INT_PTR CALLBACK rollupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // Open is missing from this list because the template makes it an ordinary push button,
        // not a custom one.
        for (int id : {IDC_SETTINGS, IDC_MENU, IDC_ABOUT})
            if (ICustButton* b = GetICustButton(GetDlgItem(hwnd, id))) {
                b->SetTooltip(TRUE, "Probe");
                // The interface is needed only to set the tooltip, so it is released at once and
                // not kept with the rollup.
                ReleaseICustButton(b);
            }
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_SETTINGS: {
        // A modal dialog disables its owner. Owning it by the host's main window blocks the whole
        // application, not just the rollup.
        HWND owner = GetCOREInterface()->GetMAXHWnd();
        INT_PTR r = DialogBoxParamA(module, MAKEINTRESOURCE(IDD_SETTINGS), owner, settingsProc, 0);
        // Any result other than 1 reads as "cancelled", a failure to create the dialog included.
        // The settings are described after the dialog closes, so a cancel shows the previous
        // values.
        ShowMessage(hwnd, MB_OK, GetResString(IDS_RESULT), r == 1 ? "accepted" : "cancelled",
                    describe(settings));
        return TRUE;
    }
    case IDC_MENU: {
        // The list is passed without a length, so the 0 ends it. The -1 matches no entry of the
        // string table.
        const int ids[] = {IDS_TND, IDS_STRUCTURE, IDS_ANIMATION, -1, IDS_CANCEL, 0};
        int chosen = PopupMenuAtCursor(hwnd, ids, nullptr);
        ShowMessage(hwnd, MB_OK, "Probe|menu %d", chosen);
        return TRUE;
    }
    case IDC_ABOUT:
        // The date control's ID must be the one given to AboutDialogTemplate in resources().
        ShowAboutBox(hwnd, ABOUT_DIALOG_ID, IDC_BUILD_DATE, linkCursor);
        return TRUE;
    case IDC_OPEN: {
        char file[1024];
        // The filter is a list of strings closed by an empty one: the written \0 and the literal's
        // own terminator form that end. If nothing is picked, file stays unread and no message
        // appears.
        if (PickFileToOpen(hwnd, file, "Probe files\0*.txt\0", "Select file to read"))
            ShowMessage(hwnd, MB_OK, "Probe|opened %s in %s", file, LastFileDirectory);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Keeps the rollup's window handle from BeginEditParams to EndEditParams, which needs it to remove
// the same page.
class ProbeUtility : public UtilityObj {
public:
    void BeginEditParams(Interface* ip, IUtil*) override {
        rollup = ip->AddRollupPage(module, MAKEINTRESOURCE(IDD_ROLLUP), rollupProc, "Probe");
    }
    void EndEditParams(Interface* ip, IUtil*) override {
        ip->DeleteRollupPage(rollup);
        rollup = nullptr;
    }
    // Empty because the utility is a static object and must not be deleted.
    void DeleteThis() override {}
    HWND rollup = nullptr;
};
ProbeUtility utility;

class ProbeClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    // Each call returns the same static object, so the caller gets no ownership.
    void* Create(BOOL) override { return &utility; }
    const TCHAR* ClassName() override { return "UI Probe"; }
    SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7E5701, 0x7E5702); }
    const TCHAR* Category() override { return "Tests"; }
};
ProbeClassDesc classDesc;

// ---- Resources -----------------------------------------------------------------------------

DialogItem custom(const char* cls, const std::string& text, int id, int x, int y, int cx, int cy) {
    return rc::control(text, id, cls, WS_TABSTOP, x, y, cx, cy);
}

// Assembles all tables in memory. The IDs used here must match those the dialog procedures and
// DllMain ask for.
ResourceTables resources() {
    ResourceTables t;
    t.strings = {{IDS_RESULT, "Probe|%s: %s"},
                 {IDS_TND, "TND file"},
                 {IDS_STRUCTURE, "Structure"},
                 {IDS_ANIMATION, "Animation"},
                 {IDS_CANCEL, "Cancel"}};
    DialogResource s{IDD_SETTINGS,
                     "Probe settings",
                     0,
                     0,
                     200,
                     130,
                     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                     {}};
    // Order matters here: UDS_AUTOBUDDY takes the preceding control as buddy, so the count spin
    // must directly follow the count edit. WS_GROUP on Small begins the radio group. The scale
    // spin has no UDS_SETBUDDYINT, so its position is not written over the scale text.
    s.items = {
        rc::groupBox("Values", IDC_STATIC, 2, 2, 196, 104),
        rc::lText("Count", IDC_STATIC, 6, 12, 40, 8),
        rc::editText(IDC_COUNT, 50, 10, 40, 12, ES_NUMBER),
        rc::control("", IDC_COUNT_SPIN, UPDOWN_CLASS,
                    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS, 90, 10, 9,
                    12),
        rc::checkBox("Enabled", IDC_CHECK, 6, 26, 60, 10),
        rc::radioButton("Small", IDC_SMALL, 6, 40, 40, 10, WS_GROUP),
        rc::radioButton("Large", IDC_LARGE, 50, 40, 40, 10),
        rc::comboBox(IDC_MODE, 100, 10, 90, 60),
        rc::lText("Falloff", IDC_STATIC, 100, 28, 30, 8),
        custom(CUSTEDITWINDOWCLASS, "", IDC_FALLOFF, 132, 26, 40, 10),
        rc::control("", IDC_FALLOFF_SPIN, SPINNERWINDOWCLASS, 0, 173, 26, 8, 10),
        custom(CUSTBUTTONWINDOWCLASS, "Lock", IDC_LOCK, 100, 42, 40, 12),
        custom(COLORSWATCHWINDOWCLASS, "", IDC_COLOR, 150, 42, 30, 12),
        rc::lText("Scale", IDC_STATIC, 6, 58, 30, 8),
        rc::lText("", IDC_SCALE, 40, 58, 40, 8),
        rc::control("", IDC_SCALE_SPIN, UPDOWN_CLASS, 0, 82, 56, 9, 14),
        rc::lText("Name", IDC_STATIC, 6, 76, 30, 8),
        rc::editText(IDC_NAME, 40, 74, 80, 12),
        rc::defPushButton("OK", IDOK, 90, 112, 50, 14),
        rc::pushButton("Cancel", IDCANCEL, 145, 112, 50, 14),
    };
    DialogResource r{IDD_ROLLUP, "", 0, 0, 108, 60, WS_CHILD | WS_VISIBLE, {}};
    r.items = {
        custom(CUSTBUTTONWINDOWCLASS, "Settings", IDC_SETTINGS, 4, 4, 100, 12),
        custom(CUSTBUTTONWINDOWCLASS, "Menu", IDC_MENU, 4, 18, 100, 12),
        custom(CUSTBUTTONWINDOWCLASS, "About", IDC_ABOUT, 4, 32, 48, 12),
        rc::pushButton("Open", IDC_OPEN, 56, 32, 48, 12),
    };
    t.dialogs = {s, r, AboutDialogTemplate(IDB_ABOUT, IDC_BUILD_DATE)};
    // The About picture: 547 x 256, a gradient with the contact badge in the hot rectangle.
    BitmapResource about{IDB_ABOUT, 547, 256, {}};
    about.pixels.resize(547 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 547; ++x) {
            // The right and bottom edges are exclusive, as usual for a RECT.
            bool badge = x >= ABOUT_HOT_RECT.left && x < ABOUT_HOT_RECT.right &&
                         y >= ABOUT_HOT_RECT.top && y < ABOUT_HOT_RECT.bottom;
            // Pixels are stored row by row. Red runs from 0 at x = 0 through 127 at x = 273 to 255
            // at x = 546, and green equals the row, which also ends at 255.
            about.pixels[size_t(y) * 547 + size_t(x)] =
                badge ? RGB(255, 255, 255) : RGB(x * 255 / 546, y, 128);
        }
    BitmapResource strip{IDB_ICONS, 32, 16, std::vector<COLORREF>(32 * 16, RGB(0, 160, 0))};
    // A zero mask marks every pixel as opaque, so both images are drawn whole.
    BitmapResource mask{IDB_ICON_MASK, 32, 16, std::vector<COLORREF>(32 * 16, 0)};
    t.bitmaps = {about, strip, mask};
    t.cursors = {
        {IDC_LINK, 3, 0, {"...XX", "..XooX", "..XooX", "XXXooXXX", "XooooooX", "XXXXXXXX"}}};
    return t;
}

} // namespace

HOST_EXPORT BOOL DllMain(HINSTANCE hinst, ULONG reason, LPVOID) {
    // Thread notifications and unloading need no work here.
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    module = hinst;
    SetModuleInstance(hinst);
    // Must precede the cursor and bitmap loads below, which look these resources up by ID.
    RegisterResources(hinst, resources());
    // Keeps the one-time setup from running twice in the same module, which would replace the
    // cursor and image list handles.
    if (!started) {
        started = true;
        InitCustomControls(hinst);
        InitCommonControls();
        linkCursor = LoadCursorA(hinst, MAKEINTRESOURCE(IDC_LINK));
        icons = ImageList_Create(16, 16, ILC_MASK, 2, 0);
        HBITMAP image = LoadBitmapA(hinst, MAKEINTRESOURCE(IDB_ICONS));
        HBITMAP mask = LoadBitmapA(hinst, MAKEINTRESOURCE(IDB_ICON_MASK));
        // The list's 16-pixel width splits the strip into two images. ImageList_Add copies the
        // bitmaps, so both can be deleted straight afterwards.
        ImageList_Add(icons, image, mask);
        DeleteObject(image);
        DeleteObject(mask);
    }
    return TRUE;
}

HOST_EXPORT const TCHAR* LibDescription() {
    return "Host UI probe";
}
HOST_EXPORT int LibNumberClasses() {
    return 1;
}
HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    // Any index but 0 gives nullptr, in step with the count of one from LibNumberClasses.
    return i == 0 ? &classDesc : nullptr;
}
HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
