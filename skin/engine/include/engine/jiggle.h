// Jiggle: the skin lags behind its bones (inertia) and bone boxes wobble and pulse
// (oscillation). Both are pure functions of the time and of the bone's animation: nothing is
// remembered between evaluations, so frames may be evaluated in any order. These are the
// settings and the functions of the time alone; engine/jigglebone.h reads a bone node.
#pragma once

#include "engine/geometry.h"

#include <cstdint>

namespace engine {

struct QuivraSettings {
    int delay = 0, skid = 0;
    int amplitude = 0, period = 0, shift = 0, x = 0, y = 0, z = 0, throbbing = 0;
};

// The skid time t - D + ((D / 2) * S) / 100 in integers, both divisions truncating, kept
// within the host's times above minus infinity. Times are ticks.
int32_t skidTime(int32_t t, int delay, int skid);

// Oscillation of a box at t (when amplitude > 0 and period > 1): the centre moves along the box
// axes by cosines of the time, and with throbbing the half-sizes pulse.
void oscillateBox(OrientedBox& box, const QuivraSettings& s, int32_t t);

} // namespace engine
