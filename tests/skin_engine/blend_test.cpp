// The blend: the dense kernel and the frame kernel over the blend list must put every vertex
// in the same place (up to rounding) and agree on which vertices moved, at every instruction
// level; plus the behaviours a user sees (unmoved bones, stretching, tolerance, no bone).
#include "engine/blend.h"
#include "engine/influence.h"
#include "engine/skinstate.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <sys/mman.h>
#include <unistd.h>

using namespace foundation;
using namespace engine;

using namespace fixtures;

namespace {

const float UNTOUCHED = -12345.0f; // pre-filled target value: shows an unwritten vertex

// Scalar goes in unconditionally, so a loop over the result runs at least once. The vector levels
// are added only where simdSupported reports them, so on a machine without them the tests pass
// without having run those kernels.
std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> out{SimdLevel::scalar};
    if (simdSupported(SimdLevel::avx2)) out.push_back(SimdLevel::avx2);
    if (simdSupported(SimdLevel::avx512)) out.push_back(SimdLevel::avx512);
    return out;
}

// Bones with bind and current boxes, their matrices, and a weight table.
struct Rig {
    int nb = 0, nv = 0;
    std::vector<Box> bind, current;
    std::vector<engine::Affine3x4> bindInverses, currentMatrices;
    std::vector<float> weights; // [nv][nb]
    std::vector<Point3> source;

    void addBone(const Box& b, const Box& c) { bind.push_back(b), current.push_back(c), ++nb; }
    // Builds the matrices from the boxes, takes nv from source and sizes the weight table, so
    // bones and points must be in place before it and weights are written after it. It may be
    // called again when the boxes change: with nb and nv unchanged, resize keeps the weights
    // already set.
    void finish() {
        bindInverses.clear(), currentMatrices.clear();
        for (int b = 0; b < nb; ++b) {
            // The first matrix takes a world point into the unit coordinates of the bind box, the
            // second takes those back to the world through the current box. Together they carry a
            // point along with its bone, including a change of size.
            bindInverses.push_back(worldToUnitBox(bind[size_t(b)].frame, bind[size_t(b)].halfSize));
            currentMatrices.push_back(
                boxToWorld(current[size_t(b)].frame, current[size_t(b)].halfSize));
        }
        nv = int(source.size());
        weights.resize(size_t(nb * nv), 0.0f);
    }
    // Needs finish() to have sized the table. With nb = 3, w(2, 1) is weights[7].
    float& w(int v, int b) { return weights[size_t(v * nb + b)]; }

    struct Result {
        std::vector<Point3> positions;
        std::vector<int32_t> deformed;
    };
    // The result starts with UNTOUCHED positions and flags of 7, which is neither of the flag
    // values 0 and 1 the tests expect, so whatever the kernel leaves unwritten stays recognisable.
    Result dense(float threshold) const {
        Result r{std::vector<Point3>(size_t(nv), P(UNTOUCHED, UNTOUCHED, UNTOUCHED)),
                 std::vector<int32_t>(size_t(nv), 7)};
        // Strides count floats, and a Point3 is read as three consecutive ones. Taking &source[0]
        // requires a rig with at least one vertex.
        blendVertices(nv, nb, &source[0].x, 3, &r.positions[0].x, 3, bindInverses.data(),
                      currentMatrices.data(), weights.data(), r.deformed.data(), threshold);
        return r;
    }
    // Runs the same weights and matrices through the frame path: a blend list built with the
    // threshold, one combined matrix per bone, then the job with its default strides. The checks
    // are EXPECT because gtest's ASSERT returns without a value, which a function returning a
    // Result does not allow.
    Result frame(float threshold, SimdLevel level) const {
        Result r{std::vector<Point3>(size_t(nv), P(UNTOUCHED, UNTOUCHED, UNTOUCHED)),
                 std::vector<int32_t>(size_t(nv), 7)};
        BlendList list;
        EXPECT_TRUE(buildBlendList(list, weights.data(), nv, nb, threshold));
        BoneMatrices mats;
        EXPECT_TRUE(premultiplyBoneMatrices(mats, currentMatrices.data(), bindInverses.data(), nb));
        BlendJob job;
        job.vertexCount = nv;
        job.source = &source[0].x;
        job.target = &r.positions[0].x;
        // The job refers to the list by pointer, so the list has to outlive run().
        job.list = &list;
        job.boneMatrices = mats.matrices();
        job.boneCount = nb;
        job.deformedFlags = r.deformed.data();
        job.simd = level;
        EXPECT_TRUE(job.run());
        return r;
    }
};

// Flags must match exactly, coordinates within eps. A vertex that just one side wrote fails too,
// since UNTOUCHED lies thousands of units from a blended point. A failed ASSERT leaves this
// function but not the calling test, which goes on with its next case.
void expectSame(const Rig::Result& a, const Rig::Result& b, float eps) {
    ASSERT_EQ(a.positions.size(), b.positions.size());
    for (size_t v = 0; v < a.positions.size(); ++v) {
        ASSERT_EQ(a.deformed[v], b.deformed[v]) << "vertex " << v;
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(a.positions[v][i], b.positions[v][i], eps)
                << "vertex " << v << " axis " << i;
    }
}

// Half sizes of at least 0.3 keep the inverse of the box well away from a division by zero. Drawn
// between 0.3 and 3 for both bind and current box, they let a bone stretch or shrink up to about
// tenfold.
Box randomBox(Lcg& r) {
    return Box{frameZ(r.uniform(-3, 3), P(r.uniform(-4, 4), r.uniform(-4, 4), r.uniform(-4, 4))),
               P(r.uniform(0.3f, 3), r.uniform(0.3f, 3), r.uniform(0.3f, 3))};
}

// How the bones of a random rig are spread over its vertices.
enum class Layout {
    mixed,   // perVertex bones drawn at random (counts mix, short runs), every 17th vertex none
    uniform, // exactly perVertex distinct bones on every vertex: one long run
    runs,    // runs of 1, 2, ..., 9 vertices (twice), perVertex and perVertex - 1 bones in
             // turn, one vertex without a bone after every third run: every way a run can end
             // inside the kernels' groups of vertices
};

// Draws boxes, then points, then weights from one generator, so two calls with the same seed, nb
// and final nv share bones and points even if perVertex differs. Layout::runs ignores the nv
// passed in and uses its own count: 2 * (1 + ... + 9) + 6 = 96 vertices.
Rig randomRig(uint32_t seed, int nb, int nv, int perVertex, Layout layout = Layout::mixed) {
    Lcg r(seed);
    std::vector<int> counts; // bones per vertex (runs)
    if (layout == Layout::runs) {
        for (int j = 0; j < 18; ++j) {
            // Neighbouring runs differ in bone count, so they never merge into a longer one. As 9
            // is odd, each length occurs once with either count: length 1 has perVertex bones at j
            // = 0 and perVertex - 1 at j = 9.
            counts.insert(counts.end(), size_t(j % 9 + 1), j % 2 ? perVertex - 1 : perVertex);
            if (j % 3 == 2) counts.push_back(0);
        }
        nv = int(counts.size());
    }
    Rig rig;
    for (int b = 0; b < nb; ++b) rig.addBone(randomBox(r), randomBox(r));
    for (int v = 0; v < nv; ++v)
        rig.source.push_back(P(r.uniform(-6, 6), r.uniform(-6, 6), r.uniform(-6, 6)));
    // Has to come before the weights are written, because it allocates the zeroed table that
    // rig.w() indexes.
    rig.finish();
    for (int v = 0; v < nv; ++v) {
        // Skips vertices 3, 20, 37 and so on; their rows stay zero.
        if (v % 17 == 3 && layout == Layout::mixed) continue; // no bone at all
        const int count = layout == Layout::runs ? counts[size_t(v)] : perVertex;
        // Without this the row would be divided by a sum of 0 and filled with NaN.
        if (count == 0) continue;
        float sum = 0;
        for (int k = 0; k < count; ++k) {
            float w = r.uniform(0.01f, 1);
            // The mixed layout may draw a bone twice; += then adds the shares, so the row still
            // matches sum. The other layouts step by 5: with nb = 9, vertex 0 takes bones 0, 5, 1.
            const int b = layout == Layout::mixed ? int(r.next() % uint32_t(nb)) : (v + k * 5) % nb;
            rig.w(v, b) += w;
            sum += w;
        }
        // Makes the row sum to 1 up to rounding, so that the blend is a weighted average of the
        // places the bones give.
        for (int b = 0; b < nb; ++b) rig.w(v, b) /= sum;
    }
    return rig;
}

TEST(Blend, FrameKernelMatchesTheDenseBlend) {
    // Rows with layout R give nv as 0 because randomRig replaces it. The rows with 257 and 300
    // bones have bone indices that no longer fit in a byte.
    const Layout M = Layout::mixed, U = Layout::uniform, R = Layout::runs;
    struct Case {
        int nb, nv, perVertex;
        float threshold;
        Layout layout;
    } cases[] = {
        {1, 9, 1, 0.0f, M},    {2, 40, 2, 0.0f, M},   {4, 100, 3, 0.01f, M}, {7, 63, 4, 0.3f, M},
        {64, 257, 4, 0.0f, M}, {64, 100, 8, 0.1f, M}, {16, 50, 16, 0.0f, M}, {64, 301, 4, 0.0f, U},
        {5, 77, 4, 0.0f, U},   {9, 40, 3, 0.0f, U},   {9, 41, 2, 0.0f, U},   {30, 33, 6, 0.0f, U},
        {3, 1, 1, 0.0f, U},    {300, 90, 4, 0.0f, U}, {257, 70, 5, 0.0f, M}, {6, 39, 3, 0.0f, U},
        {9, 0, 2, 0.0f, R},    {9, 0, 4, 0.0f, R},    {64, 0, 6, 0.0f, R},   {300, 0, 5, 0.0f, R}};
    for (const Case& c : cases) {
        const Rig rig = randomRig(uint32_t(c.nb * 7919 + c.nv), c.nb, c.nv, c.perVertex, c.layout);
        const Rig::Result dense = rig.dense(c.threshold);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(testing::Message()
                         << simdLevelName(level) << " " << c.nb << " bones, " << c.perVertex
                         << " per vertex, threshold " << c.threshold);
            // The tolerance is absolute. The two paths multiply in a different order, and a
            // strongly stretched bone can throw a point far beyond the source range of -6 to 6,
            // where float rounding is coarser.
            expectSame(rig.frame(c.threshold, level), dense, 2e-4f);
        }
    }
}

TEST(Blend, UnmovedBonesGiveTheSourceBack) {
    Rig rig = randomRig(99, 5, 60, 3);
    // The weights from randomRig survive the second finish(), as the sizes are unchanged; only the
    // matrices are rebuilt, now from equal boxes.
    rig.current = rig.bind;
    rig.finish();
    for (SimdLevel level : levels()) {
        const Rig::Result r = rig.frame(0.0f, level);
        for (int v = 0; v < rig.nv; ++v) {
            // Vertices without a bone still hold UNTOUCHED here, not their source position.
            if (!r.deformed[size_t(v)]) continue;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(r.positions[size_t(v)][i], rig.source[size_t(v)][i], 1e-4f) << v;
        }
    }
}

TEST(Blend, StretchedBoneStretchesItsVerticesAlongItsAxis) {
    Rig rig;
    const Affine34 f = frameZ(0.6f, P(2, 1, 0));
    // Same frame, but the half size along the local x axis grows from 1 to 2.
    rig.addBone(Box{f, P(1, 0.5f, 0.5f)}, Box{f, P(2, 0.5f, 0.5f)});
    Vec3 p;
    transformPoint(f, P(0.8f, 0.3f, -0.2f), p); // local (0.8, 0.3, -0.2)
    rig.source = {p};
    rig.finish();
    rig.w(0, 0) = 1.0f;
    Vec3 expected;
    // Local x 0.8 is 0.8 of the bind half size, hence 0.8 * 2 = 1.6 now. The other two half sizes
    // are unchanged, so y and z keep their values.
    transformPoint(f, P(1.6f, 0.3f, -0.2f), expected);
    for (SimdLevel level : levels()) {
        const Rig::Result r = rig.frame(0.0f, level);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.positions[0][i], expected[i], 1e-5f);
    }
    const Rig::Result d = rig.dense(0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.positions[0][i], expected[i], 1e-5f);
}

TEST(Blend, ToleranceDropsSmallWeightsWithoutShrinking) {
    // Bone 0 moves +10 in x, bone 1 moves -10; the vertex is weighted 0.6 / 0.4.
    Rig rig;
    const Box a{frameAt(P(0, 0, 0)), P(1, 1, 1)};
    rig.addBone(a, Box{frameAt(P(10, 0, 0)), P(1, 1, 1)});
    rig.addBone(a, Box{frameAt(P(-10, 0, 0)), P(1, 1, 1)});
    rig.source = {P(0.5f, 0.5f, 0)};
    rig.finish();
    rig.w(0, 0) = 0.6f, rig.w(0, 1) = 0.4f;
    // With both bones x is 0.5 + 0.6 * 10 - 0.4 * 10 = 2.5. With bone 1 dropped the remaining
    // weight counts as 1, giving 10.5; left at 0.6 it would pull the point towards the origin, to
    // 6.3. A weight equal to the tolerance is dropped (40) but kept just below it (39), and 100 or
    // more must act like 0.
    struct Case {
        int tolerancePercent;
        float x;
    } cases[] = {{50, 10.5f}, {0, 2.5f}, {100, 2.5f}, {150, 2.5f}, {40, 10.5f}, {39, 2.5f}};
    for (const Case& c : cases) {
        const float threshold = deformThreshold(c.tolerancePercent);
        for (SimdLevel level : levels())
            EXPECT_NEAR(rig.frame(threshold, level).positions[0].x, c.x, 1e-5f)
                << c.tolerancePercent;
        EXPECT_NEAR(rig.dense(threshold).positions[0].x, c.x, 1e-5f) << c.tolerancePercent;
    }
}

TEST(Blend, VertexWithoutBonesKeepsItsPlaceAndIsNotDeformed) {
    Rig rig;
    rig.addBone(Box{frameAt(P(0, 0, 0)), P(1, 1, 1)}, Box{frameAt(P(5, 0, 0)), P(1, 1, 1)});
    rig.source = {P(0, 0, 0), P(1, 2, 3)};
    rig.finish();
    rig.w(0, 0) = 1.0f; // vertex 1 has no weight at all
    for (SimdLevel level : levels()) {
        const Rig::Result r = rig.frame(0.0f, level);
        EXPECT_EQ(r.deformed, (std::vector<int32_t>{1, 0}));
        // With a separate target the kernel does not copy the source point over, so a caller that
        // needs it there has to put it there first.
        EXPECT_EQ(r.positions[1], P(UNTOUCHED, UNTOUCHED, UNTOUCHED));
        EXPECT_NEAR(r.positions[0].x, 5.0f, 1e-6f);
    }
    const Rig::Result d = rig.dense(0.0f);
    EXPECT_EQ(d.deformed, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(d.positions[1], P(UNTOUCHED, UNTOUCHED, UNTOUCHED));
}

// A job over the rig's list and matrices, from source to target.
struct FrameJob {
    BlendList list;
    BoneMatrices mats;
    // Points at the list in this same object, so a copy of a FrameJob would still refer to the
    // original's list.
    BlendJob job;

    // Leaves source, target and simd for the test to set before each run. The deformed flags are
    // not set either, so these jobs run with the default for that field.
    explicit FrameJob(const Rig& rig) {
        EXPECT_TRUE(buildBlendList(list, rig.weights.data(), rig.nv, rig.nb, 0.0f));
        EXPECT_TRUE(premultiplyBoneMatrices(mats, rig.currentMatrices.data(),
                                            rig.bindInverses.data(), rig.nb));
        job.vertexCount = rig.nv;
        job.list = &list;
        job.boneMatrices = mats.matrices();
        job.boneCount = rig.nb;
    }
};

TEST(Blend, StridedSourceAndTarget) {
    for (Layout layout : {Layout::mixed, Layout::runs}) {
        const Rig rig = randomRig(5, 9, 20, 3, layout);
        // Five floats per vertex, of which the last two are filler.
        std::vector<float> src(size_t(rig.nv) * 5, 0.0f);
        for (int v = 0; v < rig.nv; ++v)
            for (int i = 0; i < 3; ++i) src[size_t(v * 5 + i)] = rig.source[size_t(v)][i];
        FrameJob f(rig);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(simdLevelName(level));
            // Comes from the same kernel level, which is why the comparison below can be exact
            // instead of within a tolerance.
            const Rig::Result packed = rig.frame(0.0f, level);
            for (int sourceStride : {3, 5})
                for (int targetStride : {3, 4}) {
                    const size_t ts = size_t(targetStride);
                    std::vector<float> dst(size_t(rig.nv) * ts, UNTOUCHED);
                    f.job.source = sourceStride == 3 ? &rig.source[0].x : src.data();
                    f.job.sourceStride = sourceStride;
                    f.job.target = dst.data();
                    f.job.targetStride = targetStride;
                    f.job.simd = level;
                    ASSERT_TRUE(f.job.run());
                    for (size_t v = 0; v < size_t(rig.nv); ++v) {
                        if (ts == 4) {
                            EXPECT_EQ(dst[v * 4 + 3], UNTOUCHED); // the gap is never written
                        }
                        for (size_t i = 0; i < 3; ++i)
                            EXPECT_EQ(dst[v * ts + i], packed.positions[v][int(i)])
                                << "strides " << sourceStride << ", " << targetStride << " vertex "
                                << v;
                    }
                }
        }
    }
}

TEST(Blend, InPlaceGivesWhatASeparateTargetGets) {
    for (Layout layout : {Layout::mixed, Layout::uniform, Layout::runs}) {
        const Rig rig = randomRig(12, 6, 45, 4, layout);
        FrameJob f(rig);
        for (SimdLevel level : levels()) {
            const Rig::Result apart = rig.frame(0.0f, level);
            // A fresh copy for each level, because the run overwrites its own input.
            std::vector<Point3> points = rig.source;
            f.job.source = f.job.target = &points[0].x;
            f.job.simd = level;
            ASSERT_TRUE(f.job.run());
            // A vertex without a bone is not written, so in place it keeps its source value, while
            // the separate target holds UNTOUCHED for it.
            for (int v = 0; v < rig.nv; ++v)
                EXPECT_EQ(points[size_t(v)], apart.deformed[size_t(v)] ? apart.positions[size_t(v)]
                                                                       : rig.source[size_t(v)])
                    << simdLevelName(level) << " vertex " << v;
        }
    }
}

// Floats that end where an inaccessible page begins, so that reading or writing past the last
// one faults.
class PageEndFloats {
public:
    explicit PageEndFloats(size_t count) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // Rounds the floats up to whole pages and adds one guard page. With 4096-byte pages, 27
        // floats take 108 bytes, so bytes is 8192 and the guard starts at offset 4096.
        bytes = (count * sizeof(float) + page - 1) / page * page + page;
        base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(base, MAP_FAILED);
        char* guard = static_cast<char*>(base) + bytes - page;
        EXPECT_EQ(mprotect(guard, page, PROT_NONE), 0);
        // Counting back from the guard puts the last float right against it; for 27 floats data
        // starts at offset 3988. The pointer is therefore aligned for a float but in general not
        // for a vector. An access before data is not caught, as it usually lands in the same
        // readable page.
        data = reinterpret_cast<float*>(guard) - count;
    }
    ~PageEndFloats() { munmap(base, bytes); }
    // A copy would unmap the same pages a second time.
    PageEndFloats(const PageEndFloats&) = delete;
    PageEndFloats& operator=(const PageEndFloats&) = delete;

    float* data = nullptr;

private:
    void* base = nullptr;
    // Length of the whole mapping including the guard page, as munmap needs it.
    size_t bytes = 0;
};

TEST(Blend, PackedPointsThatEndAPage) {
    std::vector<Rig> rigs;
    // Vertex counts 1 to 9 place the end of the data at a different point within a group of
    // vertices each time; the runs rig below adds 96 vertices with mixed endings.
    for (int nv = 1; nv <= 9; ++nv)
        rigs.push_back(randomRig(uint32_t(40 + nv), 7, nv, 3, Layout::uniform));
    rigs.push_back(randomRig(50, 9, 0, 3, Layout::runs));
    for (const Rig& rig : rigs) {
        const size_t floats = size_t(rig.nv) * 3;
        FrameJob f(rig);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(testing::Message()
                         << simdLevelName(level) << ", " << rig.nv << " vertices");
            const Rig::Result expected = rig.frame(0.0f, level);
            for (bool inPlace : {false, true}) {
                PageEndFloats source(floats), target(floats);
                std::copy_n(&rig.source[0].x, floats, source.data);
                std::fill_n(target.data, floats, UNTOUCHED);
                f.job.source = source.data;
                f.job.target = inPlace ? source.data : target.data;
                f.job.simd = level;
                ASSERT_TRUE(f.job.run());
                const float* out = inPlace ? source.data : target.data;
                // For a separate target the expected value of an unwritten vertex is UNTOUCHED,
                // which expected.positions already holds; in place it is the source point.
                for (int v = 0; v < rig.nv; ++v)
                    for (int i = 0; i < 3; ++i)
                        EXPECT_EQ(out[size_t(v * 3 + i)], expected.deformed[size_t(v)] || !inPlace
                                                              ? expected.positions[size_t(v)][i]
                                                              : rig.source[size_t(v)][i])
                            << "in place " << inPlace << " vertex " << v;
            }
        }
    }
}

TEST(Blend, JobRefusesAListOfAnotherSize) {
    Rig rig = randomRig(8, 3, 10, 2);
    BlendList list;
    ASSERT_TRUE(buildBlendList(list, rig.weights.data(), rig.nv, rig.nb, 0.0f));
    BoneMatrices mats;
    ASSERT_TRUE(
        premultiplyBoneMatrices(mats, rig.currentMatrices.data(), rig.bindInverses.data(), rig.nb));
    // One point more than the rig has, so the buffer covers the enlarged vertexCount and the
    // mismatch with the list is what the job has to refuse.
    std::vector<Point3> out(size_t(rig.nv) + 1);
    BlendJob job;
    job.vertexCount = rig.nv + 1;
    job.source = &out[0].x;
    job.target = &out[0].x;
    job.list = &list;
    job.boneMatrices = mats.matrices();
    job.boneCount = rig.nb;
    EXPECT_FALSE(job.run());
    // Puts the matching vertex count back, so that the bone count is the one thing left to refuse.
    job.vertexCount = rig.nv;
    job.boneCount = rig.nb - 1; // fewer matrices than the list's bones
    EXPECT_FALSE(job.run());
}

} // namespace
