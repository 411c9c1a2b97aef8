// The Quivra modifier as the skin and the program see it: its class and the nine animatable
// integers of its parameter block.
#pragma once

#include "host/hostmath.h"

namespace quivracontract {

const Class_ID QUIVRA_CLASS_ID(0x06E140C3, 0x18CB78DD);

// Parameter indices.
enum QuivraParam {
    QUIVRA_DELAY = 0,     // ticks; inertia only when above 0
    QUIVRA_SKID = 1,      // %, 0..100
    QUIVRA_AMPLITUDE = 2, // %, 0..100000; oscillation only when above 0
    QUIVRA_PERIOD = 3,    // ticks; oscillation only when above 1
    QUIVRA_SHIFT = 4,     // degrees
    QUIVRA_X = 5,         // %, 0..100
    QUIVRA_Y = 6,
    QUIVRA_Z = 7,
    QUIVRA_THROBBING = 8, // %, 0..100
};
constexpr int QUIVRA_PARAM_COUNT = 9;

} // namespace quivracontract
