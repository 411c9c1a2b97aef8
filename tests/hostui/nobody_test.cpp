// A program that links the host but not the persons library: nobody is at the host, and each
// question gets the answer of a person who presses nothing.
#include "host/hostuser.h"
#include "host/win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Nobody, AnswersEachQuestionWithItsDefaultAndKeepsWhatMessageBoxesSay) {
    HostUser* nobody = GetHostUser();
    ASSERT_NE(nobody, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Reset?", "Tendral", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Tendral", MB_YESNO), IDYES);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tendral: Reset?\nTendral: Go on?\n");

    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 3, "Structure");
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    DestroyMenu(menu);
    std::string path;
    EXPECT_FALSE(nobody->fileDialog(FileDialogRequest{}, path));
    std::vector<std::string> chosen;
    EXPECT_FALSE(nobody->selectByName(SelectByNameRequest{}, chosen));
    EXPECT_FALSE(nobody->actWhileIdle());
}
