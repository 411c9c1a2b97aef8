// What the Blend kernels share internally: the working arrays of a smoothing, the split of a
// mesh into parts that threads smooth side by side, the pass kernels that fill the arrays, and
// small checks on faces and meshes.
#pragma once

#include "blend/blendmesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace blend_detail {

class WorkTeam;

// A 3-vector padded to 16 bytes, so that a working record is one aligned SIMD load.
struct alignas(16) Float4 {
    float x, y, z, w;
};
static_assert(sizeof(Float4) == 16);

// The working arrays of one smoothing, allocated once; each part zeroes its own entries at every
// pass, so the pages are first touched by the threads that use them. Arrays hold `padded`
// entries (vertexCount rounded up to 4, the tail zero).
struct PassWork {
    size_t padded = 0;
    // Concave method only: unit vertex normals, w = 0.
    std::unique_ptr<Float4[]> normals;
    // Per vertex: the accumulated vector in x, y, z; in w the number of rising edges (concave).
    std::unique_ptr<Float4[]> sums;
    // Per vertex: the number of in-range face corners at it (its contribution count is twice
    // that). Depends only on the faces, so it is counted by the first pass of a smoothing; until
    // then it may serve the boundary test as its index sums.
    std::unique_ptr<uint32_t[]> corners;
    bool cornersCounted = false;
};

// Allocates the arrays (normals only with withNormals); false when memory cannot be had.
bool allocatePassWork(PassWork& work, int32_t vertexCount, bool withNormals, bool withSums);

// A stretch of consecutive faces of the mesh: faces first .. first + count - 1.
struct FaceRun {
    int32_t first = 0, count = 0;
};

// The vertices one thread owns and the faces it walks. A vertex receives contributions only from
// the part that owns it, and that part's faces are in face-list order, so every vertex sums what
// its faces send in the same order whatever the number of parts: results do not depend on it.
struct Part {
    int32_t lo = 0, hi = 0; // owned vertices lo .. hi - 1 (lo a multiple of 16)
    size_t paddedHi = 0;    // hi, or the padded count for the last part
    // The faces that touch the part, as runs in face-list order, all indices in range.
    const FaceRun* runs = nullptr;
    size_t runCount = 0;
    // The only part: every vertex is owned and every face is walked, indices unchecked.
    bool whole = true;
};

// Calls fn(face) for every face of the part (pointers to its three indices), in face-list order.
template <class Fn> void forEachFaceOf(const BlendMesh& mesh, const Part& part, Fn&& fn) {
    const int32_t* faces = mesh.faces.get();
    if (part.whole) {
        const int32_t* end = faces + size_t(mesh.faceCount) * 3;
        for (const int32_t* f = faces; f != end; f += 3) fn(f);
        return;
    }
    for (size_t r = 0; r < part.runCount; ++r) {
        const int32_t* f = faces + size_t(part.runs[r].first) * 3;
        const int32_t* end = f + size_t(part.runs[r].count) * 3;
        for (; f != end; f += 3) fn(f);
    }
}

// The mesh's vertices cut into `count` ranges of partSize (a multiple of 16; the last may be
// shorter), with the runs of faces that touch each, one part's runs after another's.
struct Partition {
    int count = 1;
    int32_t partSize = 0;
    std::unique_ptr<FaceRun[]> runs;
    std::unique_ptr<size_t[]> start; // count + 1 starts in runs

    Part part(const BlendMesh& mesh, size_t padded, int p) const;
};

// Splits the mesh into a few parts per team thread (fewer when the mesh is small); a single
// whole part when the team has one thread or memory for the runs cannot be had.
void splitMesh(const BlendMesh& mesh, WorkTeam& team, Partition& out);

// Threads worth starting for a mesh of this many vertices under the current SetBlendThreads.
int threadsFor(int32_t vertexCount);

// The kernels below each do one part's share of a step; a step is complete when every part of a
// partition has done it. Gathers read positions of any vertex; moves write only their own.

// work.normals of the part's vertices = the unit vertex normals (unit face normals summed per
// vertex, normalised); counts their corners too when they are not counted yet.
void buildVertexNormals(const BlendMesh& mesh, const Part& part, PassWork& work);

// Concave pass, gather: zeroes the part's sums, then adds every allowed corner's two edge
// vectors (flattened below the tangent plane) and rising-edge counts. Needs the part's normals
// and counted corners.
void gatherConcave(const BlendMesh& mesh, const uint8_t* mask, const Part& part, PassWork& work);
// Concave pass, move: every allowed vertex with a rising edge and corners moves by
// strength * sum / (2 * corners) when that vector is at least MIN_MOVE long.
void moveConcave(BlendMesh& mesh, const uint8_t* mask, float strength, const Part& part,
                 const PassWork& work);

// Neighbour pass, gather: zeroes the part's sums, then adds for every allowed corner the sum of
// the face's two other corners; counts the corners when they are not counted yet.
void gatherNeighbours(const BlendMesh& mesh, const uint8_t* mask, const Part& part, PassWork& work);
// Neighbour pass, move: d = w * sum + (2w - 1) * P with w = 1 / (2 * corners + 2); every allowed
// vertex with corners moves by strength * d when d is at least MIN_MOVE long.
void moveNeighbours(BlendMesh& mesh, const uint8_t* mask, float strength, const Part& part,
                    const PassWork& work);

// The boundary test for the part's vertices, with `sums` (padded entries) as its working array:
// clears the mask byte of every allowed vertex on an open border.
void freezePart(const BlendMesh& mesh, const Part& part, uint8_t* mask, uint32_t* sums);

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

// The single part covering the whole mesh.
inline Part wholeMesh(const BlendMesh& mesh, size_t padded) {
    Part p;
    p.hi = mesh.vertexCount;
    p.paddedHi = padded;
    return p;
}

// ClearBoundaryVertices, telling whether it could run: false when memory cannot be had (a mask
// it made is then released; a given one is unchanged).
bool freezeBoundary(const BlendMesh& mesh, std::unique_ptr<uint8_t[]>& mask);

} // namespace blend_detail
