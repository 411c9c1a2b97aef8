// Blend smoothing kernels: a working copy of a triangle mesh and the two smoothing methods of
// the Blend modifier, free of any host type (their vectors are blend::Vec3, blend/geometry.h).
//
//   Concave-zone smoothing moves a vertex toward the average of its edge vectors, where an edge
//   that goes below the vertex's tangent plane counts only with its tangential part, and moves
//   the vertex at all only if one of its edges rises above or lies in that plane: dents and
//   creases fill, bulges keep their shape.
//   Neighbour averaging moves each vertex toward the average of its face neighbours, itself
//   counted twice.
//
// Both run a number of passes given by a tension: its whole part gives passes at full strength,
// its fraction one more pass at that fraction of the strength.
//
// Vertex masks are plain byte arrays of vertexCount bytes, non-zero = the vertex may move; a
// null mask lets every vertex move. Every operation is single-threaded and runs in time linear in
// vertices plus faces; a smoothing allocates its working arrays once, before its first pass, and
// never per vertex. A pass reads the positions as they were at its start. Arithmetic is float32,
// each product, sum and quotient formed as the descriptions below write it, so results do not
// depend on the build's SIMD support. Nothing throws: when memory cannot be had the operation
// leaves the mesh unchanged. A face with an index outside 0 .. vertexCount - 1 is ignored by
// every operation.
#pragma once

#include "blend/geometry.h"

#include <cstdint>
#include <memory>

namespace blend {

// The working mesh, owned by the caller for the length of one smoothing.
struct BlendMesh {
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    // vertexCount positions, changed in place by the smoothing.
    std::unique_ptr<Vec3[]> positions;
    // 3 * faceCount vertex indices: face f is (faces[3f], faces[3f+1], faces[3f+2]); the winding
    // a, b, c gives the face normal (b - a) x (c - a).
    std::unique_ptr<int32_t[]> faces;
    // vertexCount unit vertex normals after computeVertexNormals, otherwise null. A concave pass
    // builds them at its start and releases them at its end.
    std::unique_ptr<Vec3[]> normals;
};

// Largest face count the kernels accept: a vertex's contribution count (two per face corner,
// at most three corners per face) must fit in 32 bits. createBlendMesh refuses more, and the
// passes leave a mesh with more faces unchanged.
constexpr int32_t BLEND_MAX_FACES = 715827882; // (2^31 - 1) / 3

// Called after a pass with the pass number and the total; may be null.
using BlendProgressFn = void (*)(int done, int total);

// A new mesh with zeroed positions and faces (every face is (0, 0, 0)). When either count is 0
// or less, the mesh has no arrays and both counts are 0. Returns null when memory cannot be had
// or when faceCount exceeds BLEND_MAX_FACES.
std::unique_ptr<BlendMesh> createBlendMesh(int32_t vertexCount, int32_t faceCount);

// Releases the mesh and its arrays and clears the caller's pointer; a null pointer is fine.
void destroyBlendMesh(std::unique_ptr<BlendMesh>& mesh);

// Unit normal of face `face` (0 .. faceCount - 1): normalize((P[b] - P[a]) x (P[c] - P[a])); the
// zero vector for a degenerate face or a face with an index outside 0 .. vertexCount - 1.
Vec3 faceNormal(const BlendMesh& mesh, int32_t face);

// Builds mesh.normals: each vertex normal is the normalised sum of the unit normals of the faces
// it belongs to (each face counts once, whatever its area; a vertex whose sum is below the zero
// length gets the zero vector). Returns false and builds nothing when the mesh has fewer than 3
// vertices or no faces, or when memory cannot be had.
bool computeVertexNormals(BlendMesh& mesh);

// Swaps the first two indices of every face (a, b, c becomes b, a, c), turning every normal
// around; applied twice it restores the faces.
void flipFaceWinding(BlendMesh& mesh);

// Freezes the open boundary: clears the mask byte of every allowed vertex that lies on an open
// border. A vertex is on the border when the edges opposite it in its faces, walked in each
// face's winding, do not close into a loop (the sum of their end index minus start index is not
// 0). Vertices the mask already excludes are neither tested nor changed.
// With a null mask it first makes one of vertexCount bytes, all 1. Returns the mask; when its
// working memory cannot be had it returns a given mask unchanged, or releases the mask it made
// and returns null.
uint8_t* clearBoundaryVertices(const BlendMesh& mesh, std::unique_ptr<uint8_t[]>& mask);

// One concave-zone pass at `strength` (clamped to 0 .. 1; not a number counts as 0). Builds the
// vertex normals, gathers for every allowed vertex the edge vectors of its faces (as the
// positions were at the start of the pass) and moves each allowed vertex that has a rising edge
// by strength * their average; releases the normals at the end. Returns false and leaves the
// mesh unchanged when normals cannot be built (fewer than 3 vertices, no faces) or memory cannot
// be had. `mask` is null or vertexCount bytes.
bool concaveSmoothPass(BlendMesh& mesh, const uint8_t* mask, float strength);

// The concave-zone method: floor(tension) passes at strength 1, each followed by
// progress(k, floor(tension) + 1) for k = 1, 2, ..., then a pass at the fraction of the tension,
// if any, without a progress call. A negative, infinite or not-a-number tension counts as 0 and
// does nothing; the number of passes is capped so that the total fits an int.
// With moveBoundary false the open boundary is frozen: the vertices clearBoundaryVertices would
// clear do not move. When working memory cannot be had, nothing is smoothed. The caller's mask
// (null or vertexCount bytes) is not changed. A mesh with fewer than 3 vertices or no faces is not
// changed and gets no progress call.
void smoothConcaveZones(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress);

// The neighbour-averaging method: passes p = 0, 1, ... while p < tension (tension rounded up),
// at strength 1 except the last pass of a fractional tension, which runs at the fraction; each
// pass moves every allowed vertex i that has faces by strength * d, where
// d = (sum of the far corners of its faces + 2 P[i]) / (count + 2) - P[i] and count is two per
// face corner. progress(p + 1, floor(tension) + 1) follows every pass. Tension, boundary
// freezing and mask as for smoothConcaveZones; a mesh without faces is not changed and gets no
// progress call.
void smoothByNeighbours(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress);

} // namespace blend
