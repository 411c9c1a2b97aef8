// The pass kernels of the Blend smoothing: vertex normals, and the gather and move halves of the
// concave-zone and neighbour-averaging passes.
//
// Every gather walks the face list once, in order, and adds what each face sends its corners into
// one 16-byte record per vertex; every move walks the vertices once. The first walk of a
// smoothing also counts each vertex's corners and open-boundary index sum (the topology record).
// On x86-64 the kernels use SSE2, or AVX2 or AVX-512 when the processor has them (picked at run
// time): the concave kernels and the vertex normals take faces 4, 8 or 16 at a time, turned to
// one-lane-per-face form so that the cross and dot products and the normalisations are vertical;
// results go back to their vertices face by face, corner by corner, in the order of the face
// list. The moves take 4, 8 or 16 vertices at a time. Each lane computes exactly the products,
// sums and quotients a scalar implementation computes, in the same order (the SIMD adds,
// multiplies, divides and square roots are correctly rounded like their scalar forms, and no
// multiply-add is fused), so every level and the scalar kernels (kept for other targets, built
// for the tests) give the same results.
#include "passdata.h"

#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__) && !defined(BLEND_KERNELS_SCALAR)
#define BLEND_KERNELS_SSE2 1
// GCC 12 warns of the deliberately undefined vectors inside its own AVX-512 intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace blend::detail {

namespace {

KernelLevel detectKernelLevel() {
#if BLEND_KERNELS_SSE2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
        return KernelLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return KernelLevel::Avx2;
    return KernelLevel::Sse2;
#else
    return KernelLevel::Scalar;
#endif
}

// The level in use; detected at the first call rather than in a static constructor, since the
// processor's features can only be read once the runtime is set up.
KernelLevel& currentLevel() {
    static KernelLevel level = detectKernelLevel();
    return level;
}

} // namespace

KernelLevel bestKernelLevel() {
    static const KernelLevel best = detectKernelLevel();
    return best;
}

KernelLevel kernelLevel() {
    return currentLevel();
}

bool setKernelLevel(KernelLevel level) {
    const KernelLevel best = bestKernelLevel();
    // Each SIMD level has every one below it down to SSE2; a scalar build has only its own.
    const bool available = level == best || (best != KernelLevel::Scalar &&
                                             level >= KernelLevel::Sse2 && int(level) < int(best));
    if (available) currentLevel() = level;
    return available;
}

bool allocatePassWork(PassWork& work, int32_t vertexCount, bool withNormals, bool withSums) {
    const size_t padded = (size_t(vertexCount) + 3) & ~size_t(3);
    work.padded = padded;
    if (withNormals) {
        work.normals.reset(new (std::nothrow) Float4[padded]);
        if (!work.normals) return false;
    }
    if (withSums) {
        work.sums.reset(new (std::nothrow) Float4[padded]);
        if (!work.sums) return false;
    }
    work.topology.reset(new (std::nothrow) uint64_t[padded]());
    work.topologyCounted = false;
    return bool(work.topology);
}

namespace {

void zero(Float4* a, size_t n) {
    std::memset(static_cast<void*>(a), 0, sizeof(Float4) * n);
}

inline bool allowed(const uint8_t* mask, int32_t v) {
    return !mask || mask[v];
}

// Whether a vertex may move: allowed by the mask, and off the open boundary when it is frozen.
inline bool movable(const uint8_t* mask, bool frozen, uint64_t topology, int32_t v) {
    return allowed(mask, v) && !(frozen && onOpenBoundary(topology));
}

// Calls batch(faces, live) with up to four in-range faces at a time (and, with a mask, only faces
// that have an allowed corner), in face-list order; unused slots of a short batch repeat the
// first face.
template <bool MASKED, class Batch>
void forEachFaceBatch(const int32_t* f, const int32_t* end, int32_t vertexCount,
                      const uint8_t* mask, Batch&& batch) {
    const int32_t* faces[4];
    int live = 0;
    for (; f != end; f += 3) {
        if (!faceInRange(f, vertexCount)) continue;
        if (MASKED && !(mask[f[0]] | mask[f[1]] | mask[f[2]])) continue;
        faces[live++] = f;
        if (live == 4) {
            batch(faces, 4);
            live = 0;
        }
    }
    if (live > 0) {
        for (int i = live; i < 4; ++i) faces[i] = faces[0];
        batch(faces, live);
    }
}

template <bool MASKED, class Batch>
void forEachFaceBatch(const BlendMesh& mesh, const uint8_t* mask, Batch&& batch) {
    const int32_t* f = mesh.faces.get();
    forEachFaceBatch<MASKED>(f, f + size_t(mesh.faceCount) * 3, mesh.vertexCount, mask, batch);
}

// ---- Scalar forms (the fallback kernels and the tails of the SIMD vertex loops) --------------

inline void normalizeScalar(float& x, float& y, float& z) {
    float squared = x * x + y * y + z * z;
    if (squared < ZERO_LENGTH) {
        x = y = z = 0.0f;
        return;
    }
    float len = std::sqrt(squared);
    x /= len, y /= len, z /= len;
}

inline void moveConcaveVertex(Vec3& p, const Float4& s, uint32_t corners, float strength) {
    if (!(s.w > 0.0f) || corners == 0) return;
    const float count = float(corners) * 2.0f;
    const float dx = s.x / count, dy = s.y / count, dz = s.z / count;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= MIN_MOVE)
        p = Vec3(p.x + strength * dx, p.y + strength * dy, p.z + strength * dz);
}

inline void moveNeighbourVertex(Vec3& p, const Float4& s, uint32_t corners, float strength) {
    if (corners == 0) return;
    const float w = 1.0f / (float(corners + 1) * 2.0f); // 1 / (k + 2), k = 2 * corners
    const float b = 2.0f * w - 1.0f;
    const float dx = w * s.x + b * p.x, dy = w * s.y + b * p.y, dz = w * s.z + b * p.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= MIN_MOVE)
        p = Vec3(p.x + strength * dx, p.y + strength * dy, p.z + strength * dz);
}

#if !BLEND_KERNELS_SSE2

inline void add3(Float4& s, float x, float y, float z) {
    s.x += x, s.y += y, s.z += z;
}

// Edge e of a vertex with normal n: counts a rising edge, else drops the part below the plane.
inline void concaveEdge(float ex, float ey, float ez, const Float4& n, Float4& s) {
    const float h = ex * n.x + ey * n.y + ez * n.z;
    if (h >= 0.0f) {
        s.w += 1.0f;
    } else {
        ex = ex + -h * n.x, ey = ey + -h * n.y, ez = ez + -h * n.z;
    }
    add3(s, ex, ey, ez);
}

inline void concaveCorner(const Vec3& p, const Vec3& next, const Vec3& previous, const Float4& n,
                          Float4& s) {
    concaveEdge(next.x - p.x, next.y - p.y, next.z - p.z, n, s);
    concaveEdge(previous.x - p.x, previous.y - p.y, previous.z - p.z, n, s);
}

#else // BLEND_KERNELS_SSE2

// (x, y, z, 0) without reading past the point (points are only 4-byte aligned).
inline __m128 load3(const Vec3& p) {
    double xy;
    std::memcpy(&xy, &p.x, sizeof xy);
    return _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_load_ss(&p.z));
}

inline void store3(Vec3& p, __m128 v) {
    const double xy = _mm_cvtsd_f64(_mm_castps_pd(v));
    std::memcpy(&p.x, &xy, sizeof xy);
    _mm_store_ss(&p.z, _mm_movehl_ps(v, v));
}

inline __m128 load4(const Float4& v) {
    return _mm_load_ps(&v.x);
}
inline void store4(Float4& v, __m128 x) {
    _mm_store_ps(&v.x, x);
}

// Four 3-vectors, one per lane.
struct Lanes3 {
    __m128 x, y, z;
};

inline Lanes3 sub(const Lanes3& a, const Lanes3& b) {
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}

// (x * x + y * y) + z * z, as the scalar forms sum it.
inline __m128 dot(const Lanes3& a, const Lanes3& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}

inline __m128 select(__m128 condition, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(condition, yes), _mm_andnot_ps(condition, no));
}

// Zero below the zero length (squared), else v / |v|.
inline Lanes3 normalized(const Lanes3& v) {
    const __m128 squared = dot(v, v);
    const __m128 tiny = _mm_cmplt_ps(squared, _mm_set1_ps(ZERO_LENGTH));
    const __m128 len = _mm_sqrt_ps(squared);
    return {_mm_andnot_ps(tiny, _mm_div_ps(v.x, len)), _mm_andnot_ps(tiny, _mm_div_ps(v.y, len)),
            _mm_andnot_ps(tiny, _mm_div_ps(v.z, len))};
}

// Rows r0..r3 (one vector each) to lanes: x = the r*.x, and so on; w is dropped.
inline Lanes3 toLanes(__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2};
}

// Lanes (x, y, z, w) back to one vector per lane.
inline void toRows(const Lanes3& v, __m128 w, __m128 rows[4]) {
    rows[0] = v.x, rows[1] = v.y, rows[2] = v.z, rows[3] = w;
    _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
}

inline Lanes3 positionsAt(const Vec3* P, const int32_t* const* faces, int corner) {
    return toLanes(load3(P[faces[0][corner]]), load3(P[faces[1][corner]]),
                   load3(P[faces[2][corner]]), load3(P[faces[3][corner]]));
}

inline Lanes3 recordsAt(const Float4* N, const int32_t* const* faces, int corner) {
    return toLanes(load4(N[faces[0][corner]]), load4(N[faces[1][corner]]),
                   load4(N[faces[2][corner]]), load4(N[faces[3][corner]]));
}

// Edge e of a vertex with normal n, in each lane: rising edges (e . n >= 0) are kept and counted
// in w; the others become e + (-h) n, dropping the part below the tangent plane.
inline void concaveEdge(const Lanes3& e, const Lanes3& n, __m128 rows[4]) {
    const __m128 h = dot(e, n);
    const __m128 rising = _mm_cmpge_ps(h, _mm_setzero_ps());
    const __m128 k = _mm_andnot_ps(rising, _mm_xor_ps(h, _mm_set1_ps(-0.0f)));
    const Lanes3 out = {_mm_add_ps(e.x, _mm_mul_ps(k, n.x)), _mm_add_ps(e.y, _mm_mul_ps(k, n.y)),
                        _mm_add_ps(e.z, _mm_mul_ps(k, n.z))};
    toRows(out, _mm_and_ps(rising, _mm_set1_ps(1.0f)), rows);
}

// Adds the unit normal of face f to its three vertices' sums, as one (x, y, z, 0) vector: the
// cross product by lane rotations and the length by the scalar sum (x x + y y) + z z, so every
// product, sum and quotient is the one the scalar form computes.
inline void addFaceNormal(const Vec3* P, Float4* N, const int32_t* f) {
    const __m128 pa = load3(P[f[0]]);
    const __m128 u = _mm_sub_ps(load3(P[f[1]]), pa), v = _mm_sub_ps(load3(P[f[2]]), pa);
    const __m128 uYZX = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 uZXY = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 vYZX = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 vZXY = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 n = _mm_sub_ps(_mm_mul_ps(uYZX, vZXY), _mm_mul_ps(uZXY, vYZX));
    const __m128 sq = _mm_mul_ps(n, n);
    const __m128 squared =
        _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_movehl_ps(sq, sq));
    const __m128 tiny = _mm_cmplt_ss(squared, _mm_set_ss(ZERO_LENGTH));
    const __m128 len = _mm_sqrt_ss(squared);
    const __m128 unit =
        _mm_andnot_ps(_mm_shuffle_ps(tiny, tiny, 0), _mm_div_ps(n, _mm_shuffle_ps(len, len, 0)));
    for (int k = 0; k < 3; ++k) store4(N[f[k]], _mm_add_ps(load4(N[f[k]]), unit));
}

// The normal sums of the faces from f to end, and their topology when `count`.
inline void faceNormalsSse2(const Vec3* P, Float4* N, uint64_t* topology, bool count,
                            const int32_t* f, const int32_t* end, int32_t vertexCount) {
    for (; f != end; f += 3) {
        if (!faceInRange(f, vertexCount)) continue;
        addFaceNormal(P, N, f);
        if (count) countFace(topology, uint32_t(f[0]), uint32_t(f[1]), uint32_t(f[2]));
    }
}

inline void addTwo(Float4& s, __m128 first, __m128 second) {
    store4(s, _mm_add_ps(_mm_add_ps(load4(s), first), second));
}

// The concave gather of up to four faces (`live` of them; a short batch repeats a face).
template <bool MASKED>
void concaveBatch(const Vec3* P, const Float4* N, Float4* S, const uint8_t* mask,
                  const int32_t* const* faces, int live) {
    {
        const Lanes3 pa = positionsAt(P, faces, 0), pb = positionsAt(P, faces, 1),
                     pc = positionsAt(P, faces, 2);
        const Lanes3 na = recordsAt(N, faces, 0), nb = recordsAt(N, faces, 1),
                     nc = recordsAt(N, faces, 2);
        __m128 a1[4], a2[4], b1[4], b2[4], c1[4], c2[4];
        concaveEdge(sub(pb, pa), na, a1); // a: next b, previous c
        concaveEdge(sub(pc, pa), na, a2);
        concaveEdge(sub(pc, pb), nb, b1); // b: next c, previous a
        concaveEdge(sub(pa, pb), nb, b2);
        concaveEdge(sub(pa, pc), nc, c1); // c: next a, previous b
        concaveEdge(sub(pb, pc), nc, c2);
        for (int i = 0; i < live; ++i) {
            const int32_t a = faces[i][0], b = faces[i][1], c = faces[i][2];
            if (!MASKED || mask[a]) addTwo(S[a], a1[i], a2[i]);
            if (!MASKED || mask[b]) addTwo(S[b], b1[i], b2[i]);
            if (!MASKED || mask[c]) addTwo(S[c], c1[i], c2[i]);
        }
    }
}

// The concave gather of the faces from f to end, in four-face batches.
template <bool MASKED>
void concaveFacesSse2(const Vec3* P, const Float4* N, Float4* S, const uint8_t* mask,
                      const int32_t* f, const int32_t* end, int32_t vertexCount) {
    forEachFaceBatch<MASKED>(f, end, vertexCount, mask, [&](const int32_t* const* faces, int live) {
        concaveBatch<MASKED>(P, N, S, mask, faces, live);
    });
}

// Lanes whose mask byte is non-zero.
inline __m128 allowedLanes(const uint8_t* mask) {
    uint32_t bytes;
    std::memcpy(&bytes, mask, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero);
    v = _mm_unpacklo_epi16(v, zero);
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero)),
                         _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// The corner counts of four topology records.
inline __m128i cornersFrom(const uint64_t* t) {
    const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(t));
    const __m128 hi = _mm_loadu_ps(reinterpret_cast<const float*>(t + 2));
    return _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
}

// Lanes whose topology record puts the vertex off the open boundary (index sum 0).
inline __m128 innerLanes(const uint64_t* t) {
    const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(t));
    const __m128 hi = _mm_loadu_ps(reinterpret_cast<const float*>(t + 2));
    const __m128i sums = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_castsi128_ps(_mm_cmpeq_epi32(sums, _mm_setzero_si128()));
}

// Positions i .. i+3 in lanes.
inline Lanes3 positionsFrom(const Vec3* P) {
    return toLanes(load3(P[0]), load3(P[1]), load3(P[2]), load3(P[3]));
}

inline void storePositions(Vec3* P, const Lanes3& v) {
    __m128 rows[4];
    toRows(v, _mm_setzero_ps(), rows);
    for (int k = 0; k < 4; ++k) store3(P[k], rows[k]);
}

// P + strength * d where `move` is set, P elsewhere, written back to P[0..3] when any lane moves.
inline void moveLanes(Vec3* P, const Lanes3& p, const Lanes3& d, __m128 strength, __m128 move) {
    if (_mm_movemask_ps(move) == 0) return;
    const Lanes3 moved = {_mm_add_ps(p.x, _mm_mul_ps(strength, d.x)),
                          _mm_add_ps(p.y, _mm_mul_ps(strength, d.y)),
                          _mm_add_ps(p.z, _mm_mul_ps(strength, d.z))};
    storePositions(
        P, {select(move, moved.x, p.x), select(move, moved.y, p.y), select(move, moved.z, p.z)});
}

// ---- AVX-512: sixteen faces or vertices at a time ---------------------------------------------
//
// Chosen at run time on processors that have it. A face corner's point or record is read with
// one 16-byte load (gather instructions were slower), runs of points and records are turned to
// one lane per face or vertex by two-source permutes, and results go back to their vertices face
// by face, corner by corner, in face-list order, as in the SSE2 kernels: the same products, sums
// and quotients in the same order, so the same results.

#define BLEND_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))

// Index vectors of the two permutes that take one coordinate out of 16 interleaved points (48
// floats in three vectors), and of the two that put three coordinate vectors back.
struct PermutePair {
    alignas(64) int32_t first[16];
    alignas(64) int32_t second[16];
};

constexpr PermutePair coordinateOfPoints(int c) {
    PermutePair p{};
    for (int lane = 0; lane < 16; ++lane) {
        const int e = 3 * lane + c; // element of the 48
        p.first[lane] = e < 32 ? e : 0;
        p.second[lane] = e < 32 ? lane : 16 + (e - 32);
    }
    return p;
}

constexpr PermutePair pointsOfCoordinates(int part) {
    PermutePair p{};
    for (int lane = 0; lane < 16; ++lane) {
        const int e = 16 * part + lane, c = e % 3, v = e / 3;
        p.first[lane] = c == 0 ? v : c == 1 ? 16 + v : 0;
        p.second[lane] = c == 2 ? 16 + v : lane;
    }
    return p;
}

constexpr PermutePair COORDINATE[3] = {coordinateOfPoints(0), coordinateOfPoints(1),
                                       coordinateOfPoints(2)};
constexpr PermutePair POINTS[3] = {pointsOfCoordinates(0), pointsOfCoordinates(1),
                                   pointsOfCoordinates(2)};

// Records (x, y, z, w) to lanes: x0..x7 then y0..y7 of two vectors of four records (and z, w),
// and back: components i of records 0..3 (or 4..7) out of [x0..7, y0..7] and [z0..7, w0..7].
struct RecordPermutes {
    alignas(64) int32_t xy[16];
    alignas(64) int32_t zw[16];
    alignas(64) int32_t low[16];
    alignas(64) int32_t high[16];
};

constexpr RecordPermutes recordPermutes() {
    RecordPermutes r{};
    for (int lane = 0; lane < 16; ++lane) {
        const int record = lane % 8, component = lane / 8;
        r.xy[lane] = 16 * (record / 4) + 4 * (record % 4) + component;
        r.zw[lane] = r.xy[lane] + 2;
        const int i = lane / 4, c = lane % 4; // component c of record i
        r.low[lane] = (c / 2) * 16 + (c % 2) * 8 + i;
        r.high[lane] = r.low[lane] + 4;
    }
    return r;
}

constexpr RecordPermutes RECORDS = recordPermutes();

struct Lanes16 {
    __m512 x, y, z;
};

BLEND_AVX512 inline __m512i indices(const int32_t* table) {
    return _mm512_load_si512(table);
}

BLEND_AVX512 inline __m512 takeCoordinate(__m512 v0, __m512 v1, __m512 v2, int c) {
    const __m512 t = _mm512_permutex2var_ps(v0, indices(COORDINATE[c].first), v1);
    return _mm512_permutex2var_ps(t, indices(COORDINATE[c].second), v2);
}

// Points P[0..15].
BLEND_AVX512 inline Lanes16 loadPoints(const Vec3* P) {
    const float* p = &P[0].x;
    const __m512 v0 = _mm512_loadu_ps(p), v1 = _mm512_loadu_ps(p + 16),
                 v2 = _mm512_loadu_ps(p + 32);
    return {takeCoordinate(v0, v1, v2, 0), takeCoordinate(v0, v1, v2, 1),
            takeCoordinate(v0, v1, v2, 2)};
}

BLEND_AVX512 inline void storePoints(Vec3* P, const Lanes16& v) {
    float* p = &P[0].x;
    for (int part = 0; part < 3; ++part) {
        const __m512 t = _mm512_permutex2var_ps(v.x, indices(POINTS[part].first), v.y);
        _mm512_storeu_ps(p + 16 * part,
                         _mm512_permutex2var_ps(t, indices(POINTS[part].second), v.z));
    }
}

// Records R[0..15] (x, y, z and w).
struct Records16 {
    __m512 x, y, z, w;
};

BLEND_AVX512 inline Records16 loadRecords(const Float4* R) {
    const float* r = &R[0].x;
    const __m512 r0 = _mm512_loadu_ps(r), r1 = _mm512_loadu_ps(r + 16),
                 r2 = _mm512_loadu_ps(r + 32), r3 = _mm512_loadu_ps(r + 48);
    const __m512i xy = indices(RECORDS.xy), zw = indices(RECORDS.zw);
    const __m512 xy01 = _mm512_permutex2var_ps(r0, xy, r1),
                 xy23 = _mm512_permutex2var_ps(r2, xy, r3);
    const __m512 zw01 = _mm512_permutex2var_ps(r0, zw, r1),
                 zw23 = _mm512_permutex2var_ps(r2, zw, r3);
    return {_mm512_shuffle_f32x4(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm512_shuffle_f32x4(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm512_shuffle_f32x4(zw01, zw23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm512_shuffle_f32x4(zw01, zw23, _MM_SHUFFLE(3, 2, 3, 2))};
}

// Lanes back to records: out[q] holds records 4q .. 4q + 3.
BLEND_AVX512 inline void toRecords(const Records16& v, __m512 out[4]) {
    const __m512 xyLow = _mm512_shuffle_f32x4(v.x, v.y, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512 xyHigh = _mm512_shuffle_f32x4(v.x, v.y, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512 zwLow = _mm512_shuffle_f32x4(v.z, v.w, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512 zwHigh = _mm512_shuffle_f32x4(v.z, v.w, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512i low = indices(RECORDS.low), high = indices(RECORDS.high);
    out[0] = _mm512_permutex2var_ps(xyLow, low, zwLow);
    out[1] = _mm512_permutex2var_ps(xyLow, high, zwLow);
    out[2] = _mm512_permutex2var_ps(xyHigh, low, zwHigh);
    out[3] = _mm512_permutex2var_ps(xyHigh, high, zwHigh);
}

BLEND_AVX512 inline void storeRecords(Float4* R, const Records16& v) {
    __m512 out[4];
    toRecords(v, out);
    for (int q = 0; q < 4; ++q) _mm512_storeu_ps(&R[4 * q].x, out[q]);
}

BLEND_AVX512 inline void addToCorners(Float4* N, const int32_t* face, __m128 add) {
    for (int k = 0; k < 3; ++k) store4(N[face[k]], _mm_add_ps(load4(N[face[k]]), add));
}

// Adds record j of 16 (out[j / 4], part j % 4) to the sums at the corners of face j, face by face.
BLEND_AVX512 inline void addToFaces(Float4* N, const int32_t* f, const __m512 four[4]) {
    for (int q = 0; q < 4; ++q, f += 12) {
        addToCorners(N, f, _mm512_castps512_ps128(four[q]));
        addToCorners(N, f + 3, _mm512_extractf32x4_ps(four[q], 1));
        addToCorners(N, f + 6, _mm512_extractf32x4_ps(four[q], 2));
        addToCorners(N, f + 9, _mm512_extractf32x4_ps(four[q], 3));
    }
}

// The corner counts and the boundary index sums of 16 topology records.
BLEND_AVX512 inline void loadTopology(const uint64_t* T, __m512i& corners, __m512i& sums) {
    static constexpr struct {
        alignas(64) int32_t even[16];
        alignas(64) int32_t odd[16];
    } halves = {{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
                {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31}};
    const __m512i t0 = _mm512_loadu_si512(T), t1 = _mm512_loadu_si512(T + 8);
    corners = _mm512_permutex2var_epi32(t0, indices(halves.even), t1);
    sums = _mm512_permutex2var_epi32(t0, indices(halves.odd), t1);
}

// Lanes of vertices that may move: allowed by the mask, off a frozen boundary.
BLEND_AVX512 inline __mmask16 movableLanes(const uint8_t* mask, bool frozen, __m512i sums) {
    __mmask16 k = 0xFFFF;
    if (mask) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
        k = _mm_test_epi8_mask(bytes, bytes);
    }
    if (frozen) k &= _mm512_cmpeq_epi32_mask(sums, _mm512_setzero_si512());
    return k;
}

BLEND_AVX512 inline __m512 dot16(const Lanes16& a, const Lanes16& b) {
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(a.x, b.x), _mm512_mul_ps(a.y, b.y)),
                         _mm512_mul_ps(a.z, b.z));
}

BLEND_AVX512 inline Lanes16 sub16(const Lanes16& a, const Lanes16& b) {
    return {_mm512_sub_ps(a.x, b.x), _mm512_sub_ps(a.y, b.y), _mm512_sub_ps(a.z, b.z)};
}

// Zero below the zero length (squared), else v / |v|.
BLEND_AVX512 inline Lanes16 normalized16(const Lanes16& v) {
    const __m512 squared = dot16(v, v);
    const __mmask16 keep = _mm512_cmp_ps_mask(squared, _mm512_set1_ps(ZERO_LENGTH), _CMP_NLT_UQ);
    const __m512 len = _mm512_sqrt_ps(squared);
    return {_mm512_maskz_div_ps(keep, v.x, len), _mm512_maskz_div_ps(keep, v.y, len),
            _mm512_maskz_div_ps(keep, v.z, len)};
}

// Whether the 16 faces from f use only vertices below `limit`.
BLEND_AVX512 inline bool blockBelow(const int32_t* f, int32_t limit) {
    const __m512i n = _mm512_set1_epi32(limit);
    const __mmask16 below = _mm512_cmplt_epu32_mask(_mm512_loadu_si512(f), n) &
                            _mm512_cmplt_epu32_mask(_mm512_loadu_si512(f + 16), n) &
                            _mm512_cmplt_epu32_mask(_mm512_loadu_si512(f + 32), n);
    return below == 0xFFFF;
}

// Whether the 16 faces from f use only vertices below the last one, whose point cannot be read
// as four floats: the others go to the SSE2 kernels, which also skip faces outside the mesh.
BLEND_AVX512 inline bool blockReadable(const int32_t* f, int32_t vertexCount) {
    return blockBelow(f, vertexCount - 1);
}

// Records (x, y, z and one more float) to lanes, one per face, of corner `corner` of the 16
// faces from f. Reading a point as four floats reads past it: the faces must not use the last
// vertex.
template <class Record>
BLEND_AVX512 inline Lanes16 cornerRecords(const Record* R, const int32_t* f, int corner) {
    __m512 four[4];
    for (int q = 0; q < 4; ++q, f += 12) {
        __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(&R[f[corner]].x));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(&R[f[3 + corner]].x), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(&R[f[6 + corner]].x), 2);
        four[q] = _mm512_insertf32x4(v, _mm_loadu_ps(&R[f[9 + corner]].x), 3);
    }
    const __m512i xy = indices(RECORDS.xy), zw = indices(RECORDS.zw);
    const __m512 xy01 = _mm512_permutex2var_ps(four[0], xy, four[1]);
    const __m512 xy23 = _mm512_permutex2var_ps(four[2], xy, four[3]);
    const __m512 zw01 = _mm512_permutex2var_ps(four[0], zw, four[1]);
    const __m512 zw23 = _mm512_permutex2var_ps(four[2], zw, four[3]);
    return {_mm512_shuffle_f32x4(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm512_shuffle_f32x4(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm512_shuffle_f32x4(zw01, zw23, _MM_SHUFFLE(1, 0, 1, 0))};
}

BLEND_AVX512 const int32_t* faceNormalsAvx512(const Vec3* P, Float4* N, uint64_t* topology,
                                              bool count, const int32_t* f, const int32_t* end,
                                              int32_t vertexCount) {
    for (; end - f >= 48; f += 48) {
        if (!blockReadable(f, vertexCount)) {
            faceNormalsSse2(P, N, topology, count, f, f + 48, vertexCount);
            continue;
        }
        const Lanes16 pa = cornerRecords(P, f, 0);
        const Lanes16 u = sub16(cornerRecords(P, f, 1), pa);
        const Lanes16 v = sub16(cornerRecords(P, f, 2), pa);
        const Lanes16 n = {_mm512_sub_ps(_mm512_mul_ps(u.y, v.z), _mm512_mul_ps(u.z, v.y)),
                           _mm512_sub_ps(_mm512_mul_ps(u.z, v.x), _mm512_mul_ps(u.x, v.z)),
                           _mm512_sub_ps(_mm512_mul_ps(u.x, v.y), _mm512_mul_ps(u.y, v.x))};
        const Lanes16 un = normalized16(n);
        __m512 units[4];
        toRecords({un.x, un.y, un.z, _mm512_setzero_ps()}, units);
        addToFaces(N, f, units);
        if (count)
            for (const int32_t* face = f; face != f + 48; face += 3)
                countFace(topology, uint32_t(face[0]), uint32_t(face[1]), uint32_t(face[2]));
    }
    return f;
}

// Normalises the sums N[0 ..) sixteen at a time; returns where it stopped.
BLEND_AVX512 size_t normalizeAvx512(Float4* N, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const Records16 r = loadRecords(N + i);
        const Lanes16 n = normalized16({r.x, r.y, r.z});
        storeRecords(N + i, {n.x, n.y, n.z, _mm512_setzero_ps()});
    }
    return i;
}

// Edge e of a vertex with normal n, in each lane, as concaveEdge: to records (w: rising).
BLEND_AVX512 inline void concaveEdge16(const Lanes16& e, const Lanes16& n, Float4* out) {
    const __m512 h = dot16(e, n);
    const __mmask16 rising = _mm512_cmp_ps_mask(h, _mm512_setzero_ps(), _CMP_GE_OQ);
    const __m512 k = _mm512_maskz_xor_ps(__mmask16(~rising), h, _mm512_set1_ps(-0.0f));
    storeRecords(out, {_mm512_add_ps(e.x, _mm512_mul_ps(k, n.x)),
                       _mm512_add_ps(e.y, _mm512_mul_ps(k, n.y)),
                       _mm512_add_ps(e.z, _mm512_mul_ps(k, n.z)),
                       _mm512_maskz_mov_ps(rising, _mm512_set1_ps(1.0f))});
}

template <bool MASKED>
BLEND_AVX512 const int32_t* concaveFacesAvx512(const Vec3* P, const Float4* N, Float4* S,
                                               const uint8_t* mask, const int32_t* f,
                                               const int32_t* end, int32_t vertexCount) {
    alignas(64) Float4 edges[6][16]; // per corner a, b, c: the edge to the next, to the previous
    for (; end - f >= 48; f += 48) {
        if (!blockReadable(f, vertexCount)) {
            concaveFacesSse2<MASKED>(P, N, S, mask, f, f + 48, vertexCount);
            continue;
        }
        const Lanes16 pa = cornerRecords(P, f, 0), pb = cornerRecords(P, f, 1),
                      pc = cornerRecords(P, f, 2);
        const Lanes16 na = cornerRecords(N, f, 0);
        concaveEdge16(sub16(pb, pa), na, edges[0]); // a: next b, previous c
        concaveEdge16(sub16(pc, pa), na, edges[1]);
        const Lanes16 nb = cornerRecords(N, f, 1);
        concaveEdge16(sub16(pc, pb), nb, edges[2]); // b: next c, previous a
        concaveEdge16(sub16(pa, pb), nb, edges[3]);
        const Lanes16 nc = cornerRecords(N, f, 2);
        concaveEdge16(sub16(pa, pc), nc, edges[4]); // c: next a, previous b
        concaveEdge16(sub16(pb, pc), nc, edges[5]);
        for (int j = 0; j < 16; ++j) {
            const int32_t* face = f + 3 * j;
            for (int k = 0; k < 3; ++k)
                if (!MASKED || mask[face[k]])
                    addTwo(S[face[k]], load4(edges[2 * k][j]), load4(edges[2 * k + 1][j]));
        }
    }
    return f;
}

// Moves the vertices from 0 in whole blocks of 16; returns where it stopped (the rest are left
// to the narrower kernels).
BLEND_AVX512 int32_t moveConcaveAvx512(Vec3* P, const Float4* S, const uint64_t* T,
                                       const uint8_t* mask, bool frozen, float strength,
                                       int32_t count) {
    const __m512 s = _mm512_set1_ps(strength), zero = _mm512_setzero_ps();
    int32_t i = 0;
    for (; i <= count - 16; i += 16) {
        const Records16 r = loadRecords(S + i);
        __m512i corners, sums;
        loadTopology(T + i, corners, sums);
        const __m512 c = _mm512_cvtepi32_ps(corners);
        const __m512 twice = _mm512_add_ps(c, c);
        const Lanes16 d = {_mm512_div_ps(r.x, twice), _mm512_div_ps(r.y, twice),
                           _mm512_div_ps(r.z, twice)};
        __mmask16 move =
            _mm512_cmp_ps_mask(r.w, zero, _CMP_GT_OQ) & _mm512_cmp_ps_mask(c, zero, _CMP_GT_OQ) &
            _mm512_cmp_ps_mask(_mm512_sqrt_ps(dot16(d, d)), _mm512_set1_ps(MIN_MOVE), _CMP_GE_OQ) &
            movableLanes(mask ? mask + i : nullptr, frozen, sums);
        if (move == 0) continue;
        const Lanes16 p = loadPoints(P + i);
        storePoints(P + i, {_mm512_mask_add_ps(p.x, move, p.x, _mm512_mul_ps(s, d.x)),
                            _mm512_mask_add_ps(p.y, move, p.y, _mm512_mul_ps(s, d.y)),
                            _mm512_mask_add_ps(p.z, move, p.z, _mm512_mul_ps(s, d.z))});
    }
    return i;
}

BLEND_AVX512 int32_t moveNeighboursAvx512(Vec3* P, const Float4* S, const uint64_t* T,
                                          const uint8_t* mask, bool frozen, float strength,
                                          int32_t count) {
    const __m512 s = _mm512_set1_ps(strength), one = _mm512_set1_ps(1.0f);
    int32_t i = 0;
    for (; i <= count - 16; i += 16) {
        const Records16 sum = loadRecords(S + i);
        __m512i corners, sums;
        loadTopology(T + i, corners, sums);
        // w = 1 / (k + 2) with k = 2 * corners, formed as 1 / (2 * (corners + 1)).
        const __m512 half = _mm512_cvtepi32_ps(_mm512_add_epi32(corners, _mm512_set1_epi32(1)));
        const __m512 w = _mm512_div_ps(one, _mm512_add_ps(half, half));
        const __m512 b = _mm512_sub_ps(_mm512_add_ps(w, w), one);
        const Lanes16 p = loadPoints(P + i);
        const Lanes16 d = {_mm512_add_ps(_mm512_mul_ps(w, sum.x), _mm512_mul_ps(b, p.x)),
                           _mm512_add_ps(_mm512_mul_ps(w, sum.y), _mm512_mul_ps(b, p.y)),
                           _mm512_add_ps(_mm512_mul_ps(w, sum.z), _mm512_mul_ps(b, p.z))};
        const __mmask16 move =
            _mm512_cmpgt_epi32_mask(corners, _mm512_setzero_si512()) &
            _mm512_cmp_ps_mask(_mm512_sqrt_ps(dot16(d, d)), _mm512_set1_ps(MIN_MOVE), _CMP_GE_OQ) &
            movableLanes(mask ? mask + i : nullptr, frozen, sums);
        if (move == 0) continue;
        storePoints(P + i, {_mm512_mask_add_ps(p.x, move, p.x, _mm512_mul_ps(s, d.x)),
                            _mm512_mask_add_ps(p.y, move, p.y, _mm512_mul_ps(s, d.y)),
                            _mm512_mask_add_ps(p.z, move, p.z, _mm512_mul_ps(s, d.z))});
    }
    return i;
}

// ---- AVX2: eight faces or vertices at a time -------------------------------------------------
//
// For processors with AVX2 but not AVX-512: the same kernels as above with eight lanes, records
// turned by in-lane transposes and points by blends and permutes.

#define BLEND_AVX2 __attribute__((target("avx2")))

struct Lanes8 {
    __m256 x, y, z;
};
struct Records8 {
    __m256 x, y, z, w;
};

// Eight records given as [R0 | R4], [R1 | R5], [R2 | R6], [R3 | R7] to lanes.
BLEND_AVX2 inline Records8 recordLanes(__m256 r0, __m256 r1, __m256 r2, __m256 r3) {
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    return {_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
}

// Lanes back to records: out[k] = [record k | record k + 4].
BLEND_AVX2 inline void toRecords8(const Records8& v, __m256 out[4]) {
    const __m256 t0 = _mm256_unpacklo_ps(v.x, v.y), t1 = _mm256_unpackhi_ps(v.x, v.y);
    const __m256 t2 = _mm256_unpacklo_ps(v.z, v.w), t3 = _mm256_unpackhi_ps(v.z, v.w);
    out[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    out[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    out[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    out[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

BLEND_AVX2 inline __m256 pair(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

BLEND_AVX2 inline Records8 loadRecords8(const Float4* R) {
    return recordLanes(pair(&R[0].x, &R[4].x), pair(&R[1].x, &R[5].x), pair(&R[2].x, &R[6].x),
                       pair(&R[3].x, &R[7].x));
}

BLEND_AVX2 inline void storeRecords8(Float4* R, const Records8& v) {
    __m256 out[4];
    toRecords8(v, out);
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_ps(&R[k].x, _mm256_castps256_ps128(out[k]));
        _mm_storeu_ps(&R[k + 4].x, _mm256_extractf128_ps(out[k], 1));
    }
}

// Coordinate C of eight interleaved points (24 floats in three vectors): a blend takes from each
// vector the floats of that coordinate, a permute puts them in point order.
constexpr int coordinateBlend(int vector, int c) {
    int m = 0;
    for (int p = 0; p < 8; ++p)
        if ((8 * vector + p) % 3 == c) m |= 1 << p;
    return m;
}

template <int C> BLEND_AVX2 inline __m256 takeCoordinate8(__m256 v0, __m256 v1, __m256 v2) {
    const __m256 t =
        _mm256_blend_ps(_mm256_blend_ps(v0, v1, coordinateBlend(1, C)), v2, coordinateBlend(2, C));
    return _mm256_permutevar8x32_ps(t, _mm256_setr_epi32(C % 8, (3 + C) % 8, (6 + C) % 8,
                                                         (9 + C) % 8, (12 + C) % 8, (15 + C) % 8,
                                                         (18 + C) % 8, (21 + C) % 8));
}

BLEND_AVX2 inline Lanes8 loadPoints8(const Vec3* P) {
    const float* p = &P[0].x;
    const __m256 v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8), v2 = _mm256_loadu_ps(p + 16);
    return {takeCoordinate8<0>(v0, v1, v2), takeCoordinate8<1>(v0, v1, v2),
            takeCoordinate8<2>(v0, v1, v2)};
}

// Part O (floats 8 O .. 8 O + 7) of the interleaved points.
template <int O> BLEND_AVX2 inline __m256 pointsPart8(const Lanes8& v) {
    const __m256i at =
        _mm256_setr_epi32((8 * O) / 3, (8 * O + 1) / 3, (8 * O + 2) / 3, (8 * O + 3) / 3,
                          (8 * O + 4) / 3, (8 * O + 5) / 3, (8 * O + 6) / 3, (8 * O + 7) / 3);
    const __m256 x = _mm256_permutevar8x32_ps(v.x, at), y = _mm256_permutevar8x32_ps(v.y, at),
                 z = _mm256_permutevar8x32_ps(v.z, at);
    return _mm256_blend_ps(_mm256_blend_ps(x, y, coordinateBlend(O, 1)), z, coordinateBlend(O, 2));
}

BLEND_AVX2 inline void storePoints8(Vec3* P, const Lanes8& v) {
    float* p = &P[0].x;
    _mm256_storeu_ps(p, pointsPart8<0>(v));
    _mm256_storeu_ps(p + 8, pointsPart8<1>(v));
    _mm256_storeu_ps(p + 16, pointsPart8<2>(v));
}

// The corner counts and the boundary index sums of 8 topology records.
BLEND_AVX2 inline void loadTopology8(const uint64_t* T, __m256i& corners, __m256i& sums) {
    const __m256 lo = _mm256_loadu_ps(reinterpret_cast<const float*>(T));
    const __m256 hi = _mm256_loadu_ps(reinterpret_cast<const float*>(T + 4));
    // Per lane [T0 T1 T4 T5 | T2 T3 T6 T7]; the 64-bit permute restores the order.
    corners = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))),
        _MM_SHUFFLE(3, 1, 2, 0));
    sums = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))),
        _MM_SHUFFLE(3, 1, 2, 0));
}

// Lanes of vertices that may move: allowed by the mask, off a frozen boundary.
BLEND_AVX2 inline __m256 movableLanes8(const uint8_t* mask, bool frozen, __m256i sums) {
    __m256i keep = _mm256_set1_epi32(-1);
    const __m256i zero = _mm256_setzero_si256();
    if (mask) {
        int64_t bytes;
        std::memcpy(&bytes, mask, sizeof bytes);
        const __m256i m = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(bytes));
        keep = _mm256_andnot_si256(_mm256_cmpeq_epi32(m, zero), keep);
    }
    if (frozen) keep = _mm256_and_si256(keep, _mm256_cmpeq_epi32(sums, zero));
    return _mm256_castsi256_ps(keep);
}

BLEND_AVX2 inline __m256 dot8(const Lanes8& a, const Lanes8& b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a.x, b.x), _mm256_mul_ps(a.y, b.y)),
                         _mm256_mul_ps(a.z, b.z));
}

BLEND_AVX2 inline Lanes8 sub8(const Lanes8& a, const Lanes8& b) {
    return {_mm256_sub_ps(a.x, b.x), _mm256_sub_ps(a.y, b.y), _mm256_sub_ps(a.z, b.z)};
}

// Zero below the zero length (squared), else v / |v|.
BLEND_AVX2 inline Lanes8 normalized8(const Lanes8& v) {
    const __m256 squared = dot8(v, v);
    const __m256 tiny = _mm256_cmp_ps(squared, _mm256_set1_ps(ZERO_LENGTH), _CMP_LT_OQ);
    const __m256 len = _mm256_sqrt_ps(squared);
    return {_mm256_andnot_ps(tiny, _mm256_div_ps(v.x, len)),
            _mm256_andnot_ps(tiny, _mm256_div_ps(v.y, len)),
            _mm256_andnot_ps(tiny, _mm256_div_ps(v.z, len))};
}

// Whether the 8 faces from f use only vertices below the last one (see blockReadable).
BLEND_AVX2 inline bool blockReadable8(const int32_t* f, int32_t vertexCount) {
    if (vertexCount < 2) return false;
    const __m256i highest = _mm256_set1_epi32(vertexCount - 2);
    const __m256i* v = reinterpret_cast<const __m256i*>(f);
    const __m256i m =
        _mm256_max_epu32(_mm256_max_epu32(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)),
                         _mm256_loadu_si256(v + 2));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(m, highest), highest)) == -1;
}

// Corner `corner` of the 8 faces from f, as for cornerRecords.
template <class Record>
BLEND_AVX2 inline Lanes8 cornerRecords8(const Record* R, const int32_t* f, int corner) {
    __m256 r[4];
    for (int k = 0; k < 4; ++k) r[k] = pair(&R[f[3 * k + corner]].x, &R[f[3 * k + 12 + corner]].x);
    const Records8 v = recordLanes(r[0], r[1], r[2], r[3]);
    return {v.x, v.y, v.z};
}

// Adds records [j | j + 4] of out[j] to the corners of faces j and j + 4, face by face.
BLEND_AVX2 inline void addToFaces8(Float4* N, const int32_t* f, const __m256 out[4]) {
    for (int k = 0; k < 4; ++k) addToCorners(N, f + 3 * k, _mm256_castps256_ps128(out[k]));
    for (int k = 0; k < 4; ++k) addToCorners(N, f + 3 * k + 12, _mm256_extractf128_ps(out[k], 1));
}

BLEND_AVX2 const int32_t* faceNormalsAvx2(const Vec3* P, Float4* N, uint64_t* topology, bool count,
                                          const int32_t* f, const int32_t* end,
                                          int32_t vertexCount) {
    for (; end - f >= 24; f += 24) {
        if (!blockReadable8(f, vertexCount)) {
            faceNormalsSse2(P, N, topology, count, f, f + 24, vertexCount);
            continue;
        }
        const Lanes8 pa = cornerRecords8(P, f, 0);
        const Lanes8 u = sub8(cornerRecords8(P, f, 1), pa);
        const Lanes8 v = sub8(cornerRecords8(P, f, 2), pa);
        const Lanes8 n = {_mm256_sub_ps(_mm256_mul_ps(u.y, v.z), _mm256_mul_ps(u.z, v.y)),
                          _mm256_sub_ps(_mm256_mul_ps(u.z, v.x), _mm256_mul_ps(u.x, v.z)),
                          _mm256_sub_ps(_mm256_mul_ps(u.x, v.y), _mm256_mul_ps(u.y, v.x))};
        const Lanes8 un = normalized8(n);
        __m256 units[4];
        toRecords8({un.x, un.y, un.z, _mm256_setzero_ps()}, units);
        addToFaces8(N, f, units);
        if (count)
            for (const int32_t* face = f; face != f + 24; face += 3)
                countFace(topology, uint32_t(face[0]), uint32_t(face[1]), uint32_t(face[2]));
    }
    return f;
}

BLEND_AVX2 size_t normalizeAvx2(Float4* N, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const Records8 r = loadRecords8(N + i);
        const Lanes8 n = normalized8({r.x, r.y, r.z});
        storeRecords8(N + i, {n.x, n.y, n.z, _mm256_setzero_ps()});
    }
    return i;
}

BLEND_AVX2 inline void concaveEdge8(const Lanes8& e, const Lanes8& n, __m256 out[4]) {
    const __m256 h = dot8(e, n);
    const __m256 rising = _mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256 k = _mm256_andnot_ps(rising, _mm256_xor_ps(h, _mm256_set1_ps(-0.0f)));
    toRecords8(
        {_mm256_add_ps(e.x, _mm256_mul_ps(k, n.x)), _mm256_add_ps(e.y, _mm256_mul_ps(k, n.y)),
         _mm256_add_ps(e.z, _mm256_mul_ps(k, n.z)), _mm256_and_ps(rising, _mm256_set1_ps(1.0f))},
        out);
}

template <bool MASKED>
BLEND_AVX2 const int32_t* concaveFacesAvx2(const Vec3* P, const Float4* N, Float4* S,
                                           const uint8_t* mask, const int32_t* f,
                                           const int32_t* end, int32_t vertexCount) {
    __m256 edges[6][4]; // per corner a, b, c: the edge to the next, to the previous
    for (; end - f >= 24; f += 24) {
        if (!blockReadable8(f, vertexCount)) {
            concaveFacesSse2<MASKED>(P, N, S, mask, f, f + 24, vertexCount);
            continue;
        }
        const Lanes8 pa = cornerRecords8(P, f, 0), pb = cornerRecords8(P, f, 1),
                     pc = cornerRecords8(P, f, 2);
        const Lanes8 na = cornerRecords8(N, f, 0);
        concaveEdge8(sub8(pb, pa), na, edges[0]); // a: next b, previous c
        concaveEdge8(sub8(pc, pa), na, edges[1]);
        const Lanes8 nb = cornerRecords8(N, f, 1);
        concaveEdge8(sub8(pc, pb), nb, edges[2]); // b: next c, previous a
        concaveEdge8(sub8(pa, pb), nb, edges[3]);
        const Lanes8 nc = cornerRecords8(N, f, 2);
        concaveEdge8(sub8(pa, pc), nc, edges[4]); // c: next a, previous b
        concaveEdge8(sub8(pb, pc), nc, edges[5]);
        for (int j = 0; j < 8; ++j) {
            const int32_t* face = f + 3 * j;
            for (int k = 0; k < 3; ++k) {
                if (MASKED && !mask[face[k]]) continue;
                const __m256 first = edges[2 * k][j % 4], second = edges[2 * k + 1][j % 4];
                addTwo(S[face[k]],
                       j < 4 ? _mm256_castps256_ps128(first) : _mm256_extractf128_ps(first, 1),
                       j < 4 ? _mm256_castps256_ps128(second) : _mm256_extractf128_ps(second, 1));
            }
        }
    }
    return f;
}

BLEND_AVX2 int32_t moveConcaveAvx2(Vec3* P, const Float4* S, const uint64_t* T, const uint8_t* mask,
                                   bool frozen, float strength, int32_t count) {
    const __m256 s = _mm256_set1_ps(strength), zero = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i <= count - 8; i += 8) {
        const Records8 r = loadRecords8(S + i);
        __m256i corners, sums;
        loadTopology8(T + i, corners, sums);
        const __m256 c = _mm256_cvtepi32_ps(corners);
        const __m256 twice = _mm256_add_ps(c, c);
        const Lanes8 d = {_mm256_div_ps(r.x, twice), _mm256_div_ps(r.y, twice),
                          _mm256_div_ps(r.z, twice)};
        __m256 move =
            _mm256_and_ps(_mm256_cmp_ps(r.w, zero, _CMP_GT_OQ), _mm256_cmp_ps(c, zero, _CMP_GT_OQ));
        move = _mm256_and_ps(
            move, _mm256_cmp_ps(_mm256_sqrt_ps(dot8(d, d)), _mm256_set1_ps(MIN_MOVE), _CMP_GE_OQ));
        move = _mm256_and_ps(move, movableLanes8(mask ? mask + i : nullptr, frozen, sums));
        if (_mm256_movemask_ps(move) == 0) continue;
        const Lanes8 p = loadPoints8(P + i);
        storePoints8(P + i,
                     {_mm256_blendv_ps(p.x, _mm256_add_ps(p.x, _mm256_mul_ps(s, d.x)), move),
                      _mm256_blendv_ps(p.y, _mm256_add_ps(p.y, _mm256_mul_ps(s, d.y)), move),
                      _mm256_blendv_ps(p.z, _mm256_add_ps(p.z, _mm256_mul_ps(s, d.z)), move)});
    }
    return i;
}

BLEND_AVX2 int32_t moveNeighboursAvx2(Vec3* P, const Float4* S, const uint64_t* T,
                                      const uint8_t* mask, bool frozen, float strength,
                                      int32_t count) {
    const __m256 s = _mm256_set1_ps(strength), one = _mm256_set1_ps(1.0f);
    int32_t i = 0;
    for (; i <= count - 8; i += 8) {
        const Records8 sum = loadRecords8(S + i);
        __m256i corners, sums;
        loadTopology8(T + i, corners, sums);
        // w = 1 / (k + 2) with k = 2 * corners, formed as 1 / (2 * (corners + 1)).
        const __m256 half = _mm256_cvtepi32_ps(_mm256_add_epi32(corners, _mm256_set1_epi32(1)));
        const __m256 w = _mm256_div_ps(one, _mm256_add_ps(half, half));
        const __m256 b = _mm256_sub_ps(_mm256_add_ps(w, w), one);
        const Lanes8 p = loadPoints8(P + i);
        const Lanes8 d = {_mm256_add_ps(_mm256_mul_ps(w, sum.x), _mm256_mul_ps(b, p.x)),
                          _mm256_add_ps(_mm256_mul_ps(w, sum.y), _mm256_mul_ps(b, p.y)),
                          _mm256_add_ps(_mm256_mul_ps(w, sum.z), _mm256_mul_ps(b, p.z))};
        __m256 move = _mm256_castsi256_ps(_mm256_cmpgt_epi32(corners, _mm256_setzero_si256()));
        move = _mm256_and_ps(
            move, _mm256_cmp_ps(_mm256_sqrt_ps(dot8(d, d)), _mm256_set1_ps(MIN_MOVE), _CMP_GE_OQ));
        move = _mm256_and_ps(move, movableLanes8(mask ? mask + i : nullptr, frozen, sums));
        if (_mm256_movemask_ps(move) == 0) continue;
        storePoints8(P + i,
                     {_mm256_blendv_ps(p.x, _mm256_add_ps(p.x, _mm256_mul_ps(s, d.x)), move),
                      _mm256_blendv_ps(p.y, _mm256_add_ps(p.y, _mm256_mul_ps(s, d.y)), move),
                      _mm256_blendv_ps(p.z, _mm256_add_ps(p.z, _mm256_mul_ps(s, d.z)), move)});
    }
    return i;
}

// Whether this pass takes the AVX-512 or the AVX2 kernels.
inline bool useAvx512() {
    return currentLevel() == KernelLevel::Avx512;
}
inline bool useAvx2() {
    return currentLevel() == KernelLevel::Avx2;
}

#endif // BLEND_KERNELS_SSE2

} // namespace

// ---- Vertex normals ---------------------------------------------------------------------------

void buildVertexNormals(const BlendMesh& mesh, PassWork& work) {
    const Vec3* P = mesh.positions.get();
    Float4* N = work.normals.get();
    uint64_t* topology = work.topology.get();
    const bool count = !work.topologyCounted;
    zero(N, work.padded);
#if BLEND_KERNELS_SSE2
    const int32_t* f = mesh.faces.get();
    const int32_t* end = f + size_t(mesh.faceCount) * 3;
    size_t i = 0;
    if (useAvx512()) f = faceNormalsAvx512(P, N, topology, count, f, end, mesh.vertexCount);
    if (useAvx2()) f = faceNormalsAvx2(P, N, topology, count, f, end, mesh.vertexCount);
    faceNormalsSse2(P, N, topology, count, f, end, mesh.vertexCount);
    if (useAvx512()) i = normalizeAvx512(N, work.padded);
    if (useAvx2()) i = normalizeAvx2(N, work.padded);
    for (; i < work.padded; i += 4) {
        const Lanes3 n =
            normalized(toLanes(load4(N[i]), load4(N[i + 1]), load4(N[i + 2]), load4(N[i + 3])));
        __m128 rows[4];
        toRows(n, _mm_setzero_ps(), rows);
        for (int k = 0; k < 4; ++k) store4(N[i + k], rows[k]);
    }
#else
    forEachFaceBatch<false>(mesh, nullptr, [&](const int32_t* const* faces, int live) {
        for (int i = 0; i < live; ++i) {
            const Vec3 &a = P[faces[i][0]], &b = P[faces[i][1]], &c = P[faces[i][2]];
            const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            normalizeScalar(nx, ny, nz);
            for (int k = 0; k < 3; ++k) {
                Float4& s = N[faces[i][k]];
                s.x += nx, s.y += ny, s.z += nz;
            }
            if (count)
                countFace(topology, uint32_t(faces[i][0]), uint32_t(faces[i][1]),
                          uint32_t(faces[i][2]));
        }
    });
    for (size_t i = 0; i < work.padded; ++i) normalizeScalar(N[i].x, N[i].y, N[i].z);
#endif
    work.topologyCounted = true;
}

// ---- Concave pass ---------------------------------------------------------------------------

template <bool MASKED>
void gatherConcaveFaces(const BlendMesh& mesh, const uint8_t* mask, PassWork& work) {
    const Vec3* P = mesh.positions.get();
    const Float4* N = work.normals.get();
    Float4* S = work.sums.get();
    const int32_t* f = mesh.faces.get();
    const int32_t* end = f + size_t(mesh.faceCount) * 3;
#if BLEND_KERNELS_SSE2
    if (useAvx512()) f = concaveFacesAvx512<MASKED>(P, N, S, mask, f, end, mesh.vertexCount);
    if (useAvx2()) f = concaveFacesAvx2<MASKED>(P, N, S, mask, f, end, mesh.vertexCount);
    concaveFacesSse2<MASKED>(P, N, S, mask, f, end, mesh.vertexCount);
#else
    forEachFaceBatch<MASKED>(
        f, end, mesh.vertexCount, mask, [&](const int32_t* const* faces, int live) {
            for (int i = 0; i < live; ++i) {
                const int32_t a = faces[i][0], b = faces[i][1], c = faces[i][2];
                if (allowed(mask, a)) concaveCorner(P[a], P[b], P[c], N[a], S[a]);
                if (allowed(mask, b)) concaveCorner(P[b], P[c], P[a], N[b], S[b]);
                if (allowed(mask, c)) concaveCorner(P[c], P[a], P[b], N[c], S[c]);
            }
        });
#endif
}

void gatherConcave(const BlendMesh& mesh, const uint8_t* mask, PassWork& work) {
    zero(work.sums.get(), work.padded);
    if (mask)
        gatherConcaveFaces<true>(mesh, mask, work);
    else
        gatherConcaveFaces<false>(mesh, mask, work);
}

void moveConcave(BlendMesh& mesh, const uint8_t* mask, float strength, const PassWork& work) {
    Vec3* P = mesh.positions.get();
    const Float4* S = work.sums.get();
    const uint64_t* T = work.topology.get();
    const bool frozen = work.frozenBoundary;
    int32_t i = 0;
#if BLEND_KERNELS_SSE2
    if (useAvx512()) i = moveConcaveAvx512(P, S, T, mask, frozen, strength, mesh.vertexCount);
    if (useAvx2()) i = moveConcaveAvx2(P, S, T, mask, frozen, strength, mesh.vertexCount);
    const __m128 s = _mm_set1_ps(strength), zero = _mm_setzero_ps();
    for (; i <= mesh.vertexCount - 4; i += 4) {
        __m128 r0 = load4(S[i]), r1 = load4(S[i + 1]), r2 = load4(S[i + 2]), r3 = load4(S[i + 3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3); // r3: rising edges
        // Corner counts stay below 2^31, within the signed conversion.
        const __m128 c = _mm_cvtepi32_ps(cornersFrom(T + i));
        const __m128 count = _mm_add_ps(c, c);
        const Lanes3 d = {_mm_div_ps(r0, count), _mm_div_ps(r1, count), _mm_div_ps(r2, count)};
        __m128 move = _mm_and_ps(_mm_cmpgt_ps(r3, zero), _mm_cmpgt_ps(c, zero));
        move = _mm_and_ps(move, _mm_cmpge_ps(_mm_sqrt_ps(dot(d, d)), _mm_set1_ps(MIN_MOVE)));
        if (mask) move = _mm_and_ps(move, allowedLanes(mask + i));
        if (frozen) move = _mm_and_ps(move, innerLanes(T + i));
        if (_mm_movemask_ps(move) == 0) continue;
        moveLanes(P + i, positionsFrom(P + i), d, s, move);
    }
#endif
    for (; i < mesh.vertexCount; ++i)
        if (movable(mask, frozen, T[i], i))
            moveConcaveVertex(P[i], S[i], cornerCount(T[i]), strength);
}

// ---- Neighbour pass -------------------------------------------------------------------------

namespace {

// The neighbour gather of the faces from f to end, and their topology when COUNT.
template <bool MASKED, bool COUNT>
void neighbourFaces(const Vec3* P, Float4* S, uint64_t* topology, const uint8_t* mask,
                    const int32_t* f, const int32_t* end, int32_t vertexCount) {
    for (; f != end; f += 3) {
        if (!faceInRange(f, vertexCount)) continue;
        const int32_t a = f[0], b = f[1], c = f[2];
        if (COUNT) countFace(topology, uint32_t(a), uint32_t(b), uint32_t(c));
        const bool ma = !MASKED || mask[a], mb = !MASKED || mask[b], mc = !MASKED || mask[c];
#if BLEND_KERNELS_SSE2
        const __m128 pa = load3(P[a]), pb = load3(P[b]), pc = load3(P[c]);
        if (ma) store4(S[a], _mm_add_ps(load4(S[a]), _mm_add_ps(pb, pc)));
        if (mb) store4(S[b], _mm_add_ps(load4(S[b]), _mm_add_ps(pc, pa)));
        if (mc) store4(S[c], _mm_add_ps(load4(S[c]), _mm_add_ps(pa, pb)));
#else
        const Vec3 &pa = P[a], &pb = P[b], &pc = P[c];
        if (ma) S[a].x += pb.x + pc.x, S[a].y += pb.y + pc.y, S[a].z += pb.z + pc.z;
        if (mb) S[b].x += pc.x + pa.x, S[b].y += pc.y + pa.y, S[b].z += pc.z + pa.z;
        if (mc) S[c].x += pa.x + pb.x, S[c].y += pa.y + pb.y, S[c].z += pa.z + pb.z;
#endif
    }
}

#if BLEND_KERNELS_SSE2
// The same in 16-face blocks: a block inside the mesh needs no test per face, and a point is one
// load of four floats with the fourth cleared (a masked load is slower once the points are out
// of the caches). A block with the last vertex or a face outside the mesh goes to the SSE2
// kernel.
template <bool MASKED, bool COUNT>
BLEND_AVX512 const int32_t* neighbourFacesAvx512(const Vec3* P, Float4* S, uint64_t* topology,
                                                 const uint8_t* mask, const int32_t* f,
                                                 const int32_t* end, int32_t vertexCount) {
    for (; end - f >= 48; f += 48) {
        if (!blockReadable(f, vertexCount)) {
            neighbourFaces<MASKED, COUNT>(P, S, topology, mask, f, f + 48, vertexCount);
            continue;
        }
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        for (const int32_t* face = f; face != f + 48; face += 3) {
            const int32_t a = face[0], b = face[1], c = face[2];
            if (COUNT) countFace(topology, uint32_t(a), uint32_t(b), uint32_t(c));
            const __m128 pa = _mm_and_ps(_mm_loadu_ps(&P[a].x), xyz);
            const __m128 pb = _mm_and_ps(_mm_loadu_ps(&P[b].x), xyz);
            const __m128 pc = _mm_and_ps(_mm_loadu_ps(&P[c].x), xyz);
            if (!MASKED || mask[a]) store4(S[a], _mm_add_ps(load4(S[a]), _mm_add_ps(pb, pc)));
            if (!MASKED || mask[b]) store4(S[b], _mm_add_ps(load4(S[b]), _mm_add_ps(pc, pa)));
            if (!MASKED || mask[c]) store4(S[c], _mm_add_ps(load4(S[c]), _mm_add_ps(pa, pb)));
        }
    }
    return f;
}
#endif

template <bool MASKED, bool COUNT>
void gatherNeighbourFaces(const BlendMesh& mesh, const uint8_t* mask, PassWork& work) {
    const Vec3* P = mesh.positions.get();
    Float4* S = work.sums.get();
    uint64_t* topology = work.topology.get();
    const int32_t* f = mesh.faces.get();
    const int32_t* end = f + size_t(mesh.faceCount) * 3;
#if BLEND_KERNELS_SSE2
    if (useAvx512())
        f = neighbourFacesAvx512<MASKED, COUNT>(P, S, topology, mask, f, end, mesh.vertexCount);
#endif
    neighbourFaces<MASKED, COUNT>(P, S, topology, mask, f, end, mesh.vertexCount);
}

} // namespace

void gatherNeighbours(const BlendMesh& mesh, const uint8_t* mask, PassWork& work) {
    zero(work.sums.get(), work.padded);
    const bool count = !work.topologyCounted;
    if (mask)
        count ? gatherNeighbourFaces<true, true>(mesh, mask, work)
              : gatherNeighbourFaces<true, false>(mesh, mask, work);
    else
        count ? gatherNeighbourFaces<false, true>(mesh, mask, work)
              : gatherNeighbourFaces<false, false>(mesh, mask, work);
    work.topologyCounted = true;
}

void moveNeighbours(BlendMesh& mesh, const uint8_t* mask, float strength, const PassWork& work) {
    Vec3* P = mesh.positions.get();
    const Float4* S = work.sums.get();
    const uint64_t* T = work.topology.get();
    const bool frozen = work.frozenBoundary;
    int32_t i = 0;
#if BLEND_KERNELS_SSE2
    if (useAvx512()) i = moveNeighboursAvx512(P, S, T, mask, frozen, strength, mesh.vertexCount);
    if (useAvx2()) i = moveNeighboursAvx2(P, S, T, mask, frozen, strength, mesh.vertexCount);
    const __m128 s = _mm_set1_ps(strength), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    for (; i <= mesh.vertexCount - 4; i += 4) {
        const Lanes3 sum = toLanes(load4(S[i]), load4(S[i + 1]), load4(S[i + 2]), load4(S[i + 3]));
        const __m128i ci = cornersFrom(T + i);
        // w = 1 / (k + 2) with k = 2 * corners, formed as 1 / (2 * (corners + 1)).
        const __m128 half = _mm_cvtepi32_ps(_mm_add_epi32(ci, _mm_set1_epi32(1)));
        const __m128 w = _mm_div_ps(one, _mm_add_ps(half, half));
        const __m128 b = _mm_sub_ps(_mm_add_ps(w, w), one);
        const Lanes3 p = positionsFrom(P + i);
        const Lanes3 d = {_mm_add_ps(_mm_mul_ps(w, sum.x), _mm_mul_ps(b, p.x)),
                          _mm_add_ps(_mm_mul_ps(w, sum.y), _mm_mul_ps(b, p.y)),
                          _mm_add_ps(_mm_mul_ps(w, sum.z), _mm_mul_ps(b, p.z))};
        __m128 move = _mm_cmpgt_ps(_mm_cvtepi32_ps(ci), zero);
        move = _mm_and_ps(move, _mm_cmpge_ps(_mm_sqrt_ps(dot(d, d)), _mm_set1_ps(MIN_MOVE)));
        if (mask) move = _mm_and_ps(move, allowedLanes(mask + i));
        if (frozen) move = _mm_and_ps(move, innerLanes(T + i));
        moveLanes(P + i, p, d, s, move);
    }
#endif
    for (; i < mesh.vertexCount; ++i)
        if (movable(mask, frozen, T[i], i))
            moveNeighbourVertex(P[i], S[i], cornerCount(T[i]), strength);
}

} // namespace blend::detail
