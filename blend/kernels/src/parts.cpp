// Splitting a smoothing over threads. The vertices are cut into contiguous ranges, a few per
// thread; each face belongs to every range its corners fall in (most faces to one, faces on a cut
// to two or three). A thread smoothing a range walks only its faces, in face-list order, and adds
// only to the range's vertices, so no two threads write the same record and each vertex receives
// its contributions in face-list order, exactly as on one thread.
//
// A range's faces are kept as runs of consecutive faces of the mesh, which is compact when the
// face list is ordered much like the vertices (as meshes usually are) and never worse than two
// numbers a face. The runs are found in two walks over the faces, both split over the team: the
// runs of every slice of the face list are counted per range, the counts give every slice its
// place in every range's list, and the runs are then written there. The first walk notes the
// blocks of faces that lie in one range, so the second reads only the faces of the others.
#include "passdata.h"

#include "team.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace blend_detail {

namespace {

std::atomic<int> threadLimit{0};
std::atomic<int32_t> minVerticesPerThread{16384};

// Parts never exceed this, so the per-slice counts stay small.
constexpr int MAX_PARTS = 256;
// Parts a thread of the team gets on average: small parts keep a part's working data in the
// core's own cache between the steps of a pass, and let free threads take the parts of one the
// system holds up.
constexpr int PARTS_PER_THREAD = 4;

// v / d for v < 2^32 as a multiply: with m = floor(2^64 / d) + 1 the product's high half is exact,
// since the error v (m - 2^64 / d) / 2^64 < v / 2^64 stays below 1 / d.
struct Divider {
    uint64_t m;
    explicit Divider(uint32_t d) : m(~uint64_t(0) / d + 1) {}
    uint32_t operator()(uint32_t v) const { return uint32_t((unsigned __int128)(v)*m >> 64); }
};

// The distinct parts of a face's corners, in corner order; returns how many.
inline int partsOf(const int32_t* f, const Divider& part, uint32_t out[3]) {
    out[0] = part(uint32_t(f[0]));
    int n = 1;
    const uint32_t b = part(uint32_t(f[1])), c = part(uint32_t(f[2]));
    if (b != out[0]) out[n++] = b;
    if (c != out[0] && c != b) out[n++] = c;
    return n;
}

// Faces are looked at in blocks; a block whose indices all lie in one part, as most do when the
// face list runs much like the vertices, is one stretch of that part's faces.
constexpr int32_t BLOCK = 64;
// The block part of a block whose faces go to several parts, or that has a face out of range.
constexpr uint16_t MIXED = 0xFFFF;
static_assert(MAX_PARTS < MIXED);

// The smallest and the largest of n > 0 indices.
inline void indexRange(const int32_t* v, int32_t n, int32_t& lo, int32_t& hi) {
    int32_t i = 0;
    lo = hi = v[0];
#ifdef __SSE2__
    if (n >= 4) {
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), h = l;
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
            const __m128i below = _mm_cmplt_epi32(x, l), above = _mm_cmpgt_epi32(x, h);
            l = _mm_or_si128(_mm_and_si128(below, x), _mm_andnot_si128(below, l));
            h = _mm_or_si128(_mm_and_si128(above, x), _mm_andnot_si128(above, h));
        }
        int32_t ls[4], hs[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ls), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hs), h);
        lo = std::min({ls[0], ls[1], ls[2], ls[3]});
        hi = std::max({hs[0], hs[1], hs[2], hs[3]});
    }
#endif
    for (; i < n; ++i) lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
}

// Slice k of the face list, in whole blocks but for the last.
inline int32_t sliceStart(const BlendMesh& mesh, int parts, int k) {
    if (k >= parts) return mesh.faceCount;
    return int32_t((size_t(mesh.faceCount) * size_t(k) / size_t(parts)) & ~size_t(BLOCK - 1));
}

// Walks slice k's in-range faces and calls emit(q, first, count, continues) for stretches of
// consecutive faces that all touch part q, `continues` telling whether the stretch extends q's
// current run (the face before it touched q too). The first walk finds each block's part
// (blockPart[face / BLOCK], or MIXED); later walks read it and look again only at the faces of
// mixed blocks.
template <class Fn>
void walkSlice(const BlendMesh& mesh, const Divider& part, int parts, int k, uint16_t* blockPart,
               bool blocksKnown, Fn&& emit) {
    const int32_t begin = sliceStart(mesh, parts, k), end = sliceStart(mesh, parts, k + 1);
    int32_t last[MAX_PARTS]; // the last face seen touching each part
    for (int q = 0; q < parts; ++q) last[q] = -2;
    const auto stretch = [&](uint32_t q, int32_t first, int32_t count) {
        emit(q, first, count, last[q] == first - 1);
        last[q] = first + count - 1;
    };
    for (int32_t block = begin; block < end; block += BLOCK) {
        const int32_t count = std::min(BLOCK, end - block);
        const int32_t* f = mesh.faces.get() + size_t(block) * 3;
        uint16_t& whole = blockPart[block / BLOCK];
        if (!blocksKnown) {
            int32_t lo, hi;
            indexRange(f, 3 * count, lo, hi);
            const bool one =
                lo >= 0 && hi < mesh.vertexCount && part(uint32_t(lo)) == part(uint32_t(hi));
            whole = one ? uint16_t(part(uint32_t(lo))) : MIXED;
        }
        if (whole != MIXED) {
            stretch(whole, block, count);
            continue;
        }
        uint32_t q[3];
        for (int32_t i = 0; i < count; ++i, f += 3) {
            if (!faceInRange(f, mesh.vertexCount)) continue;
            for (int c = 0, n = partsOf(f, part, q); c < n; ++c) stretch(q[c], block + i, 1);
        }
    }
}

} // namespace

int threadsFor(int32_t vertexCount) {
    int limit = threadLimit.load(std::memory_order_relaxed);
    if (limit <= 0) limit = int(std::min(std::thread::hardware_concurrency(), 1024u));
    const int32_t minimum = std::max<int32_t>(1, minVerticesPerThread.load());
    const int32_t byMesh = std::max<int32_t>(1, vertexCount / minimum);
    return std::max(1, std::min({limit, MAX_PARTS, int(std::min<int32_t>(byMesh, MAX_PARTS))}));
}

Part Partition::part(const BlendMesh& mesh, size_t padded, int p) const {
    if (count == 1) return wholeMesh(mesh, padded);
    Part part;
    part.whole = false;
    part.lo = p * partSize;
    part.hi = int32_t(std::min<int64_t>(int64_t(part.lo) + partSize, mesh.vertexCount));
    part.paddedHi = p == count - 1 ? padded : size_t(part.hi);
    part.runs = runs.get() + start[p];
    part.runCount = start[p + 1] - start[p];
    return part;
}

void splitMesh(const BlendMesh& mesh, WorkTeam& team, Partition& out) {
    out = Partition();
    const int64_t n = mesh.vertexCount;
    if (team.size() <= 1 || n <= 16) return;
    const int wanted = std::min(team.size() * PARTS_PER_THREAD, MAX_PARTS);
    // Parts of a multiple of 16 vertices share no cache line of the per-vertex arrays.
    const int64_t size = ((n + wanted - 1) / wanted + 15) & ~int64_t(15);
    const int parts = int((n + size - 1) / size);
    if (parts <= 1) return;
    const Divider partOf{uint32_t(size)};

    // counts[k * parts + q]: runs of slice k for part q, then where slice k writes them. Each
    // thread counts and writes through its own copy of its row, so that threads do not share
    // the cache lines they write at every face.
    std::unique_ptr<size_t[]> counts(new (std::nothrow) size_t[size_t(parts) * parts]);
    std::unique_ptr<size_t[]> start(new (std::nothrow) size_t[size_t(parts) + 1]);
    const size_t blocks = (size_t(mesh.faceCount) + BLOCK - 1) / BLOCK;
    std::unique_ptr<uint16_t[]> blockPart(new (std::nothrow) uint16_t[blocks]);
    if (!counts || !start || !blockPart) return;
    team.forEach(parts, [&](int k) {
        size_t mine[MAX_PARTS] = {};
        walkSlice(mesh, partOf, parts, k, blockPart.get(), false,
                  [&](uint32_t q, int32_t, int32_t, bool continues) { mine[q] += !continues; });
        std::copy(mine, mine + parts, &counts[size_t(k) * parts]);
    });
    size_t total = 0;
    for (int q = 0; q < parts; ++q) {
        start[q] = total;
        for (int k = 0; k < parts; ++k) {
            const size_t c = counts[size_t(k) * parts + q];
            counts[size_t(k) * parts + q] = total;
            total += c;
        }
    }
    start[parts] = total;
    std::unique_ptr<FaceRun[]> runs(new (std::nothrow) FaceRun[std::max<size_t>(1, total)]);
    if (!runs) return;
    team.forEach(parts, [&](int k) {
        size_t at[MAX_PARTS];
        std::copy(&counts[size_t(k) * parts], &counts[size_t(k + 1) * parts], at);
        walkSlice(mesh, partOf, parts, k, blockPart.get(), true,
                  [&](uint32_t q, int32_t first, int32_t count, bool continues) {
                      if (continues)
                          runs[at[q] - 1].count += count;
                      else
                          runs[at[q]++] = FaceRun{first, count};
                  });
    });
    out.count = parts;
    out.partSize = int32_t(size);
    out.runs = std::move(runs);
    out.start = std::move(start);
}

} // namespace blend_detail

void SetBlendThreads(int threads, int32_t minVerticesPerThreadCount) {
    blend_detail::threadLimit.store(threads < 0 ? 0 : threads);
    blend_detail::minVerticesPerThread.store(std::max<int32_t>(1, minVerticesPerThreadCount));
}
