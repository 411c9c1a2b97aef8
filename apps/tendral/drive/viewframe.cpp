/*
 * Turns a bounding box and a chosen view into camera axes, a radius and a picture width; frameBox
 * builds the frame, and parallelWidth measures the box along its right and up axes.
 */
#include "viewframe.h"

#include <algorithm>
#include <cmath>

namespace tendral {

std::optional<ViewDirection> parseViewDirection(const std::string& text) {
    if (text == "front") return ViewDirection::FRONT;
    if (text == "side") return ViewDirection::SIDE;
    if (text == "top") return ViewDirection::TOP;
    if (text == "persp") return ViewDirection::PERSP;
    return std::nullopt;
}

float ViewFrame::extent(const Point3& axis) const {
    return std::fabs(axis.x) * size.x + std::fabs(axis.y) * size.y + std::fabs(axis.z) * size.z;
}

// The height is converted to a width by the picture's shape: extents of 2 across and 3 up in a 400
// x 200 picture give 1.1 * max(2, 6) = 6.6.
float ViewFrame::parallelWidth(float w, float h) const {
    return std::max(1.1f * std::max(extent(right), extent(up) * w / h), 1e-3f);
}

ViewFrame frameBox(const Point3& lo, const Point3& hi, ViewDirection view, UpAxis preferredUp) {
    ViewFrame f;
    f.centre = (lo + hi) * 0.5f;
    f.size = hi - lo;
    // A tie between y and z keeps the preferred axis.
    const bool zUp = preferredUp == UpAxis::Z ? !(f.size.y > f.size.z) : f.size.z > f.size.y;
    const Point3 up = zUp ? Point3(0, 0, 1) : Point3(0, 1, 0);
    const Point3 frontLook = zUp ? Point3(0, 1, 0) : Point3(0, 0, -1);
    const Point3 sideLook(-1, 0, 0);
    f.look = frontLook;
    f.up = up;
    switch (view) {
    case ViewDirection::FRONT:
        break;
    case ViewDirection::SIDE:
        f.look = sideLook;
        break;
    case ViewDirection::TOP:
        f.look = -up;
        f.up = -frontLook; // the back of the model at the top of the picture
        break;
    case ViewDirection::PERSP:
        f.look = (frontLook + sideLook * 0.7f - up * 0.5f).Normalize();
        break;
    }
    // The PERSP look is tilted against the world's up, so up is worked out again from right to
    // make the three axes perpendicular.
    f.right = CrossProd(f.look, f.up).Normalize();
    f.up = CrossProd(f.right, f.look).Normalize();
    f.radius = std::max(0.5f * f.size.Length(), 1e-3f);
    return f;
}

} // namespace tendral
