// The two Blend smoothing methods: passes and progress, the geometric behaviour of each method
// on small meshes, masks and the frozen boundary, and agreement with a plain step-by-step
// version on an irregular mesh.
#include "blend/blendmesh.h"

#include "passdata.h"
#include "testmeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace blend;

using namespace blendtest;

namespace {

using Calls = std::vector<std::pair<int, int>>;
Calls progressCalls;
void recordProgress(int done, int total) {
    progressCalls.emplace_back(done, total);
}

using SmoothFn = void (*)(BlendMesh&, float, bool, const uint8_t*, BlendProgressFn);

struct Method {
    const char* name;
    SmoothFn smooth;
    bool concave;
};
const Method METHODS[] = {{"concave", smoothConcaveZones, true},
                          {"neighbours", smoothByNeighbours, false}};

// A bumpy grid with creases, dents and bulges, which both methods move.
std::unique_ptr<BlendMesh> makeBumpyGrid(int n = 6) {
    return makeGrid(n, n, [](int i, int j) {
        return 0.3f * std::sin(1.7f * float(i)) * std::cos(1.3f * float(j)) + 0.05f * float(i);
    });
}

// Bit for bit: the kernels form every product, sum and quotient as the steps do.
void expectSamePositions(const BlendMesh& a, const BlendMesh& b, const char* what) {
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    for (int32_t i = 0; i < a.vertexCount; ++i) {
        EXPECT_EQ(a.positions[i].x, b.positions[i].x) << what << ", vertex " << i;
        EXPECT_EQ(a.positions[i].y, b.positions[i].y) << what << ", vertex " << i;
        EXPECT_EQ(a.positions[i].z, b.positions[i].z) << what << ", vertex " << i;
    }
}

float distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

class Smoothing : public ::testing::Test {
protected:
    void SetUp() override { progressCalls.clear(); }
};

// ---- Passes and progress ---------------------------------------------------------------------

TEST_F(Smoothing, NoPositiveTensionLeavesTheMeshAndMakesNoProgressCall) {
    const float tensions[] = {0.0f, -1.5f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    for (const Method& m : METHODS)
        for (float t : tensions) {
            auto mesh = makeBumpyGrid();
            const auto before = positionsOf(*mesh);
            m.smooth(*mesh, t, true, nullptr, recordProgress);
            EXPECT_EQ(positionsOf(*mesh), before) << m.name << ", tension " << t;
            EXPECT_TRUE(progressCalls.empty()) << m.name << ", tension " << t;
        }
}

TEST_F(Smoothing, TensionGivesWholePassesAndAFractionalOneWithTheirProgressCalls) {
    // Each case: tension, method, the progress calls expected. The result must equal that of
    // running the passes one smoothing at a time (tension 1 each, then the fraction alone).
    const struct {
        float tension;
        int method;
        Calls calls;
        std::vector<float> passes;
    } cases[] = {
        {2.5f, 0, {{1, 3}, {2, 3}}, {1.0f, 1.0f, 0.5f}},
        {2.5f, 1, {{1, 3}, {2, 3}, {3, 3}}, {1.0f, 1.0f, 0.5f}},
        {3.0f, 0, {{1, 4}, {2, 4}, {3, 4}}, {1.0f, 1.0f, 1.0f}},
        {3.0f, 1, {{1, 4}, {2, 4}, {3, 4}}, {1.0f, 1.0f, 1.0f}},
        {0.25f, 0, {}, {0.25f}},
        {0.25f, 1, {{1, 1}}, {0.25f}},
    };
    for (const auto& c : cases) {
        const Method& m = METHODS[c.method];
        auto mesh = makeBumpyGrid();
        auto stepwise = copyOf(*mesh);
        progressCalls.clear();
        m.smooth(*mesh, c.tension, true, nullptr, recordProgress);
        EXPECT_EQ(progressCalls, c.calls) << m.name << ", tension " << c.tension;
        for (float p : c.passes) m.smooth(*stepwise, p, true, nullptr, nullptr);
        EXPECT_EQ(positionsOf(*mesh), positionsOf(*stepwise)) << m.name << ", " << c.tension;
    }
}

TEST_F(Smoothing, AFractionalPassMovesByThatFractionOfAFullOne) {
    // On a single-pass displacement, strength 0.5 goes half the way of strength 1.
    for (const Method& m : METHODS) {
        auto full = makeBumpyGrid();
        auto half = copyOf(*full);
        const auto start = positionsOf(*full);
        m.smooth(*full, 1.0f, true, nullptr, nullptr);
        m.smooth(*half, 0.5f, true, nullptr, nullptr);
        int moved = 0;
        for (int32_t i = 0; i < full->vertexCount; ++i) {
            const float fullStep = full->positions[i].z - start[i].z;
            EXPECT_NEAR(half->positions[i].z - start[i].z, 0.5f * fullStep, 1e-6f) << m.name;
            moved += fullStep != 0.0f;
        }
        EXPECT_GT(moved, 0) << m.name;
    }
}

TEST_F(Smoothing, ConcavePassClampsItsStrength) {
    // Above 1 acts as 1; below 0 or not a number moves nothing.
    auto reference = makeBumpyGrid();
    ASSERT_TRUE(concaveSmoothPass(*reference, nullptr, 1.0f));
    auto strong = makeBumpyGrid();
    ASSERT_TRUE(concaveSmoothPass(*strong, nullptr, 7.0f));
    EXPECT_EQ(positionsOf(*strong), positionsOf(*reference));
    for (float s : {-0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        auto mesh = makeBumpyGrid();
        const auto before = positionsOf(*mesh);
        concaveSmoothPass(*mesh, nullptr, s);
        EXPECT_EQ(positionsOf(*mesh), before) << s;
        EXPECT_FALSE(mesh->normals) << "normals are released after the pass";
    }
}

TEST_F(Smoothing, MeshesWithoutFacesOrTooFewVerticesAreLeftAlone) {
    auto noFaces = createBlendMesh(4, 0);
    auto twoVertices = makeMesh({{0, 0, 0}, {1, 0, 1}}, {{0, 1, 1}});
    EXPECT_FALSE(concaveSmoothPass(*noFaces, nullptr, 1.0f));
    EXPECT_FALSE(concaveSmoothPass(*twoVertices, nullptr, 1.0f));
    for (const Method& m : METHODS) {
        m.smooth(*noFaces, 2.0f, false, nullptr, nullptr);
        EXPECT_EQ(noFaces->vertexCount, 0);
    }
    const auto before = positionsOf(*twoVertices);
    smoothConcaveZones(*twoVertices, 2.0f, true, nullptr, nullptr);
    EXPECT_EQ(positionsOf(*twoVertices), before);
}

// ---- Concave zones ---------------------------------------------------------------------------

TEST_F(Smoothing, ConcaveFlatGridKeepsInnerVerticesAndPullsTheBorderIn) {
    // Every edge of a flat grid lies in the tangent plane, so every vertex is rising: inner
    // vertices have balanced edges and stay, border vertices move toward the inside, in plane.
    const int n = 5;
    auto mesh = makeFlatGrid(n, n);
    const auto before = positionsOf(*mesh);
    const Vec3 centre(2.0f, 2.0f, 0.0f);
    smoothConcaveZones(*mesh, 1.0f, true, nullptr, nullptr);
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        const Vec3& p = mesh->positions[v];
        EXPECT_EQ(p.z, 0.0f) << v;
        if (onGridBorder(v, n, n))
            EXPECT_LT(distance(p, centre), distance(before[v], centre) - 0.05f) << v;
        else
            EXPECT_EQ(p, before[v]) << v;
    }
}

TEST_F(Smoothing, ConcaveLeavesAClosedConvexBoxButMovesItWithFlippedFaces) {
    // All box edges go below the outward tangent planes: nothing moves. Turned inside out, every
    // edge rises and every corner moves toward the centre.
    auto box = makeBox();
    const auto before = positionsOf(*box);
    smoothConcaveZones(*box, 3.0f, true, nullptr, nullptr);
    EXPECT_EQ(positionsOf(*box), before);

    flipFaceWinding(*box);
    smoothConcaveZones(*box, 1.0f, true, nullptr, nullptr);
    const Vec3 centre(0.0f, 0.0f, 0.0f);
    for (int32_t v = 0; v < 8; ++v)
        EXPECT_LT(distance(box->positions[v], centre), distance(before[v], centre) - 0.1f) << v;
}

TEST_F(Smoothing, ConcaveKeepsASpikeButRaisesItsNeighboursAndFillsADent) {
    // 5x5 grid, boundary frozen, the centre (12) pulled up by 1 or pushed down by 1.
    const int32_t centre = 12;
    const int32_t neighbours[] = {6, 7, 11, 13, 17, 18};
    auto spike = makeGrid(5, 5, [](int i, int j) { return i == 2 && j == 2 ? 1.0f : 0.0f; });
    smoothConcaveZones(*spike, 1.0f, false, nullptr, nullptr);
    EXPECT_EQ(spike->positions[centre], Vec3(2.0f, 2.0f, 1.0f)) << "the spike stays";
    for (int32_t v : neighbours) EXPECT_GT(spike->positions[v].z, 0.05f) << v << " rises toward it";

    auto dent = makeGrid(5, 5, [](int i, int j) { return i == 2 && j == 2 ? -1.0f : 0.0f; });
    smoothConcaveZones(*dent, 1.0f, false, nullptr, nullptr);
    EXPECT_GT(dent->positions[centre].z, -0.5f) << "the dent rises";
    EXPECT_LE(dent->positions[centre].z, 0.0f) << "but not past the plane";
}

// ---- Neighbour averaging ---------------------------------------------------------------------

TEST_F(Smoothing, NeighboursShrinkAClosedMeshAtEveryPass) {
    // Every corner of the box comes closer to the centre at each of four passes.
    auto box = makeBox();
    const Vec3 centre(0.0f, 0.0f, 0.0f);
    for (int pass = 0; pass < 4; ++pass) {
        const auto before = positionsOf(*box);
        smoothByNeighbours(*box, 1.0f, true, nullptr, nullptr);
        for (int32_t v = 0; v < 8; ++v)
            EXPECT_LT(distance(box->positions[v], centre), distance(before[v], centre))
                << "pass " << pass << ", vertex " << v;
    }
}

TEST_F(Smoothing, NeighboursIgnoreTheWinding) {
    // Flipped faces bring the same neighbours, so the result is the same.
    auto mesh = makeBumpyGrid();
    auto flipped = copyOf(*mesh);
    flipFaceWinding(*flipped);
    smoothByNeighbours(*mesh, 2.5f, true, nullptr, nullptr);
    smoothByNeighbours(*flipped, 2.5f, true, nullptr, nullptr);
    EXPECT_EQ(positionsOf(*mesh), positionsOf(*flipped));
}

TEST_F(Smoothing, NeighboursWeighEachNeighbourByTheFacesItShares) {
    // Vertex 0 in two faces (0,1,2) and (0,2,3): 2 is shared and counts twice. Accumulator
    // 1 + 2*2 + 3 (x only), count 4, itself twice: (P1 + 2 P2 + P3 + 2 P0) / 6.
    auto mesh = makeMesh({{0, 0, 0}, {6, 0, 0}, {12, 0, 1}, {18, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
    std::unique_ptr<uint8_t[]> onlyFirst(new uint8_t[4]{1, 0, 0, 0});
    smoothByNeighbours(*mesh, 1.0f, true, onlyFirst.get(), nullptr);
    EXPECT_NEAR(mesh->positions[0].x, (6.0f + 24.0f + 18.0f) / 6.0f, 1e-5f);
    EXPECT_NEAR(mesh->positions[0].z, 2.0f / 6.0f, 1e-6f);
}

// ---- Masks and the boundary ------------------------------------------------------------------

TEST_F(Smoothing, AFrozenOpenBorderKeepsItsPositionsExactly) {
    // Open meshes, both methods, several passes: border vertices do not move, others do.
    auto grid = makeBumpyGrid(7);
    auto cylinder = makeOpenCylinder(8, 4);
    for (int32_t v = 8; v < 24; ++v) cylinder->positions[v].x *= 1.0f + 0.2f * float(v % 3);
    struct Case {
        const char* name;
        BlendMesh* mesh;
        std::function<bool(int32_t)> border;
    } cases[] = {{"grid", grid.get(), [](int32_t v) { return onGridBorder(v, 7, 7); }},
                 {"cylinder", cylinder.get(), [](int32_t v) { return v < 8 || v >= 24; }}};
    for (const Method& m : METHODS)
        for (auto& c : cases) {
            auto mesh = copyOf(*c.mesh);
            const auto before = positionsOf(*mesh);
            m.smooth(*mesh, 3.5f, false, nullptr, nullptr);
            int innerMoved = 0;
            for (int32_t v = 0; v < mesh->vertexCount; ++v) {
                if (c.border(v))
                    EXPECT_EQ(mesh->positions[v], before[v]) << m.name << ", " << c.name << v;
                else
                    innerMoved += mesh->positions[v] != before[v];
            }
            EXPECT_GT(innerMoved, 0) << m.name << ", " << c.name;
        }
}

TEST_F(Smoothing, AMaskAllowingNoVertexChangesNothing) {
    for (const Method& m : METHODS)
        for (bool moveBoundary : {true, false}) {
            auto mesh = makeBumpyGrid();
            const auto before = positionsOf(*mesh);
            std::vector<uint8_t> none(mesh->vertexCount, 0);
            m.smooth(*mesh, 2.5f, moveBoundary, none.data(), nullptr);
            EXPECT_EQ(positionsOf(*mesh), before) << m.name;
        }
}

TEST_F(Smoothing, OnlyMaskedInVerticesMoveAndTheCallersMaskIsKept) {
    // Inner vertex 8 of a bumpy 6x6 grid, dented, and border vertex 1 allowed, boundary frozen:
    // only 8 moves (1 is frozen), and the caller's mask is not touched.
    for (const Method& m : METHODS) {
        auto mesh = makeBumpyGrid();
        mesh->positions[8].z -= 1.0f;
        const auto before = positionsOf(*mesh);
        std::vector<uint8_t> mask(mesh->vertexCount, 0);
        mask[8] = 1;
        mask[1] = 1;
        const auto maskBefore = mask;
        m.smooth(*mesh, 1.0f, false, mask.data(), nullptr);
        EXPECT_EQ(mask, maskBefore) << m.name;
        for (int32_t v = 0; v < mesh->vertexCount; ++v) {
            if (v == 8)
                EXPECT_NE(mesh->positions[v], before[v]) << m.name;
            else
                EXPECT_EQ(mesh->positions[v], before[v]) << m.name << ", vertex " << v;
        }
    }
}

// ---- Soundness -------------------------------------------------------------------------------

TEST_F(Smoothing, AVertexInMoreThan32767FacesIsCountedRightly) {
    // A closed fan of 40000 faces: the apex has a contribution count of 80000, past 16 bits.
    const int faces = 40000;
    {
        // Neighbours: the apex at height 1 over a rim at height 0 ends at 2 / (80000 + 2).
        auto fan = makeFan(faces, Vec3(0.0f, 0.0f, 1.0f));
        std::vector<uint8_t> apexOnly(fan->vertexCount, 0);
        apexOnly[0] = 1;
        smoothByNeighbours(*fan, 1.0f, true, apexOnly.data(), nullptr);
        EXPECT_NEAR(fan->positions[0].z, 2.0f / 80002.0f, 1e-7f);
    }
    {
        // Concave: a dented apex at -1 has 80000 edges each rising by 1; the mean lifts it to 0.
        auto fan = makeFan(faces, Vec3(0.0f, 0.0f, -1.0f));
        std::vector<uint8_t> apexOnly(fan->vertexCount, 0);
        apexOnly[0] = 1;
        smoothConcaveZones(*fan, 1.0f, true, apexOnly.data(), nullptr);
        EXPECT_NEAR(fan->positions[0].z, 0.0f, 1e-4f);
    }
}

TEST_F(Smoothing, FacesWithIndicesOutsideTheMeshAreIgnored) {
    // The bumpy grid plus faces pointing past its vertices smooths as the grid alone.
    for (const Method& m : METHODS) {
        auto grid = makeBumpyGrid();
        auto withBad = createBlendMesh(grid->vertexCount, grid->faceCount + 3);
        std::memcpy(withBad->positions.get(), grid->positions.get(),
                    sizeof(Vec3) * grid->vertexCount);
        std::memcpy(withBad->faces.get(), grid->faces.get(), sizeof(int32_t) * 3 * grid->faceCount);
        const int32_t bad[9] = {0, 1, grid->vertexCount, -1, 2, 3, 4, 5, INT32_MIN};
        std::memcpy(&withBad->faces[3 * grid->faceCount], bad, sizeof bad);
        m.smooth(*grid, 2.5f, false, nullptr, nullptr);
        m.smooth(*withBad, 2.5f, false, nullptr, nullptr);
        EXPECT_EQ(positionsOf(*withBad), positionsOf(*grid)) << m.name;
    }
}

// A bumpy n x n grid with scattered vertex order (so that faces join vertices far apart in the
// arrays), faces in several windings and two faces that are ignored.
std::unique_ptr<BlendMesh> makeScatteredGrid(int n) {
    auto grid = makeBumpyGrid(n);
    auto mesh = copyOf(*grid);
    const int32_t count = mesh->vertexCount;
    std::vector<int32_t> order(count);
    for (int32_t i = 0; i < count; ++i) order[i] = int32_t((int64_t(i) * 37) % count);
    for (int32_t i = 0; i < count; ++i) mesh->positions[order[i]] = grid->positions[i];
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        int32_t* v = &mesh->faces[3 * f];
        for (int k = 0; k < 3; ++k) v[k] = order[v[k]];
        if (f % 3 == 1) std::swap(v[0], v[2]); // some faces turned around
        if (f % 5 == 2) std::rotate(v, v + 1, v + 3);
    }
    mesh->faces[3 * 20 + 1] = count; // two faces outside the mesh, inside 16-face blocks
    mesh->faces[3 * 41 + 2] = -1;
    return mesh;
}

// With and without a mask and boundary freezing: the fast passes give what the steps give, bit
// for bit. 81 and 900 vertices leave tails past the 4- and 16-vertex blocks, 1600 none; the
// faces come in 16-face blocks with and without the last vertex.
void expectTheStepsResults() {
    for (int n : {9, 30, 40}) { // 37 is prime to 81, 900 and 1600
        auto mesh = makeScatteredGrid(n);
        const int32_t count = mesh->vertexCount;
        std::vector<uint8_t> someMask(count);
        for (int32_t i = 0; i < count; ++i) someMask[i] = (i % 4) != 1;
        for (const Method& m : METHODS)
            for (bool moveBoundary : {true, false})
                for (const std::vector<uint8_t>* mask :
                     {(std::vector<uint8_t>*)nullptr, &someMask}) {
                    auto fast = copyOf(*mesh);
                    auto steps = copyOf(*mesh);
                    m.smooth(*fast, 2.5f, moveBoundary, mask ? mask->data() : nullptr, nullptr);
                    referenceSmooth(*steps, 2.5f, m.concave, moveBoundary,
                                    mask ? *mask : std::vector<uint8_t>());
                    SCOPED_TRACE(testing::Message() << "grid " << n << ", moveBoundary "
                                                    << moveBoundary << ", mask " << !!mask);
                    expectSamePositions(*fast, *steps, m.name);
                }
    }
}

// Every kernel level this build and processor can run, from the plainest; the best is restored
// at the end.
class KernelLevels : public Smoothing {
protected:
    void TearDown() override { blend::detail::setKernelLevel(blend::detail::bestKernelLevel()); }
};

TEST_F(KernelLevels, AgreeWithTheStepByStepSmoothingOnAnIrregularMesh) {
    using blend::detail::KernelLevel;
    const struct {
        KernelLevel level;
        const char* name;
    } levels[] = {{KernelLevel::Scalar, "scalar"},
                  {KernelLevel::Sse2, "SSE2"},
                  {KernelLevel::Avx2, "AVX2"},
                  {KernelLevel::Avx512, "AVX-512"}};
    int ran = 0;
    for (const auto& l : levels) {
        if (!blend::detail::setKernelLevel(l.level)) continue;
        ++ran;
        SCOPED_TRACE(l.name);
        expectTheStepsResults();
    }
    EXPECT_GT(ran, 0);
}

} // namespace
