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
// A smoothing allocates its working arrays once and reuses them for all its passes. Large meshes
// are smoothed by several threads, each owning a range of vertices (see parts.cpp); results are
// the same as on one thread.
#include "blend/blendmesh.h"

#include "passdata.h"
#include "team.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using namespace blend_detail;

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

// Everything one smoothing works with: its thread team, the split of the mesh over the team, the
// working arrays, and the mask it obeys (the caller's, or its own copy when the boundary is
// frozen). Every step runs on all parts; the team's return from a step is the barrier between a
// gather, which reads every position, and the move that writes them.
class Smoothing {
public:
    explicit Smoothing(BlendMesh& mesh) : mesh_(mesh), team_(threadsFor(mesh.vertexCount)) {}

    // False when memory cannot be had: then nothing may be smoothed, since moving a frozen
    // boundary or a masked vertex would be worse than not smoothing.
    bool prepare(bool withNormals, bool moveBoundary, const uint8_t* mask) {
        given_ = mask_ = mask;
        if (!allocatePassWork(work_, mesh_.vertexCount, withNormals, true)) return false;
        splitMesh(mesh_, team_, parts_);
        if (moveBoundary) return true;
        own_.reset(new (std::nothrow) uint8_t[size_t(mesh_.vertexCount)]);
        if (!own_) return false;
        mask_ = own_.get();
        freezing_ = true;
        return true;
    }

    void concavePass(float strength) {
        strength = clampStrength(strength);
        eachPart([&](const Part& p) {
            freezeFirst(p);
            buildVertexNormals(mesh_, p, work_);
            gatherConcave(mesh_, mask_, p, work_);
        });
        passDone();
        eachPart([&](const Part& p) { moveConcave(mesh_, mask_, strength, p, work_); });
        // The pass builds its normals and releases them: none survive it.
        mesh_.normals.reset();
    }

    void neighbourPass(float strength) {
        strength = clampStrength(strength);
        eachPart([&](const Part& p) {
            freezeFirst(p);
            gatherNeighbours(mesh_, mask_, p, work_);
        });
        passDone();
        eachPart([&](const Part& p) { moveNeighbours(mesh_, mask_, strength, p, work_); });
    }

private:
    // The first pass makes the part's share of the smoothing's own mask before it gathers: the
    // caller's mask bytes (or all 1), then the boundary test. A part's gathers read only its own
    // vertices' mask bytes, so no part waits for the others. The corner counts are not counted
    // yet; until then their array holds the boundary test's sums.
    void freezeFirst(const Part& p) {
        if (!freezing_) return;
        uint8_t* own = own_.get() + p.lo;
        const size_t count = size_t(p.hi - p.lo);
        given_ ? (void)std::memcpy(own, given_ + p.lo, count) : (void)std::memset(own, 1, count);
        freezePart(mesh_, p, own_.get(), work_.corners.get());
    }

    void passDone() {
        work_.cornersCounted = true;
        freezing_ = false;
    }

    template <class Step> void eachPart(Step&& step) {
        team_.forEach(parts_.count, [&](int k) { step(parts_.part(mesh_, work_.padded, k)); });
    }

    BlendMesh& mesh_;
    Partition parts_;
    PassWork work_;
    const uint8_t* given_ = nullptr; // the caller's mask
    const uint8_t* mask_ = nullptr;  // the mask the passes obey
    std::unique_ptr<uint8_t[]> own_;
    bool freezing_ = false;
    // Last, so that the workers have stopped before the arrays are released: releasing memory
    // interrupts every processor the process runs on.
    WorkTeam team_;
};

} // namespace

bool ConcaveSmoothPass(BlendMesh& mesh, const uint8_t* mask, float strength) {
    if (mesh.vertexCount < 3 || !meshUsable(mesh)) return false;
    Smoothing smoothing(mesh);
    if (!smoothing.prepare(true, true, mask)) return false;
    smoothing.concavePass(strength);
    return true;
}

void SmoothConcaveZones(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress) {
    const PassPlan plan = planPasses(tension);
    if (plan.whole == 0 && plan.fraction == 0.0f) return;
    if (mesh.vertexCount < 3 || !meshUsable(mesh)) return;
    Smoothing smoothing(mesh);
    if (!smoothing.prepare(true, moveBoundary, mask)) return;
    for (int k = 1; k <= plan.whole; ++k) {
        smoothing.concavePass(1.0f);
        if (progress) progress(k, plan.whole + 1);
    }
    if (plan.fraction > 0.0f) smoothing.concavePass(plan.fraction);
}

void SmoothByNeighbours(BlendMesh& mesh, float tension, bool moveBoundary, const uint8_t* mask,
                        BlendProgressFn progress) {
    const PassPlan plan = planPasses(tension);
    const int passes = plan.whole + (plan.fraction > 0.0f ? 1 : 0);
    if (passes == 0) return;
    if (!meshUsable(mesh)) return;
    Smoothing smoothing(mesh);
    if (!smoothing.prepare(false, moveBoundary, mask)) return;
    for (int p = 0; p < passes; ++p) {
        smoothing.neighbourPass(p < plan.whole ? 1.0f : plan.fraction);
        if (progress) progress(p + 1, plan.whole + 1);
    }
}
