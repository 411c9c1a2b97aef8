// What the Blend kernels share internally: the working arrays of a smoothing, the pass kernels
// that fill them, and small checks on faces and meshes.
#pragma once

#include "blend/blendmesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace blend::detail {

// A 3-vector padded to 16 bytes, so that a working record is one aligned SIMD load.
struct alignas(16) Float4 {
    float x, y, z, w;
};
static_assert(sizeof(Float4) == 16);

// The working arrays of one smoothing, allocated once and zeroed by the kernels at every pass.
// Arrays hold `padded` entries (vertexCount rounded up to 4, the tail zero).
struct PassWork {
    size_t padded = 0;
    // Concave method only: unit vertex normals, w = 0.
    std::unique_ptr<Float4[]> normals;
    // Per vertex: the accumulated vector in x, y, z; in w the number of rising edges (concave).
    std::unique_ptr<Float4[]> sums;
    // Per vertex, from the faces alone (so counted once, by the first pass of a smoothing): in
    // the low 32 bits the number of in-range face corners at it (its contribution count is twice
    // that), in the high 32 bits its open-boundary index sum modulo 2^32 (see freezeBoundary).
    // One 64-bit add per corner keeps both: a count stays below 2^32 and never carries.
    std::unique_ptr<uint64_t[]> topology;
    bool topologyCounted = false;
    // Whether the moves leave the open-boundary vertices (index sum not 0) where they are.
    bool frozenBoundary = false;
};

// What a corner at v of face (a, b, c) adds to v's topology record: one corner, and the end
// index minus the start index of the edge opposite v (from the vertex after v to the one before).
inline uint64_t cornerTopology(uint32_t after, uint32_t before) {
    return 1 + (uint64_t(before - after) << 32);
}
inline void countFace(uint64_t* topology, uint32_t a, uint32_t b, uint32_t c) {
    topology[a] += cornerTopology(b, c);
    topology[b] += cornerTopology(c, a);
    topology[c] += cornerTopology(a, b);
}
inline uint32_t cornerCount(uint64_t topology) {
    return uint32_t(topology);
}
inline bool onOpenBoundary(uint64_t topology) {
    return (topology >> 32) != 0;
}

// The instruction sets the kernels can use. The best one the processor has is picked at the
// first pass; the tests pick each in turn (all give the same results).
enum class KernelLevel { Scalar, Sse2, Avx2, Avx512 };
KernelLevel bestKernelLevel();
KernelLevel kernelLevel();
// Uses `level` from the next pass on: the best level or one below it down to SSE2 (Scalar only
// in a scalar build). False, changing nothing, for a level this processor or build cannot run.
bool setKernelLevel(KernelLevel level);

// Allocates the arrays (normals only with withNormals); false when memory cannot be had.
bool allocatePassWork(PassWork& work, int32_t vertexCount, bool withNormals, bool withSums);

// work.normals = the unit vertex normals (unit face normals summed per vertex, normalised);
// counts the topology too when it is not counted yet.
void buildVertexNormals(const BlendMesh& mesh, PassWork& work);

// Concave pass, gather: zeroes work.sums, then adds every allowed corner's two edge vectors
// (flattened below the tangent plane) and rising-edge counts. Needs work.normals and the counted
// topology.
void gatherConcave(const BlendMesh& mesh, const uint8_t* mask, PassWork& work);
// Concave pass, move: every allowed vertex (not on the open boundary when it is frozen) with a
// rising edge and corners moves by strength * sum / (2 * corners) when that vector is at least
// MIN_MOVE long.
void moveConcave(BlendMesh& mesh, const uint8_t* mask, float strength, const PassWork& work);

// Neighbour pass, gather: zeroes work.sums, then adds for every allowed corner the sum of the
// face's two other corners; counts the topology when it is not counted yet.
void gatherNeighbours(const BlendMesh& mesh, const uint8_t* mask, PassWork& work);
// Neighbour pass, move: d = w * sum + (2w - 1) * P with w = 1 / (2 * corners + 2); every allowed
// vertex (as for moveConcave) with corners moves by strength * d when d is at least MIN_MOVE long.
void moveNeighbours(BlendMesh& mesh, const uint8_t* mask, float strength, const PassWork& work);

// Smallest displacement length that moves a vertex.
constexpr float MIN_MOVE = 1e-12f;

// Whether all three indices of a face lie in 0 .. vertexCount - 1.
inline bool faceInRange(const int32_t* f, int32_t vertexCount) {
    uint32_t n = uint32_t(vertexCount);
    return uint32_t(f[0]) < n && uint32_t(f[1]) < n && uint32_t(f[2]) < n;
}

// Whether the mesh has its arrays, a vertex and a face, and no more faces than the kernels take.
inline bool meshUsable(const BlendMesh& mesh) {
    return mesh.vertexCount > 0 && mesh.faceCount > 0 && mesh.faceCount <= BLEND_MAX_FACES &&
           mesh.positions && mesh.faces;
}

// clearBoundaryVertices, telling whether it could run: false when memory cannot be had (a mask
// it made is then released; a given one is unchanged).
bool freezeBoundary(const BlendMesh& mesh, std::unique_ptr<uint8_t[]>& mask);

} // namespace blend::detail
