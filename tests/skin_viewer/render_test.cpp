// The rasteriser: coverage of the scan conversion, the depth test, the shading factors and
// clamping, nearest-corner choice, the fast span loop against the literal pixel arithmetic,
// the mesh renderer's guard band and headlight, and the legend.
#include "viewer/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace foundation;
using namespace engine;
using namespace skinviewer;

namespace {

constexpr uint32_t UNTOUCHED = 0xDEADBE; // pre-filled colour: an unwritten pixel shows

struct Frame {
    int32_t w, h;
    std::vector<uint32_t> colors;
    std::vector<float> depths;
    Raster r;

    Frame(int32_t width, int32_t height, int32_t mode = SHADE_SMOOTH)
        : w(width), h(height), colors(size_t(width) * size_t(height), UNTOUCHED),
          depths(size_t(width) * size_t(height), DEPTH_CLEAR) {
        r.width = w, r.height = h;
        r.colors = colors.data(), r.depths = depths.data();
        r.mode = mode;
    }
    uint32_t color(int x, int y) const { return colors[size_t(y) * size_t(w) + size_t(x)]; }
    float depth(int x, int y) const { return depths[size_t(y) * size_t(w) + size_t(x)]; }
    bool drawn(int x, int y) const { return depth(x, y) < DEPTH_CLEAR; }

    // Sets the current triangle: corners, one depth, full light, one colour per corner.
    void triangle(std::initializer_list<std::pair<int, int>> corners, float z = 1.0f,
                  std::initializer_list<uint32_t> cornerColors = {0x102030, 0x102030, 0x102030},
                  std::initializer_list<int16_t> intensities = {255, 255, 255}) {
        int k = 0;
        for (auto [x, y] : corners) r.tri.x[k] = x, r.tri.y[k] = y, r.tri.z[k] = z, ++k;
        k = 0;
        for (uint32_t c : cornerColors) r.tri.color[k++] = c;
        k = 0;
        for (int16_t i : intensities) r.tri.intensity[k++] = i;
        r.tri.d = triangleArea2(r.tri);
    }
    void fill(std::initializer_list<std::pair<int, int>> corners, float z = 1.0f,
              std::initializer_list<uint32_t> cornerColors = {0x102030, 0x102030, 0x102030}) {
        triangle(corners, z, cornerColors);
        FillTriangle(r);
    }
    // "x0-x1" per drawn row, as text, for readable failures.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int y = 0; y < h; ++y) {
            int first = -1, last = -1, count = 0;
            for (int x = 0; x < w; ++x)
                if (drawn(x, y)) {
                    if (first < 0) first = x;
                    last = x, ++count;
                }
            if (first < 0) continue;
            std::string s =
                std::to_string(y) + ":" + std::to_string(first) + "-" + std::to_string(last);
            if (count != last - first + 1) s += " (gaps)";
            out.push_back(s);
        }
        return out;
    }
};

TEST(EdgeStepper, RoundsToTheNearestColumnOnEveryRow) {
    for (int dy = 1; dy <= 12; ++dy)
        for (int dx = -30; dx <= 30; ++dx) {
            EdgeStepper e(5, 2, 5 + dx, 2 + dy);
            for (int k = 0; k <= dy; ++k) {
                // xa + floor(k dx / dy + 1/2) in integers: floor((2 k dx + dy) / (2 dy)).
                const int num = 2 * k * dx + dy, den = 2 * dy;
                const int expected = 5 + (num >= 0 ? num / den : -((-num + den - 1) / den));
                ASSERT_EQ(e.x, expected) << "dx " << dx << " dy " << dy << " row " << k;
                e.step();
            }
        }
}

TEST(FillTriangle, RightTriangleFillsRowsTenToTwenty) {
    Frame f(32, 32);
    f.fill({{10, 10}, {20, 10}, {10, 20}});
    std::vector<std::string> expected;
    for (int y = 10; y <= 20; ++y)
        expected.push_back(std::to_string(y) + ":10-" + std::to_string(30 - y));
    EXPECT_EQ(f.rows(), expected);
}

TEST(FillTriangle, UpperAndLowerPartsMeetAtTheMiddleRow) {
    // Top (8, 0), middle (0, 8), bottom (16, 16). Upper rows run from the edge top-middle
    // (x = 8 - k) to the long edge (x = 8 + floor(k / 2 + 1/2)); from row 9 on the left end
    // follows middle-bottom (x = 2 (y - 8)), row 8 being drawn once, by the upper part.
    Frame f(32, 32);
    f.fill({{0, 8}, {16, 16}, {8, 0}});
    std::vector<std::string> expected;
    for (int y = 0; y <= 16; ++y) {
        const int left = y <= 8 ? 8 - y : 2 * (y - 8), right = 8 + (y + 1) / 2;
        expected.push_back(std::to_string(y) + ":" + std::to_string(left) + "-" +
                           std::to_string(right));
    }
    EXPECT_EQ(f.rows(), expected);
}

TEST(FillTriangle, SharedEdgeIsOfferedToBothTriangles) {
    // The quad (10,10)-(20,20) split along its diagonal: the diagonal belongs to both.
    Frame f(32, 32);
    f.fill({{10, 10}, {20, 10}, {20, 20}}, 1.0f, {0x0000FF, 0x0000FF, 0x0000FF});
    const size_t first = f.rows().size();
    f.fill({{10, 10}, {20, 20}, {10, 20}}, 0.5f, {0x00FF00, 0x00FF00, 0x00FF00});
    EXPECT_EQ(first, 11u);
    for (int i = 10; i <= 20; ++i) EXPECT_EQ(f.color(i, i) & 0xFFFF, 0xFF00u) << i;
    EXPECT_EQ(f.rows().size(), 11u);
    for (const std::string& row : f.rows()) EXPECT_EQ(row.substr(row.find(':')), ":10-20");
}

TEST(FillTriangle, ThreeCornersOnOneRowFillTheSpanBetweenTheOuterOnes) {
    const std::vector<std::vector<std::pair<int, int>>> orders = {{{5, 7}, {25, 7}, {12, 7}},
                                                                  {{12, 7}, {5, 7}, {25, 7}},
                                                                  {{25, 7}, {12, 7}, {5, 7}},
                                                                  {{5, 7}, {5, 7}, {25, 7}}};
    for (const auto& corners : orders) {
        Frame f(32, 16);
        f.triangle({corners[0], corners[1], corners[2]});
        ASSERT_EQ(f.r.tri.d, 0);
        FillTriangle(f.r);
        EXPECT_EQ(f.rows(), std::vector<std::string>{"7:5-25"});
    }
}

TEST(FillTriangle, FlatTriangleTakesTheNearestCornerWithoutDividing) {
    // Corners at x 4, 20 and 10 on row 3 with three colours and intensities.
    Frame f(32, 8);
    f.triangle({{4, 3}, {20, 3}, {10, 3}}, 2.0f, {0x0000FF, 0x00FF00, 0xFF0000}, {255, 255, 0});
    f.r.tri.z[2] = 1.0f;
    FillTriangle(f.r);
    EXPECT_EQ(f.color(4, 3), 0x0000FFu);
    EXPECT_EQ(f.color(6, 3), 0x0000FFu);
    EXPECT_EQ(f.color(7, 3), 0x0000FFu); // 3 from corner 0 and 3 from corner 2
    EXPECT_EQ(f.color(8, 3), 0x3F0000u); // corner 2, intensity 0: a quarter
    EXPECT_FLOAT_EQ(f.depth(8, 3), 1.0f);
    EXPECT_EQ(f.color(14, 3), 0x3F0000u);
    EXPECT_EQ(f.color(15, 3), 0x00FF00u); // 5 from corners 1 and 2: corner 1
    EXPECT_FLOAT_EQ(f.depth(15, 3), 2.0f);
    // Corners on a slanted line (D = 0 too) are drawn the same way, row by row.
    Frame g(32, 32, SHADE_NEAREST);
    g.triangle({{0, 0}, {10, 10}, {20, 20}}, 1.0f, {0x0000FF, 0x00FF00, 0xFF0000}, {0, 0, 0});
    ASSERT_EQ(g.r.tri.d, 0);
    FillTriangle(g.r);
    EXPECT_EQ(g.color(2, 2), 0x00007Fu);
    EXPECT_EQ(g.color(12, 12), 0x007F00u);
    EXPECT_EQ(g.color(20, 20), 0x7F0000u);
}

TEST(FillTriangle, PartlyOutsideIsClippedToTheBuffer) {
    Frame f(16, 12);
    f.fill({{-30, -5}, {40, 6}, {5, 30}});
    for (int y = 0; y < f.h; ++y) {
        const std::string row = std::to_string(y);
        bool any = false;
        for (int x = 0; x < f.w; ++x) any |= f.drawn(x, y);
        EXPECT_TRUE(any) << row;
    }
    // Corners beyond the coordinate limit are refused rather than risking overflow.
    Frame g(16, 12);
    g.fill({{0, 0}, {RASTER_COORD_LIMIT + 1, 0}, {0, 10}});
    EXPECT_TRUE(g.rows().empty());
}

TEST(DepthTest, EqualDepthKeepsTheFirstAndNearerWins) {
    Frame f(32, 32);
    f.fill({{2, 2}, {20, 2}, {2, 20}}, 5.0f, {0x0000FF, 0x0000FF, 0x0000FF});
    f.fill({{4, 4}, {24, 4}, {4, 24}}, 5.0f, {0x00FF00, 0x00FF00, 0x00FF00});
    EXPECT_EQ(f.color(5, 5), 0x0000FFu);  // overlap: the first stays
    EXPECT_EQ(f.color(22, 5), 0x00FF00u); // second alone
    f.fill({{0, 0}, {30, 0}, {0, 30}}, 6.0f, {0xFF0000, 0xFF0000, 0xFF0000});
    EXPECT_EQ(f.color(5, 5), 0x0000FFu); // farther: hidden
    EXPECT_EQ(f.color(1, 1), 0xFF0000u);
    f.fill({{0, 0}, {30, 0}, {0, 30}}, 4.0f, {0x808080, 0x808080, 0x808080});
    EXPECT_EQ(f.color(5, 5), 0x808080u); // nearer: drawn over
    EXPECT_FLOAT_EQ(f.depth(5, 5), 4.0f);
}

// Light factors: 256 for full light, 64 (smooth) and 128 (nearest) without light; channels
// are multiplied and truncated.
TEST(ShadePixel, LightFactorsOfBothModes) {
    struct Case {
        int32_t mode;
        int16_t intensity;
        uint32_t expected; // for the colour 0x0381FF (blue 3, green 129, red 255)
    };
    const Case cases[] = {
        {SHADE_SMOOTH, 255, 0x0381FF},  // 256: unchanged
        {SHADE_SMOOTH, 0, 0x00203F},    // 64: 255/4, 129/4, 3/4
        {SHADE_SMOOTH, 1, 0x002040},    // (3 - 768) / 4 truncates to -191: 65
        {SHADE_SMOOTH, 128, 0x01509F},  // 160
        {SHADE_NEAREST, 255, 0x0381FF}, // 256 - 1/2 truncated: 256
        {SHADE_NEAREST, 0, 0x01407F},   // 128: halved
        {SHADE_NEAREST, 1, 0x014180},   // 256 - 255/2 = 129
    };
    for (const Case& c : cases) {
        Frame f(8, 8, c.mode);
        const int16_t i = c.intensity;
        f.triangle({{0, 0}, {7, 0}, {0, 7}}, 1.0f, {0x0381FF, 0x0381FF, 0x0381FF}, {i, i, i});
        ShadePixel(f.r, 1, 1);
        EXPECT_EQ(f.color(1, 1), c.expected) << "mode " << c.mode << " intensity " << i;
    }
}

TEST(ShadePixel, ChannelsOutsideTheRangeAreClampedNotWrapped) {
    // Red 255 at corners 0 and 1, blue 255 at corner 2; D = -400. At (10, 2), 8 rows past the
    // edge opposite corner 2, corner 2 weighs -0.4: red 357, blue -102.
    struct Case {
        int x, y;
        int16_t intensity[3];
        uint32_t expected;
    };
    const Case cases[] = {
        {10, 2, {255, 255, 255}, 0x0000FF},
        {10, 38, {255, 255, 255}, 0xFF0000}, // beyond corner 2: blue 357, red -102
        // Intensity -102 there: L = -12, so red 357 goes below 0 and blue -102 times -12
        // comes back positive: 1224 / 256 = 4.
        {10, 2, {0, 0, 255}, 0x040000},
    };
    for (const Case& c : cases) {
        Frame f(40, 40);
        f.triangle({{0, 10}, {20, 10}, {10, 30}}, 1.0f, {0x0000FF, 0x0000FF, 0xFF0000},
                   {c.intensity[0], c.intensity[1], c.intensity[2]});
        ShadePixel(f.r, c.x, c.y);
        EXPECT_EQ(f.color(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

TEST(ShadePixel, NearestCornerTiesGoToTheLowerCorner) {
    // (0,0), (12,12), (12,0): D = 144; A0 = 144 - 12x, A1 = 12y, A2 = 12x - 12y.
    Frame f(16, 16, SHADE_NEAREST);
    f.triangle({{0, 0}, {12, 12}, {12, 0}}, 1.0f, {0x0000FF, 0x00FF00, 0xFF0000}, {255, 255, 255});
    ASSERT_EQ(f.r.tri.d, 144);
    struct Pixel {
        int x, y;
        uint32_t color;
    };
    const Pixel pixels[] = {
        {8, 4, 0x0000FF},   // A0 = A1 = A2 = 48: corner 0
        {7, 5, 0x0000FF},   // A0 = A1 = 60 > A2 = 24: corner 0
        {6, 0, 0x0000FF},   // A0 = A2 = 72 > A1 = 0: corner 0
        {10, 5, 0x00FF00},  // A1 = A2 = 60 > A0 = 24: corner 1
        {6, 2, 0x0000FF},   // 72, 24, 48
        {11, 10, 0x00FF00}, // 12, 120, 12
        {11, 3, 0xFF0000},  // 12, 36, 96
    };
    for (const Pixel& p : pixels) {
        ShadePixel(f.r, p.x, p.y);
        EXPECT_EQ(f.color(p.x, p.y), p.color) << p.x << "," << p.y;
    }
    // The same triangle wound the other way (D < 0, a back face) takes the same corners, not
    // the farthest ones that comparing the negative numerators as they are would give.
    Frame g(16, 16, SHADE_NEAREST);
    g.triangle({{0, 0}, {12, 0}, {12, 12}}, 1.0f, {0x0000FF, 0xFF0000, 0x00FF00}, {255, 255, 255});
    ASSERT_EQ(g.r.tri.d, -144);
    for (const Pixel& p : {pixels[4], pixels[5], pixels[6]}) {
        ShadePixel(g.r, p.x, p.y);
        EXPECT_EQ(g.color(p.x, p.y), p.color) << p.x << "," << p.y;
    }
}

// The span loop that FillTriangle runs must give exactly what ShadePixel gives, pixel by pixel.
TEST(FillTriangle, SpanLoopMatchesThePixelArithmetic) {
    std::mt19937 rng(7);
    auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int mode : {SHADE_SMOOTH, SHADE_NEAREST}) {
        for (int n = 0; n < 400; ++n) {
            Frame fast(48, 40, mode), exact(48, 40, mode);
            // Mostly small triangles, some slivers and some far beyond the buffer.
            const int span = n % 5 == 0 ? 400 : n % 5 == 1 ? 3 : 60;
            RenderTriangle t;
            for (int k = 0; k < 3; ++k) {
                t.x[k] = coord(-span / 2, 48 + span / 2);
                t.y[k] = coord(-span / 2, 40 + span / 2);
                t.z[k] = std::uniform_real_distribution<float>(0.5f, 100.0f)(rng);
                t.intensity[k] = int16_t(coord(0, 255));
                t.color[k] = uint32_t(rng()) & 0xFFFFFF;
            }
            t.d = triangleArea2(t);
            fast.r.tri = exact.r.tri = t;
            FillTriangle(fast.r);
            for (int y = 0; y < fast.h; ++y)
                for (int x = 0; x < fast.w; ++x)
                    if (fast.drawn(x, y)) ShadePixel(exact.r, x, y);
            ASSERT_EQ(fast.colors, exact.colors) << "mode " << mode << " triangle " << n;
            ASSERT_EQ(fast.depths, exact.depths) << "mode " << mode << " triangle " << n;
        }
    }
}

TEST(DrawSpan, OrdersClipsAndIgnoresRowsOutside) {
    Frame f(10, 4);
    f.triangle({{0, 0}, {9, 0}, {0, 3}});
    DrawSpan(f.r, 12, 1, -3);
    DrawSpan(f.r, 2, -1, 5);
    DrawSpan(f.r, 2, 4, 5);
    DrawSpan(f.r, 10, 2, 20);
    DrawSpan(f.r, -5, 3, -1);
    EXPECT_EQ(f.rows(), std::vector<std::string>{"1:0-9"});
}

// ---- Mesh renderer -------------------------------------------------------------------------

constexpr int W = 64, H = 48;

// Orthographic, looking down -z: world (x, y, z) lands on screen (x + 32, 24 - y).
Camera topCamera() {
    Camera cam;
    setupOrthographic(cam, W, H, Point3(0, 0, 10), Point3(0, 0, -1), Point3(0, 1, 0), float(W),
                      1.0f);
    return cam;
}

ViewerMesh meshOf(const std::vector<Point3>& points, const std::vector<int32_t>& triangles) {
    ViewerMesh m;
    EXPECT_TRUE(m.create(int(points.size()), int(triangles.size() / 3)));
    for (size_t i = 0; i < points.size(); ++i) m.points[i] = points[i];
    for (size_t i = 0; i < triangles.size(); ++i) m.triangles[i] = triangles[i];
    return m;
}

TEST(RenderMeshImage, FacingTheCameraKeepsTheColoursExactly) {
    const Camera cam = topCamera();
    const ViewerMesh mesh = meshOf({{-20, 10, 0}, {-20, -10, 0}, {0, 10, 0}}, {0, 1, 2});
    const std::vector<uint32_t> colours(3, 0x3377BB);
    std::vector<uint32_t> image(W * H, 0xAFAFAF);
    MeshRenderBuffers buffers;
    MeshRenderStats stats;
    ASSERT_EQ(
        RenderMeshImage(cam, mesh, SHADE_SMOOTH, colours.data(), image.data(), buffers, &stats), 1);
    EXPECT_EQ(stats.faces, 1);
    // Screen corners (12, 14), (12, 34), (32, 14): the normal points at the camera.
    EXPECT_EQ(image[14 * W + 12], 0x3377BBu);
    EXPECT_EQ(image[20 * W + 20], 0x3377BBu);
    EXPECT_EQ(image[34 * W + 12], 0x3377BBu);
    EXPECT_EQ(image[34 * W + 13], 0xAFAFAFu);
    EXPECT_FLOAT_EQ(buffers.depths[20 * W + 20], 10.0f);
    EXPECT_GT(stats.pixels, 200);
}

TEST(RenderMeshImage, TiltedFaceGetsTheHeadlightIntensity) {
    // Normal (0, -0.8, 0.6): light 0.6, intensity 153; smooth factor 256 - 77 = 179, nearest
    // factor 256 - 51 = 205.
    const Camera cam = topCamera();
    const ViewerMesh mesh = meshOf({{-10, -6, -8}, {10, -6, -8}, {0, 6, 8}}, {0, 1, 2});
    const std::vector<uint32_t> colours(3, 0x0000FF);
    std::vector<uint32_t> image(W * H, 0);
    ASSERT_EQ(RenderMeshImage(cam, mesh, SHADE_SMOOTH, colours.data(), image.data()), 1);
    EXPECT_EQ(image[24 * W + 32], 255u * 179 / 256);
    ASSERT_EQ(RenderMeshImage(cam, mesh, SHADE_NEAREST, colours.data(), image.data()), 1);
    EXPECT_EQ(image[24 * W + 32], 255u * 205 / 256);
}

TEST(RenderMeshImage, CornerBeyondTheGuardBandDropsItsFaces) {
    // Two faces; the second reaches to the right. At x = 5W it leaves the guard band and the
    // whole face goes, though most of it would be on screen; one pixel less and it is drawn.
    const Camera cam = topCamera();
    for (int reach : {5 * W - 1, 5 * W}) {
        const float farX = float(reach - 32);
        const ViewerMesh mesh = meshOf({{-30, 20, 0},
                                        {-30, 10, 0},
                                        {-20, 20, 0},
                                        {-10, 0, 0},
                                        {-10, -10, 0},
                                        {farX, 0.0f, 0.0f}},
                                       {0, 1, 2, 3, 4, 5});
        const std::vector<uint32_t> colours = {0xFF, 0xFF, 0xFF, 0xFF00, 0xFF00, 0xFF00};
        std::vector<uint32_t> image(W * H, 0);
        MeshRenderBuffers buffers;
        MeshRenderStats stats;
        ASSERT_EQ(
            RenderMeshImage(cam, mesh, SHADE_SMOOTH, colours.data(), image.data(), buffers, &stats),
            1);
        EXPECT_EQ(image[5 * W + 3], 0xFFu) << reach;
        const bool drawn = image[25 * W + 23] == 0xFF00u;
        EXPECT_EQ(drawn, reach < 5 * W) << reach;
        EXPECT_EQ(stats.skippedFaces, reach < 5 * W ? 0 : 1);
    }
}

TEST(RenderMeshImage, SkipsFacesWithBadIndicesAndRefusesMissingColours) {
    const Camera cam = topCamera();
    const ViewerMesh mesh = meshOf({{-20, 10, 0}, {0, 10, 0}, {-20, -10, 0}}, {0, 1, 3, 0, 1, 2});
    const std::vector<uint32_t> colours(3, 0x123456);
    std::vector<uint32_t> image(W * H, 0);
    MeshRenderBuffers buffers;
    MeshRenderStats stats;
    ASSERT_EQ(
        RenderMeshImage(cam, mesh, SHADE_SMOOTH, colours.data(), image.data(), buffers, &stats), 1);
    EXPECT_EQ(stats.faces, 1);
    EXPECT_EQ(stats.skippedFaces, 1);
    EXPECT_EQ(RenderMeshImage(cam, mesh, SHADE_SMOOTH, nullptr, image.data()), 0);
}

// ---- Legend ------------------------------------------------------------------------------

TEST(DrawWeightLegend, RampShadowAndFace) {
    const int w = 64, h = 60, b = 60;
    std::vector<uint32_t> image(w * h, UNTOUCHED);
    InfluenceColors ic;
    DrawWeightLegend(image.data(), w, h, b, ic, 0xAFAFAF);
    auto at = [&](int x, int y) { return image[size_t(y) * w + size_t(x)]; };
    EXPECT_EQ(at(47, b - 6), 0u);  // shadow corner
    EXPECT_EQ(at(44, b - 37), 0u); // shadow beside the face
    EXPECT_EQ(at(48, b - 6), UNTOUCHED);
    EXPECT_EQ(at(4, b - 41), 0u); // face border
    EXPECT_EQ(at(43, b - 10), 0u);
    EXPECT_EQ(at(5, b - 40), 0xAFAFAFu);            // face inside
    EXPECT_EQ(at(7, b - 13), ic.gradientColors[0]); // column 0: one pixel
    EXPECT_EQ(at(7, b - 14), 0xAFAFAFu);
    EXPECT_EQ(at(9, b - 13), ic.gradientColors[0]);  // columns 0..2 show 0 %
    EXPECT_EQ(at(40, b - 38), ic.gradientColors[5]); // last column: full height
    EXPECT_EQ(at(39, b - 13), ic.gradientColors[5]);
    EXPECT_EQ(at(40, b - 39), 0xAFAFAFu);
    // Column i reaches up to row bottom - 26 i / 34.
    EXPECT_EQ(at(7 + 17, b - 13 - 13), gradientColor(ic, 15.0f / 30.0f));
    EXPECT_EQ(at(7 + 17, b - 13 - 14), 0xAFAFAFu);
}

TEST(DrawWeightLegend, DrawsNothingOnceAPartLeavesTheImage) {
    struct Case {
        int bottom;
        bool shadow, face;
    };
    // The shadow needs B >= 37, the face B >= 41, the shadow's bottom B - 6 < 48.
    const Case cases[] = {{30, false, false}, {36, false, false}, {37, true, false},
                          {40, true, false},  {41, true, true},   {53, true, true},
                          {54, false, false}};
    for (const Case& c : cases) {
        const int w = 64, h = 48;
        std::vector<uint32_t> image(w * h, UNTOUCHED);
        DrawWeightLegend(image.data(), w, h, c.bottom, InfluenceColors(), 0x00AA00);
        bool shadow = false, face = false;
        for (uint32_t p : image) shadow |= p == 0, face |= p == 0x00AA00;
        EXPECT_EQ(shadow, c.shadow) << c.bottom;
        EXPECT_EQ(face, c.face) << c.bottom;
    }
}

} // namespace
