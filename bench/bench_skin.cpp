// Skinning engine speed. One deformation frame on exactly 4 influences a vertex (100 000
// vertices x 64 bones, 1 000 000 x 4 bones), and on 1 to 4 (at random, or as a real rig has
// them; 100 000 x 64): the frame kernel at each level against the plain loop (plainskin.cpp) and
// the dense two-step blend as the table lays it out. One weight computation on 100 000 vertices x
// 64 bones (about 4 non-zero weights a vertex) and 1 000 000 x 4, against the weight formula
// written plainly.
#include "engine/blend.h"
#include "engine/influence.h"
#include "engine/skinstate.h"
#include "plainskin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

using namespace engine;

namespace bench {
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

// How many bones move each vertex: exactly 4; 1 to 4 drawn at random (the pairs past a vertex's
// count have weight 0), as near a mesh's joints, where the count changes from vertex to vertex;
// or drawn from the bone counts of the rigged figure of Debian's qt3d5-examples
// (RiggedFigure.gltf, the one mixed rig among the Debian rigs: 1, 2, 3 and 4 bones on 34, 111,
// 104 and 73 of its 322 vertices; the others weight every vertex with one bone but for 8 of
// 3d_armor's 872, which have two).
enum class Counts { four, mixed, figure };

int drawCount(Counts counts, uint32_t r) {
    if (counts == Counts::four) return 4;
    if (counts == Counts::mixed) return 1 + int((r >> 16) % 4u);
    const uint32_t at = (r >> 8) % 322u;
    return at < 34 ? 1 : at < 34 + 111 ? 2 : at < 34 + 111 + 104 ? 3 : 4;
}

// nv vertices each moved by `counts` of nb bones (distinct bones at random, random weights
// summing to 1), bones with real bind and current boxes; the same data as the table and blend
// list the engine uses and as (bone, weight) pairs for the plain loop.
struct FrameData {
    int nb, nv;
    std::vector<Affine3x4> bindInverses, currentMatrices;
    std::vector<Vec3f> source;
    std::vector<float> weights;             // [nv][nb]
    std::vector<PlainInfluence> influences; // [nv][4], bones ascending as in the list
    BlendList list;
    BoneMatrices boneMatrices;

    FrameData(int bones, int vertices, Counts counts) : nb(bones), nv(vertices) {
        Lcg r(uint32_t(bones * 7 + vertices + int(counts)));
        for (int b = 0; b < nb; ++b) {
            const Vec3f half(0.5f, 0.4f, 0.4f), now(0.6f, 0.4f, 0.5f);
            bindInverses.push_back(
                worldToUnitBox(frame(0.1f * float(b), Vec3f(float(b), 0.0f, 0.0f)), half));
            currentMatrices.push_back(
                boxToWorld(frame(0.1f * float(b) + 0.3f, Vec3f(float(b), 0.2f, 0.1f)), now));
        }
        source.resize(size_t(nv));
        weights.assign(size_t(nv) * size_t(nb), 0.0f);
        influences.resize(size_t(nv) * 4);
        for (int v = 0; v < nv; ++v) {
            source[size_t(v)] = Vec3f(r.uniform(0.0f, float(nb - 1)), r.uniform(-0.6f, 0.6f),
                                      r.uniform(-0.6f, 0.6f));
            const int count = drawCount(counts, r.next());
            int bone[4] = {nb, nb, nb, nb}; // unused ones sort last
            for (int k = 0; k < count; ++k) {
                bool fresh;
                do {
                    bone[k] = nb == 4 ? k : int(r.next() % uint32_t(nb));
                    fresh = std::find(bone, bone + k, bone[k]) == bone + k;
                } while (!fresh);
            }
            std::sort(bone, bone + 4);
            float w[4] = {}, sum = 0.0f;
            for (int k = 0; k < count; ++k) sum += w[k] = r.uniform(0.05f, 1.0f);
            for (int k = 0; k < 4; ++k) {
                w[k] /= sum;
                if (k < count) weights[size_t(v) * size_t(nb) + size_t(bone[k])] = w[k];
                influences[size_t(v) * 4 + size_t(k)] =
                    PlainInfluence{uint32_t(k < count ? bone[k] : 0), w[k]};
            }
        }
        buildBlendList(list, weights.data(), nv, nb, 0.0f);
    }
};

FrameData& frameData(const benchmark::State& st, Counts counts) {
    static std::map<std::tuple<int64_t, int64_t, Counts>, std::unique_ptr<FrameData>> data;
    auto& d = data[{st.range(0), st.range(1), counts}];
    if (!d) d = std::make_unique<FrameData>(int(st.range(0)), int(st.range(1)), counts);
    return *d;
}

void reportFrame(benchmark::State& st, const FrameData& d) {
    st.SetItemsProcessed(int64_t(st.iterations()) * d.nv);
}

// The engine's frame as the deformation runs it: the premultiplied bone matrices, then the
// frame kernel over the list (the deformed flags are the list's, written when it is built).
void frameKernel(benchmark::State& st, SimdLevel level, Counts counts) {
    FrameData& d = frameData(st, counts);
    if (!simdSupported(level)) {
        st.SkipWithError("not supported by this processor");
        return;
    }
    std::vector<Vec3f> out(size_t(d.nv));
    for (auto _ : st) {
        premultiplyBoneMatrices(d.boneMatrices, d.currentMatrices.data(), d.bindInverses.data(),
                                d.nb);
        BlendJob job;
        job.vertexCount = d.nv;
        job.source = &d.source[0].x;
        job.target = &out[0].x;
        job.list = &d.list;
        job.boneMatrices = d.boneMatrices.matrices();
        job.boneCount = d.nb;
        job.simd = level;
        job.run();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportFrame(st, d);
    st.SetLabel(simdLevelName(level));
}

void BM_FrameKernel(benchmark::State& st, SimdLevel level) {
    frameKernel(st, level, Counts::four);
}
void BM_FrameKernelMixed(benchmark::State& st, SimdLevel level) {
    frameKernel(st, level, Counts::mixed);
}
void BM_FrameKernelFigure(benchmark::State& st, SimdLevel level) {
    frameKernel(st, level, Counts::figure);
}

// The plain loop on the same pairs and the same premultiplied matrices.
void framePlainLoop(benchmark::State& st, Counts counts) {
    FrameData& d = frameData(st, counts);
    std::vector<Vec3f> out(size_t(d.nv));
    std::vector<Affine3x4> mats(size_t(d.nb));
    for (auto _ : st) {
        for (int b = 0; b < d.nb; ++b)
            multiply(d.currentMatrices[size_t(b)], d.bindInverses[size_t(b)], mats[size_t(b)]);
        plainSkin4(d.nv, d.influences.data(), &mats[0].m[0][0], &d.source[0].x, &out[0].x);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportFrame(st, d);
}

void BM_FramePlainLoop(benchmark::State& st) {
    framePlainLoop(st, Counts::four);
}
void BM_FramePlainLoopMixed(benchmark::State& st) {
    framePlainLoop(st, Counts::mixed);
}
void BM_FramePlainLoopFigure(benchmark::State& st) {
    framePlainLoop(st, Counts::figure);
}

// The dense two-step blend exactly as the table lays it out.
void BM_FramePlainDense(benchmark::State& st) {
    FrameData& d = frameData(st, Counts::four);
    std::vector<Vec3f> out(size_t(d.nv));
    std::vector<int32_t> deformed(size_t(d.nv));
    for (auto _ : st) {
        blendVertices(d.nv, d.nb, &d.source[0].x, 3, &out[0].x, 3, d.bindInverses.data(),
                      d.currentMatrices.data(), d.weights.data(), deformed.data(), 0.0f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportFrame(st, d);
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

BENCHMARK_CAPTURE(BM_FrameKernel, best, SimdLevel::best)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FrameKernel, avx2, SimdLevel::avx2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FrameKernel, scalar, SimdLevel::scalar)->Apply(sizes);
BENCHMARK(BM_FramePlainLoop)->Apply(sizes);
BENCHMARK_CAPTURE(BM_FrameKernelMixed, best, SimdLevel::best)
    ->Args({64, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameKernelMixed, avx2, SimdLevel::avx2)
    ->Args({64, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePlainLoopMixed)->Args({64, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameKernelFigure, best, SimdLevel::best)
    ->Args({64, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrameKernelFigure, avx2, SimdLevel::avx2)
    ->Args({64, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePlainLoopFigure)->Args({64, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePlainDense)->Apply(sizes);
BENCHMARK_CAPTURE(BM_InfluenceKernel, best, SimdLevel::best)->Apply(sizes);
BENCHMARK_CAPTURE(BM_InfluenceKernel, avx2, SimdLevel::avx2)->Apply(sizes);
BENCHMARK_CAPTURE(BM_InfluenceKernel, scalar, SimdLevel::scalar)->Apply(sizes);
BENCHMARK(BM_InfluencePlainScalar)->Apply(sizes);
BENCHMARK(BM_ComputeInfluence)->Apply(sizes);

} // namespace
} // namespace bench

BENCHMARK_MAIN();
