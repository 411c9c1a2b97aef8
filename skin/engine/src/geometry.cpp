// The engine's frames and boxes: plain float32 arithmetic, each operation reading its inputs
// into locals before writing, so that outputs may alias inputs except where the header says
// otherwise.
#include "engine/geometry.h"

namespace engine {

// Builds, inverts, combines and scales the 3x4 matrices that serve as box frames, and maps points
// through them. Columns 0 to 2 hold the axes and column 3 the origin; the fourth row is implied as
// 0 0 0 1. Box-local points come from inverting a frame and then transforming.
Matrix4x3 identityMatrix() {
    Matrix4x3 m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    m.flags = 7; // translation, rotation and scale are identity
    return m;
}

Matrix4x3 unsetMatrix() {
    return Matrix4x3{};
}

void affineIdentity(Affine3x4& out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = (r == c) ? 1.0f : 0.0f;
}

void transformPoint(const Affine3x4& M, const Vec3f& p, Vec3f& out) {
    float x = p.x, y = p.y, z = p.z;
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = M.m[i][0] * x + M.m[i][1] * y + M.m[i][2] * z + M.m[i][3];
    out = Vec3f(r[0], r[1], r[2]);
}

// Transposing inverts the axes only while they are unit length and perpendicular, so invert before
// any scaling. The new origin is the old one projected on each axis and negated: plain axes at (5,
// 0, 0) give (-5, 0, 0).
void rigidInverse(Affine3x4& M) {
    Affine3x4 src = M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M.m[r][c] = src.m[c][r];
    for (int r = 0; r < 3; ++r)
        M.m[r][3] =
            -(src.m[0][r] * src.m[0][3] + src.m[1][r] * src.m[1][3] + src.m[2][r] * src.m[2][3]);
}

void multiply(const Affine3x4& A, const Affine3x4& B, Affine3x4& out) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float v = A.m[r][0] * B.m[0][c] + A.m[r][1] * B.m[1][c] + A.m[r][2] * B.m[2][c];
            // B's implied fourth row adds A's origin to the last column only.
            if (c == 3) v += A.m[r][3];
            // Written while A and B are still being read, so out must be neither of them.
            out.m[r][c] = v;
        }
    }
}

void setAxis(Affine3x4& M, int c, const Vec3f& v) {
    M.m[0][c] = v.x;
    M.m[1][c] = v.y;
    M.m[2][c] = v.z;
}

void setOrigin(Affine3x4& M, const Vec3f& v) {
    setAxis(M, 3, v);
}

Vec3f getAxis(const Affine3x4& M, int c) {
    return Vec3f(M.m[0][c], M.m[1][c], M.m[2][c]);
}

Vec3f getOrigin(const Affine3x4& M) {
    return getAxis(M, 3);
}

void scaleAxes(Affine3x4& M, const Vec3f& s) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M.m[r][c] *= s[c];
}

// The result is in world units along the box axes, not divided by the half-sizes.
void boxLocalPoint(const Affine3x4& frame, const Vec3f& p, Vec3f& out) {
    Affine3x4 inverse = frame;
    rigidInverse(inverse);
    transformPoint(inverse, p, out);
}

// Twice the largest half-size: (1, 3, 2) gives 6.
float boxDiameter(const OrientedBox& box) {
    float h = box.halfSize.x;
    if (box.halfSize.y > h) h = box.halfSize.y;
    if (box.halfSize.z > h) h = box.halfSize.z;
    return 2.0f * h;
}

} // namespace engine
