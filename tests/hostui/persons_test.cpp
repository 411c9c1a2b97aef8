// The two persons: the scripted one of the tests (transcript, failures, unused steps) and the
// batch one of the application (its stated policy).
#include "uitest.h"

#include "host/batchuser.h"

#include <cstdio>

namespace {

constexpr int IDD_ASK = 340;
constexpr int IDD_STUBBORN = 341;

class PersonTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        DialogResource a{IDD_ASK, "Ask", 0, 0, 120, 60, MODAL_STYLE, {}};
        a.items = {rc::editText(10, 4, 4, 60, 12), rc::defPushButton("OK", IDOK, 4, 40, 40, 14),
                   rc::pushButton("Cancel", IDCANCEL, 50, 40, 40, 14)};
        // Closes only through its own buttons (it answers neither IDOK nor IDCANCEL).
        DialogResource s{IDD_STUBBORN, "Stubborn", 0, 0, 120, 60, MODAL_STYLE, {}};
        s.items = {rc::defPushButton("OK", 1007, 4, 40, 40, 14),
                   rc::pushButton("Cancel", 1008, 50, 40, 40, 14)};
        registerDialog(a);
        registerDialog(s);
    }
};

INT_PTR CALLBACK stubbornProc(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) return TRUE;
    if (m == WM_COMMAND && LOWORD(w) == 1007) {
        MessageBoxA(h, "Select a mesh node first", "No node selected", MB_ICONHAND);
        return TRUE;
    }
    if (m == WM_COMMAND && LOWORD(w) == 1008) {
        EndDialog(h, 1008);
        return TRUE;
    }
    return TRUE;
}

TEST_F(PersonTest, BatchUserAnswersDefaultsAndClosesDialogsAsItsPolicySays) {
    FILE* log = std::tmpfile();
    BatchUser batch(log);
    HostUser* previous = SetHostUser(&batch);
    EXPECT_EQ(MessageBoxA(nullptr, "Reset?", "Tendral", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Tendral", MB_YESNO), IDYES);
    EXPECT_EQ(batch.messageBoxCount(), 2);

    EXPECT_EQ(modal(IDD_ASK), IDOK); // Enter
    batch.queueDialog(IDD_ASK).type(10, "typed").key(VK_ESCAPE);
    EXPECT_EQ(modal(IDD_ASK), IDCANCEL);
    // Enter shows a message and keeps the dialog, Escape is ignored, "Cancel" closes it.
    EXPECT_EQ(
        DialogBoxParamA(testModule(), MAKEINTRESOURCE(IDD_STUBBORN), nullptr, stubbornProc, 0),
        1008);
    EXPECT_EQ(batch.messageBoxCount(), 3);

    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 3, "Structure");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 4, "Animation");
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    batch.queueMenuChoice("Animation"); // greyed: not taken
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    batch.queueMenuChoice("Structure");
    // The queue keeps its order: "Animation" is still first, and never fits this menu.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    DestroyMenu(menu);

    SetHostUser(previous);
    std::rewind(log);
    char line[256];
    ASSERT_TRUE(std::fgets(line, sizeof line, log));
    EXPECT_STREQ(line, "Tendral: Reset? [MB_YESNO|MB_DEFBUTTON2 -> IDNO]\n");
    std::fclose(log);
}

TEST_F(PersonTest, ScriptedUserReportsUnusedStepsAndKeepsTheTranscript) {
    std::vector<std::string> reported;
    {
        ScriptedUser user;
        user.onFailure([&](const std::string& f) { reported.push_back(f); });
        user.expectMessageBox("A", "first");
        user.expectOpenFile().answer("/x");
        EXPECT_EQ(MessageBoxA(nullptr, "first", "A", MB_OK), IDOK);
        EXPECT_EQ(user.pendingSteps(), 1u);
        // What is not expected fails at once and gets the safest answer.
        EXPECT_EQ(MessageBoxA(nullptr, "second", "A", MB_YESNOCANCEL), IDCANCEL);
        EXPECT_EQ(reported.size(), 1u);
        std::vector<std::string> all = user.finish();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1], "unused step: open file dialog");
        EXPECT_EQ(user.transcript()[0], "message box \"A\" \"first\" MB_OK -> IDOK");
        EXPECT_EQ(user.transcript()[1], "message box \"A\" \"second\" MB_YESNOCANCEL -> IDCANCEL");
        EXPECT_EQ(GetHostUser(), &user);
    }
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_NE(dynamic_cast<BatchUser*>(GetHostUser()), nullptr); // the default is back
}

TEST_F(PersonTest, IdleStepsRunWhenTheHostWaits) {
    testsupport::TestUser user;
    int runs = 0;
    user.expectIdle().run([&] { ++runs; });
    user.expectIdle().run([&] { ++runs; });
    user.expectMessageBox("After", "idle");
    EXPECT_EQ(HostRunIdle(), 2); // stops at a step that is no idle step
    EXPECT_EQ(runs, 2);
    MessageBoxA(nullptr, "idle", "After", MB_OK);
    EXPECT_EQ(HostRunIdle(), 0);
}

} // namespace
