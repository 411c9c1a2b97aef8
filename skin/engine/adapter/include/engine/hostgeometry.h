// The engine's geometry beside the host's: the matrix conversions (points, frames and boxes
// convert by themselves, engine/geometry.h) and the checks that the layouts and times agree.
#pragma once

#include "engine/geometry.h"
#include "engine/skindata.h"
#include "foundation/vecmath.h"
#include "host/hostmath.h"

#include <type_traits>

namespace engine {

static_assert(std::is_same_v<TimeValue, int32_t>, "the engine keeps host times as int32_t ticks");
static_assert(UNBOUND_TIME == TIME_NegInfinity);
static_assert(PointLayout<Point3> && FrameLayout<foundation::Affine34> &&
              BoxLayout<foundation::Box>);

// The host's matrix with its rows and identity flags exactly as they are.
inline Matrix3 toMatrix3(const Matrix4x3& m) {
    Matrix3 out(m.m);
    out.SetIdentFlags(m.flags);
    return out;
}

inline Matrix4x3 toMatrix4x3(const Matrix3& m) {
    Matrix4x3 out;
    const float* rows = m.GetAddr();
    for (int i = 0; i < 12; ++i) out.m[i / 3][i % 3] = rows[i];
    out.flags = m.GetIdentFlags();
    return out;
}

} // namespace engine
