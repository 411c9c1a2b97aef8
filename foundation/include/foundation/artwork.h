// Procedural pictures for a plug-in's bitmap resources (About pictures, icons): a canvas of
// COLORREF pixels, colour mixing, the distance to a segment for drawing strokes and capsules,
// a 5 x 7 block-letter font with scaled, shadowed text, and the reduction to a colour cube with
// an ordered dither that turns a picture into a 256-colour one.
#pragma once

#include "host/win.h"

#include <optional>
#include <string_view>
#include <vector>

namespace foundation {

namespace artwork {

// Pixels row by row, top row first. Drawing outside the picture is ignored.
struct Canvas {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;

    Canvas(int w, int h, COLORREF fill = RGB(0, 0, 0));
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void plot(int x, int y, COLORREF c);
    // Mixes c over the pixel by alpha, clamped to 0..1.
    void blend(int x, int y, COLORREF c, double alpha);
    // The pixel's colour; black outside the picture.
    COLORREF at(int x, int y) const;
};

// a at t = 0, b at t = 1, each channel rounded.
COLORREF mix(COLORREF a, COLORREF b, double t);

// The distance from (px, py) to the segment from (ax, ay) to (bx, by); a segment of no length
// is its first point.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by);

// The block font: 5 x 7 cells on an advance of 6, for A-Z (lower case drawn as upper case),
// the digits and . , - : ! ? / ' ( ) +. The rows of a glyph, '#' for ink, or null when the
// character has none (a space, or anything else: drawn as a gap).
constexpr int GLYPH_WIDTH = 5, GLYPH_HEIGHT = 7, GLYPH_ADVANCE = 6;
const char* const* glyphRows(char c);

struct TextShadow {
    COLORREF colour;
    int offset;         // pixels right and down
    double alpha = 1.0; // how much it covers what is below
};

// Text with its top left at (x, y), every font cell a scale x scale block; the shadow, when
// given, is drawn for the whole text before the ink.
void drawText(Canvas& canvas, std::string_view text, int x, int y, int scale, COLORREF ink,
              std::optional<TextShadow> shadow = std::nullopt);

// The contact badge of an About picture, filling rect: a card of the card colour inside a
// border two pixels wide, with a ring (radius 20 to 26) round a dot (radius 8) at its centre.
struct BadgeColours {
    COLORREF border, card, ring;
};
void drawContactBadge(Canvas& canvas, const RECT& rect, BadgeColours colours);

// Every channel reduced to the given number of levels (2 or more, evenly spread over 0..255)
// with a 4 x 4 ordered dither, so that gradients do not break into bands: 6 x 6 x 6 or
// 6 x 7 x 6 levels make a picture of at most 256 colours.
void reduceToColourCube(Canvas& canvas, int redLevels, int greenLevels, int blueLevels);

} // namespace artwork

} // namespace foundation
