/*
 * Draws small pictures in memory: bitmap text with an optional shadow, a bordered card with a ring
 * and disc, and an ordered-dither reduction to a few levels per colour channel. Text is looked up
 * glyph by glyph in a built-in font and reaches the canvas through blend, while the badge uses
 * plot; both drop pixels outside the canvas, so a drawing may overlap its edges. The reduction
 * rewrites the finished pixels in place, so it belongs after the drawing, since later blending
 * could bring back colours between the levels.
 */
#include "foundation/artwork.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace foundation {

namespace artwork {

// A negative size counts as zero and gives an empty canvas. The product is taken in size_t, so a
// large width times height does not overflow int.
Canvas::Canvas(int w, int h, COLORREF fill)
    : width(std::max(w, 0)), height(std::max(h, 0)),
      pixels(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), fill) {}

// Pixels are stored row by row from the top, so (x, y) is at y * width + x. The bounds test comes
// first because a negative x would otherwise land in the row above.
void Canvas::plot(int x, int y, COLORREF c) {
    if (contains(x, y)) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
}

// Alpha 0 keeps the old pixel and 1 replaces it; values beyond that range are clamped.
void Canvas::blend(int x, int y, COLORREF c, double alpha) {
    if (!contains(x, y)) return;
    COLORREF& p = pixels[size_t(y) * size_t(width) + size_t(x)];
    p = mix(p, c, std::clamp(alpha, 0.0, 1.0));
}

// A point outside the canvas reads as black, which a caller cannot tell from a black pixel.
COLORREF Canvas::at(int x, int y) const {
    return contains(x, y) ? pixels[size_t(y) * size_t(width) + size_t(x)] : RGB(0, 0, 0);
}

// Moves each channel from a towards b separately and rounds to the nearest integer: 100 and 200
// with t = 0.25 give 125. The clamp keeps a t outside 0..1 from spilling into a neighbouring
// channel.
COLORREF mix(COLORREF a, COLORREF b, double t) {
    auto ch = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
               ch(GetBValue(a), GetBValue(b)));
}

// Projects the point on the line and limits t to 0..1, so beyond an end the distance is to that
// end. For (5, 3) and the segment (0, 0)-(4, 0), t = 20 / 16 is clamped to 1 and the result is the
// square root of 10. A segment of zero length uses t = 0, which avoids dividing by zero.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

namespace {

// One character as rows of cells from top to bottom, '#' for ink and '.' for clear.
struct Glyph {
    char c;
    const char* rows[GLYPH_HEIGHT];
};

// Letters are listed in upper case only, because glyphRows converts before it searches. A space
// has no entry and is drawn as a bare advance.
constexpr Glyph FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", ".##..", ".#..."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'\'', {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
};

// Every row of every glyph is a full row of cells, so that drawing never reads short.
constexpr bool fontIsWellFormed() {
    // Evaluated at compile time by the assertion below, so a mistyped row stops the build instead
    // of being read past its end in drawText.
    for (const Glyph& g : FONT)
        for (const char* row : g.rows) {
            if (std::string_view(row).size() != size_t(GLYPH_WIDTH)) return false;
            for (char cell : std::string_view(row))
                if (cell != '#' && cell != '.') return false;
        }
    return true;
}
static_assert(fontIsWellFormed());

} // namespace

// Returns a pointer into the static table, or null for a character without a glyph. The cast
// matters because toupper is undefined for negative char values.
const char* const* glyphRows(char c) {
    char upper = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : FONT)
        if (g.c == upper) return g.rows;
    return nullptr;
}

void drawText(Canvas& canvas, std::string_view text, int x, int y, int scale, COLORREF ink,
              std::optional<TextShadow> shadow) {
    // Draws the whole text once, shifted by off both right and down. Each cell becomes a square of
    // scale by scale pixels: at scale 2, column 3 covers pen + 6 and pen + 7. A scale of zero or
    // less draws nothing.
    auto pass = [&](int off, COLORREF colour, double alpha) {
        int pen = x;
        for (char ch : text) {
            if (const char* const* rows = glyphRows(ch))
                for (int r = 0; r < GLYPH_HEIGHT; ++r)
                    for (int k = 0; k < GLYPH_WIDTH; ++k)
                        if (rows[r][k] == '#')
                            for (int sy = 0; sy < scale; ++sy)
                                for (int sx = 0; sx < scale; ++sx)
                                    canvas.blend(pen + k * scale + sx + off,
                                                 y + r * scale + sy + off, colour, alpha);
            // The pen moves on even when no glyph was found, so spaces and unknown characters
            // leave a gap of normal width.
            pen += GLYPH_ADVANCE * scale;
        }
    };
    // The shadow of the full text goes first; otherwise the shadow of one letter could darken the
    // ink of its neighbour.
    if (shadow) pass(shadow->offset, shadow->colour, shadow->alpha);
    pass(0, ink, 1.0);
}

// Replaces each channel by one of its evenly spaced levels, choosing the upper or lower neighbour
// by pixel position so that the average tone survives. With 2 levels, 128 gives steps = 0.502; the
// 8 cells with an entry of 8 or more reach 1 and become 255, the other 8 become 0.
void reduceToColourCube(Canvas& canvas, int redLevels, int greenLevels, int blueLevels) {
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            COLORREF& c = canvas.pixels[size_t(y) * size_t(canvas.width) + size_t(x)];
            // The thresholds run from 0.03125 to 0.96875, strictly between 0 and 1, so 0 stays 0
            // and 255 stays 255 in every cell of the pattern.
            const double threshold = (BAYER[y & 3][x & 3] + 0.5) / 16.0;
            auto level = [threshold](int v, int levels) {
                // Fewer than two levels would make levels - 1 zero, and it is a divisor below.
                levels = std::max(levels, 2);
                double steps = v / 255.0 * (levels - 1);
                int k = std::clamp(int(std::floor(steps + threshold)), 0, levels - 1);
                return int(std::lround(k * 255.0 / (levels - 1)));
            };
            c = RGB(level(GetRValue(c), redLevels), level(GetGValue(c), greenLevels),
                    level(GetBValue(c), blueLevels));
        }
}

void drawContactBadge(Canvas& canvas, const RECT& rect, BadgeColours colours) {
    // Right and bottom are exclusive, hence the - 1: a rectangle from 0 to 64 has its centre at
    // 31.5, midway between pixels 31 and 32.
    double cx = (rect.left + rect.right - 1) / 2.0, cy = (rect.top + rect.bottom - 1) / 2.0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            bool border = x < rect.left + 2 || x >= rect.right - 2 || y < rect.top + 2 ||
                          y >= rect.bottom - 2;
            double r = std::hypot(x - cx, y - cy);
            COLORREF c = border ? colours.border : colours.card;
            // The radii are fixed in pixels and do not scale with the rectangle. Where the
            // rectangle is too small for them, the two-pixel border wins over the ring.
            if (!border && ((r >= 20 && r <= 26) || r <= 8)) c = colours.ring;
            canvas.plot(x, y, c);
        }
}

} // namespace artwork

} // namespace foundation
