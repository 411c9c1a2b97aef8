// The rasteriser. ShadePixel is the arithmetic of one pixel written out literally; the span
// loop that FillTriangle and DrawSpan run gives the same pixels faster: the numerators are
// stepped along the row (they are linear in x), and each truncating division by D is an
// integer multiplication with its reciprocal, exact while the numerators stay below 2^53 (see
// spanIsFast). Per pixel that leaves integer arithmetic and the one floating-point depth.
// Triangles outside those bounds, and those with D = 0, go through ShadePixel pixel by pixel.
#include "viewer/render.h"

#include <algorithm>
#include <new>
#include <utility>

namespace skinviewer {

using namespace foundation;
using namespace engine;

namespace {

// Beyond these magnitudes a product c L is saturated anyway; clamping both factors to them
// keeps the clamped channel exactly and the product inside 64 bits.
constexpr int64_t FACTOR_LIMIT = int64_t(1) << 24;
constexpr int64_t INTENSITY_LIMIT = int64_t(1) << 40;
// Corner and buffer sizes up to which every numerator of an intensity or a channel (0..255)
// stays below 2^47, well inside what the reciprocal division below divides exactly.
constexpr int64_t FAST_LIMIT = int64_t(1) << 17;

inline int64_t clampTo(int64_t v, int64_t limit) {
    return std::clamp(v, -limit, limit);
}

inline int64_t channelOf(uint32_t color, int c) {
    return int64_t((color >> (8 * c)) & 0xFF);
}

// Light factors of the two modes (intensity already limited to INTENSITY_LIMIT).
inline int64_t smoothLight(int64_t i) {
    return clampTo((3 * i - 768) / 4 + 256, FACTOR_LIMIT);
}
inline int64_t nearestLight(int64_t i) {
    return clampTo(256 - (256 - i) / 2, FACTOR_LIMIT);
}

inline uint32_t litChannel(int64_t c, int64_t light) {
    return uint32_t(std::clamp(clampTo(c, FACTOR_LIMIT) * light / 256, int64_t(0), int64_t(255)));
}

inline uint32_t litColor(int64_t red, int64_t green, int64_t blue, int64_t light) {
    return litChannel(blue, light) << 16 | litChannel(green, light) << 8 | litChannel(red, light);
}

// The same for the span loop: a shift in place of the division by 256, which differs only for
// negative products, and those clamp to 0 either way.
inline uint32_t litChannelFast(int64_t c, int64_t light) {
    return uint32_t(std::clamp((clampTo(c, FACTOR_LIMIT) * light) >> 8, int64_t(0), int64_t(255)));
}

inline uint32_t litColorFast(int64_t red, int64_t green, int64_t blue, int64_t light) {
    return litChannelFast(blue, light) << 16 | litChannelFast(green, light) << 8 |
           litChannelFast(red, light);
}

inline uint32_t litCorner(uint32_t color, int64_t light) {
    return litColor(channelOf(color, 0), channelOf(color, 1), channelOf(color, 2), light);
}

// Depth of a pixel from its numerators: the same expression on both paths, so that they agree
// to the bit.
inline float depthOf(double z0, double z1, double z2, int64_t a0, int64_t a1, int64_t a2,
                     double d) {
    return float((double(a2) * z2 + double(a1) * z1 + double(a0) * z0) / d);
}

// The corner with the largest numerator, ties to the lower corner. The numerators carry the
// sign of D, so they are compared as if D were positive: a triangle wound the other way (a
// back face) still takes its nearest corner rather than its farthest.
inline int nearestCorner(int64_t a0, int64_t a1, int64_t a2, bool negative) {
    if (negative) a0 = -a0, a1 = -a1, a2 = -a2;
    return a0 >= a1 && a0 >= a2 ? 0 : a1 >= a0 && a1 >= a2 ? 1 : 2;
}

bool withinLimit(int64_t v, int64_t limit) {
    return v >= -limit && v <= limit;
}

bool cornersWithin(const RenderTriangle& t, int64_t limit) {
    for (int k = 0; k < 3; ++k)
        if (!withinLimit(t.x[k], limit) || !withinLimit(t.y[k], limit)) return false;
    return true;
}

bool bufferUsable(const Raster& r) {
    return r.colors && r.depths && r.width >= 1 && r.height >= 1 && r.width <= RASTER_COORD_LIMIT &&
           r.height <= RASTER_COORD_LIMIT;
}

// Truncating division by D in integers, by multiplying with a reciprocal: m = floor((2^64 - 1)
// / |D|) underestimates 2^64 / |D| by less than 2, so for |n| < 2^53 the high half of |n| m is
// floor(|n| / |D|) or one less, and the remainder tells which.
struct Divisor {
    uint64_t d;    // |D|
    uint64_t m;    // floor((2^64 - 1) / |D|)
    int64_t dSign; // -1 when D < 0, else 0
};

inline Divisor divisorOf(int64_t d) {
    const uint64_t magnitude = d < 0 ? uint64_t(0) - uint64_t(d) : uint64_t(d);
    return Divisor{magnitude, UINT64_MAX / magnitude, d < 0 ? -1 : 0};
}

inline int64_t divideTruncating(int64_t n, const Divisor& v) {
    const int64_t nSign = n >> 63;
    const uint64_t u = uint64_t((n ^ nSign) - nSign);
    uint64_t q = uint64_t((static_cast<unsigned __int128>(u) * v.m) >> 64);
    q += uint64_t(u - q * v.d >= v.d);
    const int64_t sign = nSign ^ v.dSign;
    return (int64_t(q) ^ sign) - sign;
}

// What the span loop needs of the current triangle, worked out once per triangle.
struct SpanSetup {
    bool fast = false;
    int64_t x[3], y[3];
    int64_t dA0, dA1, dA2; // numerators' steps along x
    double d;
    Divisor divisor;
    int64_t intensity[3];
    int64_t channel[3][3]; // [channel][corner]
    int64_t dI;
    int64_t dC[3];
};

bool spanIsFast(const Raster& r) {
    const RenderTriangle& t = r.tri;
    if (t.d == 0 || r.width > FAST_LIMIT || r.height > FAST_LIMIT || !cornersWithin(t, FAST_LIMIT))
        return false;
    for (int k = 0; k < 3; ++k)
        if (t.intensity[k] < 0 || t.intensity[k] > 255) return false;
    return true;
}

SpanSetup prepareSpans(const Raster& r) {
    const RenderTriangle& t = r.tri;
    SpanSetup s;
    s.fast = spanIsFast(r);
    if (!s.fast) return s;
    for (int k = 0; k < 3; ++k) {
        s.x[k] = t.x[k], s.y[k] = t.y[k];
        s.intensity[k] = t.intensity[k];
        for (int c = 0; c < 3; ++c) s.channel[c][k] = channelOf(t.color[k], c);
    }
    s.dA0 = s.y[2] - s.y[1];
    s.dA1 = -(s.y[2] - s.y[0]);
    s.dA2 = s.y[1] - s.y[0];
    s.d = double(t.d);
    s.divisor = divisorOf(t.d);
    s.dI = s.intensity[0] * s.dA0 + s.intensity[1] * s.dA1 + s.intensity[2] * s.dA2;
    for (int c = 0; c < 3; ++c)
        s.dC[c] = s.channel[c][0] * s.dA0 + s.channel[c][1] * s.dA1 + s.channel[c][2] * s.dA2;
    return s;
}

struct SpanStart {
    int64_t a0, a1, a2;
};

inline SpanStart numeratorsAt(const SpanSetup& s, int32_t x, int32_t y) {
    const int64_t X0 = s.x[0], X1 = s.x[1], X2 = s.x[2];
    const int64_t Y0 = s.y[0], Y1 = s.y[1], Y2 = s.y[2];
    const int64_t px = x, py = y;
    return SpanStart{(X2 - px) * (Y1 - py) - (X1 - px) * (Y2 - py),
                     (X2 - X0) * (py - Y0) - (Y2 - Y0) * (px - X0),
                     (Y1 - Y0) * (px - X0) - (X1 - X0) * (py - Y0)};
}

void spanSmooth(Raster& r, const SpanSetup& s, int32_t x0, int32_t y, int32_t x1) {
    const SpanStart at = numeratorsAt(s, x0, y);
    int64_t a0 = at.a0, a1 = at.a1, a2 = at.a2;
    int64_t nI = s.intensity[2] * a2 + s.intensity[1] * a1 + s.intensity[0] * a0;
    int64_t nC[3];
    for (int c = 0; c < 3; ++c)
        nC[c] = s.channel[c][2] * a2 + s.channel[c][1] * a1 + s.channel[c][0] * a0;
    const size_t row = size_t(y) * size_t(r.width);
    float* depth = r.depths + row;
    uint32_t* color = r.colors + row;
    const double z0 = r.tri.z[0], z1 = r.tri.z[1], z2 = r.tri.z[2];
    for (int32_t x = x0; x <= x1; ++x) {
        const float zp = depthOf(z0, z1, z2, a0, a1, a2, s.d);
        if (depth[x] > zp) {
            depth[x] = zp;
            const int64_t i = clampTo(divideTruncating(nI, s.divisor), INTENSITY_LIMIT);
            color[x] =
                litColorFast(divideTruncating(nC[0], s.divisor), divideTruncating(nC[1], s.divisor),
                             divideTruncating(nC[2], s.divisor), smoothLight(i));
        }
        a0 += s.dA0, a1 += s.dA1, a2 += s.dA2;
        nI += s.dI;
        nC[0] += s.dC[0], nC[1] += s.dC[1], nC[2] += s.dC[2];
    }
}

void spanNearest(Raster& r, const SpanSetup& s, int32_t x0, int32_t y, int32_t x1) {
    const SpanStart at = numeratorsAt(s, x0, y);
    int64_t a0 = at.a0, a1 = at.a1, a2 = at.a2;
    int64_t nI = s.intensity[2] * a2 + s.intensity[1] * a1 + s.intensity[0] * a0;
    const size_t row = size_t(y) * size_t(r.width);
    float* depth = r.depths + row;
    uint32_t* color = r.colors + row;
    const double z0 = r.tri.z[0], z1 = r.tri.z[1], z2 = r.tri.z[2];
    const uint32_t corner[3] = {r.tri.color[0], r.tri.color[1], r.tri.color[2]};
    const bool negative = r.tri.d < 0;
    for (int32_t x = x0; x <= x1; ++x) {
        const float zp = depthOf(z0, z1, z2, a0, a1, a2, s.d);
        if (depth[x] > zp) {
            depth[x] = zp;
            const int64_t i = clampTo(divideTruncating(nI, s.divisor), INTENSITY_LIMIT);
            const uint32_t c = corner[nearestCorner(a0, a1, a2, negative)];
            color[x] =
                litColorFast(channelOf(c, 0), channelOf(c, 1), channelOf(c, 2), nearestLight(i));
        }
        a0 += s.dA0, a1 += s.dA1, a2 += s.dA2;
        nI += s.dI;
    }
}

void drawSpan(Raster& r, const SpanSetup& s, int32_t x0, int32_t y, int32_t x1) {
    if (y < 0 || y >= r.height) return;
    if (x0 > x1) std::swap(x0, x1);
    if (x0 >= r.width || x1 < 0) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, r.width - 1);
    r.pixels += x1 - x0 + 1;
    if (!s.fast) {
        for (int32_t x = x0; x <= x1; ++x) ShadePixel(r, x, y);
    } else if (r.mode == SHADE_NEAREST) {
        spanNearest(r, s, x0, y, x1);
    } else {
        spanSmooth(r, s, x0, y, x1);
    }
}

// A pixel of a triangle whose corners lie on one line: the nearest corner's values.
void shadeFlatPixel(Raster& r, int32_t x, int32_t y, size_t index) {
    const RenderTriangle& t = r.tri;
    int nearest = 0;
    int64_t best = 0;
    for (int k = 0; k < 3; ++k) {
        const int64_t dx = int64_t(t.x[k]) - x, dy = int64_t(t.y[k]) - y;
        const int64_t dist = dx * dx + dy * dy;
        if (k == 0 || dist < best) nearest = k, best = dist;
    }
    const float z = t.z[nearest];
    if (!(r.depths[index] > z)) return;
    r.depths[index] = z;
    const int64_t i = t.intensity[nearest];
    const int64_t light = r.mode == SHADE_NEAREST ? nearestLight(i) : smoothLight(i);
    r.colors[index] = litCorner(t.color[nearest], light);
}

} // namespace

int64_t triangleArea2(const RenderTriangle& t) {
    const int64_t X0 = t.x[0], X1 = t.x[1], X2 = t.x[2];
    const int64_t Y0 = t.y[0], Y1 = t.y[1], Y2 = t.y[2];
    return (Y1 - Y0) * (X2 - X0) - (Y2 - Y0) * (X1 - X0);
}

EdgeStepper::EdgeStepper(int32_t xa, int32_t ya, int32_t xc, int32_t yc) : x(xa) {
    const int64_t dx = int64_t(xc) - xa, dy = int64_t(yc) - ya;
    int64_t quotient = dx / dy;
    if (dx < 0) quotient -= 1;
    const int64_t rest = dx - quotient * dy;
    q = int32_t(quotient);
    error = 2 * rest - dy;
    up = 2 * rest;
    down = 2 * rest - 2 * dy;
}

void ShadePixel(Raster& r, int32_t x, int32_t y) {
    if (!bufferUsable(r) || x < 0 || y < 0 || x >= r.width || y >= r.height) return;
    const RenderTriangle& t = r.tri;
    if (!cornersWithin(t, RASTER_COORD_LIMIT)) return;
    const size_t index = size_t(y) * size_t(r.width) + size_t(x);
    if (t.d == 0) {
        shadeFlatPixel(r, x, y, index);
        return;
    }
    const int64_t X0 = t.x[0], X1 = t.x[1], X2 = t.x[2];
    const int64_t Y0 = t.y[0], Y1 = t.y[1], Y2 = t.y[2];
    const int64_t px = x, py = y, d = t.d;

    // 1. Barycentric numerators.
    const int64_t a0 = (X2 - px) * (Y1 - py) - (X1 - px) * (Y2 - py);
    const int64_t a1 = (X2 - X0) * (py - Y0) - (Y2 - Y0) * (px - X0);
    const int64_t a2 = (Y1 - Y0) * (px - X0) - (X1 - X0) * (py - Y0);
    // 2, 3. Depth and depth test.
    const float z = depthOf(t.z[0], t.z[1], t.z[2], a0, a1, a2, double(d));
    if (!(r.depths[index] > z)) return;
    r.depths[index] = z;
    // 4. Intensity.
    const int64_t i = clampTo((t.intensity[2] * a2 + t.intensity[1] * a1 + t.intensity[0] * a0) / d,
                              INTENSITY_LIMIT);
    // 5-7. Colour and light factor by mode.
    if (r.mode == SHADE_NEAREST) {
        r.colors[index] = litCorner(t.color[nearestCorner(a0, a1, a2, d < 0)], nearestLight(i));
        return;
    }
    int64_t c[3];
    for (int ch = 0; ch < 3; ++ch)
        c[ch] = (channelOf(t.color[2], ch) * a2 + channelOf(t.color[1], ch) * a1 +
                 channelOf(t.color[0], ch) * a0) /
                d;
    r.colors[index] = litColor(c[0], c[1], c[2], smoothLight(i));
}

void DrawSpan(Raster& r, int32_t x0, int32_t y, int32_t x1) {
    if (!bufferUsable(r) || !cornersWithin(r.tri, RASTER_COORD_LIMIT)) return;
    drawSpan(r, prepareSpans(r), x0, y, x1);
}

void FillTriangle(Raster& r) {
    const RenderTriangle& t = r.tri;
    if (!bufferUsable(r) || !cornersWithin(t, RASTER_COORD_LIMIT)) return;
    const SpanSetup s = prepareSpans(r);

    // Order the corners by y; on equal y corner 1 is the upper of the first two.
    int upper = 1, lower = 0;
    if (t.y[0] < t.y[1]) upper = 0, lower = 1;
    int top, middle, bottom;
    if (t.y[2] < t.y[upper]) {
        top = 2, middle = upper, bottom = lower;
    } else if (t.y[2] > t.y[lower]) {
        top = upper, middle = lower, bottom = 2;
    } else {
        top = upper, middle = 2, bottom = lower;
    }
    const int32_t xt = t.x[top], yt = t.y[top];
    const int32_t xm = t.x[middle], ym = t.y[middle];
    const int32_t xb = t.x[bottom], yb = t.y[bottom];

    if (yt == yb) {
        drawSpan(r, s, xt, yt, xb);
        drawSpan(r, s, xt, yt, xm);
        drawSpan(r, s, xm, yt, xb);
        return;
    }
    EdgeStepper longEdge(xt, yt, xb, yb);
    bool upperDrawn = false;
    if (yt < ym) {
        EdgeStepper edge(xt, yt, xm, ym);
        for (int32_t y = yt; y <= ym; ++y) {
            drawSpan(r, s, edge.x, y, longEdge.x);
            edge.step();
            longEdge.step();
        }
        upperDrawn = true;
    }
    if (ym < yb) {
        EdgeStepper edge(xm, ym, xb, yb);
        int32_t y = ym;
        if (upperDrawn) {
            // Row ym was drawn with the upper part.
            edge.step();
            ++y;
        }
        for (; y <= yb; ++y) {
            drawSpan(r, s, edge.x, y, longEdge.x);
            edge.step();
            longEdge.step();
        }
    }
}

int RenderMeshImage(const Camera& cam, const ViewerMesh& mesh, int32_t mode,
                    const uint32_t* pointColors, uint32_t* colors, MeshRenderBuffers& b,
                    MeshRenderStats* stats) {
    const int32_t w = cam.screenWidth, h = cam.screenHeight;
    const int32_t nPoints = std::min<int64_t>(mesh.pointCount, int64_t(mesh.points.size()));
    const int32_t nFaces =
        std::min<int64_t>(mesh.triangleCount, int64_t(mesh.triangles.size() / 3));
    if (w < 1 || h < 1 || !colors || (nPoints > 0 && !pointColors)) return 0;
    const size_t pixelCount = size_t(w) * size_t(h);
    const size_t n = size_t(std::max(nPoints, 0));
    try {
        b.depths.resize(pixelCount);
        b.intensities.resize(n);
        b.vertexDepths.resize(n);
        b.normals.assign(n, Vec3(0.0f, 0.0f, 0.0f));
        b.screen.resize(3 * n);
    } catch (const std::bad_alloc&) {
        b = MeshRenderBuffers();
        return 0;
    }

    const Point3* points = mesh.points.data();
    const int32_t* faces = mesh.triangles.data();
    auto validFace = [&](const int32_t* f) {
        return f[0] >= 0 && f[0] < nPoints && f[1] >= 0 && f[1] < nPoints && f[2] >= 0 &&
               f[2] < nPoints;
    };

    // Vertex normals: the unit normal of every face added to its three corners.
    for (int32_t f = 0; f < nFaces; ++f) {
        const int32_t* ix = faces + 3 * size_t(f);
        if (!validFace(ix)) continue;
        Vec3 e1, e2, normal;
        vecSubtract(points[ix[1]], points[ix[0]], e1);
        vecSubtract(points[ix[2]], points[ix[0]], e2);
        vecCross(e1, e2, normal);
        vecNormalize(normal);
        for (int k = 0; k < 3; ++k)
            vecAdd(b.normals[size_t(ix[k])], normal, b.normals[size_t(ix[k])]);
    }

    // Headlight intensity, depth and projection of every vertex (a corner projects the same
    // for every face it belongs to, so once per vertex is enough).
    const bool perspective = cam.projection == PROJECTION_PERSPECTIVE;
    for (size_t v = 0; v < n; ++v) {
        Vec3 normal = b.normals[v];
        vecNormalize(normal);
        float light = -vecDot(normal, cam.direction);
        if (light < 0.0f) light = 0.0f;
        const int32_t intensity = int32_t(light * 255.0f + 0.5f);
        b.intensities[v] = int16_t(std::min(intensity, 255));
        Vec3 rel;
        vecSubtract(points[v], cam.eye, rel);
        b.vertexDepths[v] = vecDot(rel, cam.direction);
        Vec3 projected;
        int32_t screen[2] = {0, 0};
        const int code =
            perspective ? projectPerspective(cam, points[v], projected, screen, GUARD_BAND_MARGIN)
                        : projectOrthographic(cam, points[v], projected, screen, GUARD_BAND_MARGIN);
        b.screen[3 * v] = screen[0];
        b.screen[3 * v + 1] = screen[1];
        b.screen[3 * v + 2] = inGuardBand(code) ? 1 : 0;
    }

    std::fill(b.depths.begin(), b.depths.end(), DEPTH_CLEAR);

    Raster r;
    r.width = w, r.height = h;
    r.colors = colors, r.depths = b.depths.data();
    r.mode = mode;
    MeshRenderStats counts;
    for (int32_t f = 0; f < nFaces; ++f) {
        const int32_t* ix = faces + 3 * size_t(f);
        bool accepted = validFace(ix);
        for (int k = 0; k < 3 && accepted; ++k) {
            const size_t v = size_t(ix[k]);
            accepted = b.screen[3 * v + 2] != 0;
            r.tri.x[k] = b.screen[3 * v];
            r.tri.y[k] = b.screen[3 * v + 1];
            r.tri.z[k] = b.vertexDepths[v];
            r.tri.intensity[k] = b.intensities[v];
            r.tri.color[k] = pointColors[v];
        }
        if (accepted) {
            r.tri.d = triangleArea2(r.tri);
            accepted = r.tri.d != 0;
        }
        if (!accepted) {
            ++counts.skippedFaces;
            continue;
        }
        ++counts.faces;
        FillTriangle(r);
    }
    counts.pixels = r.pixels;
    if (stats) *stats = counts;
    return 1;
}

int RenderMeshImage(const Camera& cam, const ViewerMesh& mesh, int32_t mode,
                    const uint32_t* pointColors, uint32_t* colors) {
    MeshRenderBuffers buffers;
    return RenderMeshImage(cam, mesh, mode, pointColors, colors, buffers);
}

void DrawWeightLegend(uint32_t* colors, int32_t width, int32_t height, int32_t clientBottom,
                      const InfluenceColors& influenceColors, uint32_t fillColor) {
    if (!colors) return;
    struct Rect {
        int32_t left, top, right, bottom;
    };
    auto visible = [&](const Rect& q) {
        return q.left >= 0 && q.top >= 0 && q.right < width && q.bottom < height;
    };
    auto pixel = [&](int32_t x, int32_t y) -> uint32_t& {
        return colors[size_t(y) * size_t(width) + size_t(x)];
    };
    const int32_t b = clientBottom;

    const Rect shadow{8, b - 37, 47, b - 6};
    if (!visible(shadow)) return;
    for (int32_t y = shadow.top; y <= shadow.bottom; ++y)
        for (int32_t x = shadow.left; x <= shadow.right; ++x) pixel(x, y) = 0;

    const Rect face{shadow.left - 4, shadow.top - 4, shadow.right - 4, shadow.bottom - 4};
    if (!visible(face)) return;
    for (int32_t y = face.top; y <= face.bottom; ++y)
        for (int32_t x = face.left; x <= face.right; ++x) {
            const bool border =
                y == face.top || y == face.bottom || x == face.left || x == face.right;
            pixel(x, y) = border ? 0 : fillColor;
        }

    const Rect ramp{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
    if (!visible(ramp)) return;
    const int32_t w = ramp.right - ramp.left + 1, h = ramp.bottom - ramp.top + 1;
    for (int32_t i = 0; i < w; ++i) {
        const uint32_t color = gradientColor(influenceColors, float(i - 2) / float(w - 4));
        const int32_t top = ramp.bottom - h * i / w;
        for (int32_t y = ramp.bottom; y >= top; --y) pixel(ramp.left + i, y) = color;
    }
}

} // namespace skinviewer
