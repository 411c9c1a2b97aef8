// Weights: the raw influence of a bone, the per-vertex rules (exclusion, forced weights, the
// single included bone, normalisation), colours, the vectorised kernel against the plain
// formula, the modifier's table and the blend list built from it.
#include "engine/influence.h"
#include "engine/skinstate.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace foundation;
using namespace engine;

using namespace fixtures;

namespace {

// Half size of a box two units wide, passed to makeBone wherever a test wants a surface one unit
// from the centre along the axes.
const Point3 UNIT(1, 1, 1);

// Scalar comes first and needs no check; the wider levels join when the processor supports them.
// The parameterised weight rules and the kernel comparison both take their levels from here, so
// the number of cases depends on the machine.
std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> out{SimdLevel::scalar};
    if (simdSupported(SimdLevel::avx2)) out.push_back(SimdLevel::avx2);
    if (simdSupported(SimdLevel::avx512)) out.push_back(SimdLevel::avx512);
    return out;
}

TEST(BoneInfluence, OneAtTheGrownSurfaceAndFallingOffOutside) {
    const Box box{frameAt(P(0, 0, 0)), P(1, 1, 1)};
    EXPECT_NEAR(boneInfluence(box, P(1, 0, 0), 1.0f, 0.0f), 1.0, 1e-6);
    // One unit outside at falloff distance 1: the exponent drops by 3.1 for one falloff distance,
    // so the result is exp(-3.1), about 0.045.
    EXPECT_NEAR(boneInfluence(box, P(0, 2, 0), 1.0f, 0.0f), std::exp(-3.1), 1e-6);
    // Strength 1 grows the surface by 0.13 x diameter 2.
    EXPECT_NEAR(boneInfluence(box, P(1.26f, 0, 0), 1.0f, 1.0f), 1.0, 1e-5);
    // Beyond 12 / 3.1 falloff distances outside: exactly 0.
    EXPECT_EQ(boneInfluence(box, P(0, 0, 1 + 3.9f), 1.0f, 0.0f), 0.0);
    // 3.8 x 3.1 = 11.78 stays under the cut of 12, while 3.9 x 3.1 = 12.09 above is past it; the
    // two points bracket the edge.
    EXPECT_GT(boneInfluence(box, P(0, 0, 1 + 3.8f), 1.0f, 0.0f), 0.0);
    // Deep inside: capped at exp(12).
    EXPECT_EQ(boneInfluence(box, P(0.01f, 0, 0), 0.01f, 0.0f), std::exp(12.0));
}

TEST(BoneInfluence, CentrePointAndNegativeStrength) {
    const Box box{frameZ(0.4f, P(3, 4, 5)), P(2, 1, 0.5f)};
    EXPECT_EQ(boneInfluence(box, P(3, 4, 5), 1.0f, 1.0f), std::exp(12.0));
    EXPECT_EQ(boneInfluence(box, P(3, 4, 5), 3.1f, 1.0f), std::exp(12.0));
    EXPECT_DOUBLE_EQ(boneInfluence(box, P(3, 4, 5), 6.2f, 1.0f), std::exp(37.2 / double(6.2f)));
    const Point3 p(6, 1, 7);
    // A negative strength gives exactly the result of strength 0, so it never shrinks the surface.
    // The point is outside the box, where the growth from a positive strength raises the
    // influence.
    EXPECT_EQ(boneInfluence(box, p, 2.0f, -3.0f), boneInfluence(box, p, 2.0f, 0.0f));
    EXPECT_LT(boneInfluence(box, p, 2.0f, 0.0f), boneInfluence(box, p, 2.0f, 0.5f));
}

// One vertex at the origin; the bones are unit spheres (strength 0, falloff distance 1) placed
// so that their raw influences on it are the given values (1 at the surface, 3 inside).
std::unique_ptr<BoneRecord> boneWithInfluence(double influence) {
    // Inverts exp(3.1 x depth). Influence 1 gives depth 0 and a centre at x = -1, so the origin
    // lies on the surface; influence 3 gives depth 0.354 and a centre at x = -0.646. The influence
    // must be above 0 for the logarithm and below exp(3.1), about 22, to keep the centre on the
    // negative side of the origin.
    const double depth = std::log(influence) / 3.1; // how far inside the surface
    return makeBone(frameAt(P(float(-(1.0 - depth)), 0, 0)), UNIT, 1.0f, 0.0f);
}

struct WeightCase {
    const char* what;
    std::vector<double> influences; // raw influence of each bone on the vertex
    // Bit 0x80 means the vertex is included, and the low seven bits then hold a forced percentage,
    // 0 meaning computed. Without that bit the bone is excluded whatever the low bits say, as 0x7F
    // in the table shows.
    std::vector<uint8_t> states;    // state byte of each bone for the vertex
    std::vector<float> weights;     // expected
};

class WeightRules : public testing::TestWithParam<SimdLevel> {};

TEST_P(WeightRules, Examples) {
    // Forced shares are taken first and computed bones divide what remains by raw influence: 40 %
    // forced leaves 0.6, split 3 to 1 into 0.45 and 0.15. When the forced shares reach 100 %, or
    // no computed bone is left, they are scaled to a sum of 1: 60 + 60 become 0.5 each, 10 + 30
    // become 0.25 and 0.75.
    const WeightCase cases[] = {
        {"one included bone forced 30 % takes all", {1, 1}, {0x80 | 30, 0x00}, {1, 0}},
        {"60 % + 60 % leave nothing to the computed bone",
         {1, 1, 1},
         {0x80 | 60, 0x80 | 60, 0x80},
         {0.5f, 0.5f, 0}},
        {"40 % forced, computed 3 and 1 share the rest",
         {1, 3, 1},
         {0x80 | 40, 0x80, 0x80},
         {0.4f, 0.45f, 0.15f}},
        {"all excluded", {1, 3}, {0x00, 0x7F}, {0, 0}},
        {"forced 0 counts as computed", {3, 1}, {0x80, 0x80}, {0.75f, 0.25f}},
        {"forced weights alone fill the vertex",
         {1, 1, 1},
         {0x80 | 10, 0x80 | 30, 0x00},
         {0.25f, 0.75f, 0}},
        {"100 % exactly leaves computed bones out",
         {1, 1, 1},
         {0x80 | 50, 0x80 | 50, 0x80},
         {0.5f, 0.5f, 0}},
    };
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<BoneRecord>> bones;
        for (size_t b = 0; b < c.influences.size(); ++b) {
            bones.push_back(boneWithInfluence(c.influences[b]));
            bones.back()->vertexStates = {c.states[b]};
        }
        const engine::Vec3f origin(0, 0, 0);
        // Checks the premise before the rules: if a placed bone did not have the influence named
        // in the table, a wrong weight below would say nothing about the rules.
        for (size_t b = 0; b < c.influences.size(); ++b)
            ASSERT_NEAR(boneInfluence(bones[b]->bindBox(), origin, 1, 0), c.influences[b], 1e-5);
        // -7 can not be a weight, so an entry the kernel leaves unwritten fails the comparison.
        std::vector<float> w(bones.size(), -7.0f);
        uint32_t color = 0xDEADBEEF;
        InfluenceJob job;
        job.vertexCount = 1;
        job.boneCount = int(bones.size());
        job.positions = &origin;
        job.bones = bones.data();
        job.weights = w.data();
        job.colorsOut = &color;
        job.simd = GetParam();
        ASSERT_TRUE(job.run());
        for (size_t b = 0; b < w.size(); ++b) EXPECT_NEAR(w[b], c.weights[b], 2e-6) << b;
        // The plain formula must meet the same table, to a tighter tolerance than the kernel,
        // since the kernel test further down takes it as the expected result.
        ASSERT_TRUE(job.runReference());
        for (size_t b = 0; b < w.size(); ++b) EXPECT_NEAR(w[b], c.weights[b], 1e-6) << b;
    }
}

// The level's name becomes part of the test name, so simdLevelName must give distinct names of
// letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Levels, WeightRules, testing::ValuesIn(levels()),
                         [](const auto& level) { return simdLevelName(level.param); });

// Colours are mixed per channel in sixteenths, with k = 64 x weight and 16 steps to a segment.
// Weight 0.9375 gives k = 60, 12 steps past the stop at 0.75: green (255 x 4 + 128 x 12) >> 4 =
// 159, or 0x9F. The fifth colour is approached but not reached: weight 1 jumps to the sixth. A
// weight of -1 selects the excluded colour, while -0.2 is held at the first stop and 7 at the
// last.
TEST(GradientColor, SegmentsOfTheGradient) {
    InfluenceColors c;
    c.excludedColor = 0x00ABCDEF;
    c.gradientColors = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0080FF, 0x0000FF};
    struct Case {
        float w;
        uint32_t color;
    } cases[] = {
        {-1.0f, 0x00ABCDEF},   {-0.2f, 0xFF0000},  {0.0f, 0xFF0000},    {0.25f, 0xFFFF00},
        {0.5f, 0x00FF00},      {0.75f, 0x00FFFF},  {0.9375f, 0x009FFF}, {1.0f, 0x0000FF},
        {7.0f, 0x0000FF},      {0.125f, 0xFF7F00}, // half way from blue to cyan: (255 * 8) >> 4
        {0.984375f, 0x0087FF},                     // k = 63: green (255 x 1 + 128 x 15) >> 4 = 135
    };
    for (const Case& k : cases) EXPECT_EQ(gradientColor(c, k.w), k.color) << k.w;
}

// A skin of random boxes and positions with exclusions and forced weights.
struct RandomSkin {
    std::vector<std::unique_ptr<BoneRecord>> bones;
    std::vector<engine::Vec3f> positions;
};

// Needs at least one bone and one vertex, because the last step writes position 0 from bone 0. The
// numbers come from one generator, so adding or removing a draw changes everything drawn after it.
RandomSkin randomSkin(uint32_t seed, int nb, int nv, bool states) {
    Lcg r(seed);
    RandomSkin s;
    for (int b = 0; b < nb; ++b) {
        Point3 c(r.uniform(-5, 5), r.uniform(-5, 5), r.uniform(-5, 5));
        Point3 h(r.uniform(0.2f, 2), r.uniform(0.2f, 2), r.uniform(0.2f, 2));
        s.bones.push_back(
            makeBone(frameZ(r.uniform(-3, 3), c), h, r.uniform(0.5f, 6), r.uniform(-0.5f, 2)));
        if (states) {
            auto& st = s.bones.back()->vertexStates;
            // The length is drawn from 0 to nv, so a bone may have fewer state bytes than there
            // are vertices, and kernel and plain formula must agree on the vertices past the end.
            st.resize(size_t(r.next() % uint32_t(nv + 1)), 0x80);
            for (auto& byte : st) {
                uint32_t k = r.next() % 10;
                // About one byte in ten excludes the vertex, one in ten forces 1 to 70 %, and the
                // rest are computed. Two forced bones on a vertex can therefore pass 100 %, which
                // brings in the scaling of forced weights.
                byte = k == 0 ? 0x00 : k == 1 ? uint8_t(0x80 | (1 + r.next() % 70)) : 0x80;
            }
        }
    }
    for (int v = 0; v < nv; ++v)
        s.positions.emplace_back(r.uniform(-8, 8), r.uniform(-8, 8), r.uniform(-8, 8));
    s.positions[0] = getOrigin(s.bones[0]->bindFrame); // one vertex at a box centre
    return s;
}

TEST(InfluenceKernel, MatchesThePlainFormulaAtEveryLevel) {
    struct Case {
        // Vertex counts 5, 70, 131 and 97 are multiples of neither 8 nor 16, the floats held by an
        // AVX2 and an AVX-512 register, so leftovers are covered as well as full blocks.
        int nb, nv;
        bool states;
    } cases[] = {{1, 5, false}, {3, 70, true}, {4, 200, false}, {13, 131, true}, {64, 97, true}};
    for (const Case& c : cases) {
        RandomSkin s = randomSkin(uint32_t(c.nb * 1000 + c.nv), c.nb, c.nv, c.states);
        s.bones[size_t(c.nb / 2)].reset(); // an empty entry
        // With one bone, c.nb / 2 is 0 and the reset above has emptied the only entry; it is
        // filled again because the next line dereferences bone 0.
        if (c.nb == 1) s.bones[0] = makeBone(frameAt(P(0, 0, 0)), UNIT);
        s.bones[0]->flags |= SELECTED_FLAG;
        InfluenceJob job;
        job.vertexCount = c.nv;
        job.boneCount = c.nb;
        job.positions = s.positions.data();
        job.bones = s.bones.data();
        job.colorTarget = COLOR_BY_STRONGEST;
        // Weights are stored vertex by vertex: bone b of vertex v is at v x nb + b, and the empty
        // entry keeps its column.
        std::vector<float> expected(size_t(c.nb * c.nv)), got(expected.size());
        std::vector<uint32_t> expectedColors(size_t(c.nv)), gotColors(size_t(c.nv));
        // The plain formula runs once, and the same job is then reused with new output buffers and
        // a level, so the inputs of both sides are identical.
        job.weights = expected.data();
        job.colorsOut = expectedColors.data();
        ASSERT_TRUE(job.runReference());
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(testing::Message() << simdLevelName(level) << " " << c.nb << "x" << c.nv);
            // Refilled for each level, so that weights left over from the previous level can not
            // pass for this one's.
            std::fill(got.begin(), got.end(), -99.0f);
            job.weights = got.data();
            job.colorsOut = gotColors.data();
            job.simd = level;
            ASSERT_TRUE(job.run());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], expected[i], 2e-5f) << "vertex " << i / size_t(c.nb);
            for (int v = 0; v < c.nv; ++v) {
                // Colours agree unless the two strongest weights are within rounding.
                const float* row = expected.data() + size_t(v * c.nb);
                std::vector<float> sorted(row, row + c.nb);
                std::sort(sorted.rbegin(), sorted.rend());
                // A vertex excluded from all bones has only zero weights and is skipped here too.
                // The count is tested first because a single bone has no second weight to compare.
                if (c.nb > 1 && sorted[0] - sorted[1] < 1e-4f) continue;
                EXPECT_EQ(gotColors[size_t(v)], expectedColors[size_t(v)]) << v;
            }
        }
    }
}

// A bound state of three bones on four vertices.
void bindThreeBones(SkinState& s) {
    std::vector<std::unique_ptr<BoneRecord>> bones;
    bones.push_back(makeBone(frameAt(P(0, 0, 0)), UNIT));
    bones.push_back(makeBone(frameAt(P(4, 0, 0)), UNIT));
    bones.push_back(makeBone(frameAt(P(0, 4, 0)), UNIT));
    // Distinct saved colours let a vertex colour tell which bone was picked.
    bones[0]->savedColor = 0x000011;
    bones[1]->savedColor = 0x000022;
    bones[2]->savedColor = 0x000033;
    bindSkin(*s.skinData, std::move(bones), {P(0, 0, 0), P(4, 0, 0), P(0, 4.5f, 0), P(9, 9, 9)});
}

TEST(ComputeInfluence, ColoursByStrongestSelectedOrTargetBone) {
    SkinState s;
    bindThreeBones(s);
    SkinData& d = *s.skinData;
    d.bones[1]->flags |= SELECTED_FLAG;
    setVertexIncluded(*d.bones[1], 1, false); // vertex 1 sits on bone 1 but is excluded from it
    // Vertex 3 is out of reach in any case; the exclusion is what makes the excluded colour the
    // expected one when a single bone is shown.
    for (auto& b : d.bones) setVertexIncluded(*b, 3, false);

    // Sizes of -1 or 0 are accepted here as no demand on the skin; the next test shows that
    // positive sizes differing from its 3 bones and 4 vertices make the call return 0.
    ASSERT_EQ(computeInfluence(s, -1, -1, COLOR_BY_STRONGEST), 1);
    const InfluenceTable* t = s.influenceTable.get();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->matches(3, 4));
    EXPECT_EQ(t->colors()[0], 0x000011u);
    // Bone 0 is 3 units away from vertex 1 and still gives exp(-9.3); bone 2 is about 4.66 away,
    // past the cut, and gives 0. Normalising lifts bone 0 to the whole weight.
    EXPECT_EQ(t->colors()[1], 0x000011u); // bone 1 excluded, bone 0 next strongest
    EXPECT_EQ(t->colors()[2], 0x000033u);
    EXPECT_EQ(t->colors()[3], 0x000011u); // all excluded: bone 0
    for (int b = 0; b < 3; ++b) EXPECT_EQ(t->weight(3, b), 0.0f);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(t->deformed()[v], 0);

    // The only selected bone: gradient of its weight, excluded colour where excluded.
    ASSERT_EQ(computeInfluence(s, 0, 0, COLOR_BY_SELECTION), 1);
    // The table belongs to the state and a successful call may replace it, so the pointer is read
    // again after each one.
    t = s.influenceTable.get();
    EXPECT_EQ(t->colors()[1], s.excludedColor);
    EXPECT_EQ(t->colors()[0], gradientColor(s, t->weight(0, 1)));
    // Two selected bones: strongest-bone colouring, selected bones in the selection colour.
    d.bones[2]->flags |= SELECTED_FLAG;
    ASSERT_EQ(computeInfluence(s, 0, 0, COLOR_BY_SELECTION), 1);
    t = s.influenceTable.get();
    EXPECT_EQ(t->colors()[2], s.selectedBonesColor);
    EXPECT_EQ(t->colors()[0], 0x000011u);
    // A target bone.
    ASSERT_EQ(computeInfluence(s, 0, 0, 0), 1);
    t = s.influenceTable.get();
    EXPECT_EQ(t->colors()[3], s.excludedColor);
    EXPECT_EQ(t->colors()[2], gradientColor(s, t->weight(2, 0)));
}

TEST(ComputeInfluence, FailsWithoutTouchingTheTableWhenNotBound) {
    SkinState s;
    EXPECT_EQ(computeInfluence(s, 0, 0, -1), 0);
    bindThreeBones(s);
    ASSERT_EQ(computeInfluence(s, 0, 0, -1), 1);
    // Kept to compare identity: the three failing calls below must leave this very table in place,
    // even the one after unbind.
    InfluenceTable* before = s.influenceTable.get();
    EXPECT_EQ(computeInfluence(s, 3, 5, -1), 0); // other vertex count
    EXPECT_EQ(computeInfluence(s, 2, 4, -1), 0); // other bone count
    s.skinData->unbind();
    EXPECT_EQ(computeInfluence(s, 0, 0, -1), 0);
    EXPECT_EQ(s.influenceTable.get(), before);
}

// The list read back vertex by vertex, the last weight made as the kernels make it; padding (the
// last bone repeated at weight 0) left out.
struct VertexBlend {
    std::vector<int> bones;
    std::vector<float> weights;
};
std::vector<VertexBlend> readBack(const BlendList& list) {
    std::vector<VertexBlend> out;
    size_t b = 0, w = 0;
    for (const BlendRun& run : list.runs) {
        EXPECT_GE(run.length, 1);
        for (int i = 0; i < run.length; ++i) {
            VertexBlend vb;
            float rest = 1.0f;
            const int last = list.bone(b + size_t(run.count) - 1);
            for (int k = 0; k < run.count; ++k) {
                const int bone = list.bone(b++);
                const float weight = k + 1 < run.count ? list.weights[w++] : rest;
                rest -= weight;
                if (k + 1 < run.count && bone == last) {
                    EXPECT_EQ(weight, 0.0f);
                    continue;
                }
                vb.bones.push_back(bone);
                vb.weights.push_back(weight);
            }
            out.push_back(vb);
        }
    }
    return out;
}

TEST(BlendList, RenormalisedBonesAboveTheThreshold) {
    // Rows: 0.6/0.4, 0.3/0.3/0.4, all zero, 0.5/0.5.
    const float w[] = {0.6f, 0.4f, 0.0f, 0.3f, 0.3f, 0.4f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f};
    struct Case {
        float threshold;
        std::vector<std::vector<int>> bones; // per vertex
        std::vector<int32_t> deformed;
    } cases[] = {
        {0.0f, {{0, 1}, {0, 1, 2}, {}, {0, 2}}, {1, 1, 0, 1}},
        {0.5f, {{0}, {}, {}, {}}, {1, 0, 0, 0}}, // at the threshold is skipped
        {0.35f, {{0, 1}, {2}, {}, {0, 2}}, {1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        BlendList list;
        ASSERT_TRUE(buildBlendList(list, w, 4, 3, c.threshold));
        EXPECT_TRUE(list.matches(3, 4, c.threshold));
        const std::vector<VertexBlend> got = readBack(list);
        ASSERT_EQ(got.size(), 4u);
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(got[size_t(v)].bones, c.bones[size_t(v)]) << v;
            // The divisor is the sum of the kept weights alone, so it must be complete before the
            // second loop. At threshold 0.5 vertex 0 keeps 0.6, and 0.6 / 0.6 gives bone 0 the
            // full weight.
            float sum = 0;
            for (size_t k = 0; k < got[size_t(v)].bones.size(); ++k) {
                const float raw = w[size_t(v * 3 + got[size_t(v)].bones[k])];
                sum += raw;
                EXPECT_GT(got[size_t(v)].weights[k], 0.0f);
            }
            for (size_t k = 0; k < got[size_t(v)].bones.size(); ++k)
                EXPECT_NEAR(got[size_t(v)].weights[k],
                            w[size_t(v * 3 + got[size_t(v)].bones[k])] / sum, 1e-6f);
        }
        // Filled with 7 so that the zeros, too, have to be written.
        std::vector<int32_t> flags(4, 7);
        writeDeformedFlags(list, flags.data());
        EXPECT_EQ(flags, c.deformed);
    }
}

TEST(BlendList, RunsJoinVerticesWithTheSameCountUpToTheirLengthLimit) {
    const int nv = 70000;
    std::vector<float> w(size_t(nv) * 2, 0.0f);
    // Vertices 3 and 4 follow bone 1 and the others bone 0. A run depends on the number of bones,
    // not on which they are, so this change must not split it.
    for (int v = 0; v < nv; ++v) w[size_t(v) * 2 + (v >= 3 && v < 5 ? 1 : 0)] = 1.0f;
    w[10 * 2] = 0.0f; // vertex 10 has no bone
    BlendList list;
    ASSERT_TRUE(buildBlendList(list, w.data(), nv, 2, 0.0f));
    ASSERT_EQ(list.runs.size(), 4u);
    EXPECT_EQ(list.runs[0].count, 1);
    EXPECT_EQ(list.runs[0].length, 10); // bones 0 and 1 alike: one bone each
    EXPECT_EQ(list.runs[1].count, 0);
    EXPECT_EQ(list.runs[1].length, 1);
    EXPECT_EQ(list.runs[2].length, 65535);
    // Eleven vertices precede the long run and 65535 fill it, which leaves 4454 for the last.
    EXPECT_EQ(list.runs[3].length, nv - 11 - 65535);
    // With one bone per vertex, entry i belongs to vertex i up to the empty vertex 10, which
    // stores none.
    EXPECT_EQ(list.bone(3), 1);
    EXPECT_EQ(list.bone(5), 0);
}

// Vertices of 1 to 3 bones in runs shorter than 8 are stored with four (padding the kernels add
// as nothing): counts that change from vertex to vertex make one run; 8 alike stay their own.
TEST(BlendList, ShortRunsOfFewBonesAreStoredAsFour) {
    const std::vector<int> counts = {1, 2, 3, 2, 4, 1, 1, 1, 1, 1, 1, 1, 1, 2, 5, 3, 3};
    const int nb = 6, nv = int(counts.size());
    std::vector<float> w(size_t(nv) * nb, 0.0f);
    // Odd vertices start at bone 1, so neighbours with equal counts still use different bones, and
    // six columns hold the largest case. The raw weights 1, 2, 3 and so on do not sum to 1; the
    // list has to normalise them.
    for (int v = 0; v < nv; ++v)
        for (int k = 0; k < counts[size_t(v)]; ++k)
            w[size_t(v) * nb + size_t(k + v % 2)] = 1.0f + k;
    BlendList list;
    ASSERT_TRUE(buildBlendList(list, w.data(), nv, nb, 0.0f));
    std::vector<std::pair<int, int>> runs; // count, length
    for (const BlendRun& r : list.runs) runs.emplace_back(r.count, r.length);
    // Counts 1, 2, 3, 2 are padded and join the vertex with 4; the eight single-bone vertices
    // reach the limit and stay at 1; the lone 2 is padded; 5 is above four and kept as it is; the
    // last two 3s are padded together.
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{4, 5}, {1, 8}, {4, 1}, {5, 1}, {4, 2}}));
    const std::vector<VertexBlend> got = readBack(list);
    ASSERT_EQ(got.size(), size_t(nv));
    for (int v = 0; v < nv; ++v) {
        std::vector<int> bones;
        for (int k = 0; k < counts[size_t(v)]; ++k) bones.push_back(k + v % 2);
        EXPECT_EQ(got[size_t(v)].bones, bones) << v;
        float sum = 0;
        for (float x : got[size_t(v)].weights) sum += x;
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << v;
    }
}

TEST(BlendList, TooManyBonesForTheListLeaveTheDenseBlend) {
    const int nb = MAX_BLEND_LIST_BONES + 1;
    std::vector<float> w(size_t(nb), 0.0f);
    w[size_t(nb - 1)] = 1.0f;
    BlendList list;
    EXPECT_FALSE(buildBlendList(list, w.data(), 1, nb, 0.0f));
    EXPECT_FALSE(list.built);
    // Starting one float later drops the first column, so the weight of 1 now belongs to the
    // highest bone the list can hold. The same list object is usable after the failed build.
    EXPECT_TRUE(buildBlendList(list, w.data() + 1, 1, nb - 1, 0.0f));
}

TEST(BlendList, CountsMadeWithTheWeightsGiveTheSameList) {
    for (int tolerance : {0, 1, 30}) {
        SkinState s;
        RandomSkin r = randomSkin(uint32_t(77 + tolerance), 9, 150, true);
        bindSkin(*s.skinData, std::move(r.bones), {r.positions.begin(), r.positions.end()});
        // Must be set before computeInfluence, which builds the table's list for the threshold of
        // this tolerance.
        s.tolerancePercent = tolerance;
        ASSERT_EQ(computeInfluence(s, 0, 0, COLOR_BY_SELECTION), 1);
        const InfluenceTable& t = *s.influenceTable;
        BlendList direct;
        ASSERT_TRUE(buildBlendList(direct, t.weights(), 150, 9, deformThreshold(tolerance)));
        ASSERT_TRUE(t.blendList.built);
        // Compared vertex by vertex, without padding, so the two lists may be cut into runs
        // differently. The weights must be equal to the last bit.
        const std::vector<VertexBlend> a = readBack(t.blendList), b = readBack(direct);
        ASSERT_EQ(a.size(), b.size());
        for (size_t v = 0; v < a.size(); ++v) {
            EXPECT_EQ(a[v].bones, b[v].bones) << tolerance << " " << v;
            EXPECT_EQ(a[v].weights, b[v].weights) << tolerance << " " << v;
        }
    }
}

TEST(BlendList, RebuiltWhenTheThresholdChangesAndTheTableFlagsFollow) {
    SkinState s;
    bindThreeBones(s);
    ASSERT_EQ(computeInfluence(s, 0, 0, -1), 1);
    InfluenceTable& t = *s.influenceTable;
    EXPECT_TRUE(t.blendList.matches(3, 4, 0.01f)); // built for the default tolerance of 1 %
    for (int v = 0; v < 4; ++v) EXPECT_EQ(t.deformed()[v], 0); // until a frame asks
    const BlendList* list = currentBlendList(t, 0.5f);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->matches(3, 4, 0.5f));
    const std::vector<VertexBlend> got = readBack(*list);
    // Vertex 0 sits at bone 0's centre: bone 0 alone is above one half.
    EXPECT_EQ(got[0].bones, std::vector<int>{0});
    // Exact equality holds because a single bone stores no weight and takes the untouched rest of
    // 1.
    EXPECT_EQ(got[0].weights, std::vector<float>{1.0f});
    EXPECT_TRUE(got[3].bones.empty()); // far from every bone: not moved
    EXPECT_EQ(t.deformed()[0], 1);
    EXPECT_EQ(t.deformed()[3], 0);
    // Another threshold: a new list, and the flags are written again from it.
    t.deformed()[0] = 0;
    // The flag cleared by hand just above must come back as 1, which shows that the new threshold
    // rewrites the flags and does not only rebuild the list.
    list = currentBlendList(t, 0.0f);
    ASSERT_NE(list, nullptr);
    std::vector<int32_t> expected(4, 7);
    writeDeformedFlags(*list, expected.data());
    EXPECT_EQ(std::vector<int32_t>(t.deformed(), t.deformed() + 4), expected);
    EXPECT_EQ(t.deformed()[0], 1);
}

} // namespace
