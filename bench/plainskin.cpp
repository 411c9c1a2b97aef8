// The plain frame loop, written as anyone would: no intrinsics, no tricks.
#include "plainskin.h"

#include <cstddef>

// Blends each vertex's four bone matrices entry by entry first, so the point is transformed once
// instead of four times.
void plainSkin4(int vertexCount, const PlainInfluence* influences, const float* matrices,
                const float* source, float* target) {
    for (int v = 0; v < vertexCount; ++v) {
        float m[12] = {};
        for (int k = 0; k < 4; ++k) {
            const PlainInfluence in = influences[size_t(v) * 4 + size_t(k)];
            const float* M = matrices + size_t(in.bone) * 12;
            for (int i = 0; i < 12; ++i) m[i] += in.weight * M[i];
        }
        const float* p = source + size_t(v) * 3;
        float* t = target + size_t(v) * 3;
        // Rows 1 and 2 read p[0] after t[0] is written, so target must not overlap source.
        for (int r = 0; r < 3; ++r)
            t[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    }
}
