// The frame kernel: per vertex, the premultiplied matrices of its bones (from the blend list,
// weights already renormalised) are summed into one 3x4 matrix held column by column in
// vector registers, and the point is transformed once. With AVX-512 one matrix is one
// register; with AVX2 two; the plain version keeps twelve floats.
#include "engine/blend.h"

#include "simdops.h"

namespace engine {

namespace {

void blendScalar(const BlendJob& job) {
    const uint32_t* offsets = job.list->offsets.data();
    const BlendEntry* entries = job.list->entries.data();
    const float* mats = job.boneMatrices;
    for (int v = 0; v < job.vertexCount; ++v) {
        const uint32_t begin = offsets[v], end = offsets[v + 1];
        if (job.deformedFlags) job.deformedFlags[v] = begin != end ? 1 : 0;
        if (begin == end) continue;
        float m[16] = {};
        for (uint32_t k = begin; k < end; ++k) {
            const float* P = mats + size_t(entries[k].bone) * 16;
            const float w = entries[k].weight;
            for (int i = 0; i < 16; ++i) m[i] += w * P[i];
        }
        const float* s = job.source + size_t(v) * size_t(job.sourceStride);
        const float x = s[0], y = s[1], z = s[2];
        float* t = job.target + size_t(v) * size_t(job.targetStride);
        for (int r = 0; r < 3; ++r) t[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    }
}

#if SKIN_X86

SKIN_KERNEL_AVX2 void blendAvx2(const BlendJob& job) {
    const uint32_t* offsets = job.list->offsets.data();
    const BlendEntry* entries = job.list->entries.data();
    const float* mats = job.boneMatrices;
    const __m128i keep3 = _mm_setr_epi32(-1, -1, -1, 0);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m256i spreadXY = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i spreadZ1 = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    for (int v = 0; v < job.vertexCount; ++v) {
        const uint32_t begin = offsets[v], end = offsets[v + 1];
        if (job.deformedFlags) job.deformedFlags[v] = begin != end ? 1 : 0;
        if (begin == end) continue;
        const float* P = mats + size_t(entries[begin].bone) * 16;
        __m256 w = _mm256_set1_ps(entries[begin].weight);
        __m256 c01 = _mm256_mul_ps(w, _mm256_load_ps(P));
        __m256 c23 = _mm256_mul_ps(w, _mm256_load_ps(P + 8));
        for (uint32_t k = begin + 1; k < end; ++k) {
            P = mats + size_t(entries[k].bone) * 16;
            w = _mm256_set1_ps(entries[k].weight);
            c01 = _mm256_fmadd_ps(w, _mm256_load_ps(P), c01);
            c23 = _mm256_fmadd_ps(w, _mm256_load_ps(P + 8), c23);
        }
        const float* s = job.source + size_t(v) * size_t(job.sourceStride);
        __m128 p = _mm_blend_ps(_mm_maskload_ps(s, keep3), one, 0x8); // x y z 1
        __m256 p8 = _mm256_castps128_ps256(p);
        __m256 t = _mm256_fmadd_ps(c01, _mm256_permutevar8x32_ps(p8, spreadXY),
                                   _mm256_mul_ps(c23, _mm256_permutevar8x32_ps(p8, spreadZ1)));
        __m128 q = _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
        _mm_maskstore_ps(job.target + size_t(v) * size_t(job.targetStride), keep3, q);
    }
}

SKIN_KERNEL_AVX512 void blendAvx512(const BlendJob& job) {
    const uint32_t* offsets = job.list->offsets.data();
    const BlendEntry* entries = job.list->entries.data();
    const float* mats = job.boneMatrices;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    for (int v = 0; v < job.vertexCount; ++v) {
        const uint32_t begin = offsets[v], end = offsets[v + 1];
        if (job.deformedFlags) job.deformedFlags[v] = begin != end ? 1 : 0;
        if (begin == end) continue;
        __m512 m = _mm512_mul_ps(_mm512_set1_ps(entries[begin].weight),
                                 _mm512_load_ps(mats + size_t(entries[begin].bone) * 16));
        for (uint32_t k = begin + 1; k < end; ++k)
            m = _mm512_fmadd_ps(_mm512_set1_ps(entries[k].weight),
                                _mm512_load_ps(mats + size_t(entries[k].bone) * 16), m);
        const float* s = job.source + size_t(v) * size_t(job.sourceStride);
        __m128 p = _mm_mask_loadu_ps(one, 0x7, s); // x y z 1
        __m512 t = _mm512_mul_ps(m, _mm512_permutexvar_ps(spread, _mm512_zextps128_ps512(p)));
        __m256 t8 = _mm256_add_ps(_mm512_castps512_ps256(t), _mm512_extractf32x8_ps(t, 1));
        __m128 q = _mm_add_ps(_mm256_castps256_ps128(t8), _mm256_extractf128_ps(t8, 1));
        _mm_mask_storeu_ps(job.target + size_t(v) * size_t(job.targetStride), 0x7, q);
    }
}

#endif

} // namespace

bool BlendJob::validate() const {
    if (vertexCount < 1 || !source || !target || !list || !boneMatrices) return false;
    if (sourceStride < 3 || targetStride < 3) return false;
    if (!list->built || list->vertexCount != vertexCount || list->boneCount > boneCount)
        return false;
    if ((reinterpret_cast<uintptr_t>(boneMatrices) & 63) != 0) return false;
    return list->offsets.size() == size_t(vertexCount) + 1;
}

bool BlendJob::run() const {
    if (!validate()) return false;
    switch (resolveSimdLevel(simd)) {
#if SKIN_X86
    case SimdLevel::avx512:
        blendAvx512(*this);
        return true;
    case SimdLevel::avx2:
        blendAvx2(*this);
        return true;
#endif
    default:
        blendScalar(*this);
        return true;
    }
}

} // namespace engine
