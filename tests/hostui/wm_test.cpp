// Windows and dialogs: geometry from dialog units, the window under a point, dialog items,
// the modal loop with the person, posted messages and window data.
#include "uitest.h"

#include "host/scripteduser.h"

namespace {

// The numbers matter beyond the lookups: the transcript and failure texts compared below spell
// them out, as in "dialog 301", so a new value for IDD_MODAL has to be carried into those strings.
constexpr int IDD_GEOMETRY = 300;
constexpr int IDD_MODAL = 301;
constexpr int IDD_VIEWER = 302;
constexpr int IDR_VIEWER_MENU = 303;

class WindowTest : public UiTest {
protected:
    // The base runs first because it resets the window manager and clears the dialog handler; the
    // templates are registered on that fresh state. The tests open dialogs from all three
    // registrations, so they rely on later calls for the same module adding to earlier ones.
    void SetUp() override {
        UiTest::SetUp();
        DialogResource g{IDD_GEOMETRY, "Geometry", 10, 20, 100, 50, MODAL_STYLE, {}};
        // The group box covers the full 100 x 50 area, so a point on any other control also lies
        // within it. The hit tests below therefore depend on it letting the mouse through.
        g.items = {
            rc::groupBox("Group", 50, 0, 0, 100, 50),
            rc::lText("Label", 51, 4, 4, 40, 8),
            rc::editText(52, 50, 4, 40, 12),
            rc::lText("Notify", 53, 4, 20, 40, 8, SS_NOTIFY),
            rc::pushButton("OK", IDOK, 50, 30, 40, 14),
        };
        registerDialog(g);
        DialogResource m{IDD_MODAL, "Modal", 0, 0, 120, 60, MODAL_STYLE, {}};
        m.items = {
            rc::editText(60, 4, 4, 60, 12),
            rc::defPushButton("OK", IDOK, 4, 40, 40, 14),
            rc::pushButton("Cancel", IDCANCEL, 50, 40, 40, 14),
            rc::pushButton("Apply", 61, 90, 40, 28, 14, WS_DISABLED),
        };
        registerDialog(m);
        // This template needs its menu in the same module, which registerDialog does not carry, so
        // the table is filled by hand. The menu item's command is 2, the value of IDCANCEL, so
        // choosing it and pressing Escape look alike to the dialog procedure.
        ResourceTables t;
        t.dialogs.push_back(DialogResource{
            IDD_VIEWER, "", 100, 100, 80, 60, WS_POPUP | WS_BORDER, {}, IDR_VIEWER_MENU});
        t.menus.push_back(MenuResource{IDR_VIEWER_MENU, {{"E&xit", 2, 0, {}}}});
        RegisterResources(testModule(), t);
    }
};

TEST_F(WindowTest, DialogUnitsGiveTheClientAreaAndTheFrameAddsCaptionAndBorders) {
    HWND owner = CreateWindowExA(0, WC_DIALOG, "owner", WS_POPUP | WS_VISIBLE, 100, 200, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    // The owner is a bare popup without frame or caption, so its client corner is its window
    // corner, (100, 200). The offsets checked below can be added to that directly.
    HWND dlg = modeless(IDD_GEOMETRY, owner);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(IsWindowVisible(dlg)); // its template has no WS_VISIBLE
    ShowWindow(dlg, SW_SHOW);
    RECT c, w;
    GetClientRect(dlg, &c);
    GetWindowRect(dlg, &w);
    // 100 x 50 dialog units: 150 x 81 pixels (x * 6 / 4, y * 13 / 8, rounded).
    EXPECT_EQ(c.right, 150);
    // 50 * 13 / 8 is 81.25, which rounds down to 81; the top offset further down, 20 * 13 / 8 =
    // 32.5, rounds up to 33.
    EXPECT_EQ(c.bottom, 81);
    // Placed at (10, 20) dialog units from the owner's client corner; 3-pixel frame, 18-pixel
    // caption.
    EXPECT_EQ(w.left, 100 + 15);
    EXPECT_EQ(w.top, 200 + 33);
    EXPECT_EQ(w.right - w.left, 156);
    // The height is the 81-pixel client area, a 3-pixel frame above and below, and the 18-pixel
    // caption: 105. The width has no caption part, so it is 150 + 6.
    EXPECT_EQ(w.bottom - w.top, 81 + 6 + 18);

    HWND edit = GetDlgItem(dlg, 52);
    RECT e;
    GetWindowRect(edit, &e);
    POINT inEdit{e.left + 2, e.top + 2};
    EXPECT_EQ(WindowFromPoint(inEdit), edit);
    // A static without SS_NOTIFY and a group box let the mouse through to the dialog.
    RECT l;
    GetWindowRect(GetDlgItem(dlg, 51), &l);
    // The point lies on both the label and the group box, so getting the dialog back shows that
    // both were passed over.
    EXPECT_EQ(WindowFromPoint(POINT{l.left + 1, l.top + 1}), dlg);
    RECT n;
    GetWindowRect(GetDlgItem(dlg, 53), &n);
    EXPECT_EQ(WindowFromPoint(POINT{n.left + 1, n.top + 1}), GetDlgItem(dlg, 53));

    POINT p = inEdit;
    ScreenToClient(dlg, &p);
    EXPECT_EQ(p.x, 75 + 2);
    // The edit's top is 4 dialog units, 6.5 pixels, and MulDiv rounds that to 7. With the 2 pixels
    // added to inEdit the client position is (77, 9).
    EXPECT_EQ(p.y, MulDiv(4, 13, 8) + 2);
    ClientToScreen(dlg, &p);
    EXPECT_EQ(p.x, inEdit.x);
    EXPECT_EQ(p.y, inEdit.y);

    // Moving the dialog moves its controls; a hidden one is passed over.
    SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(edit, &e);
    EXPECT_EQ(e.left, 3 + 75);
    ShowWindow(edit, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT{e.left + 1, e.top + 1}), dlg);
}

TEST_F(WindowTest, GetDlgItemIntReadsSignedNumbersAndNothingElse) {
    HWND dlg = modeless(IDD_GEOMETRY);
    // One text can pass or fail depending on isSigned: "-5" is refused as unsigned, and 2147483648
    // is one above the largest signed value, while 4294967295 still fits unsigned. A refused text
    // yields the value 0, so only ok tells it from a real zero.
    struct Case {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    } cases[] = {
        {"12", TRUE, 12, TRUE},         {"-5", TRUE, UINT(-5), TRUE},
        {"-5", FALSE, 0, FALSE},        {"  7", TRUE, 7, TRUE},
        {"12abc", TRUE, 0, FALSE},      {"", TRUE, 0, FALSE},
        {"2147483648", TRUE, 0, FALSE}, {"4294967295", FALSE, 4294967295u, TRUE},
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(dlg, 52, c.text);
        // 99 is neither TRUE nor FALSE, so the check on ok also proves that the call wrote it, on
        // success and on failure.
        BOOL ok = 99;
        EXPECT_EQ(GetDlgItemInt(dlg, 52, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // UINT(-3) is 4294967293; the TRUE argument has it read as signed, giving "-3".
    SetDlgItemInt(dlg, 52, UINT(-3), TRUE);
    char buf[16];
    GetDlgItemTextA(dlg, 52, buf, sizeof buf);
    EXPECT_STREQ(buf, "-3");
    // Text is cut to the buffer, never written past it.
    SetDlgItemTextA(dlg, 52, "abcdefgh");
    // The buffer starts without a terminator, so the string comparison shows that one was written.
    // Size 4 leaves room for three characters, and the returned 3 does not count the terminator.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetDlgItemTextA(dlg, 52, small, 4), 3u);
    EXPECT_STREQ(small, "abc");
}

TEST_F(WindowTest, ModalLoopRunsWhileThePersonActsAndDisablesTheOwner) {
    HWND owner = CreateWindowExA(0, WC_DIALOG, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    testsupport::TestUser user;
    bool ownerDisabled = false;
    // The steps are queued before modal() is called, because that call returns only once the
    // dialog has ended; the person acts inside it.
    user.expectDialog(IDD_MODAL)
        .run([&](HWND dlg) {
            // The owner is disabled just for the length of the modal loop, so its state has to be
            // sampled from within a step and compared afterwards.
            ownerDisabled = !IsWindowEnabled(owner);
            EXPECT_EQ(HostActiveModal(), dlg);
        })
        .type(60, "hello")
        .key(VK_RETURN);
    std::string typed;
    testDialogHandler() = [&](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) return TRUE;
        if (m == WM_COMMAND && LOWORD(w) == IDOK) {
            typed = HostWindowText(GetDlgItem(h, 60));
            // 42 is no button's ID, so getting it back from modal() proves that the result is the
            // value given to EndDialog and not the command.
            EndDialog(h, 42);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(modal(IDD_MODAL, owner), 42);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(typed, "hello");
    EXPECT_EQ(HostActiveModal(), nullptr);
    EXPECT_EQ(user.transcript().front(), "dialog 301 \"Modal\" opened");
    EXPECT_EQ(user.transcript().back(), "dialog 301 ended with 42");
}

TEST_F(WindowTest, EscapeCancelsAndADisabledButtonCannotBePressed) {
    testsupport::TestUser user;
    // No handler is set here, so testDialogProc's own branch answers: Escape arrives as a
    // WM_COMMAND with IDCANCEL, which becomes the dialog's result.
    user.expectDialog(IDD_MODAL).key(VK_ESCAPE);
    EXPECT_EQ(modal(IDD_MODAL), IDCANCEL);

    ScriptedUser quiet; // records failures instead of failing the test
    quiet.expectDialog(IDD_MODAL).click(61);
    EXPECT_EQ(modal(IDD_MODAL), 0); // the host ends what the person could not
    ASSERT_EQ(quiet.failures().size(), 1u);
    EXPECT_NE(quiet.failures()[0].find("control 61 of dialog 301: it is disabled"),
              std::string::npos)
        << quiet.failures()[0];
}

TEST_F(WindowTest, ADialogThatStaysOpenWaitsForMoreActions) {
    testsupport::TestUser user;
    int okPresses = 0;
    testDialogHandler() = [&](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) return TRUE;
        if (m == WM_COMMAND && LOWORD(w) == IDOK) {
            ++okPresses;
            // The first press finds the edit empty, shows the message and returns without
            // EndDialog, so the dialog stays open. The second press finds "x" and ends it, which
            // makes two presses in all.
            if (HostWindowText(GetDlgItem(h, 60)).empty()) {
                MessageBoxA(h, "Type something", "Modal", MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            EndDialog(h, IDOK);
            return TRUE;
        }
        return FALSE;
    };
    user.expectDialog(IDD_MODAL).click(IDOK);
    user.expectMessageBox("Modal", "Type something", MB_OK | MB_ICONEXCLAMATION);
    // continueDialog resumes the dialog that is already open; expectDialog would wait for a new
    // one. The message box step stands between the two because it opens while the first click is
    // still being handled.
    user.continueDialog(IDD_MODAL).type(60, "x").click(IDOK);
    EXPECT_EQ(modal(IDD_MODAL), IDOK);
    EXPECT_EQ(okPresses, 2);
}

TEST_F(WindowTest, AnUnexpectedDialogIsAFailureAndEndsWithZero) {
    ScriptedUser quiet;
    quiet.expectMessageBox("A", "B");
    EXPECT_EQ(modal(IDD_MODAL), 0);
    // The mismatch does not use up the queued step, so finish() reports two entries: the dialog
    // that came instead, then the message box that was never shown.
    std::vector<std::string> f = quiet.finish();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_NE(f[0].find("dialog 301 \"Modal\" opened; expected message box \"A\" \"B\""),
              std::string::npos)
        << f[0];
    EXPECT_EQ(f[1], "unused step: message box \"A\" \"B\"");
    // A missing template fails without asking anyone.
    EXPECT_EQ(modal(999), -1);
}

TEST_F(WindowTest, AViewerLikeWindowHearsClicksDoubleClicksAndAClickBesideIt) {
    std::vector<std::string> got;
    POINT outsideAt{0, 0};
    testDialogHandler() = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
        switch (m) {
        case WM_INITDIALOG:
            EXPECT_NE(GetMenu(h), nullptr); // the template's menu is attached
            return TRUE;
        case WM_LBUTTONDOWN:
            got.push_back("down " + std::to_string(GET_X_LPARAM(l)) + "," +
                          std::to_string(GET_Y_LPARAM(l)) + ((w & MK_CONTROL) ? " ctrl" : ""));
            return TRUE;
        case WM_LBUTTONUP:
            got.push_back("up");
            return TRUE;
        case WM_LBUTTONDBLCLK:
            got.push_back("double");
            return TRUE;
        case WM_COMMAND:
            // Commands are recorded without ending the dialog, so it survives the menu choice and
            // Escape and is still open for the click beside it.
            got.push_back("command " + std::to_string(LOWORD(w)));
            return TRUE;
        case WM_SETCURSOR:
            // HTERROR is negative, but LOWORD gives an unsigned 16-bit value, so without the cast
            // to short the comparison would never hold. A negative GetAsyncKeyState means that the
            // button is down at this moment.
            if (short(LOWORD(l)) == HTERROR && HIWORD(l) == WM_LBUTTONDOWN &&
                GetAsyncKeyState(VK_LBUTTON) < 0) {
                GetCursorPos(&outsideAt);
                got.push_back("outside");
                EndDialog(h, 1);
            }
            return TRUE;
        default:
            return FALSE;
        }
    };
    testsupport::TestUser user;
    user.expectDialog(IDD_VIEWER)
        .clickAt(10, 12, person::CTRL)
        .doubleClickAt(20, 20)
        .menu({"E&xit"})
        .key(VK_ESCAPE)
        .clickOutside(5, 6);
    EXPECT_EQ(modal(IDD_VIEWER), 1);
    // The Ctrl click gives "down" and "up". The double click gives "down", "up", "double", "up",
    // since its second press arrives as WM_LBUTTONDBLCLK in place of another "down". The menu and
    // Escape each give "command 2".
    EXPECT_EQ(got, (std::vector<std::string>{"down 10,12 ctrl", "up", "down 20,20", "up", "double",
                                             "up", "command 2", "command 2", "outside"}));
    EXPECT_EQ(outsideAt.x, 5);
    EXPECT_EQ(outsideAt.y, 6);
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(WindowTest, PostedMessagesArriveWhenTheHostPumpsAndWindowDataIsKept) {
    HWND dlg = modeless(IDD_GEOMETRY);
    std::vector<UINT> seen;
    testDialogHandler() = [&](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m == WM_USER + 7) seen.push_back(m);
        return FALSE;
    };
    // Posting only queues the message: the handler has seen nothing until HostPumpMessages
    // delivers it, and then exactly once.
    PostMessageA(dlg, WM_USER + 7, 0, 0);
    EXPECT_TRUE(seen.empty());
    HostPumpMessages();
    EXPECT_EQ(seen.size(), 1u);

    SetWindowLongPtrA(dlg, GWLP_USERDATA, 1234);
    // The call returns the slot's previous value, 0 for one not yet set. Reading 1234 back
    // afterwards shows that DWLP_USER and GWLP_USERDATA are separate slots.
    EXPECT_EQ(SetWindowLongPtrA(dlg, DWLP_USER, 77), 0);
    EXPECT_EQ(GetWindowLongPtrA(dlg, GWLP_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongPtrA(dlg, DWLP_USER), 77);
    EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(dlg, 52), GWLP_ID), 52);

    EXPECT_FALSE(EnableWindow(dlg, FALSE)); // it was enabled
    EXPECT_TRUE(EnableWindow(dlg, TRUE));   // it was disabled
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(GetDlgItem(dlg, 52), nullptr);
    EXPECT_FALSE(PostMessageA(dlg, WM_USER, 0, 0)); // a stale handle is refused
}

TEST_F(WindowTest, ScreenSizeAndForegroundWindow) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    HostSetScreenSize(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    HWND a = modeless(IDD_GEOMETRY);
    HWND b = modeless(IDD_GEOMETRY);
    ShowWindow(a, SW_SHOW);
    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(GetForegroundWindow(), b);
    // Naming a control brings the top-level window that holds it to the front, so a takes over
    // from b, which was shown last.
    EXPECT_TRUE(SetForegroundWindow(GetDlgItem(a, 52)));
    EXPECT_EQ(GetForegroundWindow(), a);
    HWND top[4];
    // The array has room for four, and the return value is the number of windows present. They
    // come front to back, so a is first after being raised.
    ASSERT_EQ(HostTopLevelWindows(top, 4), 2);
    EXPECT_EQ(top[0], a);
    EXPECT_FALSE(SetForegroundWindow(nullptr));
}

} // namespace
