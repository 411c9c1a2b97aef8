// The plug-in's resources as the host uses them: every dialog template opens with its
// controls, the About box shows its picture and date, and the panel icons come with a mask.
#include "inprocess.h"

#include "foundation/aboutbox.h"
#include "host/commctrl.h"
#include "host/gdi.h"
#include "host/resources.h"
#include "skinplugin/plugin.h"
#include "skinres/resource.h"
#include "skinres/resources.h"

using namespace foundation;
using namespace engine;
using namespace skinres;
using namespace skinplugin;

namespace skintest {
namespace {

using Resources = SkinTest;

// Accepts only the initialisation message and leaves the rest to the default handling, so the
// templates are tested without the plug-in's own dialog code.
INT_PTR quietProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

TEST_F(Resources, EveryDialogTemplateOpensWithItsControls) {
    HINSTANCE h = skinPlugin.hInstance;
    for (const DialogResource& d : skinDialogs()) {
        // Adds the dialog id to any failure inside the loop, which would otherwise not tell which
        // template broke.
        SCOPED_TRACE(d.id);
        HWND dlg = CreateDialogParam(h, MAKEINTRESOURCE(d.id), ip->GetMAXHWnd(), quietProc, 0);
        ASSERT_NE(dlg, nullptr);
        // Items with IDC_STATIC are skipped because several may share that id, so a lookup could
        // not tell them apart.
        for (const DialogItem& item : d.items)
            EXPECT_TRUE(item.id == IDC_STATIC || GetDlgItem(dlg, item.id)) << item.id;
        RECT client;
        GetClientRect(dlg, &client);
        // Horizontal dialog units are quarters of the base character width, 6 pixels here: a
        // template 100 units wide must open with a client area of 150 pixels.
        EXPECT_EQ(client.right, MulDiv(d.cx, 6, 4));
        DestroyWindow(dlg);
    }
    // The kinds the panel code asks for.
    struct Kind {
        int dialog, control;
        const char* className;
    } kinds[] = {
        {IDD_MAIN_ROLLUP, IDC_ASSIGN, "CustButton"},
        {IDD_MAIN_ROLLUP, IDC_USE_STACK, "Button"},
        {IDD_BONES_ROLLUP, IDC_FALLOFF_EDIT, "CustEdit"},
        {IDD_BONES_ROLLUP, IDC_FALLOFF_SPIN, "SpinnerControl"},
        {IDD_OPTIONS, IDC_COLOR_GRADIENT_100, "ColorSwatch"},
        {IDD_OPTIONS, IDC_MINIMUM_WIDTH_SPIN, "msctls_updown32"},
        {IDD_EXPORT_ANIMATION, IDC_EXP_EULER_ORDER, "ComboBox"},
    };
    // Control interfaces such as GetISpinner work only on their own window class, so a control
    // that exists but has the wrong class would still break the panel.
    for (const Kind& k : kinds) {
        HWND dlg = CreateDialogParam(h, MAKEINTRESOURCE(k.dialog), ip->GetMAXHWnd(), quietProc, 0);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(HostWindowClass(GetDlgItem(dlg, k.control)), k.className) << k.control;
        DestroyWindow(dlg);
    }
}

TEST_F(Resources, AboutBoxShowsThePictureAndTheDate) {
    const BitmapResource* picture = FindBitmapResource(skinPlugin.hInstance, IDB_ABOUT);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 546);
    EXPECT_EQ(picture->height, 256);
    // The steps are queued before the box opens because the call below returns only after it has
    // closed. Return closes it, and steps left over would fail the test in TearDown.
    user->expectDialog(ABOUT_DIALOG_ID).expectText(IDC_ABOUT_DATE, "10/05/1999").key(VK_RETURN);
    EXPECT_EQ(
        ShowAboutBox(ip->GetMAXHWnd(), ABOUT_DIALOG_ID, IDC_ABOUT_DATE, skinCursor(IDCUR_LINK)), 0);
}

TEST_F(Resources, PanelIconsComeWithTheirMask) {
    HINSTANCE h = skinPlugin.hInstance;
    HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK, ICON_COUNT, 0);
    HBITMAP strip = LoadBitmap(h, MAKEINTRESOURCE(IDB_ICONS));
    HBITMAP mask = LoadBitmap(h, MAKEINTRESOURCE(IDB_ICON_MASK));
    ASSERT_TRUE(list && strip && mask);
    // One call adds the whole strip, cut into images 16 pixels wide. It returns the index of the
    // first new image, 0 in an empty list, or -1 on failure.
    EXPECT_EQ(ImageList_Add(list, strip, mask), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), ICON_COUNT);
    for (int i = 0; i < ICON_COUNT; ++i) {
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) opaque += HostImageListPixel(list, i, x, y) != CLR_NONE;
        // An icon has 16 x 16 = 256 pixels. Fewer than 256 opaque ones shows that the mask cuts
        // something away, and more than 20 that it leaves a visible picture.
        EXPECT_GT(opaque, 20) << "icon " << i;
        EXPECT_LT(opaque, 256) << "icon " << i;
    }
    // The image list holds its own copy of the pixels, so the caller still has to delete both
    // bitmaps.
    DeleteObject(strip);
    DeleteObject(mask);
    ImageList_Destroy(list);
}

} // namespace
} // namespace skintest
