// The frame kernel: per vertex, the premultiplied matrices of its bones (from the blend list,
// weights already renormalised, the last one 1 minus the others) are summed into one 3x4
// matrix held column by column in vector registers, and the point is transformed once. With
// AVX-512 one matrix is one register; with AVX2 two; the plain version keeps sixteen floats.
//
// The list comes in runs of vertices with the same bone count, so each run goes through a loop
// made for its count (1 to 4 unrolled, more in a loop) without a branch per vertex; a run too
// short for that (where counts change from vertex to vertex) of 1 to 4 bones goes through one
// routine whatever its count. Inside a run the vector levels take vertices in groups (four
// with AVX-512, two with AVX2) whose summed matrices are rearranged into columns, so that the
// transform of the group's points is a few multiply-adds on whole registers. Points are read with
// ordinary loads that never reach past the source's last float, and nothing beside a target point
// is ever written: a wide store whose extra floats belong to the next point is only used where that
// point is written next.
#include "engine/blend.h"

#include "simdops.h"

#include <cstring>
#include <type_traits>

namespace engine {

namespace {

// What every level reads, copied out of the job so that the compiler keeps it in registers
// (the target stores could otherwise alias the job's fields).
struct Frame {
    const float* source;
    size_t sourceStride;
    float* target;
    size_t targetStride;
    const float* mats;
    int vertexCount;
    bool wideStores;
};

Frame frameOf(const BlendJob& job) {
    return Frame{job.source,
                 size_t(job.sourceStride),
                 job.target,
                 size_t(job.targetStride),
                 job.boneMatrices,
                 job.vertexCount,
                 job.targetStride == 3 && job.target != job.source};
}

// A vertex's matrices. With at most four bones its indices are read with one load (the list
// is padded for it), which saves the vector levels a load per bone.
template <int N, class B> struct VertexBones {
    using Word = std::conditional_t<sizeof(B) == 1, uint32_t, uint64_t>;
    static constexpr bool packed = N >= 1 && N <= 4;
    const float* mats;
    const B* bones;
    Word word = 0;

    VertexBones(const float* m, const B* b) : mats(m), bones(b) {
        if (packed) std::memcpy(&word, b, sizeof word);
    }
    const float* operator[](int k) const {
        if (!packed) return mats + size_t(bones[k]) * 16;
        // Index k times the 64 bytes of a matrix, shifted and masked in one step.
        constexpr int bits = 8 * sizeof(B);
        constexpr Word mask = Word(B(~0)) << 6;
        const Word offset = k == 0 ? (word << 6) & mask : (word >> (bits * k - 6)) & mask;
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(mats) + offset);
    }
    // The same for a k known only at run time (fewer operations then).
    const float* at(int k) const {
        return mats + size_t((word >> (8 * sizeof(B) * k)) & Word(B(~0))) * 16;
    }
};

template <class B> void blendScalar(const Frame f, const BlendList& list, const B* bones) {
    const float* weights = list.weights.data();
    int v = 0;
    for (const BlendRun& run : list.runs) {
        const int n = run.count;
        if (n == 0) {
            v += run.length;
            continue;
        }
        for (int i = 0; i < run.length; ++i, ++v, bones += n, weights += n - 1) {
            float m[16];
            const float* P = f.mats + size_t(bones[0]) * 16;
            if (n == 1) {
                for (int j = 0; j < 16; ++j) m[j] = P[j];
            } else {
                float rest = 1.0f - weights[0];
                for (int j = 0; j < 16; ++j) m[j] = weights[0] * P[j];
                for (int k = 1; k < n - 1; ++k) {
                    P = f.mats + size_t(bones[k]) * 16;
                    const float w = weights[k];
                    rest -= w;
                    for (int j = 0; j < 16; ++j) m[j] += w * P[j];
                }
                P = f.mats + size_t(bones[n - 1]) * 16;
                for (int j = 0; j < 16; ++j) m[j] += rest * P[j];
            }
            const float* s = f.source + size_t(v) * f.sourceStride;
            const float x = s[0], y = s[1], z = s[2];
            float* t = f.target + size_t(v) * f.targetStride;
            for (int r = 0; r < 3; ++r) t[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
        }
    }
}

#if SKIN_X86

// The weighted sum of a vertex's N matrices (N = 0: n of them), as columns 0|1 and 2|3.
template <int N, class B>
SKIN_TARGET_AVX2 void sumAvx2(const float* mats, const B* bones, const float* weights, int n,
                              __m256& c01, __m256& c23) {
    const int count = N > 0 ? N : n;
    const VertexBones<N, B> M(mats, bones);
    const float* P = M[0];
    if (count == 1) {
        c01 = _mm256_load_ps(P), c23 = _mm256_load_ps(P + 8);
        return;
    }
    __m256 w = _mm256_broadcast_ss(weights);
    __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), w);
    c01 = _mm256_mul_ps(w, _mm256_load_ps(P));
    c23 = _mm256_mul_ps(w, _mm256_load_ps(P + 8));
    for (int k = 1; k < count - 1; ++k) {
        P = M[k];
        w = _mm256_broadcast_ss(weights + k);
        rest = _mm256_sub_ps(rest, w);
        c01 = _mm256_fmadd_ps(w, _mm256_load_ps(P), c01);
        c23 = _mm256_fmadd_ps(w, _mm256_load_ps(P + 8), c23);
    }
    P = M[count - 1];
    c01 = _mm256_fmadd_ps(rest, _mm256_load_ps(P), c01);
    c23 = _mm256_fmadd_ps(rest, _mm256_load_ps(P + 8), c23);
}

// The same for four bones, their first three weights broadcast in registers.
template <class B>
SKIN_TARGET_AVX2 void sum4Avx2(const float* mats, const B* bones, __m256 w0, __m256 w1, __m256 w2,
                               __m256& c01, __m256& c23) {
    const VertexBones<4, B> M(mats, bones);
    __m256 rest = _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), w0), w1), w2);
    c01 = _mm256_mul_ps(w0, _mm256_load_ps(M[0]));
    c23 = _mm256_mul_ps(w0, _mm256_load_ps(M[0] + 8));
    c01 = _mm256_fmadd_ps(w1, _mm256_load_ps(M[1]), c01);
    c23 = _mm256_fmadd_ps(w1, _mm256_load_ps(M[1] + 8), c23);
    c01 = _mm256_fmadd_ps(w2, _mm256_load_ps(M[2]), c01);
    c23 = _mm256_fmadd_ps(w2, _mm256_load_ps(M[2] + 8), c23);
    c01 = _mm256_fmadd_ps(rest, _mm256_load_ps(M[3]), c01);
    c23 = _mm256_fmadd_ps(rest, _mm256_load_ps(M[3] + 8), c23);
}

// x y z and one more float in both halves; `exact` reads the three floats alone.
template <bool exact> SKIN_TARGET_AVX2 __m256 loadPointAvx2(const float* s) {
    if (!exact) return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s));
    // x and y through an unaligned 64-bit load: the points are 4-byte aligned only.
    const __m128 p = _mm_movelh_ps(
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))), _mm_load_ss(s + 2));
    return _mm256_set_m128(p, p);
}

// x y z of q to t, with one 16-byte store when `wide` (t[3] is rewritten afterwards).
template <bool wide> SKIN_TARGET_AVX2 void storePointAvx2(float* t, __m128 q) {
    if (wide) {
        _mm_storeu_ps(t, q);
        return;
    }
    _mm_storel_pi(reinterpret_cast<__m64*>(t), q);
    _mm_store_ss(t + 2, _mm_movehl_ps(q, q));
}

template <bool wide>
SKIN_TARGET_AVX2 void transformStoreAvx2(__m256 c01, __m256 c23, __m256 p, float* t) {
    const __m256i spreadXY = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i spreadZ = _mm256_set1_epi32(2);
    const __m256 pxy = _mm256_permutevar_ps(p, spreadXY); // x.. y..
    const __m256 pz1 = _mm256_blend_ps(_mm256_permutevar_ps(p, spreadZ), _mm256_set1_ps(1.0f),
                                       0xF0); // z.. 1..
    const __m256 r = _mm256_fmadd_ps(c01, pxy, _mm256_mul_ps(c23, pz1));
    storePointAvx2<wide>(t, _mm_add_ps(_mm256_castps256_ps128(r), _mm256_extractf128_ps(r, 1)));
}

template <int N, bool exact, bool wide, class B>
SKIN_TARGET_AVX2 void vertexAvx2(const Frame& f, int v, int n, const B* bones,
                                 const float* weights) {
    __m256 c01, c23;
    sumAvx2<N>(f.mats, bones, weights, n, c01, c23);
    const __m256 p = loadPointAvx2<exact>(f.source + size_t(v) * f.sourceStride);
    transformStoreAvx2<wide>(c01, c23, p, f.target + size_t(v) * f.targetStride);
}

// Two vertices at once: their summed matrices rearranged into columns (column c of both in
// register c, one per half), so that three multiply-adds transform both points. The first point
// is read with one 16-byte load (its fourth float is the second point's x), the second likewise
// unless `exact`. With a packed target the first result is written with one 16-byte store
// whose fourth float the second result then overwrites; the second is written wide when `wide`
// (another vertex of the run follows), else as 8 + 4 bytes.
template <int N, bool packedTarget, bool exact, bool wide, class B>
SKIN_TARGET_AVX2 void pairAvx2(const Frame& f, int v, int n, const B* bones, const float* weights) {
    const int count = N > 0 ? N : n;
    __m256 a01, a23, b01, b23;
    if constexpr (N == 4) {
        // The pair's six weights, each broadcast by its load: on AVX2-only processors that is
        // faster than one load spread by shuffles, which compete with the columns' shuffles.
        const auto w = [weights](int i) __attribute__((always_inline, target("avx2"))) {
            return _mm256_broadcast_ss(weights + i);
        };
        sum4Avx2(f.mats, bones, w(0), w(1), w(2), a01, a23);
        sum4Avx2(f.mats, bones + 4, w(3), w(4), w(5), b01, b23);
    } else {
        sumAvx2<N>(f.mats, bones, weights, n, a01, a23);
        sumAvx2<N>(f.mats, bones + count, weights + (count - 1), n, b01, b23);
    }
    const __m256 c0 = _mm256_permute2f128_ps(a01, b01, 0x20);
    const __m256 c1 = _mm256_permute2f128_ps(a01, b01, 0x31);
    const __m256 c2 = _mm256_permute2f128_ps(a23, b23, 0x20);
    const __m256 c3 = _mm256_permute2f128_ps(a23, b23, 0x31);
    const float* s = f.source + size_t(v) * f.sourceStride;
    const __m128 p1 = _mm256_castps256_ps128(loadPointAvx2<exact>(s + f.sourceStride));
    const __m256 p = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(s)), p1, 1);
    const __m256 r =
        _mm256_fmadd_ps(c2, _mm256_permute_ps(p, 0xAA),
                        _mm256_fmadd_ps(c1, _mm256_permute_ps(p, 0x55),
                                        _mm256_fmadd_ps(c0, _mm256_permute_ps(p, 0x00), c3)));
    float* t = f.target + size_t(v) * f.targetStride;
    storePointAvx2<packedTarget>(t, _mm256_castps256_ps128(r));
    storePointAvx2<wide>(t + f.targetStride, _mm256_extractf128_ps(r, 1));
}

// One run of `length` vertices from v with N bones each (N = 0: n), two at a time. `exactLast`
// reads the run's last point float by float. `wide`: a packed target apart from the source.
template <int N, bool packedTarget, bool wide, class B>
SKIN_TARGET_AVX2 void runAvx2(const Frame& f, int v, int length, int n, bool exactLast,
                              const B*& bones, const float*& weights) {
    const int count = N > 0 ? N : n;
    int i = 0;
    for (; i + 3 <= length; i += 2, bones += 2 * count, weights += 2 * (count - 1))
        pairAvx2<N, packedTarget, false, wide>(f, v + i, n, bones, weights);
    if (i + 2 == length) {
        if (exactLast)
            pairAvx2<N, packedTarget, true, false>(f, v + i, n, bones, weights);
        else
            pairAvx2<N, packedTarget, false, false>(f, v + i, n, bones, weights);
    } else if (exactLast) {
        vertexAvx2<N, true, false>(f, v + i, n, bones, weights);
    } else {
        vertexAvx2<N, false, false>(f, v + i, n, bones, weights);
    }
    const int done = length - i;
    bones += done * count, weights += done * (count - 1);
}

// One vertex of 1 to 4 bones without a branch on the count: the bones past the count are
// read (the list is padded) but their differences are masked to zero.
template <class B>
SKIN_TARGET_AVX2 void vertexUpTo4Avx2(const Frame& f, int v, int count, const B* bones,
                                      const float* weights, bool exact) {
    const VertexBones<4, B> M(f.mats, bones);
    const float* L = M.at(count - 1);
    const __m256 l01 = _mm256_load_ps(L), l23 = _mm256_load_ps(L + 8);
    __m256 c01 = l01, c23 = l23;
    for (int k = 0; k < 3; ++k) {
        const __m256 used = _mm256_castsi256_ps(_mm256_set1_epi32(-int(k < count - 1)));
        const float* P = M.at(k);
        const __m256 w = _mm256_broadcast_ss(weights + k);
        c01 = _mm256_fmadd_ps(w, _mm256_and_ps(_mm256_sub_ps(_mm256_load_ps(P), l01), used), c01);
        c23 =
            _mm256_fmadd_ps(w, _mm256_and_ps(_mm256_sub_ps(_mm256_load_ps(P + 8), l23), used), c23);
    }
    const float* s = f.source + size_t(v) * f.sourceStride;
    const __m256 p = exact ? loadPointAvx2<true>(s) : loadPointAvx2<false>(s);
    transformStoreAvx2<false>(c01, c23, p, f.target + size_t(v) * f.targetStride);
}

template <bool packedTarget, bool wide, class B>
SKIN_KERNEL_AVX2 void blendAvx2(const Frame f, const BlendList& list, const B* bones) {
    const float* weights = list.weights.data();
    const bool packed = f.sourceStride < 4; // the last point is followed by nothing
    int v = 0;
    for (const BlendRun& run : list.runs) {
        const bool exactLast = packed && v + run.length == f.vertexCount;
        if (run.length < 4 && run.count >= 1 && run.count <= 4) {
            for (int i = 0; i < run.length; ++i, bones += run.count, weights += run.count - 1)
                vertexUpTo4Avx2(f, v + i, run.count, bones, weights,
                                exactLast && i + 1 == run.length);
            v += run.length;
            continue;
        }
        switch (run.count) {
        case 0:
            break;
        case 1:
            runAvx2<1, packedTarget, wide>(f, v, run.length, 1, exactLast, bones, weights);
            break;
        case 2:
            runAvx2<2, packedTarget, wide>(f, v, run.length, 2, exactLast, bones, weights);
            break;
        case 3:
            runAvx2<3, packedTarget, wide>(f, v, run.length, 3, exactLast, bones, weights);
            break;
        case 4:
            runAvx2<4, packedTarget, wide>(f, v, run.length, 4, exactLast, bones, weights);
            break;
        default:
            runAvx2<0, packedTarget, wide>(f, v, run.length, run.count, exactLast, bones, weights);
            break;
        }
        v += run.length;
    }
}

template <class B> void blendAvx2Strides(const Frame& f, const BlendList& list, const B* bones) {
    if (f.targetStride != 3)
        blendAvx2<false, false>(f, list, bones);
    else if (f.wideStores)
        blendAvx2<true, true>(f, list, bones);
    else
        blendAvx2<true, false>(f, list, bones);
}

// AVX-512: one register holds a whole matrix. Inside a run, vertices go four at a time: their
// four summed matrices are transposed into four column registers (column c of vertex i in
// lane i), so that one multiply-add per column transforms all four points, and the results are
// packed into 12 floats and written with one masked store, which leaves the next vertex alone
// (in place too). The points are read with ordinary loads of exactly their floats: a masked
// load that misses the cache stalls the source stream. A run's last vertices go one at a time.
template <int N, class B>
SKIN_TARGET_AVX512 __m512 sumAvx512(const float* mats, const B* bones, const float* weights,
                                    int n) {
    const int count = N > 0 ? N : n;
    const VertexBones<N, B> M(mats, bones);
    const __m512 last = _mm512_load_ps(M[count - 1]);
    if (count == 1) return last;
    // last + the sum of w (M - last): the weights' 1 minus the others without a scalar chain.
    __m512 m = _mm512_fmadd_ps(_mm512_set1_ps(weights[0]),
                               _mm512_sub_ps(_mm512_load_ps(M[0]), last), last);
    for (int k = 1; k < count - 1; ++k)
        m = _mm512_fmadd_ps(_mm512_set1_ps(weights[k]), _mm512_sub_ps(_mm512_load_ps(M[k]), last),
                            m);
    return m;
}

// Four points, x y z of point i at float 3i (packed) or 4i.
template <bool packed> SKIN_TARGET_AVX512 __m512 loadPoints4(const float* s, size_t stride) {
    if (packed)
        return _mm512_insertf32x4(_mm512_castps256_ps512(_mm256_loadu_ps(s)), _mm_loadu_ps(s + 8),
                                  2);
    // stride >= 4: the fourth float of a point is still its own.
    __m512 p = _mm512_castps128_ps512(_mm_loadu_ps(s));
    p = _mm512_insertf32x4(p, _mm_loadu_ps(s + stride), 1);
    p = _mm512_insertf32x4(p, _mm_loadu_ps(s + 2 * stride), 2);
    return _mm512_insertf32x4(p, _mm_loadu_ps(s + 3 * stride), 3);
}

template <int N, bool packedSource, bool packedTarget, class B>
SKIN_TARGET_AVX512 void group4Avx512(const Frame& f, int v, int n, const B* bones,
                                     const float* weights) {
    const int count = N > 0 ? N : n;
    const __m512 m0 = sumAvx512<N>(f.mats, bones, weights, n);
    const __m512 m1 = sumAvx512<N>(f.mats, bones + count, weights + (count - 1), n);
    const __m512 m2 = sumAvx512<N>(f.mats, bones + 2 * count, weights + 2 * (count - 1), n);
    const __m512 m3 = sumAvx512<N>(f.mats, bones + 3 * count, weights + 3 * (count - 1), n);
    // Columns: cc = column c of the four vertices.
    const __m512 a = _mm512_shuffle_f32x4(m0, m1, _MM_SHUFFLE(1, 0, 1, 0)); // 0c0 0c1 1c0 1c1
    const __m512 b = _mm512_shuffle_f32x4(m0, m1, _MM_SHUFFLE(3, 2, 3, 2)); // 0c2 0c3 1c2 1c3
    const __m512 c = _mm512_shuffle_f32x4(m2, m3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512 d = _mm512_shuffle_f32x4(m2, m3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512 c0 = _mm512_shuffle_f32x4(a, c, _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 c1 = _mm512_shuffle_f32x4(a, c, _MM_SHUFFLE(3, 1, 3, 1));
    const __m512 c2 = _mm512_shuffle_f32x4(b, d, _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 c3 = _mm512_shuffle_f32x4(b, d, _MM_SHUFFLE(3, 1, 3, 1));
    const __m512 p =
        loadPoints4<packedSource>(f.source + size_t(v) * f.sourceStride, f.sourceStride);
    constexpr int s = packedSource ? 3 : 4; // floats from one point to the next in p
    const __m512i spreadX = _mm512_setr_epi32(0, 0, 0, 0, s, s, s, s, 2 * s, 2 * s, 2 * s, 2 * s,
                                              3 * s, 3 * s, 3 * s, 3 * s);
    const __m512i one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
    const __m512 x = _mm512_permutexvar_ps(spreadX, p);
    const __m512 y = _mm512_permutexvar_ps(_mm512_add_epi32(spreadX, one), p);
    const __m512 z = _mm512_permutexvar_ps(_mm512_add_epi32(spreadX, two), p);
    const __m512 r = _mm512_fmadd_ps(c2, z, _mm512_fmadd_ps(c1, y, _mm512_fmadd_ps(c0, x, c3)));
    float* t = f.target + size_t(v) * f.targetStride;
    if (packedTarget) {
        const __m512i pack = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
        _mm512_mask_storeu_ps(t, 0x0FFF, _mm512_permutexvar_ps(pack, r));
        return;
    }
    const size_t ts = f.targetStride;
    _mm_mask_storeu_ps(t, 0x7, _mm512_castps512_ps128(r));
    _mm_mask_storeu_ps(t + ts, 0x7, _mm512_extractf32x4_ps(r, 1));
    _mm_mask_storeu_ps(t + 2 * ts, 0x7, _mm512_extractf32x4_ps(r, 2));
    _mm_mask_storeu_ps(t + 3 * ts, 0x7, _mm512_extractf32x4_ps(r, 3));
}

// Vertex v moved by the summed matrix m; `exact` reads its three floats only.
SKIN_TARGET_AVX512 void transformStoreAvx512(const Frame& f, int v, __m512 m, bool exact) {
    const float* s = f.source + size_t(v) * f.sourceStride;
    const __m128 p = exact ? _mm_maskz_loadu_ps(0x7, s) : _mm_loadu_ps(s);
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    // x.. y.. z.. 1..
    const __m512 p4 =
        _mm512_mask_permutexvar_ps(_mm512_set1_ps(1.0f), 0x0FFF, spread, _mm512_castps128_ps512(p));
    const __m512 t = _mm512_mul_ps(m, p4);
    const __m256 t8 = _mm256_add_ps(_mm512_castps512_ps256(t), _mm512_extractf32x8_ps(t, 1));
    const __m128 q = _mm_add_ps(_mm256_castps256_ps128(t8), _mm256_extractf128_ps(t8, 1));
    _mm_mask_storeu_ps(f.target + size_t(v) * f.targetStride, 0x7, q);
}

// One vertex alone.
template <int N, class B>
SKIN_TARGET_AVX512 void vertexAvx512(const Frame& f, int v, int n, const B* bones,
                                     const float* weights, bool exact) {
    transformStoreAvx512(f, v, sumAvx512<N>(f.mats, bones, weights, n), exact);
}

template <int N, bool packedSource, bool packedTarget, class B>
SKIN_TARGET_AVX512 void runAvx512(const Frame& f, int v, int length, int n, const B*& bones,
                                  const float*& weights) {
    const int count = N > 0 ? N : n;
    int i = 0;
    for (; i + 4 <= length; i += 4, bones += 4 * count, weights += 4 * (count - 1))
        group4Avx512<N, packedSource, packedTarget>(f, v + i, n, bones, weights);
    for (; i < length; ++i, bones += count, weights += count - 1)
        vertexAvx512<N>(f, v + i, n, bones, weights, packedSource && v + i + 1 == f.vertexCount);
}

// One vertex of 1 to 4 bones without a branch on the count: the bones past the count are
// read (the list is padded) but masked out of the sum.
template <class B>
SKIN_TARGET_AVX512 void vertexUpTo4Avx512(const Frame& f, int v, int count, const B* bones,
                                          const float* weights, bool exact) {
    const VertexBones<4, B> M(f.mats, bones);
    const __m512 last = _mm512_load_ps(M.at(count - 1));
    __m512 m = last;
    for (int k = 0; k < 3; ++k)
        m = _mm512_mask3_fmadd_ps(_mm512_set1_ps(weights[k]),
                                  _mm512_sub_ps(_mm512_load_ps(M.at(k)), last), m,
                                  __mmask16(-int(k < count - 1)));
    transformStoreAvx512(f, v, m, exact);
}

template <bool packedSource, bool packedTarget, class B>
SKIN_KERNEL_AVX512 void blendAvx512(const Frame f, const BlendList& list, const B* bones) {
    const float* weights = list.weights.data();
    int v = 0;
    for (const BlendRun& run : list.runs) {
        if (run.length < 4 && run.count >= 1 && run.count <= 4) {
            for (int i = 0; i < run.length; ++i, bones += run.count, weights += run.count - 1)
                vertexUpTo4Avx512(f, v + i, run.count, bones, weights,
                                  packedSource && v + i + 1 == f.vertexCount);
            v += run.length;
            continue;
        }
        switch (run.count) {
        case 0:
            break;
        case 1:
            runAvx512<1, packedSource, packedTarget>(f, v, run.length, 1, bones, weights);
            break;
        case 2:
            runAvx512<2, packedSource, packedTarget>(f, v, run.length, 2, bones, weights);
            break;
        case 3:
            runAvx512<3, packedSource, packedTarget>(f, v, run.length, 3, bones, weights);
            break;
        case 4:
            runAvx512<4, packedSource, packedTarget>(f, v, run.length, 4, bones, weights);
            break;
        default:
            runAvx512<0, packedSource, packedTarget>(f, v, run.length, run.count, bones, weights);
            break;
        }
        v += run.length;
    }
}

template <class B> void blendAvx512Strides(const Frame& f, const BlendList& list, const B* bones) {
    if (f.sourceStride == 3)
        f.targetStride == 3 ? blendAvx512<true, true>(f, list, bones)
                            : blendAvx512<true, false>(f, list, bones);
    else
        f.targetStride == 3 ? blendAvx512<false, true>(f, list, bones)
                            : blendAvx512<false, false>(f, list, bones);
}

#endif

} // namespace

bool BlendJob::validate() const {
    if (vertexCount < 1 || !source || !target || !list || !boneMatrices) return false;
    if (sourceStride < 3 || targetStride < 3) return false;
    if (!list->built || list->vertexCount != vertexCount || list->boneCount > boneCount)
        return false;
    return (reinterpret_cast<uintptr_t>(boneMatrices) & 63) == 0;
}

bool BlendJob::run() const {
    if (!validate()) return false;
    if (deformedFlags) writeDeformedFlags(*list, deformedFlags);
    const Frame f = frameOf(*this);
    const bool narrow = list->narrowBones;
    switch (resolveSimdLevel(simd)) {
#if SKIN_X86
    case SimdLevel::avx512:
        narrow ? blendAvx512Strides(f, *list, list->bones8.data())
               : blendAvx512Strides(f, *list, list->bones.data());
        return true;
    case SimdLevel::avx2:
        narrow ? blendAvx2Strides(f, *list, list->bones8.data())
               : blendAvx2Strides(f, *list, list->bones.data());
        return true;
#endif
    default:
        narrow ? blendScalar(f, *list, list->bones8.data())
               : blendScalar(f, *list, list->bones.data());
        return true;
    }
}

} // namespace engine
