// The dense blend, exactly as the weights table lays it out, and the premultiplied matrices of
// the frame kernel.
#include "engine/blend.h"

#include "engine/skinstate.h"

namespace engine {

// Carries each point through a bone's bind inverse into its unit box and out through the current
// box matrix, then averages the results by weight. Weights lie in one row of nBones floats per
// vertex. The second function instead folds both matrices into one per bone, so that a kernel can
// blend matrices and transform once.
void blendVertices(int nVerts, int nBones, const float* source, int sourceStride, float* target,
                   int targetStride, const Affine3x4* bindBoxInverses,
                   const Affine3x4* currentBoxMatrices, const float* weights,
                   int32_t* deformedFlags, float threshold) {
    if (nVerts < 1 || nBones < 1 || !source || !target || !bindBoxInverses || !currentBoxMatrices ||
        !weights)
        return;
    for (int v = 0; v < nVerts; ++v) {
        const float* s = source + size_t(v) * size_t(sourceStride);
        const Vec3f p(s[0], s[1], s[2]);
        const float* row = weights + size_t(v) * size_t(nBones);
        float sum = 0.0f;
        Vec3f acc(0.0f, 0.0f, 0.0f);
        for (int b = 0; b < nBones; ++b) {
            const float w = row[b];
            // Negated so that a NaN weight is skipped as well.
            if (!(w > threshold)) continue;
            sum += w;
            Vec3f unit, q;
            transformPoint(bindBoxInverses[b], p, unit);
            transformPoint(currentBoxMatrices[b], unit, q);
            acc += q * w;
        }
        // Dividing by the kept sum renormalises: kept weights 0.6 and 0.2 act as 0.75 and 0.25.
        // With nothing kept, the target point stays unwritten.
        const bool moved = sum > ZERO_SUM;
        if (moved) {
            float* t = target + size_t(v) * size_t(targetStride);
            t[0] = acc.x / sum, t[1] = acc.y / sum, t[2] = acc.z / sum;
        }
        if (deformedFlags) deformedFlags[v] = moved ? 1 : 0;
    }
}

bool premultiplyBoneMatrices(BoneMatrices& out, const Affine3x4* currentBoxMatrices,
                             const Affine3x4* bindBoxInverses, int nBones) {
    if (nBones < 1) return true;
    if (!out.reserve(nBones)) return false;
    for (int b = 0; b < nBones; ++b) out.set(b, currentBoxMatrices[b], bindBoxInverses[b]);
    return true;
}

} // namespace engine
