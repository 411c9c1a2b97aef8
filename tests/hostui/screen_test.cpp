// The host on a real screen: text through the font, the composed screen, the person's real
// mouse and keys delivered as desktop messages, and the interactive person whose questions are
// windows on that screen (driven here by a frame function that plays the person's input).
#include "uitest.h"

#include <deque>
#include <unistd.h>

namespace {

class ScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        HostSetScreenSize(800, 600);
    }
    // The screen as it would be shown.
    std::vector<uint32_t> screen() {
        std::vector<uint32_t> px(800 * 600);
        HostComposeScreen(px.data(), 800, 600, 800);
        return px;
    }
    // Frames of the interactive person: each runs the next step of the person's input; with
    // none left the person closes the program.
    std::deque<std::function<void()>> steps;
    int frames = 0;
    bool frame() {
        ++frames;
        HostPumpMessages();
        if (steps.empty()) return false;
        auto step = steps.front();
        steps.pop_front();
        step();
        return true;
    }
    void click(int x, int y, int button = VK_LBUTTON) {
        steps.push_back([=] {
            HostInputMouseMove(x, y);
            HostInputMouseButton(x, y, button, true, false);
            HostInputMouseButton(x, y, button, false, false);
        });
    }
};

TEST_F(ScreenTest, APopupMenuAnswersTheEntryClicked) {
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
    InteractiveUser user([this] { return frame(); }, [owner] { return owner; });
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 11, "First");
    AppendMenuA(m, MF_STRING, 12, "Second");
    AppendMenuA(m, MF_STRING | MF_GRAYED, 13, "Greyed");
    // The entries are 20 pixels high below the frame (3) and a margin (2).
    click(110, 100 + 5 + 20 * 2 + 10); // the greyed one: nothing
    click(110, 100 + 5 + 20 + 10);
    BOOL chosen = TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, 0, owner, nullptr);
    EXPECT_EQ(chosen, 12);
    EXPECT_TRUE(steps.empty());
    DestroyMenu(m);
}

} // namespace
