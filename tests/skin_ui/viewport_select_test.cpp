// Selecting the skin's vertices in the viewport: the person clicks and box-drags at the Vertex
// level and the host's selection mode runs the plug-in's hit test and selection.
#include "fixture.h"

namespace skintest {
namespace {

// The tube seen from the front in a parallel view 40 units wide centred on x = 15: a point
// (x, y, z) lies at pixel (320 + 16 (x - 15), 240 - 16 z). The top vertex of ring r (side 2,
// z = 1.5) is at (80 + 80 r, 216).
int topVertex(int ring) {
    return ring * TUBE_SIDES + 2;
}
IPoint2 topPixel(int ring) {
    return IPoint2(80 + 80 * ring, 216);
}

class SkinViewportSelect : public SkinOnTube {
protected:
    void SetUp() override {
        startHost();
        if (HasFatalFailure()) return;
        vpt = ip->GetActiveViewport();
        vpt->GetAffineTM(savedView);
        savedPersp = vpt->IsPerspView() != 0;
        savedFov = vpt->GetFOV();
        Matrix3 camera(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3(15, -100, 0));
        vpt->SetView(Inverse(camera), false, savedFov, 40.0f);
        addAssignedSkin();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(person::click(rollup("Tendral 2"), VERTEX_LEVEL)) << person::lastError();
        ASSERT_EQ(ip->GetSubObjectLevel(), 1);
    }
    void afterPanelClosed() override {
        if (!vpt) return;
        vpt->SetView(savedView, savedPersp, savedFov);
        ip->ReleaseViewport(vpt);
    }
    std::vector<int> selected() {
        std::vector<int> v;
        auto& flags = skin().vertexFlags;
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i] & SELECTED_FLAG) v.push_back(int(i));
        return v;
    }
    void click(IPoint2 p, UINT keys = 0) { ASSERT_TRUE(person::clickViewport(p.x, p.y, keys)); }

    ViewExp* vpt = nullptr;
    Matrix3 savedView;
    bool savedPersp = true;
    float savedFov = 0;
};

TEST_F(SkinViewportSelect, ClicksAndBoxDragsSelectTheVerticesUnderThem) {
    CommandMode* mode = ip->GetCommandMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->ID(), CID_SUBOBJSEL);
    ASSERT_TRUE(selected().empty());

    click(topPixel(0));
    EXPECT_EQ(selected(), std::vector<int>{topVertex(0)});
    click(topPixel(6), person::CTRL);
    EXPECT_EQ(selected(), (std::vector<int>{topVertex(0), topVertex(6)}));
    click(topPixel(0), person::ALT);
    EXPECT_EQ(selected(), std::vector<int>{topVertex(6)});
    click(topPixel(3)); // a plain click replaces
    EXPECT_EQ(selected(), std::vector<int>{topVertex(3)});

    // A box around the whole of ring 1 (pixels 160, 216..264) takes its eight vertices; the
    // ring selected before is let go.
    ASSERT_TRUE(person::dragViewport(150, 200, 170, 280));
    std::vector<int> ring1;
    for (int k = 0; k < TUBE_SIDES; ++k) ring1.push_back(TUBE_SIDES + k);
    EXPECT_EQ(selected(), ring1);
    // Ctrl adds the top row of rings 4 to 6 (and their neighbours above the middle: sides 1,
    // 2 and 3 lie at or above z = 1.06, pixel 223).
    ASSERT_TRUE(person::dragViewport(390, 210, 570, 225, person::CTRL));
    std::vector<int> expected = ring1;
    for (int r = 4; r <= 6; ++r)
        for (int k : {1, 2, 3}) expected.push_back(r * TUBE_SIDES + k);
    EXPECT_EQ(selected(), expected);
    // Alt takes ring 1 away again.
    ASSERT_TRUE(person::dragViewport(150, 200, 170, 280, person::ALT));
    expected.erase(expected.begin(), expected.begin() + TUBE_SIDES);
    EXPECT_EQ(selected(), expected);
    // A click beside the tube clears the selection.
    click(IPoint2(320, 60));
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(user->finish().empty());
}

} // namespace
} // namespace skintest
