// What the Blend kernels share internally: inline forms of the vector operations for the inner
// loops, the per-vertex working record of a pass and the face checks.
//
// The inline forms compute exactly what foundation/vecmath.h's operations compute (same
// products, same order); they exist because an out-of-line call per edge would cost several
// times the arithmetic it wraps.
#pragma once

#include "blend/blendmesh.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace blend_detail {

inline Vec3 sub(const Vec3& a, const Vec3& b) {
    return Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vec3 add(const Vec3& a, const Vec3& b) {
    return Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline float dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// v + s * w
inline Vec3 multiplyAdd(const Vec3& v, float s, const Vec3& w) {
    return Vec3(v.x + s * w.x, v.y + s * w.y, v.z + s * w.z);
}
// a * v + b * w
inline Vec3 combine(const Vec3& v, const Vec3& w, float a, float b) {
    return Vec3(a * v.x + b * w.x, a * v.y + b * w.y, a * v.z + b * w.z);
}
inline float length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Zero below the zero length (squared), else v / |v|.
inline Vec3 normalized(const Vec3& v) {
    float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared < ZERO_LENGTH) return Vec3(0.0f, 0.0f, 0.0f);
    float len = std::sqrt(squared);
    return Vec3(v.x / len, v.y / len, v.z / len);
}
inline void accumulate(Vec3& sum, const Vec3& v) {
    sum.x += v.x, sum.y += v.y, sum.z += v.z;
}

// One vertex's working state in a pass: the accumulated vector and, in `corners`, the number of
// face corners gathered (the contribution count is twice that) with RISING in the top bit. 16
// bytes, so a pass touches one cache line per vertex. BLEND_MAX_FACES keeps the corner count
// below the flag bit.
struct PassVertex {
    Vec3 sum;
    uint32_t corners;
};
static_assert(sizeof(PassVertex) == 16);
constexpr uint32_t RISING = 0x80000000u;
constexpr uint32_t CORNER_MASK = 0x7FFFFFFFu;

// n zeroed records, or null when memory cannot be had.
inline std::unique_ptr<PassVertex[]> newPassVertices(int32_t n) {
    return std::unique_ptr<PassVertex[]>(new (std::nothrow) PassVertex[size_t(n)]());
}

// Whether all three indices of a face lie in 0 .. vertexCount - 1.
inline bool faceInRange(const int32_t* f, int32_t vertexCount) {
    uint32_t n = uint32_t(vertexCount);
    return uint32_t(f[0]) < n && uint32_t(f[1]) < n && uint32_t(f[2]) < n;
}

// Whether the mesh's arrays are there for the counts it claims and within the kernels' limits.
inline bool meshUsable(const BlendMesh& mesh) {
    return mesh.vertexCount > 0 && mesh.faceCount > 0 && mesh.faceCount <= BLEND_MAX_FACES &&
           mesh.positions && mesh.faces;
}

// ClearBoundaryVertices, telling whether it could run: false when memory cannot be had (a mask
// it made is then released; a given one is unchanged).
bool freezeBoundary(const BlendMesh& mesh, std::unique_ptr<uint8_t[]>& mask);

// Builds the unit vertex normals into out (vertexCount entries, zeroed by the caller).
void accumulateVertexNormals(const BlendMesh& mesh, Vec3* out);

} // namespace blend_detail
