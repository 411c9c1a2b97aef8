// The blend: the dense kernel and the frame kernel over the blend list must put every vertex
// in the same place (up to rounding) and agree on which vertices moved, at every instruction
// level; plus the behaviours a user sees (unmoved bones, stretching, tolerance, no bone).
#include "engine/blend.h"
#include "engine/influence.h"
#include "engine/skinstate.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace foundation;
using namespace engine;

using namespace fixtures;

namespace {

const float UNTOUCHED = -12345.0f; // pre-filled target value: shows an unwritten vertex

// Scalar comes first and needs no check, so a loop over this list runs at least once on any
// machine; a level the processor lacks is left out, because running its instructions would crash
// the test.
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
    // Turns the boxes into matrices and fixes the sizes, so bones and source points go in first
    // and weights are set afterwards: w() indexes a table that is sized here. It may be called
    // again after a box changes, since both matrix lists are rebuilt from empty.
    void finish() {
        bindInverses.clear(), currentMatrices.clear();
        for (int b = 0; b < nb; ++b) {
            // The bind box is inverted and the current one is not, so their product carries a
            // vertex from world to the unit box and out again through the moved box. A half size
            // of 1 that becomes 2 doubles the distance from the box centre along that axis.
            bindInverses.push_back(worldToUnitBox(bind[size_t(b)].frame, bind[size_t(b)].halfSize));
            currentMatrices.push_back(
                boxToWorld(current[size_t(b)].frame, current[size_t(b)].halfSize));
        }
        nv = int(source.size());
        // With unchanged counts resize leaves the existing weights alone, so a second finish()
        // keeps them; only newly added entries become zero.
        weights.resize(size_t(nb * nv), 0.0f);
    }
    // Rows are vertices and columns are bones. With 3 bones, vertex 2 and bone 1 land at 2 * 3 + 1
    // = 7, so changing nb after weights are set would shift every row but the first.
    float& w(int v, int b) { return weights[size_t(v * nb + b)]; }

    struct Result {
        std::vector<Point3> positions;
        std::vector<int32_t> deformed;
    };
    // Runs the dense kernel on the full weight table, as the reference for frame(). The flags
    // start at 7, which is neither of the expected values 0 and 1, so a flag the kernel skips
    // shows up. At least one source point is needed, as its address is taken.
    Result dense(float threshold) const {
        Result r{std::vector<Point3>(size_t(nv), P(UNTOUCHED, UNTOUCHED, UNTOUCHED)),
                 std::vector<int32_t>(size_t(nv), 7)};
        blendVertices(nv, nb, &source[0].x, 3, &r.positions[0].x, 3, bindInverses.data(),
                      currentMatrices.data(), weights.data(), r.deformed.data(), threshold);
        return r;
    }
    // Goes through the steps of the frame path: the weights are reduced to a list at the given
    // threshold, the matrix pairs are multiplied once per bone, and the job runs on both. The
    // prefilled values match dense(), so vertices that neither kernel writes compare equal.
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
        job.list = &list;
        job.boneMatrices = mats.matrices();
        job.boneCount = nb;
        job.deformedFlags = r.deformed.data();
        job.simd = level;
        EXPECT_TRUE(job.run());
        return r;
    }
};

// The flags are compared before the positions, so a disagreement about whether a vertex moved is
// reported as such and not as a huge distance from the prefilled value. A failed ASSERT leaves
// only this helper; the caller goes on with its next level.
void expectSame(const Rig::Result& a, const Rig::Result& b, float eps) {
    ASSERT_EQ(a.positions.size(), b.positions.size());
    for (size_t v = 0; v < a.positions.size(); ++v) {
        ASSERT_EQ(a.deformed[v], b.deformed[v]) << "vertex " << v;
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(a.positions[v][i], b.positions[v][i], eps)
                << "vertex " << v << " axis " << i;
    }
}

// Half sizes start at 0.3 because the bind box gets inverted: a zero would have no inverse, and a
// tiny one would magnify rounding errors beyond the tolerances used here.
Box randomBox(Lcg& r) {
    return Box{frameZ(r.uniform(-3, 3), P(r.uniform(-4, 4), r.uniform(-4, 4), r.uniform(-4, 4))),
               P(r.uniform(0.3f, 3), r.uniform(0.3f, 3), r.uniform(0.3f, 3))};
}

// perVertex bones per vertex (distinct: exactly that many, so long runs of one count form;
// otherwise drawn at random, so counts mix), every 17th vertex without a bone.
Rig randomRig(uint32_t seed, int nb, int nv, int perVertex, bool distinct = false) {
    // Boxes, points and weights are drawn from one generator in this order, so an extra draw
    // anywhere changes everything after it for the same seed.
    Lcg r(seed);
    Rig rig;
    for (int b = 0; b < nb; ++b) rig.addBone(randomBox(r), randomBox(r));
    for (int v = 0; v < nv; ++v)
        rig.source.push_back(P(r.uniform(-6, 6), r.uniform(-6, 6), r.uniform(-6, 6)));
    rig.finish();
    for (int v = 0; v < nv; ++v) {
        // Skipping here leaves the whole row zero and also avoids the division by sum below.
        // Vertices 3, 20, 37 and so on are affected, but only in rigs that are not distinct.
        if (v % 17 == 3 && !distinct) continue; // no bone at all
        float sum = 0;
        for (int k = 0; k < perVertex; ++k) {
            float w = r.uniform(0.01f, 1);
            // Steps of 5 wrap around at nb. With 6 bones and 4 steps, vertex 0 gets bones 0, 5, 4
            // and 3; with 30 bones, 6 steps reach 0 to 25 and a seventh would return to 0.
            const int b = distinct ? (v + k * 5) % nb : int(r.next() % uint32_t(nb));
            // Adding instead of assigning matters when a bone is drawn twice: its weights merge,
            // the vertex ends up with fewer bones, and the row still adds up to sum.
            rig.w(v, b) += w;
            sum += w;
        }
        for (int b = 0; b < nb; ++b) rig.w(v, b) /= sum;
    }
    return rig;
}

TEST(Blend, FrameKernelMatchesTheDenseBlend) {
    // The vertex counts are mostly no multiple of 8 or 16, the floats in an AVX2 or AVX-512
    // register, so leftovers get tested too. Two rigs have more than 256 bones, and one has a
    // single vertex.
    struct Case {
        int nb, nv, perVertex;
        float threshold;
        bool distinct;
    } cases[] = {{1, 9, 1, 0.0f, false},    {2, 40, 2, 0.0f, false},   {4, 100, 3, 0.01f, false},
                 {7, 63, 4, 0.3f, false},   {64, 257, 4, 0.0f, false}, {64, 100, 8, 0.1f, false},
                 {16, 50, 16, 0.0f, false}, {64, 301, 4, 0.0f, true},  {5, 77, 4, 0.0f, true},
                 {9, 40, 3, 0.0f, true},    {9, 41, 2, 0.0f, true},    {30, 33, 6, 0.0f, true},
                 {3, 1, 1, 0.0f, true},     {300, 90, 4, 0.0f, true},  {257, 70, 5, 0.0f, false}};
    for (const Case& c : cases) {
        const Rig rig =
            randomRig(uint32_t(c.nb * 7919 + c.nv), c.nb, c.nv, c.perVertex, c.distinct);
        const Rig::Result dense = rig.dense(c.threshold);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(testing::Message()
                         << simdLevelName(level) << " " << c.nb << " bones, " << c.perVertex
                         << " per vertex, threshold " << c.threshold);
            // The dense kernel receives both matrix sets while the frame kernel receives their
            // product, so the results differ by rounding and need a tolerance.
            expectSame(rig.frame(c.threshold, level), dense, 2e-4f);
        }
    }
}

TEST(Blend, UnmovedBonesGiveTheSourceBack) {
    Rig rig = randomRig(99, 5, 60, 3);
    // Only the boxes are replaced here; the matrices still describe the old current boxes until
    // finish() rebuilds them. The weights add up to 1 per vertex, so blending bones that did not
    // move must return the source point.
    rig.current = rig.bind;
    rig.finish();
    for (SimdLevel level : levels()) {
        const Rig::Result r = rig.frame(0.0f, level);
        for (int v = 0; v < rig.nv; ++v) {
            // Vertices without a bone still hold the prefilled value, not their source position.
            if (!r.deformed[size_t(v)]) continue;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(r.positions[size_t(v)][i], rig.source[size_t(v)][i], 1e-4f) << v;
        }
    }
}

TEST(Blend, StretchedBoneStretchesItsVerticesAlongItsAxis) {
    Rig rig;
    const Affine34 f = frameZ(0.6f, P(2, 1, 0));
    // Both boxes share one frame and differ only in the x half size, 1 against 2. Local x 0.8 is
    // 0.8 of the bind half size, so it lands at 0.8 * 2 = 1.6, while y and z stay.
    rig.addBone(Box{f, P(1, 0.5f, 0.5f)}, Box{f, P(2, 0.5f, 0.5f)});
    Vec3 p;
    transformPoint(f, P(0.8f, 0.3f, -0.2f), p); // local (0.8, 0.3, -0.2)
    rig.source = {p};
    rig.finish();
    rig.w(0, 0) = 1.0f;
    Vec3 expected;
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
    // Keeping both bones gives 0.5 + 0.6 * 10 - 0.4 * 10 = 2.5. Dropping bone 1 must raise bone 0
    // to full weight, giving 10.5; without rescaling it would be 0.6 * 10.5 = 6.3. A weight equal
    // to the tolerance is dropped (40), one just above it stays (39), and 100 or more is expected
    // to drop nothing.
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
        // Flag 0 for vertex 1 must have been written, as the flags start at 7, yet its position is
        // left alone. A caller with a separate target therefore has to fill in such vertices
        // itself.
        EXPECT_EQ(r.deformed, (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(r.positions[1], P(UNTOUCHED, UNTOUCHED, UNTOUCHED));
        EXPECT_NEAR(r.positions[0].x, 5.0f, 1e-6f);
    }
    const Rig::Result d = rig.dense(0.0f);
    EXPECT_EQ(d.deformed, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(d.positions[1], P(UNTOUCHED, UNTOUCHED, UNTOUCHED));
}

TEST(Blend, StridedSourceAndTarget) {
    Rig rig = randomRig(5, 3, 20, 2);
    const Rig::Result packed = rig.frame(0.0f, SimdLevel::best);
    // Strides count floats, not bytes: each source point takes 5 and each target point 4, which
    // leaves one float per target point to catch writes that run past z.
    std::vector<float> src(size_t(rig.nv) * 5, 0.0f), dst(size_t(rig.nv) * 4, UNTOUCHED);
    for (int v = 0; v < rig.nv; ++v)
        for (int i = 0; i < 3; ++i) src[size_t(v * 5 + i)] = rig.source[size_t(v)][i];
    BlendList list;
    ASSERT_TRUE(buildBlendList(list, rig.weights.data(), rig.nv, rig.nb, 0.0f));
    BoneMatrices mats;
    ASSERT_TRUE(
        premultiplyBoneMatrices(mats, rig.currentMatrices.data(), rig.bindInverses.data(), rig.nb));
    for (SimdLevel level : levels()) {
        BlendJob job;
        job.vertexCount = rig.nv;
        job.source = src.data();
        job.sourceStride = 5;
        job.target = dst.data();
        job.targetStride = 4;
        job.list = &list;
        job.boneMatrices = mats.matrices();
        job.boneCount = rig.nb;
        job.simd = level;
        ASSERT_TRUE(job.run());
        for (int v = 0; v < rig.nv; ++v) {
            EXPECT_EQ(dst[size_t(v * 4 + 3)], UNTOUCHED); // the gap is never written
            if (!packed.deformed[size_t(v)]) continue;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(dst[size_t(v * 4 + i)], packed.positions[size_t(v)][i], 1e-5f);
        }
    }
}

TEST(Blend, InPlaceGivesWhatASeparateTargetGets) {
    for (bool distinct : {false, true}) {
        Rig rig = randomRig(12, 6, 45, 4, distinct);
        BlendList list;
        ASSERT_TRUE(buildBlendList(list, rig.weights.data(), rig.nv, rig.nb, 0.0f));
        BoneMatrices mats;
        ASSERT_TRUE(premultiplyBoneMatrices(mats, rig.currentMatrices.data(),
                                            rig.bindInverses.data(), rig.nb));
        for (SimdLevel level : levels()) {
            const Rig::Result apart = rig.frame(0.0f, level);
            // Each level needs a fresh copy, because the run overwrites its own source.
            std::vector<Point3> points = rig.source;
            BlendJob job;
            job.vertexCount = rig.nv;
            job.source = &points[0].x;
            job.target = &points[0].x;
            job.list = &list;
            job.boneMatrices = mats.matrices();
            job.boneCount = rig.nb;
            job.simd = level;
            ASSERT_TRUE(job.run());
            // The comparison has no tolerance, since both runs use the same level and the same
            // inputs. A kernel that stored a result before reading all the source points it still
            // needs would differ here.
            for (int v = 0; v < rig.nv; ++v)
                EXPECT_EQ(points[size_t(v)], apart.deformed[size_t(v)] ? apart.positions[size_t(v)]
                                                                       : rig.source[size_t(v)])
                    << simdLevelName(level) << " vertex " << v;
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
    // One point more than the list covers, so the buffers do fit the vertex count asked for and
    // the list is the only thing that disagrees.
    std::vector<Point3> out(size_t(rig.nv) + 1);
    BlendJob job;
    job.vertexCount = rig.nv + 1;
    job.source = &out[0].x;
    job.target = &out[0].x;
    job.list = &list;
    job.boneMatrices = mats.matrices();
    job.boneCount = rig.nb;
    EXPECT_FALSE(job.run());
    // The vertex count is put right again so that the second refusal can only come from the bone
    // count.
    job.vertexCount = rig.nv;
    job.boneCount = rig.nb - 1; // fewer matrices than the list's bones
    EXPECT_FALSE(job.run());
}

} // namespace
