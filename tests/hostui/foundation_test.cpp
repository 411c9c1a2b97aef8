// The plug-ins' message, string, dialog and file helpers.
#include "uitest.h"

#include "foundation/aboutbox.h"
#include "foundation/filehelpers.h"
#include "foundation/uihelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

using namespace foundation;

namespace {

constexpr int IDD_HELPERS = 320;

// Fixture for the helpers: each test starts with the module instance set, a string table and one
// dialog template registered under that same module. The helpers look their resources up by id, so
// the ids here must match those used in the tests below.
class FoundationTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetModuleInstance(testModule());
        ResourceTables t;
        // Two entries exist for their form: 10211 carries both a bar and a %s, so it can be a
        // message format, and 7 is 1500 characters long, more than GetResString hands back.
        t.strings = {{10249, "TND file"},
                     {10274, "Structure"},
                     {10283, "Animation"},
                     {10155, "Cancel"},
                     {10211, "Tendral|Can't get mesh from node %s"},
                     {7, std::string(1500, 'x')}};
        DialogResource d{IDD_HELPERS, "Helpers", 0, 0, 150, 80, MODAL_STYLE, {}};
        // Order matters at the end of this list: UDS_AUTOBUDDY makes the spin control take the
        // control created just before it as its buddy, so control 5 must directly follow edit
        // field 4.
        d.items = {
            rc::editText(1, 4, 4, 60, 12),
            rc::checkBox("Check", 2, 4, 20, 60, 10),
            rc::comboBox(3, 70, 4, 60, 60),
            rc::editText(4, 4, 36, 40, 12),
            rc::control("", 5, UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_AUTOBUDDY, 44, 36, 9, 12),
        };
        t.dialogs.push_back(d);
        RegisterResources(testModule(), t);
    }
};

// The text is formatted first and split second, so a bar that arrives through an argument counts
// too. Without a bar the caption is a single space; with a leading bar it is empty.
TEST_F(FoundationTest, ShowMessageSplitsAtTheFirstBarAfterFormatting) {
    struct Case {
        const char* format;
        const char* arg;
        const char* caption;
        const char* body;
    } cases[] = {
        {"Tendral|Can't get mesh from node %s", "Box01", "Tendral",
         "Can't get mesh from node Box01"},
        {"No bar at all", "", " ", "No bar at all"},
        {"|body only", "", "", "body only"},
        {"caption only|", "", "caption only", ""},
        {"A|B|C", "", "A", "B|C"},
        {"%s|rest", "node|name", "node", "name|rest"}, // the argument's bar comes first
    };
    testsupport::TestUser user;
    for (const Case& c : cases) {
        // The answer is queued before the call because the box is modal. For the last case
        // "%s|rest" with "node|name" becomes "node|name|rest", and the first bar splits it into
        // "node" and "name|rest".
        user.expectMessageBox(c.caption, c.body, MB_ICONEXCLAMATION);
        EXPECT_EQ(ShowMessage(nullptr, MB_ICONEXCLAMATION, c.format, c.arg), IDOK) << c.format;
    }
    // A null format returns 0 and shows no box, so no expectation is queued for it. An empty
    // format, as further down, still shows one.
    EXPECT_EQ(ShowMessage(nullptr, MB_OK, nullptr), 0);
    // A missing string gives an empty body under a single space.
    EXPECT_STREQ(GetResString(4242), "");
    user.expectMessageBox(" ", "");
    ShowMessage(nullptr, MB_OK, GetResString(4242));
    user.expectMessageBox("Tendral", "Can't get mesh from node Arm");
    ShowMessage(nullptr, MB_OK, GetResString(10211), "Arm");
    // An over-long text is cut to its 2048-byte buffer.
    user.expectMessageBox(" ", std::string(2047, 'y'));
    // 5000 characters are cut to 2047 plus the terminator. With no bar among them the whole text
    // goes into the body.
    ShowMessage(nullptr, MB_OK, "%s", std::string(5000, 'y').c_str());
}

// The pointer from GetResString is good until its next call, which writes into the same buffer. A
// caller that needs two strings at once has to copy the first.
TEST_F(FoundationTest, StringBufferIsSharedAndCut) {
    const char* a = GetResString(10155);
    EXPECT_STREQ(a, "Cancel");
    const char* b = GetResString(10274);
    EXPECT_EQ(a, b); // one buffer, overwritten
    EXPECT_STREQ(a, "Structure");
    // The 1500 characters of string 7 come back as 1023, which with the terminator makes 1024
    // bytes.
    EXPECT_EQ(std::strlen(GetResString(7)), 1023u);
    // Strings are looked up under the module set last. With a null module even an id that exists
    // gives an empty text, not a null pointer.
    SetModuleInstance(nullptr);
    EXPECT_STREQ(GetResString(10155), "");
    SetModuleInstance(testModule());
}

TEST_F(FoundationTest, DialogControlHelpers) {
    // A modeless dialog returns at once, so the test can drive its controls directly without a
    // message loop of its own.
    HWND dlg =
        CreateDialogParamA(testModule(), MAKEINTRESOURCE(IDD_HELPERS), nullptr, testDialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    SetDlgItemSigned(dlg, 1, -42);
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, 1)), "-42");
    EXPECT_EQ(GetDlgItemSigned(dlg, 1), -42);
    SetDlgItemTextA(dlg, 1, "seven");
    // Text that is no number reads as 0, so the result alone does not tell a caller whether the
    // field held "0" or something unreadable.
    EXPECT_EQ(GetDlgItemSigned(dlg, 1), 0);
    SetDlgItemFloat(dlg, 1, 0.25f);
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, 1)), "0.25");
    EXPECT_FLOAT_EQ(GetDlgItemFloat(dlg, 1), 0.25f);
    // The text has 64 characters, 62 zeros and then "12". Reading 63 of them drops the final 2,
    // which leaves the value 1 instead of 12.
    SetDlgItemTextA(dlg, 1, (std::string(62, '0') + "12").c_str());
    EXPECT_FLOAT_EQ(GetDlgItemFloat(dlg, 1), 1.0f); // 63 characters read
    SetDlgItemTextF(dlg, 1, "%d-%s", 3, "x");
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, 1)), "3-x");
    // A null format leaves the control's text as it was; it does not clear the field.
    SetDlgItemTextF(dlg, 1, nullptr);
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, 1)), "3-x");
    SetDlgItemTextF(dlg, 1, "%s", std::string(3000, 'z').c_str());
    EXPECT_EQ(HostWindowText(GetDlgItem(dlg, 1)).size(), 2047u);

    SetCheckBox(dlg, 2, BST_CHECKED);
    EXPECT_EQ(GetCheckBox(dlg, 2), BST_CHECKED);
    // The list ends at its null entry, so no count is passed. A null list in place of an array
    // neither adds nor removes items, which is why the count stays at 2.
    const char* list[] = {"Degrees", "Radians", nullptr};
    FillComboBox(dlg, 3, list);
    FillComboBox(dlg, 3, nullptr);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 3, CB_GETCOUNT, 0, 0), 2);
    // Filling selects nothing, so the selection is -1 until it is set. Indexes start at 0, and 1
    // stands for "Radians".
    EXPECT_EQ(GetComboSelection(dlg, 3), -1);
    SetComboSelection(dlg, 3, 1);
    EXPECT_EQ(GetComboSelection(dlg, 3), 1);
    SetSpinRange(dlg, 5, 1, 1023);
    // UDM_GETRANGE packs the upper limit into the low word and the lower one into the high word,
    // the reverse of the order in which SetSpinRange takes them.
    LRESULT range = SendDlgItemMessageA(dlg, 5, UDM_GETRANGE, 0, 0);
    EXPECT_EQ(LOWORD(range), 1023);
    EXPECT_EQ(HIWORD(range), 1);
}

TEST_F(FoundationTest, PopupMenuAtCursorReturnsPositions) {
    // The ids name string resources, -1 makes a separator and 0 ends the list. The result is a
    // position counted from 1 with the separator included, so "Cancel" gives 5 and not 4; 0 means
    // dismissed.
    const int ids[] = {10249, 10274, 10283, -1, 10155, 0};
    testsupport::TestUser user;
    user.expectMenu({"TND file", "Structure", "Animation", "-", "Cancel"}).choose("Cancel");
    EXPECT_EQ(PopupMenuAtCursor(nullptr, ids), 5);
    user.expectMenu().dismiss();
    EXPECT_EQ(PopupMenuAtCursor(nullptr, ids), 0);
    // The flags run parallel to the ids, so the separator needs a slot of its own. Without it the
    // flag for "Cancel" would be read from the wrong place.
    const UINT flags[] = {MF_STRING, MF_GRAYED, MF_STRING, 0, MF_STRING};
    user.expectMenu({"TND file", "Structure (greyed)", "Animation", "-", "Cancel"})
        .choose("Animation");
    EXPECT_EQ(PopupMenuAtCursor(nullptr, ids, flags), 3);
    // A list holding just its terminator is accepted and gives 0, the same result as a dismissed
    // menu.
    const int empty[] = {0};
    user.expectMenu({}).dismiss();
    EXPECT_EQ(PopupMenuAtCursor(nullptr, empty), 0);
}

TEST_F(FoundationTest, CenterWindowInRect) {
    // The odd height of 101 makes the vertical division inexact, which shows the rounding; the
    // horizontal one is exact, (1024 - 300) / 2 = 362.
    HWND w = CreateWindowExA(0, WC_DIALOG, "", WS_POPUP | WS_VISIBLE, 5, 5, 300, 101, nullptr,
                             nullptr, nullptr, nullptr);
    CenterWindowInRect(w, 0, 0, 1024, 768);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 362);
    EXPECT_EQ(r.top, 333); // (768 - 101) / 2 truncated
    EXPECT_EQ(r.right - r.left, 300);
    // Left is (100 - 300) / 2 = -100 and top is (100 - 101) / 2 = 0. Rounding down would give -1
    // for the top. The window is not pushed back into the rectangle.
    CenterWindowInRect(w, 0, 0, 100, 100); // larger than the rectangle: truncated toward zero
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, -100);
    EXPECT_EQ(r.top, 0);
}

TEST_F(FoundationTest, PathHelpers) {
    struct Cut {
        const char* in;
        const char* out;
    } cuts[] = {{"/home/a/file.tnd", "/home/a"},
                {"C:\\max\\scenes\\arm.tnd", "C:\\max\\scenes"},
                {"file.tnd", "file.tnd"},
                {"/file.tnd", ""}};
    // The cut is made in place and the same pointer returned, so each literal is copied into a
    // writable buffer first. Both kinds of slash count, the separator goes too ("/file.tnd"
    // becomes empty), and a name without one stays whole.
    for (const Cut& c : cuts) {
        char buf[64];
        std::strcpy(buf, c.in);
        EXPECT_EQ(CutAtLastBackslash(buf), buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    EXPECT_EQ(CutAtLastBackslash(nullptr), nullptr);

    struct Trail {
        const char* in;
        int flag;
        const char* out;
    } trails[] = {{"/home/a", 1, "/home/a/"},
                  {"/home/a/", 1, "/home/a/"},
                  {"/home/a/", 0, "/home/a"},
                  {"/home/a", 0, "/home/a"},
                  {"", 1, ""},
                  {"", 0, ""},
                  {"C:\\max", 1, "C:\\max\\"},
                  {"C:\\max\\", 0, "C:\\max"}};
    // A nonzero flag adds the separator and zero removes it, and neither doubles nor misses one.
    // The added character follows the slashes already in the path, and an empty path stays empty,
    // so it does not turn into the root.
    for (const Trail& t : trails) {
        char buf[64];
        std::strcpy(buf, t.in);
        SetTrailingBackslash(buf, t.flag);
        EXPECT_STREQ(buf, t.out) << t.in << " " << t.flag;
    }
    // Three letters and the terminator fill the array. A separator would need a fifth byte, so the
    // size passed in makes the call leave the text alone.
    char full[4] = "abc"; // no room for one more character
    SetTrailingBackslash(full, 1, sizeof full);
    EXPECT_STREQ(full, "abc");
}

TEST_F(FoundationTest, FileWrappers) {
    // The process id in the name keeps test runs at the same time from using each other's file.
    std::string path = "/tmp/hostui-files-" + std::to_string(getpid()) + ".bin";
    int fd = CreateForWriteF("%s", path.c_str());
    ASSERT_NE(fd, -1);
    EXPECT_EQ(WriteIfOpen(fd, "0123456789", 10), 10);
    // The close helpers take the address of the handle so that they can reset it, to -1 here and
    // to null for the text file. That is what makes a repeated close harmless.
    CloseIfOpen(&fd);
    EXPECT_EQ(fd, -1);
    CloseIfOpen(&fd); // a second close calls nothing
    CloseIfOpen(nullptr);
    // Reads and writes on -1 report -1, but the length is 0, so a length of 0 does not tell an
    // empty file from one that was not opened.
    EXPECT_EQ(ReadIfOpen(-1, nullptr, 4), -1);
    EXPECT_EQ(WriteIfOpen(-1, "x", 1), -1);
    EXPECT_EQ(FileLength(-1), 0);

    // Starting at -1 makes sure that the 10 checked below was stored by the call.
    long length = -1;
    fd = OpenForReadF(&length, "/tmp/hostui-files-%d.bin", int(getpid()));
    ASSERT_NE(fd, -1);
    EXPECT_EQ(length, 10);
    char buf[4];
    EXPECT_EQ(ReadIfOpen(fd, buf, 3), 3);
    EXPECT_EQ(FileLength(fd), 10);
    EXPECT_EQ(ReadIfOpen(fd, buf, 1), 1);
    EXPECT_EQ(buf[0], '3'); // the position stayed after the length was taken
    CloseIfOpen(&fd);
    EXPECT_EQ(OpenForReadF(nullptr, "/nonexistent/%s", "x"), -1);

    // A formatted path longer than its buffer is refused, not cut.
    std::string tooLong = "/tmp/" + std::string(1100, 'p');
    EXPECT_EQ(CreateForWriteF("%s", tooLong.c_str()), -1);
    EXPECT_EQ(access(tooLong.substr(0, 1023).c_str(), F_OK), -1);
    EXPECT_EQ(OpenTextForWriteF("%s", tooLong.c_str()), nullptr);

    FILE* f = OpenTextForWriteF("%s", path.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("text\n", f);
    // Closing also flushes the buffered text, so it has to happen before the file is read back
    // through the stream.
    CloseTextFile(&f);
    EXPECT_EQ(f, nullptr);
    CloseTextFile(&f);
    CloseTextFile(nullptr);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "text");
    std::remove(path.c_str());
}

TEST_F(FoundationTest, PickFileKeepsTheLastFolderAndACancelChangesNothing) {
    // LastFileDirectory is a global shared by both pick functions. It is the folder the dialog
    // opens in, and a successful choice replaces it.
    std::strcpy(LastFileDirectory, "/start");
    char name[1024] = "old";
    testsupport::TestUser user;
    user.expectSaveFile().title("Select file to save").answer("/out/dir/arm");
    // The filter is a run of strings ended by an empty one: the literal writes one terminator
    // after "*.txt" and the compiler adds the other. The default extension turns "/out/dir/arm"
    // into "/out/dir/arm.txt".
    EXPECT_EQ(PickFileToSave(nullptr, name, "Structure files (*.txt)\0*.txt\0", "txt",
                             "Select file to save"),
              1);
    EXPECT_STREQ(name, "/out/dir/arm.txt");
    EXPECT_STREQ(LastFileDirectory, "/out/dir");
    EXPECT_NE(user.transcript().back().find("in \"/start\""), std::string::npos);
    user.expectOpenFile().cancel();
    EXPECT_EQ(PickFileToOpen(nullptr, name, "Tendral MAX files\0*.tnd\0", "Select file to read"),
              0);
    // After the cancel the name buffer is empty although it held the earlier path, while the
    // folder is kept. Callers should go by the result 0, not by the old name.
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(LastFileDirectory, "/out/dir");
    // The global outlives the test, so it is emptied to keep this folder out of later ones.
    LastFileDirectory[0] = 0;
}

TEST_F(FoundationTest, AboutTemplateAndANegativeIdShowsNothing) {
    // The first number becomes the text "#140" of the first item, the Windows notation for a
    // resource given by number; the second becomes the control id of the second item.
    DialogResource d = AboutDialogTemplate(140, 1163);
    EXPECT_EQ(d.id, 106);
    EXPECT_EQ(d.caption, "About");
    EXPECT_EQ(d.cx, 364);
    EXPECT_EQ(d.cy, 170);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].text, "#140");
    EXPECT_EQ(d.items[1].id, 1163);
    EXPECT_EQ(d.items[1].x, 246);
    // This user has no answers scripted. The empty transcript shows that the negative id returned
    // -1 before a dialog came up.
    ScriptedUser quiet;
    EXPECT_EQ(ShowAboutBox(nullptr, -1, 1009, nullptr), -1);
    EXPECT_TRUE(quiet.finish().empty());
    EXPECT_TRUE(quiet.transcript().empty());
}

} // namespace
