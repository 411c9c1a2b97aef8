// Skinning engine speed: one deformation frame and one weight computation, on 100 000
// vertices x 64 bones with about 4 non-zero weights per vertex and on 1 000 000 vertices x
// 4 bones. Beside the engine's kernels run two plain scalar loops for the ratios: the dense
// two-step blend as the table lays it out, and a sparse loop that blends the weighted
// matrices of a vertex and transforms it once; and the weight formula written plainly.
#include "engine/blend.h"
#include "engine/influence.h"
#include "engine/skinstate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace engine;

namespace {

struct Lcg {
    uint32_t state;
    explicit Lcg(uint32_t seed) : state(seed) {}
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / 16777216.0f; }
};

Affine3x4 frame(float angle, const Vec3f& c) {
    Affine3x4 f;
    affineIdentity(f);
    const float co = std::cos(angle), si = std::sin(angle);
    f.m[0][0] = co, f.m[0][1] = -si, f.m[1][0] = si, f.m[1][1] = co;
    setOrigin(f, c);
    return f;
}

// A bound skin: bones in a row along x, one unit apart, vertices scattered along the row.
// With many bones the falloff is short, so that about four bones reach each vertex; with few
// bones every bone reaches every vertex. The current pose bends and stretches every bone.
struct Scene {
    int nb, nv;
    SkinState state;
    std::vector<Affine3x4> bindInverses, currentMatrices;
    double nonZero = 0; // average non-zero weights per vertex

    Scene(int bones, int vertices) : nb(bones), nv(vertices) {
        Lcg r(uint32_t(bones * 31 + vertices));
        SkinData& d = *state.skinData;
        d.resizeBones(nb);
        const bool many = nb > 8;
        for (int b = 0; b < nb; ++b) {
            BoneRecord& bone = *d.bones[size_t(b)];
            bone.kind = BONE_GEOMETRY;
            bone.bindFrame = frame(0.1f * float(b), Vec3f(float(b), 0.0f, 0.0f));
            bone.bindHalfSize = Vec3f(0.5f, 0.4f, 0.4f);
            bone.falloffDistance = many ? 0.45f : 4.0f;
            bone.strength = 0.5f;
            bone.currentFrame = frame(0.1f * float(b) + 0.3f, Vec3f(float(b), 0.2f, 0.1f));
            bone.currentHalfSize = Vec3f(0.6f, 0.4f, 0.5f);
        }
        d.resizeVertices(nv);
        for (int v = 0; v < nv; ++v)
            d.bindPositions[size_t(v)] = Vec3f(r.uniform(0.0f, float(nb - 1)),
                                               r.uniform(-0.6f, 0.6f), r.uniform(-0.6f, 0.6f));
        d.stackPositions = d.bindPositions;
        d.bindTime = 0;
        d.rebuildBoxMatrices(true, true);
        bindInverses = d.bindBoxInverses;
        currentMatrices = d.currentBoxMatrices;
        state.tolerancePercent = 0;
        computeInfluence(state, 0, 0, COLOR_BY_SELECTION);
        const InfluenceTable& t = *state.influenceTable;
        size_t count = 0;
        for (size_t i = 0; i < size_t(nb) * size_t(nv); ++i) count += t.weights()[i] > 0.0f;
        nonZero = double(count) / nv;
    }
};

Scene& scene(int nb, int nv) {
    static std::map<std::pair<int, int>, std::unique_ptr<Scene>> scenes;
    auto& s = scenes[{nb, nv}];
    if (!s) s = std::make_unique<Scene>(nb, nv);
    return *s;
}

void report(benchmark::State& st, const Scene& s) {
    st.SetItemsProcessed(int64_t(st.iterations()) * s.nv);
    st.counters["pairs/s"] =
        benchmark::Counter(double(st.iterations()) * s.nv * s.nb, benchmark::Counter::kIsRate);
    st.counters["nonzero/vertex"] = s.nonZero;
}

// ---- One deformation frame -------------------------------------------------------------------

// The engine's frame: the premultiplied bone matrices, then the frame kernel over the list.
void BM_FrameKernel(benchmark::State& st, SimdLevel level) {
    Scene& s = scene(int(st.range(0)), int(st.range(1)));
    InfluenceTable& table = *s.state.influenceTable;
    std::vector<Vec3f> out(size_t(s.nv));
    const BlendList* list = currentBlendList(table, 0.0f);
    for (auto _ : st) {
        premultiplyBoneMatrices(s.state.boneMatrices, s.currentMatrices.data(),
                                s.bindInverses.data(), s.nb);
        BlendJob job;
        job.vertexCount = s.nv;
        job.source = &s.state.skinData->bindPositions[0].x;
        job.target = &out[0].x;
        job.list = list;
        job.boneMatrices = s.state.boneMatrices.matrices();
        job.boneCount = s.nb;
        job.deformedFlags = table.deformed();
        job.simd = level;
        job.run();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(st, s);
    st.SetLabel(simdLevelName(level));
}

// The dense two-step blend exactly as the table lays it out.
void BM_FramePlainDense(benchmark::State& st) {
    Scene& s = scene(int(st.range(0)), int(st.range(1)));
    InfluenceTable& table = *s.state.influenceTable;
    std::vector<Vec3f> out(size_t(s.nv));
    for (auto _ : st) {
        blendVertices(s.nv, s.nb, &s.state.skinData->bindPositions[0].x, 3, &out[0].x, 3,
                      s.bindInverses.data(), s.currentMatrices.data(), table.weights(),
                      table.deformed(), 0.0f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(st, s);
}

// A plain sparse loop: per vertex, the weights above the threshold pick their bones' weighted
// premultiplied matrices, summed and divided by the weight sum, and the point is transformed
// once.
void BM_FramePlainSparse(benchmark::State& st) {
    Scene& s = scene(int(st.range(0)), int(st.range(1)));
    InfluenceTable& table = *s.state.influenceTable;
    std::vector<Vec3f> out(size_t(s.nv));
    std::vector<Affine3x4> mats(size_t(s.nb));
    const Vec3f* src = s.state.skinData->bindPositions.data();
    for (auto _ : st) {
        for (int b = 0; b < s.nb; ++b)
            multiply(s.currentMatrices[size_t(b)], s.bindInverses[size_t(b)], mats[size_t(b)]);
        for (int v = 0; v < s.nv; ++v) {
            const float* row = table.row(v);
            float m[3][4] = {};
            float sum = 0.0f;
            for (int b = 0; b < s.nb; ++b) {
                const float w = row[b];
                if (!(w > 0.0f)) continue;
                sum += w;
                const Affine3x4& P = mats[size_t(b)];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 4; ++j) m[i][j] += w * P.m[i][j];
            }
            table.deformed()[v] = sum > 1e-12f;
            if (!(sum > 1e-12f)) continue;
            const Vec3f p = src[v];
            for (int i = 0; i < 3; ++i)
                out[size_t(v)][i] = (m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3]) / sum;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(st, s);
}

// ---- One weight computation ------------------------------------------------------------------

InfluenceJob weightJob(Scene& s, std::vector<float>& w, std::vector<uint32_t>& c) {
    w.resize(size_t(s.nb) * size_t(s.nv));
    c.resize(size_t(s.nv));
    InfluenceJob job;
    job.vertexCount = s.nv;
    job.boneCount = s.nb;
    job.positions = s.state.skinData->bindPositions.data();
    job.bones = s.state.skinData->bones.data();
    job.colors = influenceColors(s.state);
    job.weights = w.data();
    job.colorsOut = c.data();
    return job;
}

void BM_InfluenceKernel(benchmark::State& st, SimdLevel level) {
    Scene& s = scene(int(st.range(0)), int(st.range(1)));
    std::vector<float> w;
    std::vector<uint32_t> c;
    InfluenceJob job = weightJob(s, w, c);
    job.simd = level;
    for (auto _ : st) {
        job.run();
        benchmark::DoNotOptimize(w.data());
        benchmark::ClobberMemory();
    }
    report(st, s);
    st.SetLabel(simdLevelName(level));
}

// The same formula written plainly, one vertex-bone pair after the other in double.
void BM_InfluencePlainScalar(benchmark::State& st) {
    Scene& s = scene(int(st.range(0)), int(st.range(1)));
    std::vector<float> w;
    std::vector<uint32_t> c;
    InfluenceJob job = weightJob(s, w, c);
    for (auto _ : st) {
        job.runReference();
        benchmark::DoNotOptimize(w.data());
        benchmark::ClobberMemory();
    }
    report(st, s);
}

// The modifier's whole recomputation: table allocation, weights, colours and blend list.
void BM_ComputeInfluence(benchmark::State& st) {
    Scene& s = scene(int(st.range(0)), int(st.range(1)));
    for (auto _ : st) {
        s.state.freeInfluenceTable();
        computeInfluence(s.state, 0, 0, COLOR_BY_SELECTION);
        benchmark::DoNotOptimize(s.state.influenceTable.get());
    }
    report(st, s);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({64, 100000})->Args({4, 1000000})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(BM_FrameKernel, best, SimdLevel::best)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FrameKernel, scalar, SimdLevel::scalar)->Apply(sizes);
BENCHMARK(BM_FramePlainSparse)->Apply(sizes);
BENCHMARK(BM_FramePlainDense)->Apply(sizes);
BENCHMARK_CAPTURE(BM_InfluenceKernel, best, SimdLevel::best)->Apply(sizes);
BENCHMARK_CAPTURE(BM_InfluenceKernel, avx2, SimdLevel::avx2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_InfluenceKernel, scalar, SimdLevel::scalar)->Apply(sizes);
BENCHMARK(BM_InfluencePlainScalar)->Apply(sizes);
BENCHMARK(BM_ComputeInfluence)->Apply(sizes);

BENCHMARK_MAIN();
