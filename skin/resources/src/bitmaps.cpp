// Bitmaps of the skin plug-in, drawn when the tables are built: the strip of twelve 16 x 16
// panel icons with its mask, and the About picture.
//
// The icons are composed from a few shapes (bones, the mouse arrow, vertex squares, the
// prohibition sign, arrows, a list) rasterised at pixel centres. The About picture is a bent
// arm whose two bones carry a skin coloured by the influence gradient, under the product's
// name in a block font, with the contact badge in the About box's hot rectangle; its colours
// are reduced to a 252-colour cube, as a 256-colour picture.
#include "foundation/artwork.h"
#include "skinres/resource.h"
#include "skinres/resources.h"

#include <algorithm>
#include <cmath>

namespace skinres {

using namespace foundation;

namespace {

constexpr COLORREF rgb(int r, int g, int b) {
    return RGB(r, g, b);
}

constexpr COLORREF BLACK = rgb(0, 0, 0);
constexpr COLORREF WHITE = rgb(255, 255, 255);
constexpr COLORREF IVORY = rgb(236, 232, 214);
constexpr COLORREF GREEN = rgb(40, 200, 60);
constexpr COLORREF DARK_GREEN = rgb(0, 120, 20);
constexpr COLORREF RED = rgb(230, 20, 20);
constexpr COLORREF GREY = rgb(128, 128, 128);

struct Vec {
    double x, y;
};

double distToSegment(Vec p, Vec a, Vec b) {
    return artwork::distanceToSegment(p.x, p.y, a.x, a.y, b.x, b.y);
}
double dist(Vec a, Vec b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A picture with a transparency flag per pixel.
struct Canvas {
    int w, h;
    std::vector<COLORREF> px;
    std::vector<char> set;
    Canvas(int width, int height)
        : w(width), h(height), px(size_t(width * height), BLACK), set(size_t(width * height), 0) {}
    void plot(int x, int y, COLORREF c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        px[size_t(y * w + x)] = c;
        set[size_t(y * w + x)] = 1;
    }
    bool isSet(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && set[size_t(y * w + x)];
    }
    COLORREF at(int x, int y) const { return px[size_t(y * w + x)]; }
    // Every pixel whose centre satisfies inside, in colour c, with a one-pixel black outline
    // around the shape when outline is set.
    template <class F> void shape(F inside, COLORREF c, bool outline = true) {
        std::vector<char> mask(size_t(w * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inside(Vec{x + 0.5, y + 0.5})) mask[size_t(y * w + x)] = 1;
        if (outline)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (mask[size_t(y * w + x)]) continue;
                    bool edge = false;
                    for (int dy = -1; dy <= 1 && !edge; ++dy)
                        for (int dx = -1; dx <= 1 && !edge; ++dx) {
                            int nx = x + dx, ny = y + dy;
                            if ((dx == 0 || dy == 0) && nx >= 0 && ny >= 0 && nx < w && ny < h &&
                                mask[size_t(ny * w + nx)] == 1)
                                edge = true;
                        }
                    if (edge) plot(x, y, BLACK);
                }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (mask[size_t(y * w + x)]) plot(x, y, c);
    }
    void glyph(const std::vector<std::string>& rows, int x0, int y0, COLORREF (*palette)(char)) {
        for (int r = 0; r < int(rows.size()); ++r)
            for (int k = 0; k < int(rows[r].size()); ++k)
                if (rows[r][k] != '.') plot(x0 + k, y0 + r, palette(rows[r][k]));
    }
};

// A bone from a to b: a shaft with two knobs at each end.
void bone(Canvas& c, Vec a, Vec b, COLORREF color, double shaft = 0.9, double knob = 1.25) {
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    double nx = -dy / len, ny = dx / len, ux = dx / len, uy = dy / len;
    double off = knob * 0.85;
    Vec knobs[4] = {{a.x + nx * off + ux * 0.4, a.y + ny * off + uy * 0.4},
                    {a.x - nx * off + ux * 0.4, a.y - ny * off + uy * 0.4},
                    {b.x + nx * off - ux * 0.4, b.y + ny * off - uy * 0.4},
                    {b.x - nx * off - ux * 0.4, b.y - ny * off - uy * 0.4}};
    c.shape(
        [&](Vec p) {
            if (distToSegment(p, a, b) <= shaft) return true;
            for (const Vec& k : knobs)
                if (dist(p, k) <= knob) return true;
            return false;
        },
        color);
}

COLORREF iconPalette(char ch) {
    switch (ch) {
    case 'o':
        return WHITE;
    case 'G':
        return GREEN;
    case 'R':
        return RED;
    case 'a':
        return GREY;
    default:
        return BLACK;
    }
}

// The mouse arrow, its tip at the top left.
const std::vector<std::string> ARROW = {
    "X......", "XX.....", "XoX....", "XooX...", "XoooX..", "XooooX.",
    "XoooXXX", "XoXoX..", "XX.XoX.", "....XoX", ".....X.",
};

// A square of mesh edges with its four corner points in the colours given.
void vertexSquare(Canvas& c, const COLORREF corners[4]) {
    for (int i = 3; i <= 12; ++i) {
        c.plot(i, 3, GREY), c.plot(i, 12, GREY);
        c.plot(3, i, GREY), c.plot(12, i, GREY);
    }
    const int cx[4] = {3, 12, 12, 3}, cy[4] = {3, 3, 12, 12};
    for (int k = 0; k < 4; ++k)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                bool rim = dx != 0 || dy != 0;
                c.plot(cx[k] + dx, cy[k] + dy, rim ? BLACK : corners[k]);
            }
    for (int k = 0; k < 4; ++k) c.plot(cx[k], cy[k], corners[k]);
    // Fatter points: a plus of the corner colour inside the black rim.
    for (int k = 0; k < 4; ++k) {
        c.plot(cx[k] - 1, cy[k], corners[k]), c.plot(cx[k] + 1, cy[k], corners[k]);
        c.plot(cx[k], cy[k] - 1, corners[k]), c.plot(cx[k], cy[k] + 1, corners[k]);
    }
}

// A red circle with a bar, centred at (x, y).
void prohibition(Canvas& c, double x, double y, double r) {
    Vec m{x, y};
    double d = r * 0.7071;
    c.shape(
        [&](Vec p) {
            double e = dist(p, m);
            return (e <= r && e >= r - 1.6) ||
                   (e <= r && distToSegment(p, {x - d, y - d}, {x + d, y + d}) <= 0.8);
        },
        RED, false);
}

void crossedBones(Canvas& c, COLORREF first, COLORREF second) {
    bone(c, {2.5, 2.5}, {13.5, 13.5}, first);
    bone(c, {13.5, 2.5}, {2.5, 13.5}, second);
}

Canvas icon(int index) {
    Canvas c(16, 16);
    switch (index) {
    case ICON_SELECT_ALL_BONES:
        crossedBones(c, WHITE, WHITE);
        break;
    case ICON_DESELECT_ALL_BONES:
        crossedBones(c, GREEN, GREEN);
        break;
    case ICON_INVERT_BONES:
        crossedBones(c, WHITE, GREEN);
        break;
    case ICON_PICK_BONES:
        bone(c, {2.5, 12.5}, {11.5, 3.5}, GREEN);
        c.glyph(ARROW, 9, 5, iconPalette);
        break;
    case ICON_UNLINKED_BONES:
        bone(c, {2.5, 2.0}, {2.5, 14.0}, WHITE, 0.8, 1.1);
        bone(c, {13.5, 2.0}, {13.5, 14.0}, WHITE, 0.8, 1.1);
        bone(c, {8.0, 2.0}, {8.0, 14.0}, GREEN, 0.8, 1.1);
        break;
    case ICON_BONES_BY_NAME:
        c.shape([](Vec p) { return p.x > 1 && p.x < 12 && p.y > 1 && p.y < 14; }, WHITE);
        for (int row = 0; row < 4; ++row)
            for (int x = 3; x < 10; ++x) c.plot(x, 3 + 3 * row, row == 1 ? GREEN : GREY);
        c.glyph(ARROW, 9, 5, iconPalette);
        break;
    case ICON_SELECT_ALL_VERTICES: {
        const COLORREF k[4] = {RED, RED, RED, RED};
        vertexSquare(c, k);
        break;
    }
    case ICON_DESELECT_ALL_VERTICES: {
        const COLORREF k[4] = {WHITE, WHITE, WHITE, WHITE};
        vertexSquare(c, k);
        break;
    }
    case ICON_INVERT_VERTICES: {
        const COLORREF k[4] = {RED, WHITE, RED, WHITE};
        vertexSquare(c, k);
        break;
    }
    case ICON_EXCLUDE:
        bone(c, {2.5, 13.5}, {13.5, 2.5}, WHITE);
        prohibition(c, 8.0, 8.0, 6.5);
        break;
    case ICON_INCLUDE:
        bone(c, {8.0, 2.5}, {8.0, 13.5}, WHITE, 0.8, 1.1);
        // Arrows from both sides pointing at the bone.
        for (int s = -1; s <= 1; s += 2) {
            double tip = 8.0 + s * 2.6;
            c.shape(
                [&](Vec p) {
                    double along = (p.x - tip) * s; // distance back from the tip
                    if (along < 0 || along > 5.2) return false;
                    if (along < 3.2) return std::abs(p.y - 8.0) <= along + 0.3;
                    return std::abs(p.y - 8.0) <= 1.0;
                },
                GREEN, false);
        }
        break;
    case ICON_UNLINKED_VERTICES:
        crossedBones(c, GREEN, GREEN);
        prohibition(c, 8.0, 8.0, 6.5);
        break;
    }
    return c;
}

// ---- The About picture ------------------------------------------------------------------------

constexpr int ABOUT_W = 546;
constexpr int ABOUT_H = 256;

// The influence gradient of the visualisation (blue, cyan, green, yellow, orange, red).
COLORREF gradient(double w) {
    static const double stops[6][3] = {{0, 0, 255},   {0, 255, 255}, {0, 255, 0},
                                       {255, 255, 0}, {255, 128, 0}, {255, 0, 0}};
    w = std::clamp(w, 0.0, 1.0) * 5.0;
    int s = std::min(int(w), 4);
    double f = w - s;
    auto channel = [&](int k) {
        return int(std::lround(stops[s][k] + (stops[s + 1][k] - stops[s][k]) * f));
    };
    return rgb(channel(0), channel(1), channel(2));
}

BitmapResource aboutPicture() {
    artwork::Canvas pic(ABOUT_W, ABOUT_H);
    // Night-blue to teal background with a soft glow behind the arm.
    for (int y = 0; y < ABOUT_H; ++y)
        for (int x = 0; x < ABOUT_W; ++x) {
            double t = double(y) / (ABOUT_H - 1);
            double glow =
                std::exp(-(std::pow((x - 430) / 170.0, 2) + std::pow((y - 140) / 120.0, 2)));
            auto level = [](double v) { return int(std::lround(v)); };
            pic.plot(x, y,
                     rgb(level(14 + 16 * t + 40 * glow), level(22 + 60 * t + 60 * glow),
                         level(52 + 50 * t + 70 * glow)));
        }

    // The arm: shoulder, elbow, wrist; the skin is coloured by the forearm's share of weight.
    const Vec shoulder{340, 96}, elbow{432, 178}, wrist{522, 112};
    for (int y = 0; y < ABOUT_H; ++y)
        for (int x = 0; x < ABOUT_W; ++x) {
            Vec p{x + 0.5, y + 0.5};
            double d1 = distToSegment(p, shoulder, elbow), d2 = distToSegment(p, elbow, wrist);
            double radius = 36.0 - 0.06 * std::min(dist(p, shoulder), 160.0);
            double d = std::min(d1, d2);
            if (d > radius) continue;
            double w = d1 / (d1 + d2 + 1e-9); // 0 near the upper arm, 1 near the forearm
            double edge = std::clamp((radius - d) / 4.0, 0.0, 1.0);
            double shade = 0.55 + 0.45 * (1.0 - d / radius);
            pic.blend(x, y, artwork::mix(BLACK, gradient(w), shade), 0.7 * edge);
        }
    // The bones inside, ivory with a dark rim.
    auto drawBone = [&](Vec a, Vec b2) {
        double dx = b2.x - a.x, dy = b2.y - a.y, len = std::hypot(dx, dy);
        double nx = -dy / len, ny = dx / len, ux = dx / len, uy = dy / len;
        Vec k[4] = {{a.x + nx * 6 + ux * 3, a.y + ny * 6 + uy * 3},
                    {a.x - nx * 6 + ux * 3, a.y - ny * 6 + uy * 3},
                    {b2.x + nx * 6 - ux * 3, b2.y + ny * 6 - uy * 3},
                    {b2.x - nx * 6 - ux * 3, b2.y - ny * 6 - uy * 3}};
        for (int y = 0; y < ABOUT_H; ++y)
            for (int x = 0; x < ABOUT_W; ++x) {
                Vec p{x + 0.5, y + 0.5};
                double d = distToSegment(p, a, b2) - 4.0;
                for (const Vec& kk : k) d = std::min(d, dist(p, kk) - 6.5);
                if (d <= 0) {
                    double s = 0.75 + 0.25 * std::clamp(-d / 5.0, 0.0, 1.0);
                    pic.plot(x, y, artwork::mix(BLACK, IVORY, s));
                } else if (d <= 1.5) {
                    pic.blend(x, y, rgb(40, 30, 20), 0.9);
                }
            }
    };
    drawBone(shoulder, elbow);
    drawBone(elbow, wrist);

    // Texts.
    const COLORREF caption = rgb(170, 220, 230);
    // The title's shadow half covers what is below it, half a cell down and right.
    artwork::drawText(pic, "TENDRAL 2", 24, 30, 6, rgb(250, 246, 230),
                      artwork::TextShadow{BLACK, 6 / 2 + 1, 0.5});
    artwork::drawText(pic, "SKINNING MODIFIER", 26, 90, 2, caption);
    artwork::drawText(pic, "WSM", 26, 112, 2, caption);

    // The contact badge in the About box's hot rectangle (202, 151) - (285, 230): a rounded
    // panel with an envelope.
    for (int y = 151; y < 230; ++y)
        for (int x = 202; x < 285; ++x) {
            double rx = std::max({205.0 - x, x - 281.0, 0.0}),
                   ry = std::max({154.0 - y, y - 226.0, 0.0});
            if (std::hypot(rx, ry) > 3.5) continue;
            pic.blend(x, y, IVORY, 0.92);
        }
    for (int y = 166; y < 206; ++y)
        for (int x = 218; x < 270; ++x) {
            bool border = x == 218 || x == 269 || y == 166 || y == 205;
            // The flap: two lines from the top corners to the middle.
            double fy = 166 + 0.75 * (x < 244 ? x - 218 : 269 - x);
            bool flap = std::abs(y - fy) < 1.0;
            if (border || flap)
                pic.plot(x, y, rgb(30, 50, 90));
            else
                pic.plot(x, y, WHITE);
        }
    artwork::drawText(pic, "CONTACT", 209, 214, 1, rgb(30, 50, 90));

    // A colour of the 6 x 7 x 6 cube.
    artwork::reduceToColourCube(pic, 6, 7, 6);
    BitmapResource bmp{IDB_ABOUT, ABOUT_W, ABOUT_H, std::move(pic.pixels)};
    return bmp;
}

} // namespace

std::vector<BitmapResource> skinBitmaps() {
    BitmapResource strip{IDB_ICONS, 16 * ICON_COUNT, 16, {}};
    BitmapResource mask{IDB_ICON_MASK, 16 * ICON_COUNT, 16, {}};
    strip.pixels.assign(size_t(strip.width * strip.height), BLACK);
    mask.pixels.assign(size_t(mask.width * mask.height), WHITE);
    for (int i = 0; i < ICON_COUNT; ++i) {
        Canvas c = icon(i);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (c.isSet(x, y)) {
                    size_t at = size_t(y * strip.width + 16 * i + x);
                    strip.pixels[at] = c.at(x, y);
                    mask.pixels[at] = BLACK;
                }
    }
    return {strip, mask, aboutPicture()};
}

} // namespace skinres
