// The two Blend smoothing methods as sequences of Jacobi-style passes: each pass gathers what
// every allowed vertex receives from its faces, reading the positions as they were at the start
// of the pass, and then moves the vertices (the kernels are in passes.cpp).
//
// Concave zones: a corner at vertex f with unit vertex normal N sends f the two edge vectors
// e = P[next] - P[f] and e = P[previous] - P[f]. An edge with e . N >= 0 rises above or lies in
// the tangent plane and marks f as rising; one that goes below it is flattened to e - (e . N) N.
// A rising vertex moves by strength times the mean of its edge vectors (two per corner), so a
// strictly convex vertex stays while a dent or crease fills.
//
// Neighbour averaging: a corner at f sends the sum of the face's two other corners, so each
// neighbour weighs in with the number of faces it shares with f; f moves by strength times
// (sum + 2 P[f]) / (count + 2) - P[f], itself counted twice.
//
// A smoothing allocates its working arrays once and reuses them for all its passes.
#include "blend/blendmesh.h"

#include "passdata.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace blend {

using namespace detail;

namespace {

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
    const float whole = std::floor(tension);
    plan.whole = int(whole);
    plan.fraction = tension - whole;
    return plan;
}

void concavePass(BlendMesh& mesh, const uint8_t* mask, float strength, PassWork& work) {
    strength = clampStrength(strength);
    buildVertexNormals(mesh, work);
    gatherConcave(mesh, mask, work);
    moveConcave(mesh, mask, strength, work);
    // The pass builds its normals and releases them: none survive it.
    mesh.normals.reset();
}

void neighbourPass(BlendMesh& mesh, const uint8_t* mask, float strength, PassWork& work) {
    gatherNeighbours(mesh, mask, work);
    moveNeighbours(mesh, mask, clampStrength(strength), work);
}

// The smoothing's own copy of the caller's mask (none without one). False when memory cannot be
// had: then nothing may be smoothed, since moving a masked vertex would be worse than not
// smoothing. A frozen boundary is not cleared from the copy: the moves read it from the topology
// the first pass counts, which spares the smoothing a walk over the faces.
bool copyMask(const BlendMesh& mesh, const uint8_t* mask, std::unique_ptr<uint8_t[]>& copy) {
    if (!mask) return true;
    const size_t n = size_t(mesh.vertexCount);
    copy.reset(new (std::nothrow) uint8_t[n]);
    if (!copy) return false;
    std::memcpy(copy.get(), mask, n);
    return true;
}

} // namespace

bool concaveSmoothPass(BlendMesh& mesh, const uint8_t* mask, float strength) {
    if (mesh.vertexCount < 3 || !meshUsable(mesh)) return false;
    PassWork work;
    if (!allocatePassWork(work, mesh.vertexCount, true, true)) return false;
    concavePass(mesh, mask, strength, work);
    return true;
}

void smoothConcaveZones(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress) {
    const PassPlan plan = planPasses(tension);
    if (plan.whole == 0 && plan.fraction == 0.0f) return;
    if (mesh.vertexCount < 3 || !meshUsable(mesh)) return;
    std::unique_ptr<uint8_t[]> copy;
    if (!copyMask(mesh, mask, copy)) return;
    PassWork work;
    if (!allocatePassWork(work, mesh.vertexCount, true, true)) return;
    work.frozenBoundary = !moveBoundary;
    for (int k = 1; k <= plan.whole; ++k) {
        concavePass(mesh, copy.get(), 1.0f, work);
        if (progress) progress(k, plan.whole + 1);
    }
    if (plan.fraction > 0.0f) concavePass(mesh, copy.get(), plan.fraction, work);
}

void smoothByNeighbours(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress) {
    const PassPlan plan = planPasses(tension);
    const int passes = plan.whole + (plan.fraction > 0.0f ? 1 : 0);
    if (passes == 0) return;
    if (!meshUsable(mesh)) return;
    std::unique_ptr<uint8_t[]> copy;
    if (!copyMask(mesh, mask, copy)) return;
    PassWork work;
    if (!allocatePassWork(work, mesh.vertexCount, false, true)) return;
    work.frozenBoundary = !moveBoundary;
    for (int p = 0; p < passes; ++p) {
        neighbourPass(mesh, copy.get(), p < plan.whole ? 1.0f : plan.fraction, work);
        if (progress) progress(p + 1, plan.whole + 1);
    }
}

} // namespace blend
