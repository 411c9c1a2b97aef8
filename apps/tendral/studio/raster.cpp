// Triangles by edge functions over their bounding box, row by row with the edge values stepped
// incrementally; depth and the three channels are planes in screen space.
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace tendral::studio {

// Light 0 leaves a quarter of the colour and light 1 all of it. Base 0x808080 at light 0.5 has the
// factor 0.625, so each channel goes from 128 to 80 and the result is 0x505050.
uint32_t litColor(uint32_t base, float light) {
    float f = 0.25f + 0.75f * std::clamp(light, 0.0f, 1.0f);
    auto ch = [&](int shift) {
        return uint32_t(std::min(255.0f, float((base >> shift) & 255) * f));
    };
    return (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

static void fillOne(const RasterTarget& t, const Point3& p0, const Point3& p1, const Point3& p2,
                    uint32_t c0, uint32_t c1, uint32_t c2) {
    float area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    // A triangle seen edge-on covers nothing, and dividing by its area would blow the weights up.
    if (std::fabs(area) < 1e-6f) return;
    // The box is cut to the target, which keeps every write below inside the buffers; a triangle
    // wholly to one side leaves an empty range.
    int x0 = std::max(0, int(std::floor(std::min({p0.x, p1.x, p2.x}))));
    int x1 = std::min(t.width - 1, int(std::ceil(std::max({p0.x, p1.x, p2.x}))));
    int y0 = std::max(0, int(std::floor(std::min({p0.y, p1.y, p2.y}))));
    int y1 = std::min(t.height - 1, int(std::ceil(std::max({p0.y, p1.y, p2.y}))));
    if (x0 > x1 || y0 > y1) return;
    // The area is signed, so dividing by it makes the inside weights positive for either winding,
    // and back faces fill too.
    float inv = 1.0f / area;
    // Edge functions w0 (opposite p0), w1, w2 at pixel centres, normalised to barycentrics.
    float a0 = (p1.y - p2.y) * inv, b0 = (p2.x - p1.x) * inv;
    float a1 = (p2.y - p0.y) * inv, b1 = (p0.x - p2.x) * inv;
    float cx = float(x0) + 0.5f, cy = float(y0) + 0.5f;
    // Weights at the centre of the box's first pixel. For corners (0,0), (4,0), (0,4) the area is
    // 16, and at (0.5, 0.5) w0 is 0.75 and w1 0.125, leaving 0.125 for w2. One pixel to the right
    // adds a0, here -0.25.
    float w0row = ((p2.x - p1.x) * (cy - p1.y) - (p2.y - p1.y) * (cx - p1.x)) * inv;
    float w1row = ((p0.x - p2.x) * (cy - p2.y) - (p0.y - p2.y) * (cx - p2.x)) * inv;
    // Planes of depth and channels in terms of (w0, w1): v = v2 + w0 (v0 - v2) + w1 (v1 - v2).
    auto chan = [](uint32_t c, int s) { return float((c >> s) & 255); };
    float z2 = p2.z, dz0 = p0.z - p2.z, dz1 = p1.z - p2.z;
    float r2 = chan(c2, 16), dr0 = chan(c0, 16) - r2, dr1 = chan(c1, 16) - r2;
    float g2 = chan(c2, 8), dg0 = chan(c0, 8) - g2, dg1 = chan(c1, 8) - g2;
    float bl2 = chan(c2, 0), db0 = chan(c0, 0) - bl2, db1 = chan(c1, 0) - bl2;
    bool flat = c0 == c1 && c1 == c2;
    // The slight tolerance keeps rounding from leaving gaps along an edge shared by two triangles;
    // a pixel taken by both is settled by depth.
    const float eps = -1e-5f;
    // Rows step from their own start values, not from w0 and w1, since the inner loop may stop
    // early.
    for (int y = y0; y <= y1; ++y, w0row += b0, w1row += b1) {
        float w0 = w0row, w1 = w1row;
        uint32_t* crow = t.color + ptrdiff_t(y) * t.stride;
        float* zrow = t.depth + ptrdiff_t(y) * t.width;
        bool inside = false;
        for (int x = x0; x <= x1; ++x, w0 += a0, w1 += a1) {
            float w2 = 1.0f - w0 - w1;
            if (w0 < eps || w1 < eps || w2 < eps) {
                if (inside) break; // a triangle's row is one run
                continue;
            }
            inside = true;
            float z = z2 + w0 * dz0 + w1 * dz1;
            // At equal depth the pixel drawn first stays.
            if (z >= zrow[x]) continue;
            zrow[x] = z;
            if (flat) {
                crow[x] = c0;
            } else {
                // The half rounds to the nearest value, and the cap below catches weights slightly
                // past a corner.
                uint32_t r = uint32_t(r2 + w0 * dr0 + w1 * dr1 + 0.5f);
                uint32_t g = uint32_t(g2 + w0 * dg0 + w1 * dg1 + 0.5f);
                uint32_t b = uint32_t(bl2 + w0 * db0 + w1 * db1 + 0.5f);
                crow[x] = (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
            }
        }
    }
}

// The corner indices must already be in range, as valid is read with them unchecked. One invalid
// corner drops the whole triangle; nothing is cut at the near plane.
void fillTriangles(const RasterTarget& t, const Point3* screen, const uint8_t* valid,
                   const uint32_t* vertexColor, const int* corners, int triangleCount) {
    for (int i = 0; i < triangleCount; ++i) {
        int a = corners[3 * i], b = corners[3 * i + 1], c = corners[3 * i + 2];
        if (!valid[a] || !valid[b] || !valid[c]) continue;
        fillOne(t, screen[a], screen[b], screen[c], vertexColor[a], vertexColor[b], vertexColor[c]);
    }
}

void drawLine(const RasterTarget& t, Point3 a, Point3 b, uint32_t color) {
    float dx = b.x - a.x, dy = b.y - a.y;
    // One step more than the longer axis keeps neighbouring samples less than a pixel apart, so
    // the line has no holes: 10 across and 3 down gives 11 steps.
    int n = int(std::max(std::fabs(dx), std::fabs(dy))) + 1;
    if (n > 20000) return; // far outside: not worth walking
    for (int i = 0; i <= n; ++i) {
        float f = float(i) / float(n);
        int x = int(a.x + dx * f), y = int(a.y + dy * f);
        // Clipping is done point by point, so a line partly outside still shows its inner part.
        if (x >= 0 && y >= 0 && x < t.width && y < t.height)
            t.color[ptrdiff_t(y) * t.stride + x] = color;
    }
}

} // namespace tendral::studio
