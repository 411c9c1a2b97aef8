// How the commands that draw a model point a camera at it: the four views they offer, and the
// camera's axes and reach for a model's bounding box.
#pragma once

#include "host/hostmath.h"

#include <optional>
#include <string>

namespace tendral {

enum class ViewDirection { FRONT, SIDE, TOP, PERSP };

// "front", "side", "top" or "persp"; none for anything else.
std::optional<ViewDirection> parseViewDirection(const std::string& text);

// A camera's axes for a box: `look` from the front (FRONT), the side, the top, or from the
// front, right and above (PERSP); `up` the world's up (for TOP, the box's back); `right` across.
struct ViewFrame {
    Point3 centre, size;
    Point3 look, up, right;
    float radius; // half the box's diagonal, at least 1e-3

    // How far the box reaches along a unit axis.
    float extent(const Point3& axis) const;
    // The parallel view's width that holds the box in a w x h picture, 10 % to spare.
    float parallelWidth(float w, float h) const;
};

// The world's up is `preferredUp` (Y or Z) unless the box is taller along the other one.
enum class UpAxis { Y, Z };
ViewFrame frameBox(const Point3& lo, const Point3& hi, ViewDirection view, UpAxis preferredUp);

} // namespace tendral
