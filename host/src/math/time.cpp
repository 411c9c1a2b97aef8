// Time in ticks, intervals of time and the frame:ticks display of a time.
#include "host/hostmath.h"

#include <algorithm>
#include <cstdint>

const Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
const Interval NEVER;

namespace {
int ticksPerFrame = 160; // 30 frames a second
} // namespace

int GetTicksPerFrame() {
    return ticksPerFrame;
}

void SetTicksPerFrame(int ticks) {
    // A frame of no ticks would make every frame conversion divide by zero.
    if (ticks > 0) ticksPerFrame = ticks;
}

Interval Interval::operator&(const Interval& o) const {
    if (Empty() || o.Empty()) return NEVER;
    TimeValue s = std::max(start, o.start);
    TimeValue e = std::min(end, o.end);
    if (s > e) return NEVER;
    return Interval(s, e);
}

void TimeToString(TimeValue t, TSTR& out) {
    // Magnitude in 64 bits so that INT_MIN has a positive counterpart.
    int64_t magnitude = t < 0 ? -int64_t(t) : int64_t(t);
    int64_t tpf = GetTicksPerFrame();
    int64_t frame = magnitude / tpf;
    int64_t ticks = magnitude % tpf;
    out = t < 0 ? "-" : "";
    out += std::to_string(frame);
    if (ticks != 0) out += ":" + std::to_string(ticks);
}
