// Axis-aligned boxes of points.
#include "host/hostmath.h"

#include <algorithm>

namespace {
// Grows axis-aligned boxes from points, starting from inverted corners so that the first point
// added becomes both the minimum and the maximum.
constexpr float EMPTY_EXTENT = 1e30f;
} // namespace

void Box3::Init() {
    pmin = Point3(EMPTY_EXTENT, EMPTY_EXTENT, EMPTY_EXTENT);
    pmax = Point3(-EMPTY_EXTENT, -EMPTY_EXTENT, -EMPTY_EXTENT);
}

Box3& Box3::operator+=(const Point3& p) {
    for (int i = 0; i < 3; ++i) {
        pmin[i] = std::min(pmin[i], p[i]);
        pmax[i] = std::max(pmax[i], p[i]);
    }
    return *this;
}

Box3& Box3::operator+=(const Box3& b) {
    // Adding the inverted corners of an empty box as points would stretch this one to 1e30 both
    // ways.
    if (b.IsEmpty()) return *this;
    *this += b.pmin;
    *this += b.pmax;
    return *this;
}

Box3 Box3::operator*(const Matrix3& m) const {
    Box3 result;
    if (IsEmpty()) return result;
    // Bits 0, 1 and 2 pick max or min for x, y and z: corner 5 is (max, min, max).
    for (int corner = 0; corner < 8; ++corner) {
        Point3 p((corner & 1) ? pmax.x : pmin.x, (corner & 2) ? pmax.y : pmin.y,
                 (corner & 4) ? pmax.z : pmin.z);
        result += p * m;
    }
    return result;
}

bool Box3::Contains(const Point3& p) const {
    return !IsEmpty() && p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y &&
           p.z >= pmin.z && p.z <= pmax.z;
}
