// The Blend kernels' own 3-vector and the few operations they need; nothing of the host.
//
// Vec3 has the layout of the host's point (three floats x, y, z) and converts implicitly to and
// from any type of that layout, so the plug-in hands the host's points in and out as they are.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <type_traits>

namespace blend {

struct Vec3;

// A type of Vec3's layout: three float members x, y, z and nothing more.
template <class P>
concept PointLayout = !std::same_as<P, Vec3> && std::is_trivially_copyable_v<P> &&
                      sizeof(P) == 3 * sizeof(float) && std::same_as<decltype(P::x), float> &&
                      std::same_as<decltype(P::y), float> && std::same_as<decltype(P::z), float>;

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
    template <PointLayout P> constexpr Vec3(const P& p) : x(p.x), y(p.y), z(p.z) {}
    template <PointLayout P> constexpr operator P() const { return std::bit_cast<P>(*this); }

    bool operator==(const Vec3& b) const { return x == b.x && y == b.y && z == b.z; }
    template <PointLayout P> bool operator==(const P& b) const { return *this == Vec3(b); }
};
static_assert(sizeof(Vec3) == 12);

// Smallest squared length or sum treated as non-zero.
constexpr float ZERO_LENGTH = 1e-12f;

inline void vecSubtract(const Vec3& a, const Vec3& b, Vec3& out) {
    out = Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
// out = a x b; out must not alias a or b.
inline void vecCross(const Vec3& a, const Vec3& b, Vec3& out) {
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}
// In place. The squared length is tested, so that tiny vectors whose length alone would pass
// (1e-7 has a square of 1e-14) still count as zero.
inline void vecNormalize(Vec3& v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared < ZERO_LENGTH) {
        v = Vec3();
        return;
    }
    const float length = std::sqrt(squared);
    v = Vec3(v.x / length, v.y / length, v.z / length);
}

} // namespace blend
