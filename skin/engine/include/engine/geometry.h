// The engine's own geometry: 3-vectors, the 3x4 affine frame, the oriented box and the 4x3
// matrix of the stored form. The records and kernels use these and nothing of the host.
//
// Each type has the layout of its counterpart outside the engine (the host's point and matrix,
// the plug-ins' Affine34 and Box). Vec3f, Affine3x4 and OrientedBox convert implicitly to and
// from any type of that layout (checked by member names and size), so the adapter and the
// plug-in hand their points and frames in and out as they are; the matrix converts in the
// adapter only (engine/hostgeometry.h).
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace engine {

struct Vec3f;
struct Affine3x4;
struct OrientedBox;

// A type of Vec3f's layout: three float members x, y, z and nothing more.
template <class P>
concept PointLayout = !std::same_as<P, Vec3f> && std::is_trivially_copyable_v<P> &&
                      sizeof(P) == 3 * sizeof(float) && std::same_as<decltype(P::x), float> &&
                      std::same_as<decltype(P::y), float> && std::same_as<decltype(P::z), float>;
// A type of Affine3x4's layout: a member m of three rows of four floats.
template <class A>
concept FrameLayout = !std::same_as<A, Affine3x4> && std::is_trivially_copyable_v<A> &&
                      sizeof(A) == 12 * sizeof(float) && std::same_as<decltype(A::m), float[3][4]>;
// A type of OrientedBox's layout: a frame followed by a half-size.
template <class B>
concept BoxLayout = !std::same_as<B, OrientedBox> && std::is_trivially_copyable_v<B> &&
                    sizeof(B) == 15 * sizeof(float) && FrameLayout<decltype(B::frame)> &&
                    PointLayout<decltype(B::halfSize)>;

struct Vec3f {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vec3f() = default;
    constexpr Vec3f(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
    template <PointLayout P> constexpr Vec3f(const P& p) : x(p.x), y(p.y), z(p.z) {}
    template <PointLayout P> constexpr operator P() const { return std::bit_cast<P>(*this); }

    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    const float& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    Vec3f operator+(const Vec3f& b) const { return Vec3f(x + b.x, y + b.y, z + b.z); }
    Vec3f operator-(const Vec3f& b) const { return Vec3f(x - b.x, y - b.y, z - b.z); }
    Vec3f operator*(float f) const { return Vec3f(x * f, y * f, z * f); }
    Vec3f& operator+=(const Vec3f& b) { return x += b.x, y += b.y, z += b.z, *this; }
    bool operator==(const Vec3f& b) const { return x == b.x && y == b.y && z == b.z; }
    template <PointLayout P> bool operator==(const P& b) const { return *this == Vec3f(b); }
};
static_assert(sizeof(Vec3f) == 12);

// Row-major, three rows of four: m[row][col]. Column c < 3 is axis c, column 3 the origin;
// points are column vectors.
struct Affine3x4 {
    float m[3][4];

    Affine3x4() = default;
    template <FrameLayout A>
    constexpr Affine3x4(const A& a) : Affine3x4(std::bit_cast<Affine3x4>(a)) {}
    template <FrameLayout A> constexpr operator A() const { return std::bit_cast<A>(*this); }
};
static_assert(sizeof(Affine3x4) == 48);

// A box: a frame with unit axes (origin = box centre) and a half-size per frame axis.
struct OrientedBox {
    Affine3x4 frame;
    Vec3f halfSize;

    OrientedBox() = default;
    constexpr OrientedBox(const Affine3x4& f, const Vec3f& h) : frame(f), halfSize(h) {}
    template <BoxLayout B>
    constexpr OrientedBox(const B& b) : frame(b.frame), halfSize(b.halfSize) {}
    template <BoxLayout B> constexpr operator B() const { return std::bit_cast<B>(*this); }
};
static_assert(sizeof(OrientedBox) == 60);

// A matrix as the host stores it: four rows of three floats (X, Y, Z axes and translation,
// row vectors) and the identity-flags word.
struct Matrix4x3 {
    float m[4][3];
    uint32_t flags;

    bool operator==(const Matrix4x3&) const = default;
};
static_assert(sizeof(Matrix4x3) == 52);

// The identity with all three identity flags (translation, rotation, scale).
Matrix4x3 identityMatrix();
// All zero with the flags word 0: a matrix never set.
Matrix4x3 unsetMatrix();

// ---- Frames (outputs may alias inputs unless noted)

void affineIdentity(Affine3x4& out);
// out = M * p (w = 1).
void transformPoint(const Affine3x4& M, const Vec3f& p, Vec3f& out);
// In place: transposes the 3x3 part, origin becomes -(R^T t). Exact only for orthonormal axes.
void rigidInverse(Affine3x4& M);
// out = A * B (B applied first); out must not alias A or B.
void multiply(const Affine3x4& A, const Affine3x4& B, Affine3x4& out);
void setAxis(Affine3x4& M, int c, const Vec3f& v);
void setOrigin(Affine3x4& M, const Vec3f& v);
Vec3f getAxis(const Affine3x4& M, int c);
Vec3f getOrigin(const Affine3x4& M);
// Axis column c multiplied by s[c]; origin unchanged.
void scaleAxes(Affine3x4& M, const Vec3f& s);
// out = rigidInverse(frame) * p, frame unchanged.
void boxLocalPoint(const Affine3x4& frame, const Vec3f& p, Vec3f& out);
// 2 * the largest half-size component.
float boxDiameter(const OrientedBox& box);

} // namespace engine
