// Popup menus and menu bars, message boxes, cursors, keys and accelerators, file dialogs.
#include "uitest.h"

#include "host/commdlg.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

// Checks the host's versions of the Windows menu, message box, cursor, keyboard and file dialog
// calls against a scripted person. The fixture registers one set of resource tables for the test
// module, and the tests then load menus, cursors, accelerators and dialogs from it by number.
// Calls that would wait for a person take their answer from steps queued beforehand, so the
// expectations must stand before the call they serve and in the order in which the questions come.
// The file dialog tests build on the same fixture and add a temporary folder with one known file.
constexpr int IDR_MENU = 400;
constexpr int IDR_ACCEL = 401;
constexpr int IDC_HAND_CURSOR = 402;
constexpr int IDD_PANEL = 403;
constexpr int IDD_POPUP = 404;

class MenuTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResourceTables t;
        MenuResource m{IDR_MENU, {}};
        // An entry with children opens a submenu and carries no command of its own, hence the 0;
        // "E&xit" sits directly in the bar and sends command 2.
        m.items = {{"&Select", 0, 0, {{"&All", 40020, 0, {}}, {"&None", 40021, MF_GRAYED, {}}}},
                   {"E&xit", 2, 0, {}}};
        t.menus.push_back(m);
        // Without FSHIFT the entry matches only the unshifted V, which the accelerator test relies
        // on.
        t.accelerators.push_back({IDR_ACCEL, {{FVIRTKEY, WORD('V'), 1020}}});
        // The hot spot is column 3, row 0. The rows differ in length on purpose: the cursor test
        // reads a pixel beyond the end of the last one.
        CursorResource c{IDC_HAND_CURSOR, 3, 0, {"...X", "..XoX", "XXXXXX"}};
        t.cursors.push_back(c);
        // A WS_CHILD template needs a parent window, while the WS_POPUP one below can be created
        // without any. Tests that want the panel create the popup first.
        DialogResource d{IDD_PANEL, "", 0, 0, 100, 40, WS_CHILD | WS_VISIBLE, {}};
        d.items = {rc::editText(10, 4, 4, 40, 12)};
        t.dialogs.push_back(d);
        DialogResource p{IDD_POPUP, "Popup", 0, 0, 100, 40, WS_POPUP | WS_VISIBLE, {}};
        p.items = {rc::editText(10, 4, 4, 40, 12)};
        t.dialogs.push_back(p);
        RegisterResources(testModule(), t);
    }
};

TEST_F(MenuTest, PopupMenuShowsItsEntriesAndReturnsTheChoice) {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 11, "Unlinked Bones...");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 12, "Unlinked Vertices...");
    AppendMenuA(menu, MF_STRING | MF_CHECKED, 13, "Visualize One");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 14, "Cancel");
    testsupport::TestUser user;
    user.expectMenu({"Unlinked Bones...", "Unlinked Vertices... (greyed)",
                     "Visualize One (checked)", "-", "Cancel"})
        .choose("Cancel");
    // With TPM_RETURNCMD the result is the command id of the entry, not its position, and 0 means
    // that nothing was chosen. Ids in such a menu must therefore not be 0.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 14);
    user.expectMenu().dismiss();
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);
    // Positions count from one: the third entry is "Visualize One", whose id is 13.
    user.expectMenu().choosePosition(3);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 13);
    EXPECT_EQ(user.transcript().back(),
              "menu [Unlinked Bones..., Unlinked Vertices... (greyed), Visualize One (checked), "
              "-, Cancel] -> \"Visualize One\"");

    // A greyed entry cannot be chosen: a failure, and the menu counts as dismissed.
    ScriptedUser quiet;
    // This user collects its failures in a list, so the refusal provoked here can be counted.
    quiet.expectMenu().choose("Unlinked Vertices...");
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);
    EXPECT_EQ(quiet.failures().size(), 1u);

    // Both calls return the state the entry had before the change, so these lines also prove that
    // the flags given to AppendMenuA were kept. An unknown id gives -1.
    EXPECT_EQ(EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_ENABLED), DWORD(MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(menu, 13, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(menu, 99, MF_BYCOMMAND), DWORD(-1));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
}

TEST_F(MenuTest, WithoutReturnCmdTheOwnerGetsTheCommand) {
    HWND owner =
        CreateDialogParamA(testModule(), MAKEINTRESOURCE(IDD_POPUP), nullptr, testDialogProc, 0);
    ASSERT_NE(owner, nullptr);
    // A rollup page cannot be made without its panel.
    EXPECT_EQ(
        CreateDialogParamA(testModule(), MAKEINTRESOURCE(IDD_PANEL), nullptr, testDialogProc, 0),
        nullptr);
    std::vector<UINT> got;
    // Installed after the dialogs are created, so none of their creation messages land in the
    // list. 0xFFFF is a marker for the menu opening, which keeps it apart from the command id 7.
    testDialogHandler() = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND) got.push_back(LOWORD(w));
        if (m == WM_INITMENUPOPUP) got.push_back(0xFFFF);
        return FALSE;
    };
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 7, "Seven");
    testsupport::TestUser user;
    user.expectMenu({"Seven"}).choose("Seven");
    // Without TPM_RETURNCMD the result only says whether the call succeeded; the id travels to the
    // owner in WM_COMMAND. The pump delivers what is still queued before the list is compared.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, 0, 0, 0, owner, nullptr));
    HostPumpMessages();
    EXPECT_EQ(got, (std::vector<UINT>{0xFFFF, 7}));
    DestroyMenu(menu);
}

TEST_F(MenuTest, MenuBarFromResourcesTakesThePersonsChoices) {
    HWND w = CreateWindowExA(0, WC_DIALOG, "viewer", WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0, 200,
                             100, nullptr, nullptr, nullptr, nullptr);
    // Measured before the menu is attached, because the bar takes its height out of the client
    // area and the difference is what is checked.
    RECT before;
    GetClientRect(w, &before);
    HMENU bar = LoadMenuA(testModule(), MAKEINTRESOURCE(IDR_MENU));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(SetMenu(w, bar));
    DrawMenuBar(w);
    RECT after;
    GetClientRect(w, &after);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    HMENU select = GetSubMenu(bar, 0);
    EXPECT_EQ(GetMenuItemID(select, 0), 40020u);
    // An entry that opens a submenu has no command id, which is reported as -1.
    EXPECT_EQ(GetMenuItemID(bar, 0), UINT(-1));

    std::vector<UINT> commands;
    // A window procedure is a plain function pointer, so the lambda below cannot capture; this
    // static pointer is its way to the local vector.
    static std::vector<UINT>* sink;
    sink = &commands;
    SetWindowLongPtrA(
        w, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_COMMAND) sink->push_back(LOWORD(wp));
            return DefWindowProcA(h, m, wp, lp);
        }));
    EXPECT_TRUE(person::chooseMenu(w, {"&Select", "&All"}));
    EXPECT_TRUE(person::chooseMenu(w, {"E&xit"}));
    // A refused choice must also send nothing: the list compared below holds just the two commands
    // of the successful choices.
    EXPECT_FALSE(person::chooseMenu(w, {"&Select", "&None"})); // greyed
    EXPECT_FALSE(person::chooseMenu(w, {"&Visualize"}));
    EXPECT_EQ(commands, (std::vector<UINT>{40020, 2}));
    DestroyWindow(w); // takes its menu with it
    EXPECT_FALSE(IsMenu(bar));
}

TEST_F(MenuTest, MessageBoxesAnswerWithOneOfTheirButtons) {
    {
        // The block ends this user before the next one takes over the host's questions.
        testsupport::TestUser user;
        user.expectMessageBox("Tendral", "No bones found\n\rAssign bones first",
                              MB_ICONEXCLAMATION);
        // No answer is scripted, so the default button is taken: MB_DEFBUTTON2 makes that the
        // second of Yes and No.
        user.expectMessageBox("Tendral", "Reset?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        // The step names no flags, so it also accepts the Yes/No/Cancel box shown further down.
        user.expectMessageBox("Tendral", "Sure?").answer(IDYES);
        EXPECT_EQ(MessageBoxA(nullptr, "No bones found\n\rAssign bones first", "Tendral",
                              MB_ICONEXCLAMATION),
                  IDOK);
        EXPECT_EQ(
            MessageBoxA(nullptr, "Reset?", "Tendral", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
        EXPECT_EQ(MessageBoxA(nullptr, "Sure?", "Tendral", MB_YESNOCANCEL), IDYES);
        EXPECT_EQ(user.transcript()[0], "message box \"Tendral\" \"No bones found\\n\\rAssign "
                                        "bones first\" MB_OK|MB_ICONEXCLAMATION -> IDOK");
        EXPECT_EQ(
            user.transcript()[1],
            "message box \"Tendral\" \"Reset?\" MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 -> IDNO");
    }
    ScriptedUser quiet;
    // An OK box has no Yes button. The impossible answer is recorded as a failure and the box
    // still returns a button it has.
    quiet.expectMessageBox("Tendral", "Only OK").answer(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "Only OK", "Tendral", MB_OK), IDOK);
    EXPECT_EQ(quiet.failures().size(), 1u);
    quiet.expectMessageBox("Other", "Text");
    EXPECT_EQ(MessageBoxA(nullptr, "Text", "Tendral", MB_YESNO), IDNO); // mismatch: the safe answer
    EXPECT_EQ(quiet.failures().size(), 2u);
}

TEST_F(MenuTest, CursorsAreSharedAndLibraryCursorsKeepTheirImage) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    // Loading the same cursor again must give the same handle; other tests compare handles to tell
    // which cursor is set.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursorA(nullptr, IDC_WAIT), arrow);
    HCURSOR hand = LoadCursorA(testModule(), MAKEINTRESOURCE(IDC_HAND_CURSOR));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(LoadCursorA(testModule(), MAKEINTRESOURCE(IDC_HAND_CURSOR)), hand);
    EXPECT_EQ(LoadCursorA(testModule(), MAKEINTRESOURCE(9999)), nullptr);
    POINT hot;
    // The image comes back as 32 rows of 32 pixels, so a pixel's index is y * 32 + x. Index 3 is
    // the X at the hot spot, 32 + 3 the o in the second row.
    std::vector<COLORREF> px;
    ASSERT_TRUE(HostCursorImage(hand, &hot, px));
    EXPECT_EQ(hot.x, 3);
    EXPECT_EQ(hot.y, 0);
    ASSERT_EQ(px.size(), 32u * 32u);
    EXPECT_EQ(px[3], RGB(0, 0, 0));
    EXPECT_EQ(px[32 + 3], RGB(255, 255, 255));
    EXPECT_EQ(px[0], CLR_NONE);
    // The third row has six characters, columns 0 to 5; column 6 was never given and counts as
    // transparent.
    EXPECT_EQ(px[2 * 32 + 6], CLR_NONE); // past the row's end
    // Puts a known cursor in place, because the next SetCursor returns the one it replaces.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(HostDescribeCursor(hand), "cursor 402");
    EXPECT_EQ(HostDescribeCursor(LoadCursorA(nullptr, IDC_WAIT)), "IDC_WAIT");
}

TEST_F(MenuTest, KeysHeldByThePersonAndRegisteredAccelerators) {
    person::holdKeys(person::SHIFT | person::CTRL);
    // A held key sets the top bit of the SHORT, which makes it negative; a released one is not
    // below zero.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    person::holdKeys(0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);

    HWND top =
        CreateDialogParamA(testModule(), MAKEINTRESOURCE(IDD_POPUP), nullptr, testDialogProc, 0);
    HWND panel =
        CreateDialogParamA(testModule(), MAKEINTRESOURCE(IDD_PANEL), top, testDialogProc, 0);
    ASSERT_NE(panel, nullptr);
    std::vector<std::pair<int, int>> commands;
    SHORT buttonDuringClick = 0;
    testDialogHandler() = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        // A high word of 1 marks a command that came from an accelerator. The edit control's own
        // notifications carry other codes and are left out.
        if (m == WM_COMMAND && HIWORD(w) == 1) commands.emplace_back(LOWORD(w), HIWORD(w));
        // Read inside the message, since the button is already up again when clickAt returns.
        if (m == WM_LBUTTONDOWN) buttonDuringClick = GetAsyncKeyState(VK_LBUTTON);
        return FALSE;
    };
    HACCEL accel = LoadAcceleratorsA(testModule(), MAKEINTRESOURCE(IDR_ACCEL));
    ASSERT_NE(accel, nullptr);
    HostRegisterAccelerators(panel, accel);
    ASSERT_TRUE(person::pressKey(GetDlgItem(panel, 10), 'V'));
    ASSERT_TRUE(person::pressKey(panel, 'V', person::SHIFT)); // Shift V is another key
    // Two presses leave one character: the plain V was turned into command 1020 and only the
    // shifted one was typed.
    EXPECT_EQ(HostWindowText(GetDlgItem(panel, 10)), "V");    // typed into the focused edit
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], std::make_pair(1020, 1));
    HostUnregisterAccelerators(panel, accel);
    ASSERT_TRUE(person::pressKey(panel, 'V'));
    EXPECT_EQ(commands.size(), 1u);

    ASSERT_TRUE(person::clickAt(panel, 100, 50));
    EXPECT_LT(buttonDuringClick, 0);
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
    POINT p;
    GetCursorPos(&p);
    // The click was given in the panel's client coordinates, while GetCursorPos answers in screen
    // coordinates.
    POINT c{100, 50};
    ClientToScreen(panel, &c);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
}

class FileDialogTest : public MenuTest {
protected:
    std::string dir;
    void SetUp() override {
        MenuTest::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/hostui-files-XXXXXX";
        dir = mkdtemp(tmpl);
        std::ofstream(dir + "/there.tnd") << "x";
    }
    void TearDown() override {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove((dir + "/there.tnd").c_str());
        rmdir(dir.c_str());
        MenuTest::TearDown();
    }
    // The record holds bare pointers to the caller's buffer and to dir, so both must outlive its
    // use and dir must not change meanwhile.
    OPENFILENAMEA record(char* buf, DWORD size, DWORD flags, const char* ext = nullptr) {
        OPENFILENAMEA o;
        std::memset(&o, 0, sizeof o);
        o.lStructSize = sizeof o;
        // The filter is a list of text and pattern pairs closed by an empty string; the literal's
        // own terminator supplies the second of the two closing nulls.
        o.lpstrFilter = "Tendral MAX files\0*.tnd\0";
        o.nFilterIndex = 1;
        o.lpstrFile = buf;
        o.nMaxFile = size;
        o.lpstrInitialDir = dir.c_str();
        o.lpstrTitle = "Select file to read";
        o.Flags = flags;
        o.lpstrDefExt = ext;
        return o;
    }
};

TEST_F(FileDialogTest, OpenTakesRelativeNamesAndRefusesMissingFiles) {
    char buf[1024] = "";
    OPENFILENAMEA o = record(buf, sizeof buf, OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    testsupport::TestUser user;
    // A single GetOpenFileNameA call uses up three steps: the missing name brings the message,
    // after which the dialog asks again.
    user.expectOpenFile().title("Select file to read").answer("missing.tnd");
    user.expectMessageBox("Select file to read",
                          "missing.tnd\nFile not found.\nPlease verify the correct file name was "
                          "given.");
    user.expectOpenFile().answer("there.tnd");
    ASSERT_TRUE(GetOpenFileNameA(&o));
    EXPECT_EQ(std::string(buf), dir + "/there.tnd");
    // The offset is the index of the name's first character, just after the slash: a folder path
    // of 24 characters gives 25.
    EXPECT_EQ(o.nFileOffset, dir.size() + 1);
    EXPECT_STREQ(buf + o.nFileExtension, "tnd");
    EXPECT_EQ(user.transcript()[0],
              "open file \"Select file to read\" [Tendral MAX files *.tnd] in \"" + dir +
                  "\" -> \"missing.tnd\"");
    user.expectOpenFile().cancel();
    EXPECT_FALSE(GetOpenFileNameA(&o));
    // Zero tells a cancelled dialog from a failed one, as both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogTest, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    char buf[1024] = "";
    OPENFILENAMEA o = record(buf, sizeof buf, OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR, "tnd");
    testsupport::TestUser user;
    // The default extension is added before the check for an existing file, so "there" meets
    // there.tnd. Answering No leads back to the dialog, which then takes "new".
    user.expectSaveFile().answer(dir + "/there");
    user.expectMessageBox("Select file to read",
                          dir + "/there.tnd already exists.\nDo you want to replace it?",
                          MB_YESNO | MB_ICONEXCLAMATION)
        .answer(IDNO);
    user.expectSaveFile().answer("new");
    ASSERT_TRUE(GetSaveFileNameA(&o));
    EXPECT_EQ(std::string(buf), dir + "/new.tnd");

    char small[8] = "";
    OPENFILENAMEA s = record(small, sizeof small, OFN_NOCHANGEDIR);
    // The path has 16 characters and a terminator, too many for the 8 bytes of the buffer.
    user.expectSaveFile().answer("/a/long/path.tnd");
    EXPECT_FALSE(GetSaveFileNameA(&s));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

} // namespace
