// The studio's windows driven in process by a person's real input (the mouse and keys as the
// desktop window would bring them), with the built plug-ins: questions, files, undo and redo,
// the mark of unsaved changes, the keys, the views.
#include "../app/testasset.h"
#include "plugin_suite.h"
#include "studio.h"

#include "host/gdi.h"
#include "host/hostuser.h"
#include "host/scenefile.h"
#include "host/win.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <random>

namespace {

using namespace tendral::studio;

class StudioTest : public testsupport::PluginSuiteTest {
protected:
    void TearDown() override {
        closeStudio();
        HostResetWindowManager();
        PluginSuiteTest::TearDown();
    }

    // The person's input, one step a frame; the studio waits no longer than it is told.
    std::deque<std::function<void()>> steps;
    std::vector<int> waits;
    bool input(int waitMs) {
        waits.push_back(waitMs);
        // With nothing left to do while a question waits, the person has gone (the studio
        // ends); otherwise the frame simply has no input.
        if (steps.empty()) return !HostActiveModal();
        auto step = std::move(steps.front());
        steps.pop_front();
        step();
        return true;
    }
    void open(StudioStart start = {}) {
        start.width = 1024, start.height = 700;
        std::string error;
        ASSERT_TRUE(openStudio(
            start, [this](int w) { return input(w); }, nullptr, error))
            << error;
        main = ip->GetMAXHWnd();
    }
    // Runs frames until every step is done (a step may run inside a question's own frames).
    void run() {
        while (!steps.empty()) ASSERT_TRUE(studioFrame()) << "the studio ended with steps left";
        ASSERT_TRUE(studioFrame());
    }
    void act(std::function<void()> f) { steps.push_back(std::move(f)); }

    static void hold(UINT mods, bool down) {
        if (mods & person::CTRL) HostInputKey(VK_CONTROL, down);
        if (mods & person::SHIFT) HostInputKey(VK_SHIFT, down);
        if (mods & person::ALT) HostInputKey(VK_MENU, down);
    }
    static void clickScreen(int x, int y, UINT mods = 0) {
        hold(mods, true);
        HostInputMouseMove(x, y);
        HostInputMouseButton(x, y, VK_LBUTTON, true, false);
        HostInputMouseButton(x, y, VK_LBUTTON, false, false);
        hold(mods, false);
    }
    static void clickWindow(HWND h, UINT mods = 0) {
        RECT r;
        ASSERT_TRUE(GetWindowRect(h, &r)) << "no window to click";
        clickScreen((r.left + r.right) / 2, (r.top + r.bottom) / 2, mods);
    }
    // A click on the window find() names when the step runs.
    void click(std::function<HWND()> find, UINT mods = 0) {
        act([=] { clickWindow(find(), mods); });
    }
    void key(int vk, UINT mods = 0) {
        act([=] {
            hold(mods, true);
            HostInputKey(vk, true);
            HostInputKey(vk, false);
            hold(mods, false);
        });
    }
    void type(const std::string& text) {
        act([=] {
            for (char c : text) HostInputChar(c);
        });
    }
    // The entry of menu bar item `bar` whose text starts with `entry`.
    void menu(int bar, const std::string& entry) {
        act([=, this] {
            RECT r;
            ASSERT_TRUE(HostMenuBarItemRect(main, bar, &r));
            clickScreen((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        });
        act([=, this] {
            HWND popup = topWindow("HostPopupMenu");
            ASSERT_TRUE(popup) << "the menu did not open";
            HMENU sub = GetSubMenu(GetMenu(main), bar);
            RECT pr;
            GetWindowRect(popup, &pr);
            int y = pr.top + 3 + 2;
            for (int i = 0; i < GetMenuItemCount(sub); ++i) {
                char text[128] = "";
                GetMenuStringA(sub, UINT(i), text, sizeof text, MF_BYPOSITION);
                UINT state = GetMenuState(sub, UINT(i), MF_BYPOSITION);
                if (state & MF_SEPARATOR) {
                    y += 8;
                    continue;
                }
                if (std::string(text).rfind(entry, 0) == 0) {
                    clickScreen(pr.left + 30, y + 10);
                    return;
                }
                y += 20;
            }
            ADD_FAILURE() << "no menu entry " << entry;
        });
    }
    static HWND topWindow(const std::string& cls) {
        HWND tops[64];
        int n = std::min(64, HostTopLevelWindows(tops, 64));
        for (int i = 0; i < n; ++i)
            if (HostWindowClass(tops[i]) == cls && IsWindowVisible(tops[i])) return tops[i];
        return nullptr;
    }
    // The question box that is open, and one of its buttons.
    static HWND questionButton(int id) {
        HWND box = topWindow("HostQuestionBox");
        return box ? GetDlgItem(box, id) : nullptr;
    }
    // The text of the open question box (its caption and body).
    static std::string questionText() {
        HWND box = topWindow("HostQuestionBox");
        if (!box) return "";
        std::string body;
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (HostWindowClass(c) == "Static") body += HostWindowText(c);
        return HostWindowText(box) + ": " + body;
    }
    std::vector<uint8_t> sceneBytes() {
        std::vector<uint8_t> b;
        EXPECT_TRUE(SaveSceneBytes(ip, b));
        return b;
    }
    std::string title() { return HostWindowText(main); }

    static StudioStart demo() {
        StudioStart s;
        s.demo = true;
        return s;
    }
    static StudioStart file(const std::string& path) {
        StudioStart s;
        s.file = path;
        return s;
    }

    HWND main = nullptr;
    std::string dir = apptest::makeTempFolder("studio");
};

TEST_F(StudioTest, EscapeAtReplaceKeepsTheFileAndNoAnswersNo) {
    open(demo());
    std::string path = dir + "/arm.tdscene";
    apptest::writeText(path, "mine");
    // Save As over the file, Escape at "replace?": the file stays.
    key('S', person::CTRL | person::SHIFT);
    act([&] {
        HWND name = GetDlgItem(topWindow("HostQuestionBox"), 102);
        ASSERT_TRUE(name);
        SetFocus(name);
    });
    type(path);
    key(VK_RETURN);
    act([&] {
        EXPECT_NE(questionText().find("already exists"), std::string::npos) << questionText();
    });
    key(VK_ESCAPE);
    // The file dialog asks again; Escape leaves it.
    act([&] { EXPECT_TRUE(questionButton(IDCANCEL)) << "no file dialog"; });
    key(VK_ESCAPE);
    run();
    std::ifstream f(path);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "mine");
}

TEST_F(StudioTest, UnsavedChangesAreMarkedAndAskedAboutBeforeTheSceneGoes) {
    open(demo());
    EXPECT_EQ(title(), "Tendral studio - demo scene");
    menu(2, "&Box");
    run();
    EXPECT_EQ(title(), "Tendral studio - demo scene *");
    // New: Cancel keeps the scene, No drops it.
    int nodes = ip->GetRootNode()->NumberOfChildren();
    key('N', person::CTRL);
    act([&] { EXPECT_EQ(questionText(), "New: Save changes?"); });
    click([] { return questionButton(IDCANCEL); });
    run();
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), nodes);
    key('N', person::CTRL);
    click([] { return questionButton(IDNO); });
    run();
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
    EXPECT_EQ(title(), "Tendral studio");
    // Exit with a change: Yes saves (through Save As, the scene having no file) and ends.
    menu(2, "&Box");
    menu(0, "E&xit");
    click([] { return questionButton(IDYES); });
    type(dir + "/box.tdscene");
    key(VK_RETURN);
    bool running = true;
    while (running && !steps.empty()) running = studioFrame();
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(running && studioFrame()) << "the studio did not end";
    closeStudio();
    ASSERT_TRUE(LoadSceneFile(ip, dir + "/box.tdscene"));
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 1);
}

// A long run of edits drawn at random (objects created and deleted, modifiers applied, the
// panel's spinners clicked) undone to the start and redone to the end: at each step the scene
// is byte for byte what it was.
TEST_F(StudioTest, UndoAndRedoRestoreEveryStepOfARandomRunByteForByte) {
    open(demo());
    std::mt19937 random(25);
    std::vector<std::vector<uint8_t>> states{sceneBytes()};
    auto spinners = [&] {
        std::vector<HWND> out;
        std::function<void(HWND)> walk = [&](HWND h) {
            for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (HostWindowClass(c) == "SpinnerControl" && IsWindowVisible(c) &&
                    IsWindowEnabled(c))
                    out.push_back(c);
                walk(c);
            }
        };
        for (int i = 0; i < ip->NumRollupPages(); ++i)
            if (ip->IsRollupPanelOpen(ip->GetRollupPage(i))) walk(ip->GetRollupPage(i));
        return out;
    };
    while (states.size() < 41) {
        int pick = int(random() % 6);
        bool selected = ip->GetSelNodeCount() > 0;
        std::vector<HWND> spin = spinners();
        if (pick == 0 || (!selected && pick != 5)) {
            menu(2, "&Box");
        } else if (pick == 1) {
            menu(3, random() % 2 ? "&Tendral" : "&Blend");
        } else if (pick == 5 && selected) {
            key(VK_DELETE);
        } else if (!spin.empty()) {
            HWND h = spin[random() % spin.size()];
            bool up = random() % 2;
            act([h, up] {
                RECT r;
                GetWindowRect(h, &r);
                clickScreen((r.left + r.right) / 2, up ? r.top + 2 : r.bottom - 2);
            });
        }
        run();
        if (sceneBytes() != states.back()) states.push_back(sceneBytes());
    }
    for (size_t k = states.size() - 1; k-- > 0;) {
        key('Z', person::CTRL);
        run();
        ASSERT_EQ(sceneBytes(), states[k]) << "undo to state " << k;
    }
    for (size_t k = 1; k < states.size(); ++k) {
        key('Y', person::CTRL);
        run();
        ASSERT_EQ(sceneBytes(), states[k]) << "redo to state " << k;
    }
    EXPECT_TRUE(studioModified());
}

TEST_F(StudioTest, TheEditMenuNamesWhatUndoUndoes) {
    open(demo());
    menu(2, "&Box");
    run();
    HMENU edit = GetSubMenu(GetMenu(main), 1);
    SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
    char text[128] = "";
    GetMenuStringA(edit, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Undo Create Box\tCtrl+Z");
    EXPECT_TRUE(GetMenuState(edit, 1, MF_BYPOSITION) & MF_GRAYED) << "nothing to redo";
    // Undone, the scene is as it was opened: no mark.
    key('Z', person::CTRL);
    run();
    EXPECT_EQ(title(), "Tendral studio - demo scene");
    EXPECT_FALSE(studioModified());
}

TEST_F(StudioTest, DeleteRemovesTheSelectionAndUndoBringsItBack) {
    open(demo());
    menu(2, "&Box");
    run();
    ASSERT_EQ(ip->GetSelNodeCount(), 1);
    std::string name = ip->GetSelNode(0)->GetName();
    key(VK_DELETE);
    run();
    EXPECT_EQ(ip->GetINodeByName(name.c_str()), nullptr);
    key('Z', person::CTRL);
    run();
    EXPECT_NE(ip->GetINodeByName(name.c_str()), nullptr);
}

TEST_F(StudioTest, TheTimeKeysStepPlayAndStop) {
    open(demo());
    int tpf = GetTicksPerFrame();
    key(VK_RIGHT);
    key(VK_RIGHT);
    run();
    EXPECT_EQ(ip->GetTime(), 2 * tpf);
    key(VK_LEFT);
    run();
    EXPECT_EQ(ip->GetTime(), tpf);
    HWND play = nullptr;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == 202) play = c;
    ASSERT_TRUE(play);
    key(VK_SPACE);
    run();
    EXPECT_EQ(HostWindowText(play), "Stop");
    key(VK_SPACE);
    run();
    EXPECT_EQ(HostWindowText(play), "Play");
}

// Import adds an asset's frames to the scene's range; the range never shrinks to the asset's.
TEST_F(StudioTest, ImportKeepsTheScenesAnimationRange) {
    std::string asset = dir + "/tube.gltf";
    apptest::writeRiggedGltf(asset);
    open(demo());
    Interval before = ip->GetAnimRange();
    ASSERT_GT(before.End(), 60 * GetTicksPerFrame());
    key(VK_RIGHT);
    menu(0, "&Import");
    type(asset);
    key(VK_RETURN);
    run();
    EXPECT_NE(ip->GetINodeByName("Tube"), nullptr);
    EXPECT_EQ(ip->GetAnimRange().Start(), before.Start());
    EXPECT_EQ(ip->GetAnimRange().End(), before.End());
    EXPECT_EQ(ip->GetTime(), GetTicksPerFrame());
    // One undo takes the import away.
    key('Z', person::CTRL);
    run();
    EXPECT_EQ(ip->GetINodeByName("Tube"), nullptr);
}

// A damaged file is refused in a box; the scene and the panel that edits it stay.
TEST_F(StudioTest, AFailedOpenKeepsTheSceneAndItsPanel) {
    std::string bad = dir + "/bad.tdscene";
    apptest::writeText(bad, "not a scene");
    open(demo());
    ip->SelectNode(ip->GetINodeByName("Arm"));
    SendMessageA(main, WM_COMMAND, 200, 0); // the Modify tab
    run();
    ASSERT_GT(ip->NumRollupPages(), 0);
    BaseObject* edited = ip->GetCurEditObject();
    int pages = ip->NumRollupPages();
    key('O', person::CTRL);
    type(bad);
    key(VK_RETURN);
    act([&] {
        EXPECT_NE(questionText().find("Cannot open"), std::string::npos) << questionText();
    });
    key(VK_RETURN);
    run();
    EXPECT_NE(ip->GetINodeByName("Arm"), nullptr);
    EXPECT_EQ(ip->GetCurEditObject(), edited);
    EXPECT_EQ(ip->NumRollupPages(), pages);
}

// An asset that stands along +Y stands in the Front view: its top is drawn above its bottom,
// and the whole of it is in the view.
TEST_F(StudioTest, AnAssetStandsUpAndIsFramedWhenOpened) {
    std::string asset = dir + "/tube.gltf";
    apptest::writeRiggedGltf(asset);
    open(file(asset));
    menu(5, "&Front");
    run();
    ViewExp* vpt = ip->GetActiveViewport();
    ASSERT_TRUE(vpt);
    GraphicsWindow* gw = vpt->getGW();
    gw->setTransform(Matrix3());
    RECT rc;
    GetClientRect(ip->GetViewportHWnd(), &rc);
    Point3 top(0.0f, apptest::TUBE_TOP, 0.0f), bottom(0.0f, apptest::TUBE_BOTTOM, 0.0f), out[2];
    ASSERT_TRUE(gw->transPoint(&top, &out[0]) && gw->transPoint(&bottom, &out[1]));
    ip->ReleaseViewport(vpt);
    EXPECT_LT(out[0].y, out[1].y - 100) << "the top is not drawn above the bottom";
    for (const Point3& p : out) {
        EXPECT_GT(p.y, 0);
        EXPECT_LT(p.y, rc.bottom);
    }
}

// Open puts the time slider at the opened scene's frame at once.
TEST_F(StudioTest, OpenShowsTheOpenedScenesFrameOnTheSlider) {
    open(demo());
    int tpf = GetTicksPerFrame();
    ip->SetTime(40 * tpf);
    std::string path = dir + "/at40.tdscene";
    ASSERT_TRUE(SaveSceneFile(ip, path));
    ip->SetTime(0);
    HWND slider = nullptr;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (HostWindowClass(c) == "StudioTimeSlider") slider = c;
    ASSERT_TRUE(slider);
    run();
    key('O', person::CTRL);
    type(path);
    key(VK_RETURN);
    run();
    ASSERT_EQ(ip->GetTime(), 40 * tpf);
    int w = 0, h = 0;
    std::vector<COLORREF> shown, fresh;
    ASSERT_TRUE(HostWindowPixels(slider, &w, &h, shown));
    InvalidateRect(slider, nullptr, TRUE);
    HostPumpMessages();
    ASSERT_TRUE(HostWindowPixels(slider, &w, &h, fresh));
    EXPECT_TRUE(shown == fresh) << "the slider still shows the frame before Open";
}

// With nothing changing, the studio sleeps until the person acts and composes nothing.
TEST_F(StudioTest, IdleTheStudioWaitsForInput) {
    open(demo());
    run();
    run();
    unsigned generation = HostScreenGeneration();
    waits.clear();
    ASSERT_TRUE(studioFrame());
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0], -1);
    EXPECT_EQ(HostScreenGeneration(), generation);
}

// A panel scrolled while it was short shows its top again once it is tall enough.
TEST_F(StudioTest, APanelThatGrowsBackShowsItsTop) {
    open(demo());
    ip->SelectNode(ip->GetINodeByName("Arm"));
    SendMessageA(main, WM_COMMAND, 200, 0); // the Modify tab
    run();
    ASSERT_GT(ip->NumRollupPages(), 0);
    HWND panel = ip->GetCommandPanelHWnd(), first = ip->GetRollupPage(0);
    RECT full, page;
    GetWindowRect(panel, &full);
    GetWindowRect(first, &page);
    int top = page.top - full.top;
    SetWindowPos(panel, nullptr, 0, 0, full.right - full.left, 120, SWP_NOMOVE | SWP_NOZORDER);
    act([&] { HostInputWheel(full.left + 50, full.top + 60, -3 * WHEEL_DELTA); });
    run();
    GetWindowRect(first, &page);
    ASSERT_LT(page.top - full.top, top) << "the short panel did not scroll";
    SetWindowPos(panel, nullptr, 0, 0, full.right - full.left, full.bottom - full.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    run();
    GetWindowRect(first, &page);
    EXPECT_EQ(page.top - full.top, top);
}

// A utility whose rollup has no title of its own shows the utility's name on it.
TEST_F(StudioTest, TheSkeletonRollupBearsItsName) {
    open(demo());
    SendMessageA(main, WM_COMMAND, 201, 0); // the Utilities tab
    HWND stack = nullptr;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (HostWindowClass(c) == "StudioStackList") stack = c;
    ASSERT_TRUE(stack);
    act([&] {
        RECT r;
        GetWindowRect(stack, &r);
        clickScreen(r.left + 20, r.top + 10); // the first line: Skeleton
    });
    run();
    ASSERT_EQ(ip->NumRollupPages(), 1);
    EXPECT_EQ(std::string(ip->GetRollupTitle(ip->GetRollupPage(0))), "Skeleton");
}

// Tab in a number field of the panel goes on to the next field; after the influence viewer
// closes with Escape, V opens it again (the keyboard is back in the panel).
TEST_F(StudioTest, TheKeyboardStaysInThePanel) {
    open(demo());
    ip->SelectNode(ip->GetINodeByName("Arm"));
    SendMessageA(main, WM_COMMAND, 200, 0); // the Modify tab
    run();
    // The Bone level, a bone picked: its falloff and strength fields.
    HWND bone = nullptr;
    std::function<void(HWND)> button = [&](HWND h) {
        for (HWND c = GetWindow(h, GW_CHILD); c && !bone; c = GetWindow(c, GW_HWNDNEXT)) {
            if (HostWindowClass(c) == "CustButton" && HostWindowText(c) == "Bone") bone = c;
            button(c);
        }
    };
    button(ip->GetCommandPanelHWnd());
    ASSERT_TRUE(bone);
    click([&] { return bone; });
    act([&] {
        ViewExp* vpt = ip->GetActiveViewport();
        GraphicsWindow* gw = vpt->getGW();
        gw->setTransform(Matrix3());
        Point3 c = ip->GetINodeByName("Forearm")->GetNodeTM(0).GetTrans(), out;
        INode* hand = ip->GetINodeByName("Hand");
        c = (c + hand->GetNodeTM(0).GetTrans()) * 0.5f;
        gw->transPoint(&c, &out);
        ip->ReleaseViewport(vpt);
        POINT p{int(out.x), int(out.y)};
        ClientToScreen(ip->GetViewportHWnd(), &p);
        clickScreen(p.x, p.y);
    });
    run();
    HWND field = nullptr;
    std::function<void(HWND)> find = [&](HWND h) {
        for (HWND c = GetWindow(h, GW_CHILD); c && !field; c = GetWindow(c, GW_HWNDNEXT)) {
            if (HostWindowClass(c) == "CustEdit" && IsWindowVisible(c) && IsWindowEnabled(c))
                field = c;
            find(c);
        }
    };
    for (int i = 0; i < ip->NumRollupPages() && !field; ++i) find(ip->GetRollupPage(i));
    ASSERT_TRUE(field) << "no number field in the panel";
    click([&] { return field; });
    type("35");
    key(VK_TAB);
    run();
    HWND now = GetFocus();
    ASSERT_TRUE(now) << "the keyboard went nowhere";
    EXPECT_NE(now, field);
    EXPECT_TRUE(IsWindowVisible(now) && IsWindowEnabled(now));
    EXPECT_TRUE(IsChild(ip->GetCommandPanelHWnd(), now)) << HostWindowClass(now);
    // V opens the viewer from a button of the panel; after Escape closes it, V opens it again.
    HWND apply = nullptr;
    std::function<void(HWND)> findApply = [&](HWND h) {
        for (HWND c = GetWindow(h, GW_CHILD); c && !apply; c = GetWindow(c, GW_HWNDNEXT)) {
            if (HostWindowClass(c) == "CustButton" && HostWindowText(c) == "Apply") apply = c;
            findApply(c);
        }
    };
    findApply(ip->GetCommandPanelHWnd());
    ASSERT_TRUE(apply);
    click([&] { return apply; });
    std::vector<int> shown;
    for (int round = 0; round < 2; ++round) {
        key('V');
        type("v");
        act([&] { shown.push_back(HostDialogTemplateId(HostActiveModal())); });
        key(VK_ESCAPE);
    }
    run();
    EXPECT_EQ(shown, (std::vector<int>{7032, 7032}));
}

// At the Vertex level a drag in the viewport shows the rectangle it selects while it is dragged.
TEST_F(StudioTest, AVertexBoxSelectShowsItsRectangle) {
    open(demo());
    ip->SelectNode(ip->GetINodeByName("Arm"));
    SendMessageA(main, WM_COMMAND, 200, 0); // the Modify tab
    run();
    HWND vertex = nullptr;
    std::function<void(HWND)> find = [&](HWND h) {
        for (HWND c = GetWindow(h, GW_CHILD); c && !vertex; c = GetWindow(c, GW_HWNDNEXT)) {
            if (HostWindowClass(c) == "CustButton" && HostWindowText(c) == "Vertex") vertex = c;
            find(c);
        }
    };
    find(ip->GetCommandPanelHWnd());
    ASSERT_TRUE(vertex);
    click([&] { return vertex; });
    run();
    HWND vp = ip->GetViewportHWnd();
    POINT a{60, 60}, b{260, 200};
    ClientToScreen(vp, &a);
    ClientToScreen(vp, &b);
    act([&] {
        HostInputMouseMove(a.x, a.y);
        HostInputMouseButton(a.x, a.y, VK_LBUTTON, true, false);
        HostInputMouseMove(b.x, b.y);
    });
    std::vector<COLORREF> px;
    int w = 0, h = 0;
    act([&] { ASSERT_TRUE(HostWindowPixels(vp, &w, &h, px)); });
    act([&] { HostInputMouseButton(b.x, b.y, VK_LBUTTON, false, false); });
    run();
    ASSERT_EQ(size_t(w) * size_t(h), px.size());
    int black = 0, white = 0;
    for (int x = 60; x <= 260; ++x) {
        COLORREF c = px[size_t(60) * size_t(w) + size_t(x)];
        black += c == RGB(0, 0, 0), white += c == RGB(255, 255, 255);
    }
    EXPECT_GT(black, 40);
    EXPECT_GT(white, 40);
    RECT none;
    EXPECT_FALSE(HostViewportDragRect(&none)) << "the rectangle stays after the release";
}

// The Scene tab lists the nodes as a tree: a click selects, a double click renames (undone as
// one step).
TEST_F(StudioTest, TheOutlinerSelectsAndRenames) {
    open(demo());
    SendMessageA(main, WM_COMMAND, 203, 0); // the Scene tab
    HWND outliner = nullptr;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (HostWindowClass(c) == "StudioOutliner") outliner = c;
    ASSERT_TRUE(outliner && IsWindowVisible(outliner));
    // The rows in the tree's order, depth first.
    std::vector<std::string> rows;
    std::function<void(INode*)> walk = [&](INode* n) {
        for (int i = 0; i < n->NumberOfChildren(); ++i) {
            rows.push_back(n->GetChildNode(i)->GetName());
            walk(n->GetChildNode(i));
        }
    };
    walk(ip->GetRootNode());
    int row = int(std::find(rows.begin(), rows.end(), "Forearm") - rows.begin());
    ASSERT_LT(row, int(rows.size()));
    RECT r;
    GetWindowRect(outliner, &r);
    POINT at{r.left + 2 + 30, r.top + 2 + 1 + row * 16 + 8};
    act([&] { clickScreen(at.x, at.y); });
    run();
    ASSERT_EQ(ip->GetSelNodeCount(), 1);
    EXPECT_STREQ(ip->GetSelNode(0)->GetName(), "Forearm");
    act([&] {
        HostInputMouseButton(at.x, at.y, VK_LBUTTON, true, false);
        HostInputMouseButton(at.x, at.y, VK_LBUTTON, false, false);
        HostInputMouseButton(at.x, at.y, VK_LBUTTON, true, true);
        HostInputMouseButton(at.x, at.y, VK_LBUTTON, false, false);
    });
    type("Elbow");
    key(VK_RETURN);
    run();
    EXPECT_NE(ip->GetINodeByName("Elbow"), nullptr);
    EXPECT_EQ(ip->GetINodeByName("Forearm"), nullptr);
    key('Z', person::CTRL);
    run();
    EXPECT_NE(ip->GetINodeByName("Forearm"), nullptr);
    EXPECT_EQ(ip->GetINodeByName("Elbow"), nullptr);
}

} // namespace
