// The weight kernel. Vertices are taken in blocks of 64, their bind positions turned into
// coordinate lanes; for each bone the raw influences of the block are computed lane by lane
// (one vector instruction level chosen at run time) into the rows of the table while the
// per-vertex sums (included bones, forced percent, computed influence, last included bone)
// grow; each row is then scaled to its final weights and the vertex gets its colour.
#include "engine/influence.h"
#include "simdops.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace engine {

namespace {

constexpr int BLOCK = 64; // vertices per block, a multiple of every lane count

struct InfluenceBoneParams {
    float axis[3][3]; // axis[c] = frame axis c: local coordinate c = axis[c] . (p - origin)
    float origin[3];
    float inverseHalf[3];
    float margin;
    float eScale; // 3.1 / falloff distance
};

struct InfluenceBlockSums {
    alignas(64) float included[BLOCK]; // number of included bones
    alignas(64) float forced[BLOCK];   // forced percent of the included bones
    alignas(64) float computed[BLOCK]; // raw influence of the included, unforced bones
    alignas(64) float last[BLOCK];     // index of the last included bone
};

InfluenceBoneParams boneParams(const BoneRecord& b) {
    InfluenceBoneParams p;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) p.axis[c][r] = b.bindFrame.m[r][c];
        p.origin[c] = b.bindFrame.m[c][3];
        p.inverseHalf[c] = 1.0f / b.bindHalfSize[c];
    }
    double h = std::max({b.bindHalfSize.x, b.bindHalfSize.y, b.bindHalfSize.z});
    double s = b.strength < 0.0f ? 0.0 : double(b.strength);
    p.margin = float(0.13 * s * 2.0 * h);
    double fd = std::max(double(b.falloffDistance), ZERO_SUM);
    p.eScale = float(3.1 / fd);
    return p;
}

} // namespace

namespace simd_scalar {
#define KFN inline
#define KFN_KERNEL
#include "influencelanes.inc"
#undef KFN
#undef KFN_KERNEL
} // namespace simd_scalar

#if SKIN_X86
namespace simd_avx2 {
#define KFN SKIN_TARGET_AVX2
#define KFN_KERNEL SKIN_KERNEL_AVX2
#include "influencelanes.inc"
#undef KFN
#undef KFN_KERNEL
} // namespace simd_avx2

namespace simd_avx512 {
#define KFN SKIN_TARGET_AVX512
#define KFN_KERNEL SKIN_KERNEL_AVX512
#include "influencelanes.inc"
#undef KFN
#undef KFN_KERNEL
} // namespace simd_avx512
#endif

namespace {

void boneBlock(SimdLevel level, const InfluenceBoneParams& P, const float* x, const float* y,
               const float* z, const uint8_t* states, int n, float bone, float* out,
               InfluenceBlockSums& sums) {
#if SKIN_X86
    if (level == SimdLevel::avx512)
        return simd_avx512::influenceBoneBlock(P, x, y, z, states, n, bone, out, sums);
    if (level == SimdLevel::avx2)
        return simd_avx2::influenceBoneBlock(P, x, y, z, states, n, bone, out, sums);
#endif
    (void)level;
    simd_scalar::influenceBoneBlock(P, x, y, z, states, n, bone, out, sums);
}

void blockFactors(SimdLevel level, const InfluenceBlockSums& sums, int n, float* a, float* c) {
#if SKIN_X86
    if (level == SimdLevel::avx512) return simd_avx512::blockFactors(sums, n, a, c);
    if (level == SimdLevel::avx2) return simd_avx2::blockFactors(sums, n, a, c);
#endif
    (void)level;
    simd_scalar::blockFactors(sums, n, a, c);
}

void scaleRow(SimdLevel level, float* row, int nb, float a, float c) {
#if SKIN_X86
    if (level == SimdLevel::avx512) return simd_avx512::scaleRow(row, nb, a, c);
    if (level == SimdLevel::avx2) return simd_avx2::scaleRow(row, nb, a, c);
#endif
    (void)level;
    simd_scalar::scaleRow(row, nb, a, c);
}

// The strongest bone of a row: the first of equal maxima (the running maximum from -1 that
// only a strictly larger weight replaces).
int strongestBone(SimdLevel level, const float* row, int nb) {
    if (nb < 16) {
        float top = -1.0f;
        int index = 0;
        for (int b = 0; b < nb; ++b)
            if (row[b] > top) top = row[b], index = b;
        return index;
    }
#if SKIN_X86
    if (level == SimdLevel::avx512)
        return std::max(0, simd_avx512::firstIndexOf(row, nb, simd_avx512::rowMax(row, nb)));
    if (level == SimdLevel::avx2)
        return std::max(0, simd_avx2::firstIndexOf(row, nb, simd_avx2::rowMax(row, nb)));
#endif
    (void)level;
    return std::max(0, simd_scalar::firstIndexOf(row, nb, simd_scalar::rowMax(row, nb)));
}

inline float usedSum(SimdLevel level, const float* row, int nb, float threshold, uint32_t& count) {
    if (nb < 8) { // a short row: plain, without branches
        float sum = 0.0f;
        uint32_t n = 0;
        for (int b = 0; b < nb; ++b) {
            const bool used = row[b] > threshold;
            sum += used ? row[b] : 0.0f;
            n += used;
        }
        count = n;
        return sum;
    }
#if SKIN_X86
    if (nb >= 16 && level == SimdLevel::avx512)
        return simd_avx512::usedSum(row, nb, threshold, count);
    if (nb >= 8 && level != SimdLevel::scalar) return simd_avx2::usedSum(row, nb, threshold, count);
#endif
    (void)level;
    return simd_scalar::usedSum(row, nb, threshold, count);
}

} // namespace

bool InfluenceJob::run() const {
    if (!validate()) return false;
    const SimdLevel level = resolveSimdLevel(simd);
    const int nb = boneCount;
    const int target = colorBone(bones, nb, colorTarget);

    alignas(64) float x[BLOCK], y[BLOCK], z[BLOCK], raw[BLOCK];
    alignas(64) float forcedScale[BLOCK], computedScale[BLOCK];
    alignas(64) uint8_t states[BLOCK];
    InfluenceBlockSums sums;

    for (int v0 = 0; v0 < vertexCount; v0 += BLOCK) {
        const int n = std::min(BLOCK, vertexCount - v0);
        const int lanes = (n + 15) & ~15; // whole vectors of every level
        for (int i = 0; i < lanes; ++i) {
            const Vec3f p = i < n ? positions[v0 + i] : Vec3f();
            x[i] = p.x, y[i] = p.y, z[i] = p.z;
        }
        std::memset(&sums, 0, sizeof sums);
        float* rows = weights + size_t(v0) * size_t(nb);

        for (int b = 0; b < nb; ++b) {
            const BoneRecord* rec = bones[b].get();
            if (!rec) { // neither influences nor is included
                for (int i = 0; i < n; ++i) rows[size_t(i) * nb + b] = 0.0f;
                continue;
            }
            // State bytes of the block; missing bytes read as included, padding as excluded.
            const int stored = rec->vertexStateCount();
            const int covered = std::clamp(stored - v0, 0, n);
            if (covered > 0) std::memcpy(states, rec->vertexStates.data() + v0, size_t(covered));
            std::memset(states + covered, VERTEX_STATE_DEFAULT, size_t(n - covered));
            std::memset(states + n, 0, size_t(lanes - n));

            boneBlock(level, boneParams(*rec), x, y, z, states, lanes, float(b), raw, sums);
            for (int i = 0; i < n; ++i) rows[size_t(i) * nb + b] = raw[i];
        }

        blockFactors(level, sums, lanes, forcedScale, computedScale);
        for (int i = 0; i < n; ++i) {
            float* row = rows + size_t(i) * nb;
            if (sums.included[i] == 1.0f) {
                // The only included bone takes the whole vertex, forced or not.
                row[int(sums.last[i])] = 1.0f;
            } else if (nb >= 16) {
                scaleRow(level, row, nb, forcedScale[i], computedScale[i]);
            } else {
                const float a = forcedScale[i], c = computedScale[i];
                for (int b = 0; b < nb; ++b) row[b] = row[b] < 0.0f ? -row[b] * a : row[b] * c;
            }

            uint32_t color;
            if (target >= 0) {
                const BoneRecord* rec = bones[target].get();
                float w = rec && isIncluded(*rec, v0 + i) ? row[target] : -1.0f;
                color = gradientColor(colors, w);
            } else {
                const BoneRecord* rec = bones[strongestBone(level, row, nb)].get();
                color = !rec              ? colors.excludedColor
                        : rec->selected() ? colors.selectedBonesColor
                                          : rec->savedColor;
            }
            colorsOut[v0 + i] = color;
            if (usedCounts) {
                uint32_t count;
                const float sum = usedSum(level, row, nb, countThreshold, count);
                usedCounts[v0 + i] = sum > ZERO_SUM ? count : 0;
            }
        }
    }
    return true;
}

namespace {

// Where bone counts change from vertex to vertex, the kernels would go run by run through runs of
// a vertex or two. A vertex of 1 to 3 bones in a run shorter than this is stored with four
// instead: its last bone repeated at weight 0, which adds exactly nothing to the sum at every
// level, so that such stretches become long runs of four.
constexpr uint32_t SHORT_RUN = 8;

void padShortRuns(uint32_t* counts, int nVerts) {
    for (int v = 0; v < nVerts;) {
        int end = v + 1;
        while (end < nVerts && counts[end] == counts[v]) ++end;
        if (counts[v] >= 1 && counts[v] <= 3 && uint32_t(end - v) < SHORT_RUN)
            std::fill(counts + v, counts + end, 4u);
        v = end;
    }
}

// Fills the list from its counts (list.counts[v] holds the count of vertex v): the runs, then
// the bones and weights. The filling pass adds the weights in the order the counting did, so
// both agree on every vertex.
bool fillBlendList(BlendList& list, const float* weights, int nVerts, int nBones, float threshold) {
    const SimdLevel level = bestSimdLevel();
    padShortRuns(list.counts.data(), nVerts);
    const uint32_t* counts = list.counts.data();
    try {
        size_t bones = 0, kept = 0, runs = 0;
        for (int v = 0; v < nVerts; ++v) {
            const uint32_t count = counts[v];
            bones += count;
            kept += count > 0 ? count - 1 : 0;
            runs += v == 0 || count != counts[v - 1];
        }
        list.runs.reserve(runs + size_t(nVerts) / 65535 + 1);
        // The filling pass writes up to two entries past the last; the kernels read four
        // bones and three weights at once.
        list.narrowBones = nBones <= 256;
        if (list.narrowBones)
            list.bones8.assign(bones + 4, 0);
        else
            list.bones.assign(bones + 4, 0);
        list.weights.assign(kept + 3, 0.0f);
    } catch (const std::bad_alloc&) {
        list.clear();
        return false;
    }
    uint8_t* b8 = list.bones8.data();
    uint16_t* b16 = list.bones.data();
    const bool narrow = list.narrowBones;
    float* wo = list.weights.data();
    for (int v = 0; v < nVerts; ++v) {
        const uint32_t count = counts[v];
        if (v > 0 && list.runs.back().count == count && list.runs.back().length < 65535)
            ++list.runs.back().length;
        else
            list.runs.push_back(BlendRun{uint16_t(count), 1}); // reserved above
        if (count == 0) continue;
        const float* row = weights + size_t(v) * nBones;
        uint32_t n;
        const float inverse = 1.0f / usedSum(level, row, nBones, threshold, n);
        if (narrow)
            for (int b = 0; b < nBones; ++b) {
                const bool used = row[b] > threshold;
                *b8 = uint8_t(b), *wo = row[b] * inverse;
                b8 += used, wo += used;
            }
        else
            for (int b = 0; b < nBones; ++b) {
                const bool used = row[b] > threshold;
                *b16 = uint16_t(b), *wo = row[b] * inverse;
                b16 += used, wo += used;
            }
        --wo;                                  // the last bone's weight is 1 minus the others
        for (uint32_t k = n; k < count; ++k) { // padding: the last bone again, at weight 0
            if (narrow)
                *b8 = b8[-1], ++b8;
            else
                *b16 = b16[-1], ++b16;
            *wo++ = 0.0f;
        }
    }
    list.counts = {};
    list.threshold = threshold;
    list.boneCount = nBones;
    list.vertexCount = nVerts;
    list.tableFlagsWritten = false;
    list.built = true;
    return true;
}

} // namespace

bool prepareBlendList(BlendList& list, int nVerts, int nBones) {
    list.clear();
    if (nVerts < 1 || nBones < 1 || nBones > MAX_BLEND_LIST_BONES) return false;
    try {
        list.counts.resize(size_t(nVerts));
        return true;
    } catch (const std::bad_alloc&) {
        list.clear();
        return false;
    }
}

bool buildBlendListFromCounts(BlendList& list, const float* weights, int nVerts, int nBones,
                              float threshold) {
    if (!weights || nVerts < 1 || nBones < 1 || nBones > MAX_BLEND_LIST_BONES ||
        list.counts.size() != size_t(nVerts)) {
        list.clear();
        return false;
    }
    return fillBlendList(list, weights, nVerts, nBones, threshold);
}

bool buildBlendList(BlendList& list, const float* weights, int nVerts, int nBones,
                    float threshold) {
    if (!weights || !prepareBlendList(list, nVerts, nBones)) {
        list.clear();
        return false;
    }
    const SimdLevel level = bestSimdLevel();
    for (int v = 0; v < nVerts; ++v) {
        uint32_t count;
        const float sum = usedSum(level, weights + size_t(v) * nBones, nBones, threshold, count);
        list.counts[size_t(v)] = sum > ZERO_SUM ? count : 0;
    }
    return fillBlendList(list, weights, nVerts, nBones, threshold);
}

} // namespace engine
