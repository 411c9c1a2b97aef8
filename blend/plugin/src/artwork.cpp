// The Blend plug-in's pictures, drawn when the tables are built: the link cursor and the About
// picture.
//
// The About picture shows what the modifier does: a bent limb whose two straight parts meet in
// a sharp crease (drawn as a dashed outline) and the smoothed skin around them (a smooth
// minimum of the two parts' distance fields, shaded as a raised surface), under the name in a
// block font, with a mail badge in the About box's hot rectangle. Its colours are reduced to a
// 252-colour cube, as a 256-colour picture.
#include "foundation/artwork.h"
#include "blendplugin/resource.h"
#include "blendplugin/resources.h"
#include "foundation/aboutbox.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace foundation;

namespace blendplugin {

namespace {

// ---- The link cursor: a pointing hand, the finger tip at (3, 0) ------------------------------

const std::vector<std::string> LINK_CURSOR_ROWS = {
    "..XX............................", ".XooX...........................",
    ".XooX...........................", ".XooX...........................",
    ".XooX...........................", ".XooXXX.........................",
    ".XooXooXXX......................", ".XooXooXooXX....................",
    ".XooXooXooXoX...................", "XXooooooooXooX..................",
    "XoXoooooooooooX.................", "XooXooooooooooX.................",
    ".XooooooooooooX.................", "..XoooooooooooX.................",
    "..XooooooooooX..................", "...XoooooooooX..................",
    "...XoooooooooX..................", "....XoooooooX...................",
    "....XXXXXXXXX...................",
};

// ---- Drawing ----------------------------------------------------------------------------------

using artwork::Canvas;
using artwork::distanceToSegment;
using artwork::mix;

// The limb: two capsules meeting at the elbow.
constexpr double SHOULDER_X = 34, SHOULDER_Y = 96;
constexpr double ELBOW_X = 112, ELBOW_Y = 196;
constexpr double WRIST_X = 186, WRIST_Y = 72;
constexpr double RADIUS = 24;
constexpr double SMOOTHING = 34;

double upperArm(double x, double y) {
    return distanceToSegment(x, y, SHOULDER_X, SHOULDER_Y, ELBOW_X, ELBOW_Y) - RADIUS;
}
double foreArm(double x, double y) {
    return distanceToSegment(x, y, ELBOW_X, ELBOW_Y, WRIST_X, WRIST_Y) - RADIUS;
}
// The smooth minimum: the crease between the two parts filled, as the modifier fills it.
double blendedLimb(double x, double y) {
    double a = upperArm(x, y), b = foreArm(x, y);
    double h = std::clamp(0.5 + 0.5 * (b - a) / SMOOTHING, 0.0, 1.0);
    return b + (a - b) * h - SMOOTHING * h * (1.0 - h);
}
// Height of the limb's surface over the picture, as if each cross-section were round.
double limbHeight(double x, double y) {
    double d = blendedLimb(x, y);
    if (d >= 0) return 0;
    double depth = std::min(-d, RADIUS);
    return std::sqrt(std::max(0.0, RADIUS * RADIUS - (RADIUS - depth) * (RADIUS - depth)));
}

void drawBackground(Canvas& pic) {
    const COLORREF top = RGB(18, 28, 58), bottom = RGB(44, 86, 120);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            COLORREF c = mix(top, bottom, double(y) / (pic.height - 1));
            // A faint grid: the mesh being smoothed.
            if (x % 24 == 0 || y % 24 == 0) c = mix(c, RGB(90, 140, 170), 0.18);
            pic.plot(x, y, c);
        }
}

void drawLimb(Canvas& pic) {
    const COLORREF skin = RGB(236, 178, 136), shadow = RGB(120, 62, 48);
    // Light from the upper left, a little toward the viewer.
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < 200; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double d = blendedLimb(cx, cy);
            if (d > 1.0) continue;
            double gx = (limbHeight(cx + 1, cy) - limbHeight(cx - 1, cy)) / 2;
            double gy = (limbHeight(cx, cy + 1) - limbHeight(cx, cy - 1)) / 2;
            double nx = -gx, ny = -gy, nz = 1.0;
            double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            double light = std::max(0.0, (nx * lx + ny * ly + nz * lz) / len);
            COLORREF c = mix(shadow, skin, 0.25 + 0.75 * light);
            // A one-pixel soft edge.
            pic.blend(x, y, c, d < 0 ? 1.0 : 1.0 - d);
        }
    // The crease before smoothing: the outline of the plain union of the two parts, dashed.
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < 200; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double d = std::min(upperArm(cx, cy), foreArm(cx, cy));
            if (std::fabs(d) < 0.9 && ((x + y) / 5) % 2 == 0)
                pic.blend(x, y, RGB(150, 20, 30), 0.9);
        }
    // The two bones inside.
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < 200; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double d = std::min(distanceToSegment(cx, cy, SHOULDER_X, SHOULDER_Y, ELBOW_X, ELBOW_Y),
                                distanceToSegment(cx, cy, ELBOW_X, ELBOW_Y, WRIST_X, WRIST_Y));
            if (d < 2.5) pic.blend(x, y, RGB(250, 246, 228), std::min(1.0, 2.5 - d));
        }
}

// The mail badge, filling the About box's hot rectangle.
void drawBadge(Canvas& pic) {
    const RECT r = ABOUT_HOT_RECT;
    const COLORREF face = RGB(226, 236, 242), rim = RGB(30, 60, 96), letter = RGB(200, 60, 40);
    const double radius = 10;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            // Distance outside the rounded rectangle.
            double qx = std::max(
                {double(r.left) + radius - (x + 0.5), (x + 0.5) - (double(r.right) - radius), 0.0});
            double qy = std::max(
                {double(r.top) + radius - (y + 0.5), (y + 0.5) - (double(r.bottom) - radius), 0.0});
            double out = std::hypot(qx, qy) - radius;
            if (out > 0.5) continue;
            pic.plot(x, y, out > -2.5 ? rim : face);
        }
    // An envelope: its box and the flap's two lines.
    const int ex0 = int(r.left) + 16, ex1 = int(r.right) - 16;
    const int ey0 = int(r.top) + 22, ey1 = int(r.bottom) - 22;
    const int mx = (ex0 + ex1) / 2, my = (ey0 + ey1) / 2 + 4;
    for (int x = ex0; x <= ex1; ++x)
        for (int t = 0; t < 2; ++t) pic.plot(x, ey0 + t, letter), pic.plot(x, ey1 - t, letter);
    for (int y = ey0; y <= ey1; ++y)
        for (int t = 0; t < 2; ++t) pic.plot(ex0 + t, y, letter), pic.plot(ex1 - t, y, letter);
    for (int x = ex0; x <= ex1; ++x) {
        double f = x <= mx ? double(x - ex0) / (mx - ex0) : double(ex1 - x) / (ex1 - mx);
        int y = ey0 + int(std::lround(f * (my - ey0)));
        pic.plot(x, y, letter), pic.plot(x, y + 1, letter);
    }
}

} // namespace

std::vector<CursorResource> blendCursors() {
    return {{IDCUR_LINK, 3, 0, LINK_CURSOR_ROWS}};
}

std::vector<BitmapResource> blendBitmaps() {
    Canvas pic(BLEND_ABOUT_WIDTH, BLEND_ABOUT_HEIGHT);
    drawBackground(pic);
    drawLimb(pic);
    const COLORREF title = RGB(246, 232, 196), caption = RGB(170, 214, 236);
    artwork::drawText(pic, "BLEND", 262, 30, 9, title, artwork::TextShadow{RGB(8, 12, 24), 4});
    artwork::drawText(pic, "SMOOTHING MODIFIER", 264, 110, 2, caption);
    artwork::drawText(pic, "FOR TENDRAL", 264, 130, 2, caption);
    drawBadge(pic);
    // The colour cube: 6 levels of red, 7 of green and 6 of blue.
    artwork::reduceToColourCube(pic, 6, 7, 6);
    BitmapResource about{IDB_ABOUT, pic.width, pic.height, std::move(pic.pixels)};
    return {about};
}

} // namespace blendplugin
