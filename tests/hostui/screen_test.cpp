// The host on a real screen: text through the font, the composed screen, the person's real
// mouse and keys delivered as desktop messages, and the interactive person whose questions are
// windows on that screen (driven here by a frame function that plays the person's input).
#include "uitest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture for an 800 by 600 screen with a queue of simulated input. An InteractiveUser calls
// frame() while a question waits, and each call plays one queued step, so a test queues its input
// first and then makes the call that blocks.
class ScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The pixel tests index with y * 800 + x, so this width must match the buffer and row
        // length in screen() and the 800 written into those formulas.
        HostSetScreenSize(800, 600);
    }
    // The screen as it would be shown.
    std::vector<uint32_t> screen() {
        // Each call composes the screen anew. The vector is a snapshot, so call again after a
        // change.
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
        // Messages left by the step before are handled first, so the next step sees their effect,
        // such as a window that has just opened.
        HostPumpMessages();
        if (steps.empty()) return false;
        // The step is copied out and removed before it runs, because a step may queue further
        // steps or open a question that calls frame() again from inside it.
        auto step = steps.front();
        steps.pop_front();
        step();
        return true;
    }
    // Only queues the click; nothing happens until a later frame. Press and release form one step.
    // Called from within a step, it goes behind whatever is already queued.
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
    // Creating the person is enough to put it at the host; the calls below reach it without
    // SetHostUser.
    InteractiveUser user([this] { return frame(); }, [owner] { return owner; });
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 11, "First");
    AppendMenuA(m, MF_STRING, 12, "Second");
    AppendMenuA(m, MF_STRING | MF_GRAYED, 13, "Greyed");
    // The entries are 20 pixels high below the frame (3) and a margin (2).
    click(110, 100 + 5 + 20 * 2 + 10); // the greyed one: nothing
    // The second entry covers y 125 to 145, so 135 is its middle. The greyed third entry is hit at
    // 155 in the same way.
    click(110, 100 + 5 + 20 + 10);
    // Blocks while the person's frames run. With TPM_RETURNCMD the result is the id of the entry,
    // 12, and not just TRUE.
    BOOL chosen = TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, 0, owner, nullptr);
    EXPECT_EQ(chosen, 12);
    // Both clicks were used, so the click on the greyed entry left the menu open for the second
    // one.
    EXPECT_TRUE(steps.empty());
    DestroyMenu(m);
}

// How many pixels of a rectangle of the composed screen differ from its top-left pixel.
int inkPixels(const std::vector<uint32_t>& px, RECT r) {
    int n = 0;
    // The top-left pixel stands for the background, so the rectangle must begin on a spot without
    // ink and lie wholly on the 800 pixel wide screen.
    uint32_t bg = px[size_t(r.top) * 800 + size_t(r.left)];
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += px[size_t(y) * 800 + size_t(x)] != bg;
    return n;
}

// Tests that measure or look at text skip themselves without this font, since their results would
// say nothing about the drawing code.
bool fontInstalled() {
    return access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) == 0;
}

// The columns of a memory bitmap where something other than white was drawn.
std::pair<int, int> inkColumns(HDC dc, int w, int h) {
    // These starting values make a blank bitmap return lo greater than hi, for example 200 and -1
    // for a width of 200. The test of control characters relies on that.
    int lo = w, hi = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255))
                lo = std::min(lo, x), hi = std::max(hi, x);
    return {lo, hi};
}

TEST_F(ScreenTest, DrawTextPlacesItsLinesByTheAlignmentFlags) {
    if (!fontInstalled()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 200, 40);
    // The old bitmap is kept so that it can be selected back at the end; a bitmap still selected
    // into a device context must not be deleted.
    HGDIOBJ old = SelectObject(dc, bmp);
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Falloff", 7, &one));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Falloff, %", 10, &two));
    EXPECT_GT(two.cx, one.cx);
    EXPECT_GT(one.cy, 8);
    // The ranges allow about one pixel of slack. If "Falloff" were 40 wide, its ink would have to
    // lie in 0 to 41 for left, 79 to 121 for centre and 159 to 200 for right.
    struct Case {
        UINT flags;
        int from, to; // where the ink may lie
    } cases[] = {
        {DT_LEFT, 0, one.cx + 1},
        {DT_CENTER, (200 - one.cx) / 2 - 1, (200 + one.cx) / 2 + 1},
        {DT_RIGHT, 200 - one.cx - 1, 200},
    };
    // Only the glyphs are drawn, and whatever is not white counts as ink.
    SetBkMode(dc, TRANSPARENT);
    for (const Case& c : cases) {
        RECT all{0, 0, 200, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT r = all;
        EXPECT_EQ(DrawTextA(dc, "Falloff", -1, &r, c.flags | DT_SINGLELINE | DT_VCENTER), one.cy);
        auto [lo, hi] = inkColumns(dc, 200, 40);
        EXPECT_GE(lo, c.from) << c.flags;
        EXPECT_LE(hi, c.to) << c.flags;
        // Guards the two range checks, which a stray dot inside the range would also pass: the ink
        // must span more than half the measured width.
        EXPECT_GT(hi - lo, one.cx / 2) << c.flags;
    }
    // DT_CALCRECT measures without drawing; a word break makes two lines of a narrow box.
    RECT measure{0, 0, one.cx + 4, 0};
    // The box is four pixels wider than one "Falloff", so the second word must wrap. The rectangle
    // starts with no height, and the call sets its bottom to two lines.
    int h = DrawTextA(dc, "Falloff Falloff", -1, &measure, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h, 2 * one.cy);
    EXPECT_EQ(measure.bottom, 2 * one.cy);
    // OPAQUE fills the text's box with the background colour; the '&' of a mnemonic goes.
    RECT all{0, 0, 200, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    ASSERT_TRUE(TextOutA(dc, 10, 5, "Bones", 5));
    // The text's origin is the corner of its box and takes the background colour. The column just
    // past the measured width must still be white, which pins the fill to the text's extent.
    EXPECT_EQ(GetPixel(dc, 10, 5), RGB(0, 0, 255));
    SIZE bones{};
    GetTextExtentPoint32A(dc, "Bones", 5, &bones);
    EXPECT_EQ(GetPixel(dc, 10 + bones.cx, 5), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

// A tab goes to the next tab stop and a line break inside a one-line text draws nothing: no
// box glyph for either.
TEST_F(ScreenTest, TabsAlignAndLineBreaksDrawNoBoxes) {
    if (!fontInstalled()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 200, 40);
    HGDIOBJ old = SelectObject(dc, bmp);
    SIZE a{}, b{};
    // "min" and "max." differ in width but both end before the same tab stop, so the '=' starts at
    // the same place and the total widths agree.
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "min\t=", 5, &a));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "max.\t=", 6, &b));
    EXPECT_EQ(a.cx, b.cx) << "the '=' after a tab is at the same stop";
    for (const char* text : {"\n", "\r", "\t", "\n\r"}) {
        RECT all{0, 0, 200, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 10, 5, text, int(std::strlen(text)));
        auto [lo, hi] = inkColumns(dc, 200, 40);
        // Reversed bounds are how inkColumns reports a blank bitmap.
        EXPECT_GT(lo, hi) << "ink for a control character";
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

TEST_F(ScreenTest, TheScreenShowsControlsWithTheirTextsAndStates) {
    if (!fontInstalled()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // The window sits at 100,100, so a child at 10,10 appears at 110,110 on the screen. The
    // rectangles checked below are worked out that way.
    HWND top = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "Apply", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10,
                                  10, 80, 24, top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND check = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 50,
                                 16, 16, top, reinterpret_cast<HMENU>(2), nullptr, nullptr);
    // Created without WS_VISIBLE. Its place on the screen would be 110,200 to 190,224, exactly the
    // area that is later required to be blank.
    HWND hidden = CreateWindowExA(0, "BUTTON", "Hidden", WS_CHILD | BS_PUSHBUTTON, 10, 100, 80, 24,
                                  top, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    ASSERT_TRUE(button && check && hidden);
    auto px = screen();
    // The rectangle lies well inside the button's edges, so the border does not count and the ink
    // can only come from the caption.
    EXPECT_GT(inkPixels(px, RECT{130, 115, 180, 130}), 20) << "the caption";
    // The inner part of the box is counted before it is checked, so the tick is measured as added
    // ink whatever the empty box looks like.
    int unchecked = inkPixels(px, RECT{113, 153, 123, 163});
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    // The earlier snapshot does not follow the new state, so the screen is composed again.
    px = screen();
    EXPECT_GT(inkPixels(px, RECT{113, 153, 123, 163}), unchecked + 5) << "the tick";
    EXPECT_EQ(inkPixels(px, RECT{110, 200, 190, 224}), 0) << "a hidden control";
}

TEST_F(ScreenTest, ButtonsAnswerAPressAndItsReleaseAsOnADesktop) {
    HWND top = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    std::vector<int> clicked;
    // A window procedure cannot capture, so the lambda reaches the test's vector through a static
    // pointer, which is set before any message is sent to it.
    static std::vector<int>* sink;
    sink = &clicked;
    SetWindowLongPtrA(
        top, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // A button tells its parent about a click with WM_COMMAND: the control's id is in the
            // low word and BN_CLICKED in the high word.
            if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) sink->push_back(LOWORD(w));
            return DefWindowProcA(h, m, w, l);
        }));
    CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, top,
                    reinterpret_cast<HMENU>(7), nullptr, nullptr);
    HWND cust = CreateWindowExA(0, CUSTBUTTONWINDOWCLASS, "Bone", WS_CHILD | WS_VISIBLE, 10, 50, 80,
                                24, top, reinterpret_cast<HMENU>(8), nullptr, nullptr);
    ASSERT_TRUE(cust);
    // A button with the keyboard shows it: a dotted line inside its edge.
    auto dots = [this](int y) {
        // Counts pure black pixels along one row between x 16 and 83. Rows 14 and 54 lie four
        // pixels below the tops of the two buttons, where the dotted focus line runs.
        auto px = screen();
        int n = 0;
        for (int x = 16; x < 84; ++x) n += px[size_t(y) * 800 + size_t(x)] == 0;
        return n;
    };
    SetFocus(GetDlgItem(top, 7));
    EXPECT_GT(dots(14), 20);
    EXPECT_EQ(dots(54), 0);
    SetFocus(cust);
    EXPECT_EQ(dots(14), 0);
    EXPECT_GT(dots(54), 20);
    SetFocus(nullptr);
    HostInputMouseButton(20, 20, VK_LBUTTON, true, false);
    // A small move between press and release stays inside the button, which covers 10,10 to 90,34,
    // so it is still one click.
    HostInputMouseMove(25, 22);
    HostInputMouseButton(25, 22, VK_LBUTTON, false, false);
    EXPECT_EQ(clicked, std::vector<int>{7});
    // The press captures the pointer: a release beside the custom button is no click.
    HostInputMouseButton(20, 60, VK_LBUTTON, true, false);
    HostInputMouseMove(200, 150);
    HostInputMouseButton(200, 150, VK_LBUTTON, false, false);
    EXPECT_EQ(clicked, std::vector<int>{7});
    // The capture ends with the release even where no click came of it; otherwise the next press
    // would still go to the old button.
    EXPECT_EQ(GetCapture(), nullptr);
    HostInputMouseButton(20, 60, VK_LBUTTON, true, false);
    HostInputMouseButton(20, 60, VK_LBUTTON, false, false);
    EXPECT_EQ(clicked, (std::vector<int>{7, 8}));
}

TEST_F(ScreenTest, ACustomButtonShowsItsTooltipOnceThePointerRestsOnIt) {
    HWND top = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, CUSTBUTTONWINDOWCLASS, "", WS_CHILD | WS_VISIBLE, 10, 10, 24, 24,
                             top, reinterpret_cast<HMENU>(4), nullptr, nullptr);
    ICustButton* cb = GetICustButton(b);
    cb->SetTooltip(TRUE, "Select all bones");
    // The tooltip has to outlast the interface used to set it, since it is released before the
    // pointer ever moves.
    ReleaseICustButton(cb);
    // Finds tooltips as top-level windows of their own class and returns their texts, so an empty
    // result means that none is showing.
    auto tips = [] {
        HWND tops[8];
        int n = HostTopLevelWindows(tops, 8);
        std::vector<std::string> t;
        for (int i = 0; i < n; ++i)
            if (HostWindowClass(tops[i]) == "tooltips_class32")
                t.push_back(HostWindowText(tops[i]));
        return t;
    };
    HostInputMouseMove(20, 20);
    // The tick gives the host a chance to notice how long the pointer has rested. The first comes
    // right after the move, too early for the tip.
    HostInputTick();
    EXPECT_TRUE(tips().empty()) << "not at once";
    // Must be longer than the host's tooltip delay. Time passing is not enough by itself: the tick
    // after it brings up the tip.
    usleep(700 * 1000);
    HostInputTick();
    EXPECT_EQ(tips(), std::vector<std::string>{"Select all bones"});
    HostInputMouseButton(20, 20, VK_LBUTTON, true, false);
    EXPECT_TRUE(tips().empty()) << "a press takes it away";
    HostInputMouseButton(20, 20, VK_LBUTTON, false, false);
    usleep(700 * 1000);
    // The pointer has rested just as long as before, but it has not left the button since the
    // press, so no tip may return.
    HostInputTick();
    EXPECT_TRUE(tips().empty()) << "not again until the pointer leaves";
}

TEST_F(ScreenTest, AComboBoxOpensItsListAndTakesTheEntryClicked) {
    HWND top = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                               nullptr, nullptr, nullptr);
    // For a drop-down combo box the height of 100 includes the opened list; the closed box is much
    // lower, which is why the list can start well above y 110.
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10,
                                 10, 120, 100, top, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    for (const char* t : {"Matrix", "Euler angles", "Quaternion"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    HostInputMouseButton(20, 15, VK_LBUTTON, true, false);
    HostInputMouseButton(20, 15, VK_LBUTTON, false, false);
    HWND tops[8];
    int n = HostTopLevelWindows(tops, 8);
    // The parent and the list make two. This has to hold before tops[0] is read as the list, which
    // stands first in the order.
    ASSERT_EQ(n, 2) << "the list opens as a window of its own";
    EXPECT_EQ(HostWindowClass(tops[0]), "ComboLBox");
    RECT list;
    GetWindowRect(tops[0], &list);
    EXPECT_GE(list.top, 10 + 12) << "below the box";
    // The second entry, half an entry below the list's top edge plus one entry.
    int y = list.top + 1 + 17 + 8;
    // 17 is one entry and 8 about half of one, so y falls in the middle of the second entry,
    // "Euler angles", which has index 1.
    HostInputMouseMove(30, y);
    HostInputMouseButton(30, y, VK_LBUTTON, true, false);
    HostInputMouseButton(30, y, VK_LBUTTON, false, false);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    // Without a buffer the function still returns the number of windows; only the parent is left.
    EXPECT_EQ(HostTopLevelWindows(nullptr, 0), 1) << "the list closes";
}

TEST_F(ScreenTest, ASpinnerDraggedUpCountsUpAStepEveryTwoPixels) {
    HWND top = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                               nullptr, nullptr, nullptr);
    static std::vector<std::pair<UINT, int>>* sink;
    std::vector<std::pair<UINT, int>> got;
    sink = &got;
    SetWindowLongPtrA(
        top, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Keeps the message with the high word of its parameter, which for CC_SPINNER_CHANGE
            // tells whether the change came from a drag.
            if (m == CC_SPINNER_CHANGE || m == CC_SPINNER_BUTTONUP) sink->push_back({m, HIWORD(w)});
            return DefWindowProcA(h, m, w, l);
        }));
    HWND spin = CreateWindowExA(0, SPINNERWINDOWCLASS, "", WS_CHILD | WS_VISIBLE, 50, 50, 10, 20,
                                top, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ISpinnerControl* s = GetISpinner(spin);
    ASSERT_NE(s, nullptr);
    s->SetLimits(0, 100, FALSE);
    s->SetValue(10, FALSE);
    HostInputMouseButton(55, 55, VK_LBUTTON, true, false);
    HostInputMouseMove(55, 50);
    HostInputMouseMove(55, 45);
    HostInputMouseButton(55, 45, VK_LBUTTON, false, false);
    // The pointer went from y 55 to 45, ten pixels up, which at two pixels a step makes 5 steps:
    // 10 becomes 15. The press adds no step of its own once it turns into a drag.
    EXPECT_EQ(s->GetIVal(), 15);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), (std::pair<UINT, int>{CC_SPINNER_CHANGE, TRUE}));
    // The release is reported last, after the changes, so a parent can treat it as the end of the
    // drag.
    EXPECT_EQ(got.back().first, CC_SPINNER_BUTTONUP);
    // A click on the lower half is one step down.
    HostInputMouseButton(55, 66, VK_LBUTTON, true, false);
    HostInputMouseButton(55, 66, VK_LBUTTON, false, false);
    // The spinner covers y 50 to 70, so 66 is in its lower half and the click takes 15 to 14.
    EXPECT_EQ(s->GetIVal(), 14);
    ReleaseISpinner(s);
}

TEST_F(ScreenTest, AMessageBoxWaitsForTheButtonClickedAndEscapeCancels) {
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
    InteractiveUser user([this] { return frame(); }, [owner] { return owner; });
    // Find the box's "No" button on the screen and click it.
    steps.push_back([this] {
        // This runs while MessageBoxA is waiting, since the box does not exist before then. It
        // looks for the window that has a child with the id IDNO.
        HWND tops[8];
        int n = HostTopLevelWindows(tops, 8);
        for (int i = 0; i < n; ++i)
            if (HWND no = GetDlgItem(tops[i], IDNO)) {
                RECT r;
                GetWindowRect(no, &r);
                // Queued from inside a step, so the click comes in the next frame. It also keeps
                // the queue from being empty, which would count as closing the program.
                click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                EXPECT_EQ(HostWindowText(tops[i]), "Tendral");
            }
    });
    EXPECT_EQ(MessageBoxA(owner, "Replace the file?", "Tendral", MB_YESNO), IDNO);
    steps.push_back([] { HostInputKey(VK_ESCAPE, true), HostInputKey(VK_ESCAPE, false); });
    // This uses up the last step. The box after it finds an empty queue, so frame() returns false
    // and the program counts as closed.
    EXPECT_EQ(MessageBoxA(owner, "Go on?", "Tendral", MB_OKCANCEL), IDCANCEL);
    // The person closes the program while a box waits: the box is cancelled.
    EXPECT_EQ(MessageBoxA(owner, "Go on?", "Tendral", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(HostTopLevelWindows(nullptr, 0), 1) << "no box is left behind";
}

// Escape answers Cancel where the box has one, else No (never the Yes of a question), else OK;
// the keyboard then goes back to the field that had it.
TEST_F(ScreenTest, EscapeAnswersCancelOrNoAndTheFocusComesBack) {
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND field = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, owner,
                                 reinterpret_cast<HMENU>(5), nullptr, nullptr);
    InteractiveUser user([this] { return frame(); }, [owner] { return owner; });
    struct Case {
        UINT style;
        int answer;
    } cases[] = {{MB_YESNO, IDNO},
                 {MB_YESNO | MB_DEFBUTTON1, IDNO},
                 {MB_YESNOCANCEL, IDCANCEL},
                 {MB_OKCANCEL, IDCANCEL},
                 {MB_OK, IDOK}};
    for (const Case& c : cases) {
        // Activation and focus are set again for each case, so each starts from the field and the
        // check after the box really tests that the keyboard came back.
        SetActiveWindow(owner);
        SetFocus(field);
        steps.push_back([] { HostInputKey(VK_ESCAPE, true), HostInputKey(VK_ESCAPE, false); });
        EXPECT_EQ(MessageBoxA(owner, "Replace it?", "Tendral", c.style), c.answer) << c.style;
        EXPECT_EQ(GetFocus(), field) << c.style;
    }
}

// Window procedure shared by two tests. Command 1 asks a question and keeps the answer, command 77
// keeps 77, and WM_USER reads back what was kept. The value is static, so it outlives the window.
LRESULT CALLBACK askingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    static int answer = 0;
    if (msg == WM_COMMAND && LOWORD(wParam) == 1)
        answer = MessageBoxA(hwnd, "Set the weight?", "Tendral", MB_YESNO | MB_DEFBUTTON2);
    if (msg == WM_COMMAND && LOWORD(wParam) == 77) answer = 77;
    // Reads without changing anything. The tests use it once their input has been played, as the
    // answer has no other way out.
    if (msg == WM_USER) return answer;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A question opened by a button's click takes the very next click (the press on the button
// holds no capture past it).
TEST_F(ScreenTest, TheFirstClickInAQuestionOpenedByAButtonCounts) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = askingProc;
    wc.lpszClassName = "AskingWindow";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "AskingWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                 nullptr, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "BUTTON", "Set", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 700, 20, 80, 24,
                    owner, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    InteractiveUser user([this] { return frame(); }, [owner] { return owner; });
    // The middle of the "Set" button. Its id is 1, so the click reaches askingProc as the command
    // that opens the question.
    click(740, 32);
    steps.push_back([this] {
        // Runs from the box's own waiting loop, nested inside an outer frame() call: the command
        // handler does not return until the box is answered.
        HWND tops[8];
        int n = HostTopLevelWindows(tops, 8);
        for (int i = 0; i < n; ++i)
            if (HWND yes = GetDlgItem(tops[i], IDYES)) {
                RECT r;
                GetWindowRect(yes, &r);
                click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
    });
    while (!steps.empty()) frame();
    // "No" is the default button of this box, so IDYES can only come from the click on "Yes".
    EXPECT_EQ(SendMessageA(owner, WM_USER, 0, 0), IDYES);
}

// A click on a window's menu bar opens that menu; the entry clicked is the window's command.
TEST_F(ScreenTest, AClickOnAWindowsMenuBarOpensItsMenu) {
    // The other test registers the same class name with the same procedure, so it does not matter
    // which of them runs first.
    WNDCLASSA wc{};
    wc.lpfnWndProc = askingProc;
    wc.lpszClassName = "AskingWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "AskingWindow", "Viewer", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100,
                             100, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HMENU bar = CreateMenu(), sub = CreatePopupMenu();
    // askingProc does nothing with 76, so a click that landed on the wrong entry would not produce
    // the 77 expected at the end.
    AppendMenuA(sub, MF_STRING, 76, "&All");
    AppendMenuA(sub, MF_STRING, 77, "&Exit");
    // With MF_POPUP the handle of the submenu takes the place of a command id, and the submenu
    // then belongs to the bar.
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Select");
    SetMenu(w, bar);
    InteractiveUser user([this] { return frame(); }, [w] { return w; });
    RECT item;
    ASSERT_TRUE(HostMenuBarItemRect(w, 0, &item));
    // Both clicks are queued before either runs. The second one relies on the menu opening with
    // its left edge at the item's left and its top at the item's bottom.
    click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    // The second entry, below the first (20 pixels each, under the frame and a margin).
    click(item.left + 30, item.bottom + 5 + 20 + 10);
    while (!steps.empty()) frame();
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 77);
}

// The colour picker's preview shows the colour it opened with, then what is typed.
TEST_F(ScreenTest, TheColourPickersPreviewShowsTheColour) {
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
    InteractiveUser user([this] { return frame(); }, [owner] { return owner; });
    auto previewPixel = [this] {
        HWND tops[8];
        int n = HostTopLevelWindows(tops, 8);
        for (int i = 0; i < n; ++i)
            if (HWND p = GetDlgItem(tops[i], 120)) {
                RECT r;
                GetWindowRect(p, &r);
                // Reads the middle of the control from a freshly composed screen. If no preview is
                // found, the result is 0xFFFFFFFF, which cannot equal the expected colours because
                // their top byte is zero.
                return screen()[size_t((r.top + r.bottom) / 2) * 800 +
                                size_t(r.left + r.right) / 2];
            }
        return 0xFFFFFFFFu;
    };
    // Screen pixels hold red in the high byte of the three: 10, 200, 30 becomes 0x0AC81E. A
    // COLORREF holds them the other way round, so the same colour there is 0x1EC80A.
    steps.push_back([&] { EXPECT_EQ(previewPixel(), 0x0AC81Eu); });
    steps.push_back([&] {
        HWND tops[8];
        int n = HostTopLevelWindows(tops, 8);
        for (int i = 0; i < n; ++i)
            if (HWND red = GetDlgItem(tops[i], 110)) {
                SetFocus(red);
                // Selects the old text so that the typed digits replace the 10 instead of being
                // added to it.
                SendMessageA(red, EM_SETSEL, 0, -1);
                for (char c : std::string("255")) HostInputChar(c);
            }
    });
    // Only red changed, from 0A to FF. The preview follows the typing before the dialog is
    // accepted.
    steps.push_back([&] { EXPECT_EQ(previewPixel(), 0xFFC81Eu); });
    steps.push_back([] { HostInputKey(VK_RETURN, true), HostInputKey(VK_RETURN, false); });
    ColorPickRequest request{owner, "Color", RGB(10, 200, 30)};
    COLORREF picked = 0;
    // Blocks while the four queued steps run in order; Return in the last one accepts the colour.
    EXPECT_TRUE(user.pickColor(request, picked));
    EXPECT_EQ(picked, RGB(255, 200, 30));
}

TEST_F(ScreenTest, TheSaveDialogListsTheFolderAndTakesTheNameTyped) {
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
    InteractiveUser user([this] { return frame(); }, [owner] { return owner; });
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/screen_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // An empty file is enough: the dialog has something to list, and its content is not needed.
    FILE* f = std::fopen((dir + "/old.tdscene").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    FileDialogRequest request{true, owner,     "Save As", {{"Scenes", "*.tdscene"}}, 1, dir,
                              "",   "tdscene", 0};
    std::string listed;
    steps.push_back([&] {
        // No focus is set first, so the typing also shows that the dialog opens with the keyboard
        // in its name field.
        for (char c : std::string("arm")) HostInputChar(c);
        HostInputKey(VK_RETURN, true);
        HostInputKey(VK_RETURN, false);
    });
    std::string path;
    ASSERT_TRUE(user.fileDialog(request, path));
    // The name was typed without an extension; the request's "tdscene" is added, and the folder is
    // put in front.
    EXPECT_EQ(path, dir + "/arm.tdscene");
    // A click on a listed file takes its name.
    steps.push_back([&] {
        HWND tops[8];
        int n = HostTopLevelWindows(tops, 8);
        for (int i = 0; i < n; ++i)
            if (HWND list = GetDlgItem(tops[i], 101)) {
                RECT r;
                GetWindowRect(list, &r);
                // "../" first, then the file; a line is the text's height and 2.
                HDC dc = GetDC(list);
                SIZE t{};
                GetTextExtentPoint32A(dc, "x", 1, &t);
                ReleaseDC(list, dc);
                // With text 15 pixels high a line is 17, and the click lands 2 + 17 + 8 = 27
                // pixels below the list's top, in the middle of the second line, which runs from
                // 19 to 36.
                int lh = int(t.cy) + 2;
                click(r.left + 20, r.top + 2 + lh + lh / 2);
                HWND ok = GetDlgItem(tops[i], IDOK);
                // r can be used again because click() took its coordinates by value. The two
                // clicks run one after the other: the first takes the name, the second accepts it.
                GetWindowRect(ok, &r);
                click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
    });
    // The chosen file already exists and no step is left to answer another question, so the path
    // has to come back without one.
    ASSERT_TRUE(user.fileDialog(request, path));
    EXPECT_EQ(path, dir + "/old.tdscene");
    // rmdir removes only an empty folder, so the file goes first. The dialog merely returned the
    // path of arm.tdscene; nothing here writes that file.
    std::remove((dir + "/old.tdscene").c_str());
    rmdir(dir.c_str());
}

} // namespace
