// The plain frame loop the frame kernel is measured against, in its own translation unit built
// at -O3 for the baseline processor (no instruction-set flags).
#pragma once

#include <cstdint>

struct PlainInfluence {
    uint32_t bone;
    float weight;
};

// For each vertex: weight x matrix summed over its 4 (bone, weight) pairs into one 3x4 matrix
// (12 floats a bone, rows of 4: three axis entries and the origin), then the point
// transformed once. Points are packed x y z.
void plainSkin4(int vertexCount, const PlainInfluence* influences, const float* matrices,
                const float* source, float* target);
