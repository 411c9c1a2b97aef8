// The plug-ins' own vector and matrix library: 3-vectors, the 3x4 affine matrix Affine34
// (columns X, Y, Z axes and origin, applied to column vectors), boxes, the viewer's camera
// projection and integer screen rectangles.
#pragma once

#include "host/hostmath.h"

#include <cstdint>

namespace foundation {

// A 3-vector has the host point's layout and is used interchangeably with it.
using Vec3 = Point3;

// Smallest squared length or sum treated as non-zero.
constexpr float ZERO_LENGTH = 1e-12f;

// ---- 3-vectors (outputs may alias inputs unless noted) -----------------------------------------

inline void vecSet(Vec3& v, float x, float y, float z) {
    v.x = x, v.y = y, v.z = z;
}
void vecAdd(const Vec3& a, const Vec3& b, Vec3& out);
void vecSubtract(const Vec3& a, const Vec3& b, Vec3& out);
float vecLength(const Vec3& v);
// In place; returns the length. A squared length below 1e-12 makes the vector zero and gives 0.
float vecNormalize(Vec3& v);
// out = a x b; out must not alias a or b.
void vecCross(const Vec3& a, const Vec3& b, Vec3& out);
float vecDot(const Vec3& a, const Vec3& b);
void vecScale(const Vec3& v, float s, Vec3& out);
// out = v + s * w
void vecMultiplyAdd(const Vec3& v, float s, const Vec3& w, Vec3& out);
// out = a * v + b * w
void vecCombine(const Vec3& v, const Vec3& w, float a, float b, Vec3& out);
float radiansToDegrees(float r);

// ---- Affine34
// ------------------------------------------------------------------------------------

// Row-major, three rows of four: m[row][col]. Column c < 3 is axis c, column 3 the origin.
struct Affine34 {
    float m[3][4];
};
static_assert(sizeof(Affine34) == 48);

// A box: a frame with unit axes followed by its half-size (15 floats).
struct Box {
    Affine34 frame;
    Vec3 halfSize;
};
static_assert(sizeof(Box) == 60);

void affineIdentity(Affine34& out);
// Column c of out = row c of m.
void fromMatrix3(Affine34& out, const Matrix3& m);
// Row c = column c.
Matrix3 toMatrix3(const Affine34& a);
// out = M * p (w = 1).
void transformPoint(const Affine34& M, const Vec3& p, Vec3& out);
// In place: transposes the 3x3 part, origin becomes -(R^T t). Exact only for orthonormal axes.
void rigidInverse(Affine34& M);
// out = A * B (B applied first); out must not alias A or B.
void multiply(const Affine34& A, const Affine34& B, Affine34& out);
void setAxis(Affine34& M, int c, const Vec3& v);
void setOrigin(Affine34& M, const Vec3& v);
Vec3 getAxis(const Affine34& M, int c);
Vec3 getOrigin(const Affine34& M);
// Axis column c multiplied by s[c]; origin unchanged.
void scaleAxes(Affine34& M, const Vec3& s);
// out = rigidInverse(frame) * p, frame unchanged.
void boxLocalPoint(const Affine34& frame, const Vec3& p, Vec3& out);
// boxLocalPoint, then component c divided by half-size c.
void boxUnitPoint(const Box& box, const Vec3& p, Vec3& out);
// 2 * the largest half-size component.
float boxDiameter(const Box& box);

// ---- Camera and projection ----------------------------------------------------------------------

constexpr uint32_t PROJECTION_PERSPECTIVE = 0x3080;
constexpr uint32_t PROJECTION_ORTHOGRAPHIC = 0;
// Region code of a point that projects inside the screen.
constexpr int REGION_INSIDE = 19;

struct Camera {
    int32_t screenHeight;
    int32_t screenWidth;
    uint32_t projection;
    Vec3 eye;
    Vec3 direction; // unit
    Vec3 up;        // unit
    Vec3 right;     // unit
    float aspect;
    float focal;
};

void setupPerspective(Camera& cam, int width, int height, const Vec3& eye, const Vec3& direction,
                      const Vec3& up, float fieldOfView, float aspect);
void setupOrthographic(Camera& cam, int width, int height, const Vec3& eye, const Vec3& direction,
                       const Vec3& up, float viewSize, float aspect);
// Screen x, y and depth into outScreen; truncated screen coordinates into outInt (may be
// null: the result is then 19). Returns the region code: x band 1..5 plus y band 0..32.
int projectPerspective(const Camera& cam, const Vec3& p, Vec3& outScreen, int32_t* outInt,
                       float margin);
int projectOrthographic(const Camera& cam, const Vec3& p, Vec3& outScreen, int32_t* outInt,
                        float margin);

// ---- Integer screen geometry --------------------------------------------------------------------

struct ScreenRect {
    int32_t left, top, width, height, right, bottom;
};
static_assert(sizeof(ScreenRect) == 24);

// Whether point p lies within distance r of the segment a-b (points are int32 x, y pairs).
bool nearSegment(const int32_t p[2], const int32_t a[2], const int32_t b[2], int32_t r);
void rectSet(ScreenRect& rect, int32_t left, int32_t top, int32_t width, int32_t height);
void rectsFromSize(ScreenRect* rects, int n);
void rectsFromCorners(ScreenRect* rects, int n);
void rectsOffset(ScreenRect* rects, int32_t dx, int32_t dy, int n);
void rectInflate(const ScreenRect& in, ScreenRect& out, int32_t dx, int32_t dy);

} // namespace foundation
