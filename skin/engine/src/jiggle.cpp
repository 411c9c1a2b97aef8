// Jiggle's pure functions: the skid time of inertia, and oscillation's periodic offset along
// the box axes and periodic scaling, all computed from the time alone.
#include "engine/jiggle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

int32_t skidTime(int32_t t, int delay, int skid) {
    // In 64 bits so that extreme delays cannot overflow; the result is a host time.
    long long d = delay;
    long long ts = (long long)t - d + ((d / 2) * skid) / 100;
    constexpr long long lowest = std::numeric_limits<int32_t>::min() + 1LL;
    return int32_t(std::clamp<long long>(ts, lowest, std::numeric_limits<int32_t>::max()));
}

void oscillateBox(OrientedBox& box, const QuivraSettings& s, int32_t t) {
    if (s.amplitude <= 0 || s.period <= 1) return;
    const float w = 6.2831855f / float(s.period);
    const double a = double(float(t) * w);
    const double shift = s.shift * 0.017453292519943295;
    const double o[3] = {std::cos(0.83 * a + shift) * s.x / 100.0,
                         std::cos(a + shift) * s.y / 100.0,
                         std::cos(1.15 * a + shift) * s.z / 100.0};
    const double h = std::max({box.halfSize.x, box.halfSize.y, box.halfSize.z});
    const double k = h * s.amplitude * (100 - s.throbbing) / 10000.0;
    Vec3f origin = getOrigin(box.frame);
    for (int c = 0; c < 3; ++c) origin += getAxis(box.frame, c) * float(k * o[c]);
    setOrigin(box.frame, origin);
    if (s.throbbing > 0) {
        const double f = std::min(s.amplitude, 90) * s.throbbing / 10000.0;
        for (int i = 0; i < 3; ++i) box.halfSize[i] = float(box.halfSize[i] * (1.0 + o[i] * f));
    }
}

} // namespace engine
