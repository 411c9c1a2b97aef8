// End to end: a real plug-in library loaded by the host's loader opens its utility rollup, and
// the scripted person works its settings dialog, its popup menu, its file dialog and its About
// box. The plug-in reports what it read in a message box, so the transcript shows it.
#include "uitest.h"

#include "host/interface.h"
#include "host/plugins.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// Works a loaded plug-in through its rollup and checks what it shows and reports. A test first
// queues the steps of the scripted person, then clicks a rollup button; the click returns only
// when the dialogs and message boxes it leads to are done. The plug-in's closing message box is
// itself an expected step, and that is how its values are compared. Library and utility object are
// shared by the tests, while the rollup is opened afresh for each one.
enum {
    IDD_SETTINGS = 101,
    IDC_SETTINGS = 1001,
    IDC_MENU = 1002,
    IDC_ABOUT = 1003,
    IDC_OPEN = 1004,
    IDC_COUNT = 1101,
    IDC_COUNT_SPIN = 1102,
    IDC_CHECK = 1103,
    IDC_LARGE = 1105,
    IDC_MODE = 1106,
    IDC_FALLOFF = 1107,
    IDC_FALLOFF_SPIN = 1108,
    IDC_LOCK = 1109,
    IDC_COLOR = 1110,
    IDC_NAME = 1111,
    IDC_SCALE = 1112,
    IDC_SCALE_SPIN = 1113,
};

// The plug-in's report before anything has been accepted. The colour is a COLORREF in hexadecimal,
// so 0000FF is pure red.
const char* const DEFAULTS = "count=5 check=0 size=0 mode=1 falloff=0.5 locked=0 color=0000FF "
                             "scale=1 name=Box";

class PluginTest : public UiTest {
protected:
    static PluginLoader* loader;
    static UtilityObj* utility;
    HWND rollup = nullptr;

    // Loaded once for all tests; a library that does not load fails every test.
    static UtilityObj* load(std::string& why) {
        // Once created, the object serves all later tests. After a failed attempt it is still
        // null, so each following test tries again and gets its own reason.
        if (utility) return utility;
        if (!loader) loader = new PluginLoader;
        if (!loader->LoadPlugin(std::string(HOSTUI_PLUGIN_DIR) + "/hostui_probe.dlu", why))
            return nullptr;
        ClassDesc* cd = ClassDirectory::Instance().FindByName("UI Probe");
        // The cast below is unchecked, so this comparison is what guarantees that the created
        // object really is a utility.
        if (!cd || cd->SuperClassID() != UTILITY_CLASS_ID) {
            why = "no utility class \"UI Probe\"";
            return nullptr;
        }
        utility = static_cast<UtilityObj*>(cd->Create());
        return utility;
    }
    // Clearing both pointers makes load() start afresh if the suite is run again in the same
    // process.
    static void TearDownTestSuite() {
        delete loader;
        loader = nullptr;
        utility = nullptr;
    }
    void SetUp() override {
        UiTest::SetUp();
        std::string why;
        // A fatal failure here leaves SetUp and skips the test body, so no test runs with a null
        // utility.
        ASSERT_NE(load(why), nullptr) << why;
        Interface* ip = GetCOREInterface();
        // Pages left open would break the count of one below and the use of page 0.
        ip->ResetUI();
        ip->OpenUtility(utility);
        ASSERT_EQ(ip->NumRollupPages(), 1);
        rollup = ip->GetRollupPage(0);
        EXPECT_EQ(ip->GetRollupTitle(rollup), "Probe");
    }
    void TearDown() override {
        // Closes the rollup, after which the window handle kept by the fixture must not be used.
        GetCOREInterface()->ResetUI();
        UiTest::TearDown();
    }
};
PluginLoader* PluginTest::loader = nullptr;
UtilityObj* PluginTest::utility = nullptr;

TEST_F(PluginTest, SettingsDialogReadsBackEveryControlAndCancelKeepsThem) {
    testsupport::TestUser user;
    // Cancelled after changing everything: nothing changes.
    user.expectDialog(IDD_SETTINGS)
        .expectText(IDC_COUNT, "5")
        .type(IDC_COUNT, "9")
        .check(IDC_CHECK)
        .click(IDC_LARGE)
        .pick(IDC_MODE, "Mesh (bones c.s.)")
        .key(VK_ESCAPE);
    // The values changed before Escape must not show up: the report still has to equal the
    // defaults, count 5 and not 9.
    user.expectMessageBox("Probe", std::string("cancelled: ") + DEFAULTS, MB_OK);
    ASSERT_TRUE(person::click(rollup, IDC_SETTINGS));

    // Accepted: every value as the person left it.
    user.expectDialog(IDD_SETTINGS)
        .expectText(IDC_FALLOFF, "0.500")
        .type(IDC_COUNT, "1x2")  // digits only: 12
        .spin(IDC_COUNT_SPIN, 3) // 15
        .check(IDC_CHECK)
        .click(IDC_LARGE)
        .pick(IDC_MODE, 2)
        .drag(IDC_FALLOFF_SPIN, 2)  // 0.7
        .spin(IDC_FALLOFF_SPIN, -1) // 0.6
        .check(IDC_LOCK)
        .pickColor(IDC_COLOR, RGB(0, 128, 255))
        .spin(IDC_SCALE_SPIN, 2) // 100 through UDN_DELTAPOS
        .expectText(IDC_SCALE, "100")
        .type(IDC_NAME, "Arm")
        .press(IDOK);
    // The count is 12 typed plus 3 steps, 15. The falloff goes from 0.5 up two steps of 0.1 and
    // down one, giving 0.6. RGB(0, 128, 255) keeps red in the lowest byte, so it prints as FF8000.
    user.expectMessageBox("Probe",
                          "accepted: count=15 check=1 size=1 mode=2 falloff=0.6 locked=1 "
                          "color=FF8000 scale=100 name=Arm",
                          MB_OK);
    ASSERT_TRUE(person::click(rollup, IDC_SETTINGS));

    // The dialog opens again with what was accepted.
    user.expectDialog(IDD_SETTINGS)
        .expectText(IDC_COUNT, "15")
        .expectChecked(IDC_CHECK, true)
        .expectChecked(IDC_LOCK, true)
        .expectText(IDC_NAME, "Arm")
        .run([](HWND dlg) {
            // Centred on the 1280 x 1024 screen.
            RECT r;
            // The position is halved in whole pixels, the same rounding as in the two expectations
            // below.
            GetWindowRect(dlg, &r);
            EXPECT_EQ(r.left, (1280 - (r.right - r.left)) / 2);
            EXPECT_EQ(r.top, (1024 - (r.bottom - r.top)) / 2);
            EXPECT_EQ(HostWindowText(GetDlgItem(dlg, IDC_MODE)), "Mesh (bones c.s.)");
        })
        .key(VK_RETURN);
    // Enter without any change must give the same report as before, which shows that each value
    // survives being put into the dialog and read back.
    user.expectMessageBox("Probe",
                          "accepted: count=15 check=1 size=1 mode=2 falloff=0.6 locked=1 "
                          "color=FF8000 scale=100 name=Arm",
                          MB_OK);
    ASSERT_TRUE(person::click(rollup, IDC_SETTINGS));
    const auto& t = user.transcript();
    // Searched for, not indexed, because the place of these lines depends on how many steps came
    // before them.
    EXPECT_NE(std::find(t.begin(), t.end(), "dialog 101 \"Probe settings\" opened"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "colour picker \"Probe colour\" 0x0000FF -> 0xFF8000"),
              t.end());
}

TEST_F(PluginTest, PopupMenuOfTheStringTableGivesPositions) {
    testsupport::TestUser user;
    // The plug-in reports the position counted from one, and the separator counts too, so "Cancel"
    // is 5. A dismissed menu gives 0.
    user.expectMenu({"TND file", "Structure", "Animation", "-", "Cancel"}).choose("Cancel");
    user.expectMessageBox("Probe", "menu 5");
    user.expectMenu().dismiss();
    user.expectMessageBox("Probe", "menu 0");
    user.expectMenu().choose("Structure");
    user.expectMessageBox("Probe", "menu 2");
    // Each click uses up two of the queued steps, a menu and its message box.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(person::click(rollup, IDC_MENU));
}

TEST_F(PluginTest, AboutBoxIsCentredShowsTheDateAndClosesOnEnter) {
    testsupport::TestUser user;
    // Cursor handles are shared, so the steps below can compare against this one to see which
    // cursor is set.
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    user.expectDialog(106)
        .expectText(1009, "10/05/1999")
        .run([](HWND dlg) {
            RECT r, c;
            GetWindowRect(dlg, &r);
            GetClientRect(dlg, &c);
            // A horizontal dialog unit is a quarter of the font's average character width, here 6
            // pixels: 364 * 6 / 4 = 546.
            EXPECT_EQ(c.right, 546); // 364 dialog units
            EXPECT_EQ(r.left, (1280 - (r.right - r.left)) / 2);
            EXPECT_EQ(HostWindowText(dlg), "About");
        })
        .moveTo(210, 160)
        .run([&](HWND) { EXPECT_NE(GetCursor(), arrow); }) // the link cursor
        .moveTo(10, 10)
        .run([&](HWND) { EXPECT_EQ(GetCursor(), arrow); })
        .clickAt(250, 200)
        .key(VK_RETURN);
    user.expectMessageBox("Verandel",
                          "Tendral character skinning\n\rhttp://www.tendral.example.org\n\r"
                          "support@tendral.example.org",
                          MB_ICONINFORMATION);
    ASSERT_TRUE(person::click(rollup, IDC_ABOUT));
    // The dialog must not leave its link cursor behind after closing.
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(PluginTest, FileDialogRemembersTheFolder) {
    char tmpl[] = "/tmp/hostui-probe-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/a.txt") << "a";
    testsupport::TestUser user;
    user.expectOpenFile().title("Select file to read").answer(dir + "/a.txt");
    user.expectMessageBox("Probe", "opened " + dir + "/a.txt in " + dir);
    ASSERT_TRUE(person::click(rollup, IDC_OPEN));
    // The second dialog is cancelled because only the folder it starts in matters.
    user.expectOpenFile().cancel();
    ASSERT_TRUE(person::click(rollup, IDC_OPEN));
    // The cancelled dialog is the last entry, as no message box follows it. The test never set a
    // starting folder, so the one named there was remembered from the first choice.
    std::string last = user.transcript()[user.transcript().size() - 1];
    EXPECT_NE(last.find("in \"" + dir + "\" -> cancelled"), std::string::npos) << last;
    std::remove((dir + "/a.txt").c_str());
    rmdir(dir.c_str());
}

} // namespace
