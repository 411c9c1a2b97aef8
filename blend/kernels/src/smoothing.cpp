// The two Blend smoothing methods, each a sequence of Jacobi-style passes: a pass gathers, face
// by face, what every allowed vertex receives from its faces (reading the positions as they were
// at the start of the pass) into one 16-byte record per vertex, then moves the vertices.
//
// Concave zones: a corner at vertex f with unit vertex normal N sends f the two edge vectors
// e = P[next] - P[f] and e = P[previous] - P[f]. An edge with e . N >= 0 rises above or lies in
// the tangent plane and marks f as rising; one that goes below it is flattened to e - (e . N) N.
// A rising vertex moves by strength times the mean of its edge vectors (two per corner).
// A strictly convex vertex has no rising edge and stays; a dent or crease fills.
//
// Neighbour averaging: a corner at f sends the sum of the face's two other corners, so each
// neighbour weighs in with the number of faces it shares with f; f moves by strength times
// (sum + 2 P[f]) / (count + 2) - P[f], itself counted twice.
//
// The gather walks the face list in order and scatters into the records of the face's corners,
// so on a mesh whose faces are stored near their vertices (as meshes usually are) the working
// set stays in cache; no adjacency is built.
#include "blend/blendmesh.h"

#include "passdata.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using namespace blend_detail;

namespace {

// Smallest displacement length that moves a vertex.
constexpr float MIN_MOVE = 1e-12f;

float clampStrength(float s) {
    if (!(s > 0.0f)) return 0.0f; // also not a number
    return s > 1.0f ? 1.0f : s;
}

// Tension split into whole passes and the fraction of one more.
struct PassPlan {
    int whole = 0;
    float fraction = 0.0f;
};

PassPlan planPasses(float tension) {
    PassPlan plan;
    if (!(tension > 0.0f) || std::isinf(tension)) return plan;
    // The progress total whole + 1 must fit an int.
    if (tension >= 2147483648.0f) {
        plan.whole = INT_MAX - 1;
        return plan;
    }
    float whole = std::floor(tension);
    plan.whole = int(whole);
    plan.fraction = tension - whole;
    return plan;
}

// Edge e of the vertex with normal N: flags a rising edge, else removes the part below the
// tangent plane; adds the result to sum.
inline void gatherEdge(Vec3 e, const Vec3& N, Vec3& sum, uint32_t& corners) {
    float h = dot(e, N);
    if (h >= 0.0f)
        corners |= RISING;
    else
        e = multiplyAdd(e, -h, N);
    accumulate(sum, e);
}

inline void gatherConcaveCorner(const Vec3& p, const Vec3& next, const Vec3& previous,
                                const Vec3& N, PassVertex& w) {
    gatherEdge(sub(next, p), N, w.sum, w.corners);
    gatherEdge(sub(previous, p), N, w.sum, w.corners);
    ++w.corners;
}

// One concave pass with normals already built and `work` zeroed.
template <bool MASKED>
void concavePass(BlendMesh& mesh, const uint8_t* mask, float strength, const Vec3* N,
                 PassVertex* work) {
    Vec3* P = mesh.positions.get();
    const int32_t vertexCount = mesh.vertexCount;
    const int32_t* f = mesh.faces.get();
    const int32_t* end = f + size_t(mesh.faceCount) * 3;
    for (; f != end; f += 3) {
        if (!faceInRange(f, vertexCount)) continue;
        const int32_t a = f[0], b = f[1], c = f[2];
        const bool ma = !MASKED || mask[a], mb = !MASKED || mask[b], mc = !MASKED || mask[c];
        if (MASKED && !(ma | mb | mc)) continue;
        const Vec3 pa = P[a], pb = P[b], pc = P[c];
        if (ma) gatherConcaveCorner(pa, pb, pc, N[a], work[a]);
        if (mb) gatherConcaveCorner(pb, pc, pa, N[b], work[b]);
        if (mc) gatherConcaveCorner(pc, pa, pb, N[c], work[c]);
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        const PassVertex& w = work[i];
        if (MASKED && !mask[i]) continue;
        if (!(w.corners & RISING)) continue;
        uint32_t corners = w.corners & CORNER_MASK;
        if (corners == 0) continue;
        const float count = float(uint64_t(corners) * 2);
        Vec3 d(w.sum.x / count, w.sum.y / count, w.sum.z / count);
        if (length(d) >= MIN_MOVE) P[i] = multiplyAdd(P[i], strength, d);
    }
}

// One neighbour-averaging pass with `work` zeroed.
template <bool MASKED>
void neighbourPass(BlendMesh& mesh, const uint8_t* mask, float strength, PassVertex* work) {
    Vec3* P = mesh.positions.get();
    const int32_t vertexCount = mesh.vertexCount;
    const int32_t* f = mesh.faces.get();
    const int32_t* end = f + size_t(mesh.faceCount) * 3;
    for (; f != end; f += 3) {
        if (!faceInRange(f, vertexCount)) continue;
        const int32_t a = f[0], b = f[1], c = f[2];
        const bool ma = !MASKED || mask[a], mb = !MASKED || mask[b], mc = !MASKED || mask[c];
        const Vec3 pa = P[a], pb = P[b], pc = P[c];
        if (ma) accumulate(work[a].sum, add(pb, pc)), ++work[a].corners;
        if (mb) accumulate(work[b].sum, add(pc, pa)), ++work[b].corners;
        if (mc) accumulate(work[c].sum, add(pa, pb)), ++work[c].corners;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        const PassVertex& w = work[i];
        if (MASKED && !mask[i]) continue;
        if (w.corners == 0) continue;
        // k + 2 with k = 2 * corners
        const float w1 = 1.0f / float(uint64_t(w.corners) * 2 + 2);
        Vec3 d = combine(w.sum, P[i], w1, 2.0f * w1 - 1.0f);
        if (length(d) >= MIN_MOVE) P[i] = multiplyAdd(P[i], strength, d);
    }
}

bool runConcavePass(BlendMesh& mesh, const uint8_t* mask, float strength, PassVertex* work) {
    strength = clampStrength(strength);
    if (!ComputeVertexNormals(mesh)) return false;
    std::memset(static_cast<void*>(work), 0, sizeof(PassVertex) * size_t(mesh.vertexCount));
    if (mask)
        concavePass<true>(mesh, mask, strength, mesh.normals.get(), work);
    else
        concavePass<false>(mesh, mask, strength, mesh.normals.get(), work);
    mesh.normals.reset();
    return true;
}

void runNeighbourPass(BlendMesh& mesh, const uint8_t* mask, float strength, PassVertex* work) {
    strength = clampStrength(strength);
    std::memset(static_cast<void*>(work), 0, sizeof(PassVertex) * size_t(mesh.vertexCount));
    if (mask)
        neighbourPass<true>(mesh, mask, strength, work);
    else
        neighbourPass<false>(mesh, mask, strength, work);
}

// The smoothing's own copy of the caller's mask, with the open boundary cleared when it is
// frozen. False when memory cannot be had: then nothing may be smoothed, since moving a frozen
// boundary or a masked vertex would be worse than not smoothing.
bool prepareMask(const BlendMesh& mesh, bool moveBoundary, const uint8_t* mask,
                 std::unique_ptr<uint8_t[]>& copy) {
    const size_t n = size_t(mesh.vertexCount);
    if (mask) {
        copy.reset(new (std::nothrow) uint8_t[n]);
        if (!copy) return false;
        std::memcpy(copy.get(), mask, n);
    }
    if (moveBoundary) return true;
    return freezeBoundary(mesh, copy);
}

} // namespace

bool ConcaveSmoothPass(BlendMesh& mesh, const uint8_t* mask, float strength) {
    if (mesh.vertexCount < 3 || !meshUsable(mesh)) return false;
    std::unique_ptr<PassVertex[]> work = newPassVertices(mesh.vertexCount);
    if (!work) return false;
    return runConcavePass(mesh, mask, strength, work.get());
}

void SmoothConcaveZones(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress) {
    const PassPlan plan = planPasses(tension);
    if (plan.whole == 0 && plan.fraction == 0.0f) return;
    if (mesh.vertexCount < 3 || !meshUsable(mesh)) return;
    std::unique_ptr<uint8_t[]> copy;
    if (!prepareMask(mesh, moveBoundary, mask, copy)) return;
    std::unique_ptr<PassVertex[]> work = newPassVertices(mesh.vertexCount);
    if (!work) return;
    for (int k = 1; k <= plan.whole; ++k) {
        runConcavePass(mesh, copy.get(), 1.0f, work.get());
        if (progress) progress(k, plan.whole + 1);
    }
    if (plan.fraction > 0.0f) runConcavePass(mesh, copy.get(), plan.fraction, work.get());
}

void SmoothByNeighbours(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress) {
    const PassPlan plan = planPasses(tension);
    const int passes = plan.whole + (plan.fraction > 0.0f ? 1 : 0);
    if (passes == 0) return;
    if (!meshUsable(mesh)) return;
    std::unique_ptr<uint8_t[]> copy;
    if (!prepareMask(mesh, moveBoundary, mask, copy)) return;
    std::unique_ptr<PassVertex[]> work = newPassVertices(mesh.vertexCount);
    if (!work) return;
    for (int p = 0; p < passes; ++p) {
        runNeighbourPass(mesh, copy.get(), p < plan.whole ? 1.0f : plan.fraction, work.get());
        if (progress) progress(p + 1, plan.whole + 1);
    }
}
