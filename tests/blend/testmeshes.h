// Small hand-made meshes for the Blend kernel tests, and a plain step-by-step smoothing that
// the fast kernels are checked against.
#pragma once

#include "blend/blendmesh.h"
#include "foundation/vecmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace blendtest {

// Builds small triangle meshes for the tests and smooths them with a slow scalar version whose
// results are the expected values for exact comparison. The shape builders collect points and
// corner triples, and makeMesh turns these into a BlendMesh. The smoothing first freezes the
// border if asked, then runs full passes and a fractional one, each starting from the positions
// the last one left. Within a pass every face is gathered before a vertex moves, so vertex order
// has no effect. An empty mask allows every vertex; otherwise it needs one byte per vertex. The
// order of additions affects rounding and must stay as it is.
struct Tri {
    int32_t a, b, c;
};

// Indices are copied unchecked, so a test can build faces that point outside the mesh on purpose.
// Neither list may be empty on its own: a zero count yields a mesh without arrays, which the loops
// would still index.
inline std::unique_ptr<blend::BlendMesh> makeMesh(const std::vector<foundation::Vec3>& points,
                                                  const std::vector<Tri>& tris) {
    auto mesh = blend::createBlendMesh(int32_t(points.size()), int32_t(tris.size()));
    for (size_t i = 0; i < points.size(); ++i) mesh->positions[i] = points[i];
    for (size_t f = 0; f < tris.size(); ++f) {
        mesh->faces[3 * f] = tris[f].a;
        mesh->faces[3 * f + 1] = tris[f].b;
        mesh->faces[3 * f + 2] = tris[f].c;
    }
    return mesh;
}

inline std::vector<foundation::Vec3> positionsOf(const blend::BlendMesh& mesh) {
    return std::vector<foundation::Vec3>(mesh.positions.get(),
                                         mesh.positions.get() + mesh.vertexCount);
}

// Only positions and faces are copied; normals are left out, and a pass that needs them computes
// its own.
inline std::unique_ptr<blend::BlendMesh> copyOf(const blend::BlendMesh& mesh) {
    auto copy = blend::createBlendMesh(mesh.vertexCount, mesh.faceCount);
    std::memcpy(copy->positions.get(), mesh.positions.get(),
                sizeof(foundation::Vec3) * mesh.vertexCount);
    std::memcpy(copy->faces.get(), mesh.faces.get(), sizeof(int32_t) * 3 * mesh.faceCount);
    return copy;
}

// A grid of nx by ny vertices, spacing 1 in x and y, z = height(i, j), counter-clockwise faces
// seen from +z (normals up). Vertex (i, j) has index j * nx + i.
template <class Height> std::unique_ptr<blend::BlendMesh> makeGrid(int nx, int ny, Height height) {
    std::vector<foundation::Vec3> points;
    std::vector<Tri> tris;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) points.emplace_back(float(i), float(j), height(i, j));
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            // Both triangles share the diagonal from v to v + nx + 1. With nx = 4, vertex (1, 1)
            // is 5 and gives (5, 6, 10) and (5, 10, 9). An inner vertex therefore has six
            // neighbours, not eight.
            int32_t v = j * nx + i;
            tris.push_back({v, v + 1, v + nx + 1});
            tris.push_back({v, v + nx + 1, v + nx});
        }
    return makeMesh(points, tris);
}

inline std::unique_ptr<blend::BlendMesh> makeFlatGrid(int nx, int ny) {
    return makeGrid(nx, ny, [](int, int) { return 0.0f; });
}

inline bool onGridBorder(int32_t v, int nx, int ny) {
    int i = v % nx, j = v / nx;
    return i == 0 || j == 0 || i == nx - 1 || j == ny - 1;
}

// The cube [-1, 1]^3, 8 vertices, 12 faces wound outward.
inline std::unique_ptr<blend::BlendMesh> makeBox() {
    std::vector<foundation::Vec3> p;
    // The bits of k choose the signs of x, y and z: k = 5 is the corner (1, -1, 1).
    for (int k = 0; k < 8; ++k)
        p.emplace_back((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
    // Quads as seen from outside, counter-clockwise.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Tri> t;
    for (auto& q : quads) {
        t.push_back({q[0], q[1], q[2]});
        t.push_back({q[0], q[2], q[3]});
    }
    return makeMesh(p, t);
}

// An open cylinder of radius 1 along z: `around` vertices per ring, `rings` rings at z = 0, 1,
// ...; faces wound outward, no caps.
inline std::unique_ptr<blend::BlendMesh> makeOpenCylinder(int around, int rings) {
    std::vector<foundation::Vec3> p;
    std::vector<Tri> t;
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < around; ++k) {
            float angle = float(2.0 * M_PI * k / around);
            p.emplace_back(std::cos(angle), std::sin(angle), float(r));
        }
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < around; ++k) {
            // The modulo closes the ring on its own first vertex instead of duplicating it, so the
            // seam is no open border. With around = 6, r = 1 and k = 5, v is 11 and next is 6.
            int32_t v = r * around + k, next = r * around + (k + 1) % around;
            t.push_back({v, next, next + around});
            t.push_back({v, next + around, v + around});
        }
    return makeMesh(p, t);
}

// A closed fan: vertex 0 at `apex`, faces (0, k, k+1) around a unit circle in z = 0 of `faces`
// vertices (1 .. faces), wound so that the normals point up.
inline std::unique_ptr<blend::BlendMesh> makeFan(int faces, foundation::Vec3 apex) {
    std::vector<foundation::Vec3> p{apex};
    std::vector<Tri> t;
    for (int k = 0; k < faces; ++k) {
        double angle = 2.0 * M_PI * k / faces;
        p.emplace_back(float(std::cos(angle)), float(std::sin(angle)), 0.0f);
        // The last face wraps to the first rim vertex: with 8 faces, k = 7 gives (0, 8, 1).
        t.push_back({0, 1 + k, 1 + (k + 1) % faces});
    }
    return makeMesh(p, t);
}

// ---- The smoothing as the steps read, one operation at a time ----------------------------------

inline bool allowed(const std::vector<uint8_t>& mask, int32_t v) {
    return mask.empty() || mask[v];
}

inline bool faceValid(const blend::BlendMesh& m, int f) {
    for (int k = 0; k < 3; ++k) {
        int32_t v = m.faces[3 * f + k];
        if (v < 0 || v >= m.vertexCount) return false;
    }
    return true;
}

inline void referenceConcavePass(blend::BlendMesh& m, const std::vector<uint8_t>& mask,
                                 float strength) {
    // Normals come from the positions before this pass. Where they can't be computed, the mesh
    // stays as it is.
    if (!blend::computeVertexNormals(m)) return;
    const int32_t n = m.vertexCount;
    std::vector<foundation::Vec3> acc(n);
    std::vector<uint32_t> count(n);
    std::vector<uint8_t> rising(n);
    for (int f = 0; f < m.faceCount; ++f) {
        if (!faceValid(m, f)) continue;
        const int32_t* v = &m.faces[3 * f];
        for (int k = 0; k < 3; ++k) {
            int32_t c = v[k], next = v[(k + 1) % 3], previous = v[(k + 2) % 3];
            if (!allowed(mask, c)) continue;
            // An edge shared by two faces is visited from both, so its neighbour weighs twice in
            // the mean.
            for (int32_t other : {next, previous}) {
                foundation::Vec3 e;
                foundation::vecSubtract(m.positions[other], m.positions[c], e);
                // h is the neighbour's height over the tangent plane at c. A negative height is
                // taken out of the edge, leaving its sideways part: normal (0, 0, 1) and edge (1,
                // 0, -2) give h = -2 and edge (1, 0, 0). Zero counts as rising, which is why the
                // border of a flat grid moves inward.
                float h = foundation::vecDot(e, m.normals[c]);
                if (h >= 0)
                    rising[c] = 1;
                else
                    foundation::vecMultiplyAdd(e, -h, m.normals[c], e);
                foundation::vecAdd(acc[c], e, acc[c]);
            }
            count[c] += 2;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        // A vertex with no rising edge stays put, which keeps convex shapes unchanged. The count
        // test also guards the division below.
        if (!allowed(mask, i) || !rising[i] || count[i] == 0) continue;
        foundation::Vec3 d(acc[i].x / float(count[i]), acc[i].y / float(count[i]),
                           acc[i].z / float(count[i]));
        foundation::Vec3 p = m.positions[i];
        if (foundation::vecLength(d) >= 1e-12f) foundation::vecMultiplyAdd(p, strength, d, p);
        m.positions[i] = p;
    }
    // The normals describe the old positions, so they are dropped and the next pass computes new
    // ones.
    m.normals.reset();
}

inline void referenceNeighbourPass(blend::BlendMesh& m, const std::vector<uint8_t>& mask,
                                   float strength) {
    const int32_t n = m.vertexCount;
    std::vector<foundation::Vec3> acc(n);
    std::vector<uint32_t> count(n);
    for (int f = 0; f < m.faceCount; ++f) {
        if (!faceValid(m, f)) continue;
        const int32_t* v = &m.faces[3 * f];
        for (int k = 0; k < 3; ++k) {
            int32_t c = v[k];
            if (!allowed(mask, c)) continue;
            foundation::Vec3 s;
            // The two neighbours are summed before they join the accumulator; adding them one by
            // one could round differently.
            foundation::vecAdd(m.positions[v[(k + 1) % 3]], m.positions[v[(k + 2) % 3]], s);
            foundation::vecAdd(acc[c], s, acc[c]);
            count[c] += 2;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!allowed(mask, i) || count[i] == 0) continue;
        // The vertex itself counts as two contributions. Full strength lands on (acc + 2 P) /
        // (count + 2), and d is that point minus P, hence the factor 2w - 1. With acc.x = 48,
        // count 4 and P.x = 0, w is 1/6 and x moves by 8.
        float w = 1.0f / float(count[i] + 2);
        foundation::Vec3 d;
        foundation::vecCombine(acc[i], m.positions[i], w, 2 * w - 1, d);
        foundation::Vec3 p = m.positions[i];
        if (foundation::vecLength(d) >= 1e-12f) foundation::vecMultiplyAdd(p, strength, d, p);
        m.positions[i] = p;
    }
}

// Border vertices by the same index-sum rule, over allowed vertices only.
inline void referenceFreeze(const blend::BlendMesh& m, std::vector<uint8_t>& mask) {
    // An empty mask has no bytes to clear, so it becomes one that allows every vertex.
    if (mask.empty()) mask.assign(m.vertexCount, 1);
    std::vector<int64_t> sum(m.vertexCount);
    for (int f = 0; f < m.faceCount; ++f) {
        if (!faceValid(m, f)) continue;
        const int32_t* v = &m.faces[3 * f];
        // Each corner adds its previous index minus its next one. Around a closed, evenly wound
        // vertex every neighbour appears once as each, so the sum is 0. Rim vertex 1 of an 8-face
        // fan gets (0 - 2) + (8 - 0) = 6 and is frozen. Mixed windings can leave an inner vertex
        // with a non-zero sum too. The sums are 64-bit because index differences can add up past
        // 32 bits.
        for (int k = 0; k < 3; ++k)
            if (mask[v[k]]) sum[v[k]] += int64_t(v[(k + 2) % 3]) - v[(k + 1) % 3];
    }
    for (int32_t i = 0; i < m.vertexCount; ++i)
        if (mask[i] && sum[i] != 0) mask[i] = 0;
}

inline void referenceSmooth(blend::BlendMesh& m, float tension, bool concave, bool moveBoundary,
                            std::vector<uint8_t> mask) {
    // The mask is a by-value copy, so freezing never reaches the caller's. Once is enough, since
    // the passes move positions and leave faces alone.
    if (!moveBoundary) referenceFreeze(m, mask);
    // Tension 2.5 gives two full passes and one of strength 0.5; 0.25 gives only the fractional
    // one. The tension must be finite and its floor must fit an int.
    int whole = int(std::floor(tension));
    float fraction = tension - float(whole);
    for (int k = 0; k < whole; ++k)
        concave ? referenceConcavePass(m, mask, 1.0f) : referenceNeighbourPass(m, mask, 1.0f);
    if (fraction > 0)
        concave ? referenceConcavePass(m, mask, fraction)
                : referenceNeighbourPass(m, mask, fraction);
}

} // namespace blendtest
