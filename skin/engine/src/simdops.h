// Small vector wrappers for the kernels: one namespace per instruction level with the same
// names (VF float lanes, VI int lanes, VM lane masks, W lanes), so that a kernel body written
// once (an .inc file) compiles for each level. Every function carries its level's target
// attribute, so the file builds without any -m flag and the caller picks a level at run time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports the deliberately undefined pass-through operands inside the AVX-512
// intrinsics as maybe uninitialised once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define SKIN_X86 1
// A function with a wider target cannot be inlined into a caller that lacks it, and always_inline
// makes that a compile error. Call these wrappers only from functions that carry the matching
// SKIN_KERNEL attribute or a superset of it.
#define SKIN_TARGET_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline
#define SKIN_TARGET_AVX512                                                                         \
    __attribute__((target("avx512f,avx512vl,avx512dq,avx2,fma"), always_inline)) inline
// No always_inline on the kernel attributes: a kernel stays an ordinary function, so code built
// for the base instruction set can call it after checking the processor.
#define SKIN_KERNEL_AVX2 __attribute__((target("avx2,fma")))
#define SKIN_KERNEL_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq,avx2,fma")))
#else
// Other processors get simd_scalar alone, so code naming simd_avx2 or simd_avx512 must sit under a
// test of SKIN_X86.
#define SKIN_X86 0
#endif

namespace engine {

namespace simd_scalar {

// Also the number of floats that loadu and storeu touch and of bytes that loadStates reads;
// callers must have that many in reach.
constexpr int W = 1;
using VF = float;
using VI = int32_t;
using VM = bool;
// KFN and KFN_KERNEL are redefined ahead of each level and dropped at the end of the header, so an
// included body takes the attributes of the namespace around it.
#define KFN inline
#define KFN_KERNEL

KFN VF set1(float a) {
    return a;
}
KFN VF loadu(const float* p) {
    return *p;
}
KFN void storeu(float* p, VF v) {
    *p = v;
}
KFN VF add(VF a, VF b) {
    return a + b;
}
KFN VF sub(VF a, VF b) {
    return a - b;
}
KFN VF mul(VF a, VF b) {
    return a * b;
}
// Rounds after the product and again after the sum unless the compiler fuses them, while the
// vector levels round once, so the last bits can differ between levels.
KFN VF fmadd(VF a, VF b, VF c) {
    return a * b + c;
}
KFN VF div(VF a, VF b) {
    return a / b;
}
KFN VF sqrtv(VF a) {
    return std::sqrt(a);
}
// The operand order matters: with a NaN on either side the comparison fails and b is returned,
// which is also what the x86 min and max instructions do.
KFN VF minv(VF a, VF b) {
    return a < b ? a : b;
}
KFN VF maxv(VF a, VF b) {
    return a > b ? a : b;
}
KFN VF neg(VF a) {
    return -a;
}
KFN VM cmplt(VF a, VF b) {
    return a < b;
}
KFN VM cmple(VF a, VF b) {
    return a <= b;
}
KFN VM cmpge(VF a, VF b) {
    return a >= b;
}
KFN VM cmpgt(VF a, VF b) {
    return a > b;
}
KFN VM cmpeq(VF a, VF b) {
    return a == b;
}
KFN VM mand(VM a, VM b) {
    return a && b;
}
KFN VM mandnot(VM a, VM b) {
    return a && !b;
} // a and not b
KFN VF select(VM m, VF a, VF b) {
    return m ? a : b;
}
KFN VF expv(VF x) {
    return std::exp(x);
}
// exp(-e), 0 from e >= 12 on, at most exp(12). One lane can skip the exp, which most pairs of a
// large rig (far from the bone) do not need.
KFN VF falloffExp(VF e) {
    // Dropping to 0 at e = 12 skips a value of only about 6e-6. At the other end e = -20 is held
    // to exp(12), about 162755. A NaN passes both tests and comes out as NaN.
    return e >= 12.0f ? 0.0f : std::exp(std::min(-e, 12.0f));
}
KFN float hmax(VF a) {
    return a;
}
KFN VF rsqrtv(VF a) {
    return 1.0f / std::sqrt(a);
}
KFN float hsum(VF a) {
    return a;
}
KFN int firstMatch(VM m) {
    return m ? 0 : -1;
}
KFN VI loadStates(const uint8_t* p) {
    return *p;
}
KFN VM testBits(VI v, int bits) {
    return (v & bits) != 0;
}
// The kept bits are not shifted down: v = 0x85 with bits = 0x7F gives 5.0, but with bits = 0x80 it
// gives 128.0.
KFN VF maskedToFloat(VI v, int bits) {
    return float(v & bits);
}

} // namespace simd_scalar

#if SKIN_X86

namespace simd_avx2 {

constexpr int W = 8;
using VF = __m256;
using VI = __m256i;
using VM = __m256;
#undef KFN
#undef KFN_KERNEL
#define KFN SKIN_TARGET_AVX2
#define KFN_KERNEL SKIN_KERNEL_AVX2

KFN VF set1(float a) {
    return _mm256_set1_ps(a);
}
KFN VF loadu(const float* p) {
    return _mm256_loadu_ps(p);
}
KFN void storeu(float* p, VF v) {
    _mm256_storeu_ps(p, v);
}
KFN VF add(VF a, VF b) {
    return _mm256_add_ps(a, b);
}
KFN VF sub(VF a, VF b) {
    return _mm256_sub_ps(a, b);
}
KFN VF mul(VF a, VF b) {
    return _mm256_mul_ps(a, b);
}
KFN VF fmadd(VF a, VF b, VF c) {
    return _mm256_fmadd_ps(a, b, c);
}
KFN VF div(VF a, VF b) {
    return _mm256_div_ps(a, b);
}
KFN VF sqrtv(VF a) {
    return _mm256_sqrt_ps(a);
}
KFN VF minv(VF a, VF b) {
    return _mm256_min_ps(a, b);
}
KFN VF maxv(VF a, VF b) {
    return _mm256_max_ps(a, b);
}
// Flipping the sign bit turns 0 into -0 as the scalar minus does; subtracting from 0 would give
// +0.
KFN VF neg(VF a) {
    return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f));
}
// The ordered predicates make a lane with a NaN false, as in the scalar code. A true lane is all
// ones, so its sign bit is set, which select and firstMatch rely on.
KFN VM cmplt(VF a, VF b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
}
KFN VM cmple(VF a, VF b) {
    return _mm256_cmp_ps(a, b, _CMP_LE_OQ);
}
KFN VM cmpge(VF a, VF b) {
    return _mm256_cmp_ps(a, b, _CMP_GE_OQ);
}
KFN VM cmpgt(VF a, VF b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
KFN VM cmpeq(VF a, VF b) {
    return _mm256_cmp_ps(a, b, _CMP_EQ_OQ);
}
KFN VM mand(VM a, VM b) {
    return _mm256_and_ps(a, b);
}
KFN VM mandnot(VM a, VM b) {
    // The intrinsic inverts its first operand, hence the swapped arguments.
    return _mm256_andnot_ps(b, a);
}
KFN VF select(VM m, VF a, VF b) {
    // blendv takes its second operand where the mask's sign bit is set, so b goes first.
    return _mm256_blendv_ps(b, a, m);
}
// 2 to the power n, made by writing n + 127 into the exponent field: n = 3 gives 130 << 23, the
// bits of 8.0f. Right for n from -126 to 127; -127 gives 0 and 128 infinity.
KFN VF pow2i(__m256i n) {
    return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23));
}
KFN __m256i roundToInt(VF a) {
    return _mm256_cvtps_epi32(a);
} // nearest
KFN VF intToFloat(__m256i a) {
    return _mm256_cvtepi32_ps(a);
}
// 1 / sqrt(a) to about 23 bits: the estimate and one Newton step.
KFN VF rsqrtv(VF a) {
    // Needs a above 0: at 0 the estimate is infinite and a * y becomes NaN.
    VF y = _mm256_rsqrt_ps(a);
    VF ay = _mm256_mul_ps(a, y);
    // y * (3 - a * y * y) / 2. For a = 4 and an estimate of 0.4999 this gives about 0.49999997,
    // against the exact 0.5.
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), y),
                         _mm256_fnmadd_ps(ay, y, _mm256_set1_ps(3.0f)));
}
KFN float hsum(VF a) {
    // Folds the upper half onto the lower, then lanes 2 and 3 onto 0 and 1, then lane 1 onto 0.
    // The additions are paired, so rounding can differ from a left-to-right sum.
    __m128 m = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    m = _mm_add_ps(m, _mm_movehl_ps(m, m));
    m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}
// Index of the first lane set, -1 for none.
KFN int firstMatch(VM m) {
    // Bit i is lane i's sign, so the lowest set bit is the first match: lanes 2 and 5 give 0x24
    // and the result 2. The zero test is needed because __builtin_ctz(0) is undefined.
    int bits = _mm256_movemask_ps(m);
    return bits ? __builtin_ctz(unsigned(bits)) : -1;
}
KFN float hmax(VF a) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}
KFN VI loadStates(const uint8_t* p) {
    // Reads exactly 8 bytes and zero-extends them, so 0x80 becomes 128, not -128.
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
KFN VM testBits(VI v, int bits) {
    // The compare marks the lanes where no requested bit is set; the xor with all ones turns that
    // into lanes with at least one.
    __m256i t = _mm256_and_si256(v, _mm256_set1_epi32(bits));
    return _mm256_castsi256_ps(
        _mm256_xor_si256(_mm256_cmpeq_epi32(t, _mm256_setzero_si256()), _mm256_set1_epi32(-1)));
}
KFN VF maskedToFloat(VI v, int bits) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(bits)));
}
#include "simdexp.inc"

} // namespace simd_avx2

namespace simd_avx512 {

constexpr int W = 16;
using VF = __m512;
using VI = __m512i;
using VM = __mmask16;
#undef KFN
#undef KFN_KERNEL
#define KFN SKIN_TARGET_AVX512
#define KFN_KERNEL SKIN_KERNEL_AVX512

KFN VF set1(float a) {
    return _mm512_set1_ps(a);
}
KFN VF loadu(const float* p) {
    return _mm512_loadu_ps(p);
}
KFN void storeu(float* p, VF v) {
    _mm512_storeu_ps(p, v);
}
KFN VF add(VF a, VF b) {
    return _mm512_add_ps(a, b);
}
KFN VF sub(VF a, VF b) {
    return _mm512_sub_ps(a, b);
}
KFN VF mul(VF a, VF b) {
    return _mm512_mul_ps(a, b);
}
KFN VF fmadd(VF a, VF b, VF c) {
    return _mm512_fmadd_ps(a, b, c);
}
KFN VF div(VF a, VF b) {
    return _mm512_div_ps(a, b);
}
KFN VF sqrtv(VF a) {
    return _mm512_sqrt_ps(a);
}
KFN VF minv(VF a, VF b) {
    return _mm512_min_ps(a, b);
}
KFN VF maxv(VF a, VF b) {
    return _mm512_max_ps(a, b);
}
KFN VF neg(VF a) {
    return _mm512_castsi512_ps(
        _mm512_xor_si512(_mm512_castps_si512(a), _mm512_set1_epi32(int32_t(0x80000000u))));
}
KFN VM cmplt(VF a, VF b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ);
}
KFN VM cmple(VF a, VF b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ);
}
KFN VM cmpge(VF a, VF b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ);
}
KFN VM cmpgt(VF a, VF b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
KFN VM cmpeq(VF a, VF b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ);
}
KFN VM mand(VM a, VM b) {
    return VM(a & b);
}
KFN VM mandnot(VM a, VM b) {
    // ~b is an int with its high bits set; a has only sixteen bits, so the and clears them.
    return VM(a & ~b);
}
KFN VF select(VM m, VF a, VF b) {
    // Takes the last operand where the mask bit is set, hence b before a.
    return _mm512_mask_blend_ps(m, b, a);
}
KFN VF pow2i(__m512i n) {
    return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(n, _mm512_set1_epi32(127)), 23));
}
KFN __m512i roundToInt(VF a) {
    return _mm512_cvtps_epi32(a);
} // nearest
KFN VF intToFloat(__m512i a) {
    return _mm512_cvtepi32_ps(a);
}
KFN float hmax(VF a) {
    return _mm512_reduce_max_ps(a);
}
KFN float hsum(VF a) {
    return _mm512_reduce_add_ps(a);
}
// Index of the first lane set, -1 for none.
KFN int firstMatch(VM m) {
    return m ? __builtin_ctz(unsigned(m)) : -1;
}
// 1 / sqrt(a) to about 23 bits: the 14-bit estimate and one Newton step.
KFN VF rsqrtv(VF a) {
    VF y = _mm512_rsqrt14_ps(a);
    VF ay = _mm512_mul_ps(a, y);
    return _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(0.5f), y),
                         _mm512_fnmadd_ps(ay, y, _mm512_set1_ps(3.0f)));
}
KFN VI loadStates(const uint8_t* p) {
    // Reads 16 bytes, twice as many as the AVX2 level, at any alignment.
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
KFN VM testBits(VI v, int bits) {
    return _mm512_test_epi32_mask(v, _mm512_set1_epi32(bits));
}
KFN VF maskedToFloat(VI v, int bits) {
    return _mm512_cvtepi32_ps(_mm512_and_si512(v, _mm512_set1_epi32(bits)));
}
#include "simdexp.inc"

} // namespace simd_avx512

#endif

#undef KFN
#undef KFN_KERNEL

} // namespace engine
