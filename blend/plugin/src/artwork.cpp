// The Blend plug-in's pictures, drawn when the tables are built: the link cursor and the About
// picture.
//
// The About picture shows what the modifier does: a bent limb whose two straight parts meet in
// a sharp crease (drawn as a dashed outline) and the smoothed skin around them (a smooth
// minimum of the two parts' distance fields, shaded as a raised surface), under the name in a
// block font, with a mail badge in the About box's hot rectangle. Its colours are reduced to a
// 252-colour cube, as a 256-colour picture.
#include "blendplugin/resource.h"
#include "blendplugin/resources.h"
#include "foundation/aboutbox.h"

#include <algorithm>
#include <cmath>
#include <string>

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

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Picture {
    int w, h;
    std::vector<Rgb> px;
    Picture(int width, int height) : w(width), h(height), px(size_t(width * height)) {}
    void put(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = c;
    }
    void blend(int x, int y, Rgb c, double alpha) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        Rgb& p = px[size_t(y * w + x)];
        p = mix(p, c, std::clamp(alpha, 0.0, 1.0));
    }
};

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

// The limb: two capsules meeting at the elbow.
constexpr double SHOULDER_X = 34, SHOULDER_Y = 96;
constexpr double ELBOW_X = 112, ELBOW_Y = 196;
constexpr double WRIST_X = 186, WRIST_Y = 72;
constexpr double RADIUS = 24;
constexpr double SMOOTHING = 34;

double upperArm(double x, double y) {
    return segmentDistance(x, y, SHOULDER_X, SHOULDER_Y, ELBOW_X, ELBOW_Y) - RADIUS;
}
double foreArm(double x, double y) {
    return segmentDistance(x, y, ELBOW_X, ELBOW_Y, WRIST_X, WRIST_Y) - RADIUS;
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

void drawBackground(Picture& pic) {
    const Rgb top{18, 28, 58}, bottom{44, 86, 120};
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            Rgb c = mix(top, bottom, double(y) / (pic.h - 1));
            // A faint grid: the mesh being smoothed.
            if (x % 24 == 0 || y % 24 == 0) c = mix(c, Rgb{90, 140, 170}, 0.18);
            pic.put(x, y, c);
        }
}

void drawLimb(Picture& pic) {
    const Rgb skin{236, 178, 136}, shadow{120, 62, 48};
    // Light from the upper left, a little toward the viewer.
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < 200; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double d = blendedLimb(cx, cy);
            if (d > 1.0) continue;
            double gx = (limbHeight(cx + 1, cy) - limbHeight(cx - 1, cy)) / 2;
            double gy = (limbHeight(cx, cy + 1) - limbHeight(cx, cy - 1)) / 2;
            double nx = -gx, ny = -gy, nz = 1.0;
            double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            double light = std::max(0.0, (nx * lx + ny * ly + nz * lz) / len);
            Rgb c = mix(shadow, skin, 0.25 + 0.75 * light);
            // A one-pixel soft edge.
            pic.blend(x, y, c, d < 0 ? 1.0 : 1.0 - d);
        }
    // The crease before smoothing: the outline of the plain union of the two parts, dashed.
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < 200; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double d = std::min(upperArm(cx, cy), foreArm(cx, cy));
            if (std::fabs(d) < 0.9 && ((x + y) / 5) % 2 == 0)
                pic.blend(x, y, Rgb{150, 20, 30}, 0.9);
        }
    // The two bones inside.
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < 200; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            double d = std::min(segmentDistance(cx, cy, SHOULDER_X, SHOULDER_Y, ELBOW_X, ELBOW_Y),
                                segmentDistance(cx, cy, ELBOW_X, ELBOW_Y, WRIST_X, WRIST_Y));
            if (d < 2.5) pic.blend(x, y, Rgb{250, 246, 228}, std::min(1.0, 2.5 - d));
        }
}

// A 5 x 7 block font for the letters the picture uses.
struct Glyph {
    char c;
    const char* rows[7];
};
const Glyph FONT[] = {
    {'A', {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
    {'B', {"XXXX.", "X...X", "X...X", "XXXX.", "X...X", "X...X", "XXXX."}},
    {'D', {"XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."}},
    {'E', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"}},
    {'F', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "X...."}},
    {'G', {".XXX.", "X...X", "X....", "X.XXX", "X...X", "X...X", ".XXX."}},
    {'H', {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
    {'I', {".XXX.", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."}},
    {'L', {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"}},
    {'M', {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"}},
    {'N', {"X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"}},
    {'O', {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."}},
    {'R', {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}},
    {'S', {".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."}},
    {'T', {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."}},
};

const Glyph* findGlyph(char c) {
    for (const Glyph& g : FONT)
        if (g.c == c) return &g;
    return nullptr;
}

// Text with its top left at (x, y), each font pixel a scale x scale block; a drop shadow
// offset by shadowOffset pixels when it is not 0.
void drawText(Picture& pic, const std::string& text, int x, int y, int scale, Rgb colour,
              int shadowOffset) {
    for (int pass = shadowOffset ? 0 : 1; pass < 2; ++pass) {
        int off = pass == 0 ? shadowOffset : 0;
        Rgb c = pass == 0 ? Rgb{8, 12, 24} : colour;
        int pen = x;
        for (char ch : text) {
            if (const Glyph* g = findGlyph(ch))
                for (int r = 0; r < 7; ++r)
                    for (int k = 0; k < 5; ++k)
                        if (g->rows[r][k] == 'X')
                            for (int dy = 0; dy < scale; ++dy)
                                for (int dx = 0; dx < scale; ++dx)
                                    pic.put(pen + k * scale + dx + off, y + r * scale + dy + off,
                                            c);
            pen += 6 * scale;
        }
    }
}

// The mail badge, filling the About box's hot rectangle.
void drawBadge(Picture& pic) {
    const RECT r = ABOUT_HOT_RECT;
    const Rgb face{226, 236, 242}, rim{30, 60, 96}, letter{200, 60, 40};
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
            pic.put(x, y, out > -2.5 ? rim : face);
        }
    // An envelope: its box and the flap's two lines.
    const int ex0 = int(r.left) + 16, ex1 = int(r.right) - 16;
    const int ey0 = int(r.top) + 22, ey1 = int(r.bottom) - 22;
    const int mx = (ex0 + ex1) / 2, my = (ey0 + ey1) / 2 + 4;
    for (int x = ex0; x <= ex1; ++x)
        for (int t = 0; t < 2; ++t) pic.put(x, ey0 + t, letter), pic.put(x, ey1 - t, letter);
    for (int y = ey0; y <= ey1; ++y)
        for (int t = 0; t < 2; ++t) pic.put(ex0 + t, y, letter), pic.put(ex1 - t, y, letter);
    for (int x = ex0; x <= ex1; ++x) {
        double f = x <= mx ? double(x - ex0) / (mx - ex0) : double(ex1 - x) / (ex1 - mx);
        int y = ey0 + int(std::lround(f * (my - ey0)));
        pic.put(x, y, letter), pic.put(x, y + 1, letter);
    }
}

// The colour cube: 6 levels of red, 7 of green and 6 of blue, with a 4 x 4 ordered dither so
// that the gradients do not break into bands.
COLORREF reduce(Rgb c, int x, int y) {
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double threshold = (BAYER[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    auto level = [threshold](double v, int levels) {
        double steps = std::clamp(v, 0.0, 255.0) / 255.0 * (levels - 1);
        int k = std::clamp(int(std::lround(steps + threshold)), 0, levels - 1);
        return int(std::lround(k * 255.0 / (levels - 1)));
    };
    return RGB(level(c.r, 6), level(c.g, 7), level(c.b, 6));
}

} // namespace

std::vector<CursorResource> blendCursors() {
    return {{IDCUR_LINK, 3, 0, LINK_CURSOR_ROWS}};
}

std::vector<BitmapResource> blendBitmaps() {
    Picture pic(BLEND_ABOUT_WIDTH, BLEND_ABOUT_HEIGHT);
    drawBackground(pic);
    drawLimb(pic);
    drawText(pic, "BLEND", 262, 30, 9, Rgb{246, 232, 196}, 4);
    drawText(pic, "SMOOTHING MODIFIER", 264, 110, 2, Rgb{170, 214, 236}, 0);
    drawText(pic, "FOR TENDRAL", 264, 130, 2, Rgb{170, 214, 236}, 0);
    drawBadge(pic);
    BitmapResource about{IDB_ABOUT, pic.w, pic.h, {}};
    about.pixels.reserve(pic.px.size());
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            about.pixels.push_back(reduce(pic.px[size_t(y * pic.w + x)], x, y));
    return {about};
}
