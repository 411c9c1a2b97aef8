// The Blend working mesh and its geometry: creation, face and vertex normals (area-independent:
// every face adds its unit normal to its corners), winding flip and the open-boundary test.
//
// The boundary test needs no edge table. For a corner v of face (a, b, c) the edge opposite v,
// walked in the face's winding, runs from the vertex after v to the vertex before it. Around an
// inner vertex of a consistently wound surface these opposite edges chain into a closed loop, so
// the sum of (end index - start index) over them is 0; around a border vertex the chain is open
// and the sum is its last index minus its first, which is not 0. The sums are taken modulo 2^32,
// which keeps both results while no intermediate sum can overflow.
#include "blend/blendmesh.h"

#include "passdata.h"

#include <cstring>
#include <new>

namespace blend {

using namespace detail;

std::unique_ptr<BlendMesh> createBlendMesh(int32_t vertexCount, int32_t faceCount) {
    if (faceCount > BLEND_MAX_FACES) return nullptr;
    std::unique_ptr<BlendMesh> mesh(new (std::nothrow) BlendMesh);
    if (!mesh) return nullptr;
    if (vertexCount <= 0 || faceCount <= 0) return mesh;
    mesh->positions.reset(new (std::nothrow) Vec3[size_t(vertexCount)]);
    mesh->faces.reset(new (std::nothrow) int32_t[size_t(faceCount) * 3]());
    if (!mesh->positions || !mesh->faces) return nullptr;
    mesh->vertexCount = vertexCount;
    mesh->faceCount = faceCount;
    return mesh;
}

void destroyBlendMesh(std::unique_ptr<BlendMesh>& mesh) {
    mesh.reset();
}

Vec3 faceNormal(const BlendMesh& mesh, int32_t face) {
    Vec3 n(0.0f, 0.0f, 0.0f);
    if (face < 0 || face >= mesh.faceCount || !mesh.faces || !mesh.positions) return n;
    const int32_t* f = &mesh.faces[size_t(face) * 3];
    if (!faceInRange(f, mesh.vertexCount)) return n;
    const Vec3* P = mesh.positions.get();
    Vec3 ab, ac;
    vecSubtract(P[f[1]], P[f[0]], ab);
    vecSubtract(P[f[2]], P[f[0]], ac);
    vecCross(ab, ac, n);
    vecNormalize(n);
    return n;
}

bool computeVertexNormals(BlendMesh& mesh) {
    if (mesh.vertexCount < 3 || !meshUsable(mesh)) return false;
    PassWork work;
    std::unique_ptr<Vec3[]> normals(new (std::nothrow) Vec3[size_t(mesh.vertexCount)]);
    if (!normals || !allocatePassWork(work, mesh.vertexCount, true, false)) return false;
    buildVertexNormals(mesh, work);
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const Float4& n = work.normals[i];
        normals[i] = Vec3(n.x, n.y, n.z);
    }
    mesh.normals = std::move(normals);
    return true;
}

void flipFaceWinding(BlendMesh& mesh) {
    if (!mesh.faces || mesh.faceCount <= 0) return;
    int32_t* f = mesh.faces.get();
    int32_t* end = f + size_t(mesh.faceCount) * 3;
    for (; f != end; f += 3) {
        int32_t a = f[0];
        f[0] = f[1];
        f[1] = a;
    }
}

namespace detail {

bool freezeBoundary(const BlendMesh& mesh, std::unique_ptr<uint8_t[]>& mask) {
    const int32_t vertexCount = mesh.vertexCount;
    if (vertexCount <= 0) return false;
    bool made = false;
    if (!mask) {
        mask.reset(new (std::nothrow) uint8_t[size_t(vertexCount)]);
        if (!mask) return false;
        std::memset(mask.get(), 1, size_t(vertexCount));
        made = true;
    }
    if (!meshUsable(mesh)) return true;
    std::unique_ptr<uint32_t[]> sums(new (std::nothrow) uint32_t[size_t(vertexCount)]());
    if (!sums) {
        if (made) mask.reset();
        return false;
    }
    // Every vertex is summed, allowed or not: a sum is read only for an allowed vertex, and
    // summing without looking at the mask spares the loop a branch per corner.
    uint8_t* allowed = mask.get();
    const int32_t* f = mesh.faces.get();
    const int32_t* end = f + size_t(mesh.faceCount) * 3;
    for (; f != end; f += 3) {
        if (!faceInRange(f, vertexCount)) continue;
        uint32_t a = uint32_t(f[0]), b = uint32_t(f[1]), c = uint32_t(f[2]);
        sums[a] += c - b;
        sums[b] += a - c;
        sums[c] += b - a;
    }
    for (int32_t i = 0; i < vertexCount; ++i)
        if (allowed[i] && sums[i] != 0) allowed[i] = 0;
    return true;
}

} // namespace detail

uint8_t* clearBoundaryVertices(const BlendMesh& mesh, std::unique_ptr<uint8_t[]>& mask) {
    freezeBoundary(mesh, mask);
    return mask.get();
}

} // namespace blend
