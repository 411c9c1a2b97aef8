// The plug-ins' vector library: plain float32 arithmetic on 3-vectors, the column-vector
// Affine34, the viewer's camera projection and integer screen rectangles. Every operation
// reads its inputs into locals before writing, so outputs may alias inputs except where the
// header says otherwise.
#include "foundation/vecmath.h"

#include <cmath>
#include <cstdlib>

namespace foundation {

// ---- 3-vectors ---------------------------------------------------------------------------------

void vecAdd(const Vec3& a, const Vec3& b, Vec3& out) {
    vecSet(out, a.x + b.x, a.y + b.y, a.z + b.z);
}

void vecSubtract(const Vec3& a, const Vec3& b, Vec3& out) {
    vecSet(out, a.x - b.x, a.y - b.y, a.z - b.z);
}

float vecLength(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float vecNormalize(Vec3& v) {
    // The squared length is tested so that tiny vectors whose length alone would pass
    // (1e-7 has a square of 1e-14) still count as zero.
    float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared < ZERO_LENGTH) {
        vecSet(v, 0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
    float length = std::sqrt(squared);
    vecSet(v, v.x / length, v.y / length, v.z / length);
    return length;
}

void vecCross(const Vec3& a, const Vec3& b, Vec3& out) {
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

float vecDot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void vecScale(const Vec3& v, float s, Vec3& out) {
    vecSet(out, s * v.x, s * v.y, s * v.z);
}

void vecMultiplyAdd(const Vec3& v, float s, const Vec3& w, Vec3& out) {
    vecSet(out, v.x + s * w.x, v.y + s * w.y, v.z + s * w.z);
}

void vecCombine(const Vec3& v, const Vec3& w, float a, float b, Vec3& out) {
    vecSet(out, a * v.x + b * w.x, a * v.y + b * w.y, a * v.z + b * w.z);
}

float radiansToDegrees(float r) {
    return float(double(r) * 57.29577951308232);
}

// ---- Affine34 ----------------------------------------------------------------------------------

void affineIdentity(Affine34& out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = (r == c) ? 1.0f : 0.0f;
}

void fromMatrix3(Affine34& out, const Matrix3& m) {
    for (int c = 0; c < 4; ++c) {
        Point3 row = m.GetRow(c);
        out.m[0][c] = row.x;
        out.m[1][c] = row.y;
        out.m[2][c] = row.z;
    }
}

Matrix3 toMatrix3(const Affine34& a) {
    // The four-row constructor computes the identity flags from the values.
    return Matrix3(getAxis(a, 0), getAxis(a, 1), getAxis(a, 2), getOrigin(a));
}

void transformPoint(const Affine34& M, const Vec3& p, Vec3& out) {
    float x = p.x, y = p.y, z = p.z;
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = M.m[i][0] * x + M.m[i][1] * y + M.m[i][2] * z + M.m[i][3];
    vecSet(out, r[0], r[1], r[2]);
}

void rigidInverse(Affine34& M) {
    Affine34 src = M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M.m[r][c] = src.m[c][r];
    for (int r = 0; r < 3; ++r)
        M.m[r][3] =
            -(src.m[0][r] * src.m[0][3] + src.m[1][r] * src.m[1][3] + src.m[2][r] * src.m[2][3]);
}

void multiply(const Affine34& A, const Affine34& B, Affine34& out) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float v = A.m[r][0] * B.m[0][c] + A.m[r][1] * B.m[1][c] + A.m[r][2] * B.m[2][c];
            if (c == 3) v += A.m[r][3];
            out.m[r][c] = v;
        }
    }
}

void setAxis(Affine34& M, int c, const Vec3& v) {
    M.m[0][c] = v.x;
    M.m[1][c] = v.y;
    M.m[2][c] = v.z;
}

void setOrigin(Affine34& M, const Vec3& v) {
    setAxis(M, 3, v);
}

Vec3 getAxis(const Affine34& M, int c) {
    return Vec3(M.m[0][c], M.m[1][c], M.m[2][c]);
}

Vec3 getOrigin(const Affine34& M) {
    return getAxis(M, 3);
}

void scaleAxes(Affine34& M, const Vec3& s) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M.m[r][c] *= s[c];
}

void boxLocalPoint(const Affine34& frame, const Vec3& p, Vec3& out) {
    Affine34 inverse = frame;
    rigidInverse(inverse);
    transformPoint(inverse, p, out);
}

void boxUnitPoint(const Box& box, const Vec3& p, Vec3& out) {
    boxLocalPoint(box.frame, p, out);
    out.x /= box.halfSize.x;
    out.y /= box.halfSize.y;
    out.z /= box.halfSize.z;
}

float boxDiameter(const Box& box) {
    float h = box.halfSize.x;
    if (box.halfSize.y > h) h = box.halfSize.y;
    if (box.halfSize.z > h) h = box.halfSize.z;
    return 2.0f * h;
}

// ---- Camera and projection ---------------------------------------------------------------------

namespace {

void setupFrame(Camera& cam, int width, int height, const Vec3& eye, const Vec3& direction,
                const Vec3& up, float aspect) {
    cam.screenWidth = width;
    cam.screenHeight = height;
    cam.eye = eye;
    cam.direction = direction;
    vecNormalize(cam.direction);
    Vec3 u = up;
    vecNormalize(u);
    vecCross(cam.direction, u, cam.right);
    vecNormalize(cam.right);
    // Re-derive up so the three axes are orthonormal even when up was not quite perpendicular.
    vecCross(cam.right, cam.direction, cam.up);
    vecNormalize(cam.up);
    cam.aspect = aspect;
}

// Inverse depth used for points on or behind the camera plane: the float32 nearest 1e11.
constexpr float BEHIND_INVERSE_DEPTH = 99999997952.0f;
// Screen coordinates at or beyond this magnitude are not converted to integers.
constexpr float INT_SCREEN_LIMIT = 1e8f;

int project(const Camera& cam, const Vec3& p, Vec3& outScreen, int32_t* outInt, float margin,
            bool perspective) {
    Vec3 r;
    vecSubtract(p, cam.eye, r);
    float depth = vecDot(r, cam.direction);
    float inverseDepth = 1.0f;
    if (perspective) {
        if (depth <= ZERO_LENGTH) {
            // Push the point just in front of the eye so the division stays finite.
            vecMultiplyAdd(r, 1e-11f - depth, cam.direction, r);
            inverseDepth = BEHIND_INVERSE_DEPTH;
        } else {
            inverseDepth = 1.0f / depth;
        }
    }
    float w = float(cam.screenWidth);
    float h = float(cam.screenHeight);
    float halfWidth = w * 0.5f;
    float x = vecDot(r, cam.right);
    float y = vecDot(r, cam.up);
    float sx = (x * inverseDepth * cam.focal + 1.0f) * halfWidth;
    float sy = h * 0.5f - y * cam.aspect * halfWidth * inverseDepth * cam.focal;
    vecSet(outScreen, sx, sy, depth);

    if (!outInt) return REGION_INSIDE;
    if (std::fabs(sx) < INT_SCREEN_LIMIT) outInt[0] = int32_t(sx);
    if (std::fabs(sy) < INT_SCREEN_LIMIT) outInt[1] = int32_t(sy);

    int xBand;
    if (sx < -w * margin)
        xBand = 1;
    else if (sx < 0.0f)
        xBand = 2;
    else if (sx < w)
        xBand = 3;
    else if (sx < (margin + 1.0f) * w)
        xBand = 4;
    else
        xBand = 5;
    int yBand;
    if (sy < -h * margin)
        yBand = 0;
    else if (sy < 0.0f)
        yBand = 8;
    else if (sy < h)
        yBand = 16;
    else if (sy < (margin + 1.0f) * h)
        yBand = 24;
    else
        yBand = 32;
    return xBand + yBand;
}

} // namespace

void setupPerspective(Camera& cam, int width, int height, const Vec3& eye, const Vec3& direction,
                      const Vec3& up, float fieldOfView, float aspect) {
    setupFrame(cam, width, height, eye, direction, up, aspect);
    cam.projection = PROJECTION_PERSPECTIVE;
    cam.focal = 1.0f / std::tan(fieldOfView / 2.0f);
}

void setupOrthographic(Camera& cam, int width, int height, const Vec3& eye, const Vec3& direction,
                       const Vec3& up, float viewSize, float aspect) {
    setupFrame(cam, width, height, eye, direction, up, aspect);
    cam.projection = PROJECTION_ORTHOGRAPHIC;
    cam.focal = 2.0f / viewSize;
}

int projectPerspective(const Camera& cam, const Vec3& p, Vec3& outScreen, int32_t* outInt,
                       float margin) {
    return project(cam, p, outScreen, outInt, margin, true);
}

int projectOrthographic(const Camera& cam, const Vec3& p, Vec3& outScreen, int32_t* outInt,
                        float margin) {
    return project(cam, p, outScreen, outInt, margin, false);
}

// ---- Integer screen geometry -------------------------------------------------------------------

bool nearSegment(const int32_t p[2], const int32_t a[2], const int32_t b[2], int32_t r) {
    // Differences of int32 need 33 bits and their squares up to 65, so the sums and the final
    // product are taken in 128 bits: exact for every int32 input.
    __extension__ typedef __int128 Wide; // GCC and Clang's 128-bit integer
    const int64_t abx = int64_t(b[0]) - a[0], aby = int64_t(b[1]) - a[1];
    const int64_t apx = int64_t(p[0]) - a[0], apy = int64_t(p[1]) - a[1];
    const int64_t bpx = int64_t(p[0]) - b[0], bpy = int64_t(p[1]) - b[1];
    const Wide r2 = Wide(r) * r;
    const Wide pa2 = Wide(apx) * apx + Wide(apy) * apy;
    const Wide pb2 = Wide(bpx) * bpx + Wide(bpy) * bpy;
    if (pa2 <= r2 || pb2 <= r2) return true;
    const Wide ab2 = Wide(abx) * abx + Wide(aby) * aby;
    if (Wide(abx) * apx + Wide(aby) * apy < 0) return false;
    if (Wide(abx) * bpx + Wide(aby) * bpy > 0) return false;
    // p now projects onto the segment, so its distance is the distance to the line: c / |b-a|.
    // Only a segment of zero length is left to refuse (c would be 0 for every point).
    if (ab2 == 0) return false;
    Wide c = Wide(abx) * apy - Wide(aby) * apx;
    if (c < 0) c = -c;
    if (c == 0) return true;
    return c <= (ab2 * r2) / c;
}

void rectSet(ScreenRect& rect, int32_t left, int32_t top, int32_t width, int32_t height) {
    rect.left = left;
    rect.top = top;
    rect.width = width;
    rect.height = height;
    rectsFromSize(&rect, 1);
}

void rectsFromSize(ScreenRect* rects, int n) {
    for (int i = 0; i < n; ++i) {
        rects[i].right = rects[i].left + rects[i].width - 1;
        rects[i].bottom = rects[i].top + rects[i].height - 1;
    }
}

void rectsFromCorners(ScreenRect* rects, int n) {
    for (int i = 0; i < n; ++i) {
        rects[i].width = rects[i].right - rects[i].left + 1;
        rects[i].height = rects[i].bottom - rects[i].top + 1;
    }
}

void rectsOffset(ScreenRect* rects, int32_t dx, int32_t dy, int n) {
    for (int i = 0; i < n; ++i) {
        rects[i].left += dx;
        rects[i].right += dx;
        rects[i].top += dy;
        rects[i].bottom += dy;
    }
}

void rectInflate(const ScreenRect& in, ScreenRect& out, int32_t dx, int32_t dy) {
    ScreenRect r = in;
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
    rectsFromCorners(&r, 1);
    out = r;
}

} // namespace foundation
