// The influence viewer end to end: tendral.dlm loaded from the plug-in folder, the tube with the
// bones A, B, C, the viewer opened from the panel as a person opens it and worked with the
// mouse, keys and menus of the scripted person.
//
// The active viewport looks straight down -z at (15, 0) with 10 pixels a unit, so the viewer's
// client point of world (x, y) is (W/2 + 10 (x - 15), H/2 - 10 y): the bones' top edges (y = 2)
// lie on row H/2 - 20, A from column W/2 - 150 to W/2 - 50, B to W/2 + 50, C to W/2 + 150.
#include "fixture.h"

#include "host/gdi.h"
#include "host/interfaceui.h"
#include "skinres/resource.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace skintest {
namespace {

const std::vector<std::string> BONE_MENU = {"Unlinked Bones...",
                                            "Unlinked Vertices...",
                                            "Visualize One",
                                            "Visualize All",
                                            "Visualize Viewer",
                                            "-",
                                            "Cancel"};

// Messages that reach a window of the test's own, beside the viewport.
std::vector<MSG> targetMessages;
LRESULT CALLBACK targetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)
        targetMessages.push_back(MSG{hwnd, msg, wParam, lParam, 0, {}});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class InfluenceViewer : public SkinPanel {
protected:
    void SetUp() override {
        SkinPanel::SetUp();
        ViewExp* vpt = ip->GetActiveViewport();
        ASSERT_NE(vpt, nullptr);
        W = vpt->getGW()->getWinSizeX();
        H = vpt->getGW()->getWinSizeY();
        // 1.3 times the view width spans the image: W / 13 gives 10 pixels a unit.
        vpt->SetView(TransMatrix(Point3(-15, 0, -50)), false, 1.0f, float(W) / 13.0f);
        ip->ReleaseViewport(vpt);
        // A colour of its own for every bone (the panel takes them when it opens).
        ip->EditObjectParams(nullptr);
        const COLORREF colours[3] = {0x00C000, 0xC0C000, 0x0080FF};
        for (int b = 0; b < 3; ++b) scene.bones[b]->SetWireColor(colours[b]);
        ip->EditObjectParams(mod);
    }

    POINT onBone(int b) const { return POINT{W / 2 + 100 * (b - 1), H / 2 - 20}; }
    POINT empty() const { return POINT{W / 2, H / 2 - 100}; }
    POINT tubeOver(int b) const { return POINT{W / 2 + 100 * (b - 1), H / 2}; }

    // The viewer opens from the "Bones" rollup's V key (the rollup of the Bone level).
    void openWithV() {
        if (!rollup("Bones")) press("Tendral 2", BONE_LEVEL);
        ASSERT_TRUE(person::pressKey(rollup("Bones"), 'V')) << person::lastError();
    }
    // The bone menu of a Shift-pick at the Vertex level will show these entries and get this
    // choice; the viewer's steps are queued after this, then shiftPickA() opens the menu.
    void expectBoneMenu(const std::string& choice,
                        const std::vector<std::string>& entries = BONE_MENU) {
        selectVertices({});
        press("Vertices", V_PICK_BONES);
        user->expectMenu(entries).choose(choice);
    }
    void shiftPickA() {
        ASSERT_TRUE(person::pickNode("BoneA", person::SHIFT)) << person::lastError();
    }
    static std::vector<COLORREF> shown(HWND viewer, int* w, int* h) {
        UpdateWindow(viewer);
        std::vector<COLORREF> px;
        EXPECT_TRUE(HostWindowPixels(viewer, w, h, px));
        return px;
    }
    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        for (const std::string& line : user->transcript())
            if (line.rfind("prompt: ", 0) == 0) out.push_back(line.substr(8));
        return out;
    }
    COLORREF boneColor(int b) {
        const BoneRecord& bone = *skin().skinData->bones[size_t(b)];
        return bone.selected() ? skin().selectedBonesColor : bone.savedColor;
    }

    int W = 0, H = 0;
};

TEST_F(InfluenceViewer, WithoutBonesOnlyTheMessageShows) {
    ip->EditObjectParams(nullptr);
    INode* tube = ip->CreateObjectNode(makeTube());
    auto* bare = static_cast<Modifier*>(ip->CreateInstance(WSM_CLASS_ID, SKIN_CLASS_ID));
    ip->AddModifier(*tube, *bare);
    ip->SelectNode(tube);
    ip->EditObjectParams(bare);
    press("Tendral 2", BONE_LEVEL);
    user->clearTranscript();
    user->expectMessageBox("Tendral", "No bones found\n\rAssign bones first", MB_ICONEXCLAMATION);
    press("Bones", IDC_VISUALIZE_VIEWER);
    EXPECT_EQ(HostActiveModal(), nullptr);
    EXPECT_TRUE(prompts().empty()) << user->transcriptText();
    ip->EditObjectParams(nullptr);
}

TEST_F(InfluenceViewer, HoverPromptChangesOnlyWithTheBoneUnderTheMouse) {
    skin().skinData->bones[0]->falloff = 0.25f;
    skin().skinData->bones[0]->strength = 2.0f;
    skin().skinData->bones[1]->falloff = 0.5f;
    skin().skinData->bones[1]->strength = 1.0f;
    const POINT a = onBone(0), b = onBone(1), off = empty();
    user->expectDialog(IDD_VIEWER)
        .moveTo(a.x, a.y)
        .moveTo(a.x + 3, a.y + 1) // still bone A
        .run([](HWND) { EXPECT_EQ(HostDescribeCursor(GetCursor()), "cursor 6001"); })
        .moveTo(b.x, b.y)
        .moveTo(off.x, off.y)
        .moveTo(off.x + 5, off.y) // still nothing
        .run([](HWND) { EXPECT_EQ(HostDescribeCursor(GetCursor()), "cursor 6002"); })
        .key(VK_ESCAPE);
    openWithV();
    EXPECT_EQ(HostActiveModal(), nullptr);
    // The pushed blank prompt, one prompt per change of bone, and the empty one off the bones.
    const std::vector<std::string> expected = {" ", "<BoneA>   Falloff=25;   Strength=2",
                                               "<BoneB>   Falloff=50;   Strength=1", ""};
    std::vector<std::string> got = prompts();
    ASSERT_GE(got.size(), expected.size()) << user->transcriptText();
    got.resize(expected.size());
    EXPECT_EQ(got, expected) << user->transcriptText();
}

TEST_F(InfluenceViewer, PlainCtrlAndAltClicksSelectBones) {
    const POINT a = onBone(0), b = onBone(1), c = onBone(2), off = empty();
    auto selection = [this](bool sa, bool sb, bool sc) {
        return [=, this](HWND) {
            EXPECT_EQ(boneSelected(0), sa);
            EXPECT_EQ(boneSelected(1), sb);
            EXPECT_EQ(boneSelected(2), sc);
        };
    };
    user->expectDialog(IDD_VIEWER)
        .clickAt(b.x, b.y)
        .run(selection(false, true, false))
        .clickAt(a.x, a.y, person::CTRL)
        .clickAt(c.x, c.y, person::CTRL)
        .run(selection(true, true, true))
        .clickAt(b.x, b.y, person::ALT)
        .run(selection(true, false, true))
        .clickAt(off.x, off.y) // empty space: nothing changes, the viewer stays
        .run(selection(true, false, true))
        .run([this, a](HWND v) {
            // The wireframe of a selected bone is drawn in the selection colour.
            int w = 0, h = 0;
            const std::vector<COLORREF> px = shown(v, &w, &h);
            bool found = false;
            for (int y = a.y - 3; y <= a.y + 3; ++y)
                found =
                    found || px[size_t(y) * size_t(w) + size_t(a.x)] == skin().selectedBonesColor;
            EXPECT_TRUE(found);
        })
        .menu({"&Select", "&Invert"})
        .run(selection(false, true, false))
        .menu({"E&xit"});
    openWithV();
    EXPECT_EQ(HostActiveModal(), nullptr);
}

TEST_F(InfluenceViewer, OnePickStaysArmedOverEmptySpaceThenShowsTheBoneWithTheLegend) {
    const POINT b = onBone(1), off = empty();
    user->expectDialog(IDD_VIEWER)
        .clickAt(b.x, b.y) // B alone selected
        .menu({"&Visualize", "&One"})
        .clickAt(off.x, off.y)
        .moveTo(off.x + 2, off.y)
        .run([](HWND) { EXPECT_EQ(HostDescribeCursor(GetCursor()), "cursor 6007"); })
        .moveTo(onBone(0).x, onBone(0).y)
        .run([](HWND) { EXPECT_EQ(HostDescribeCursor(GetCursor()), "cursor 6006"); })
        .clickAt(onBone(0).x, onBone(0).y) // the image of A, no selection change
        .run([this](HWND v) {
            EXPECT_FALSE(boneSelected(0));
            EXPECT_TRUE(boneSelected(1));
            EXPECT_EQ(HostDescribeCursor(GetCursor()), "cursor 6002");
            int w = 0, h = 0;
            const std::vector<COLORREF> px = shown(v, &w, &h);
            auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
            // The legend's shadow at the lower left, its 0 % and 100 % ends, the background.
            EXPECT_EQ(at(46, h - 7), 0u);
            EXPECT_EQ(at(7, h - 13), skin().gradientColors[0]);
            EXPECT_EQ(at(40, h - 30), skin().gradientColors[5]);
            EXPECT_EQ(at(w - 5, 5), skin().backgroundColor);
            // Over bone A the tube carries A's full weight; over C none of it.
            const POINT overA = tubeOver(0), overC = tubeOver(2);
            EXPECT_NE(at(overA.x, overA.y), at(overC.x, overC.y));
            EXPECT_NE(at(overA.x, overA.y), skin().backgroundColor);
        })
        .clickAt(b.x, b.y) // no longer armed: an ordinary click
        .run([this](HWND) { EXPECT_TRUE(boneSelected(1) && !boneSelected(0)); })
        .doubleClickAt(off.x, off.y);
    openWithV();
    EXPECT_EQ(HostActiveModal(), nullptr);
}

TEST_F(InfluenceViewer, UnboundSkinGreysEveryVisualizeEntry) {
    skin().skinData->unbind();
    expectBoneMenu("Visualize Viewer",
                   {"Unlinked Bones...", "Unlinked Vertices...", "Visualize One (greyed)",
                    "Visualize All (greyed)", "Visualize Viewer", "-", "Cancel"});
    const POINT a = onBone(0), off = empty();
    std::vector<COLORREF> before;
    user->expectDialog(IDD_VIEWER)
        .run([&](HWND v) {
            int w = 0, h = 0;
            before = shown(v, &w, &h);
        })
        .menu({"&Visualize", "&All"}) // silently nothing
        .run([&](HWND v) {
            int w = 0, h = 0;
            EXPECT_EQ(shown(v, &w, &h), before);
        })
        .rightClickAt(a.x, a.y)
        .rightClickAt(off.x, off.y);
    user->expectMenu({"Unlinked Bones...", "Visualize One (greyed)", "Visualize All (greyed)",
                      "Return to MAX", "-", "Cancel"})
        .choose("Cancel");
    user->expectMenu({"Visualize All (greyed)", "Return to MAX", "-", "Cancel"})
        .choose("Return to MAX");
    shiftPickA();
    EXPECT_EQ(HostActiveModal(), nullptr);
    // The pick mode the bone menu came from is back.
    EXPECT_NE(ip->GetCurPickMode(), nullptr);
}

TEST_F(InfluenceViewer, LeftClickOutsideClosesAndReachesTheWindowUnderIt) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = targetProc;
    wc.lpszClassName = "ViewerE2eTarget";
    RegisterClassA(&wc);
    targetMessages.clear();
    HWND target = nullptr;
    user->expectDialog(IDD_VIEWER).run([&](HWND v) {
        // A window inside the host's main window, below and right of the viewer, clicked in
        // its middle.
        RECT r{};
        GetWindowRect(v, &r);
        POINT at{r.right + 20, r.bottom + 20};
        ScreenToClient(ip->GetMAXHWnd(), &at);
        target = CreateWindowExA(0, "ViewerE2eTarget", "", WS_CHILD | WS_VISIBLE, at.x, at.y, 40,
                                 40, ip->GetMAXHWnd(), nullptr, nullptr, nullptr);
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(person::clickScreen(r.right + 40, r.bottom + 40));
        // The click itself only told the viewer; the window gets it once the viewer is gone.
        EXPECT_TRUE(targetMessages.empty());
    });
    openWithV();
    EXPECT_EQ(HostActiveModal(), nullptr);
    HostPumpMessages();
    ASSERT_EQ(targetMessages.size(), 1u);
    EXPECT_EQ(targetMessages[0].hwnd, target);
    EXPECT_EQ(targetMessages[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(targetMessages[0].wParam, MK_LBUTTON);
    EXPECT_EQ(targetMessages[0].lParam, 0);
    DestroyWindow(target);
}

TEST_F(InfluenceViewer, AllBonesImageWithWireframesThroughAPng) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("viewer_e2e_" + std::to_string(getpid()) + ".png"))
                                 .string();
    std::vector<COLORREF> colours;
    expectBoneMenu("Visualize All");
    user->expectDialog(IDD_VIEWER)
        // The image drawn at opening gets the wireframes with the first click.
        .clickAt(empty().x, empty().y)
        .run([&](HWND v) {
            UpdateWindow(v);
            EXPECT_TRUE(HostWriteWindowPng(v, path.c_str()));
            // The colours of the image just drawn (the host evaluates again once it closes).
            ASSERT_NE(skin().influenceTable, nullptr);
            const uint32_t* c = skin().influenceTable->colors();
            colours = {c[1 * TUBE_SIDES + 2], c[3 * TUBE_SIDES + 2], c[5 * TUBE_SIDES + 2]};
        })
        .key(VK_ESCAPE);
    shiftPickA();
    EXPECT_EQ(HostActiveModal(), nullptr);

    int w = 0, h = 0;
    std::vector<COLORREF> px;
    ASSERT_TRUE(HostReadPng(path.c_str(), &w, &h, px));
    if (!std::getenv("VIEWER_E2E_KEEP_PNG")) std::remove(path.c_str());
    auto at = [&](POINT p) { return px[size_t(p.y) * size_t(w) + size_t(p.x)]; };
    // Each bone's part of the tube in that bone's colour: the top vertices of rings 1, 3 and 5
    // face the camera, so their pixels keep the colour exactly.
    ASSERT_EQ(colours.size(), 3u);
    const COLORREF ca = colours[0], cb = colours[1], cc = colours[2];
    EXPECT_TRUE(ca != cb && cb != cc && ca != cc);
    EXPECT_EQ(at(tubeOver(0)), ca);
    EXPECT_EQ(at(tubeOver(1)), cb);
    EXPECT_EQ(at(tubeOver(2)), cc);
    EXPECT_EQ(at(empty()), skin().backgroundColor);
    // The wireframes lie over the image: each bone's top edge near row H/2 - 20.
    for (int b = 0; b < 3; ++b) {
        const POINT e = onBone(b);
        bool found = false;
        for (int y = e.y - 2; y <= e.y + 2; ++y) found = found || at(POINT{e.x, y}) == boneColor(b);
        EXPECT_TRUE(found) << b;
    }
}

} // namespace
} // namespace skintest
