// One pass of each Blend smoothing method on a wavy grid mesh, and a plain neighbour average, in
// vertex-iterations per second (items). The mesh is a side x side wavy grid (1000: about two
// million faces) whose positions are restored outside the timing before every pass, so every pass
// sees the same shape. The masked runs pass a mask of all ones and freeze the border, as the
// modifier calls the kernels.
#include "blend/blendmesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace blend;

namespace bench {
namespace {

constexpr int SIDE = 1000; // the million-vertex grid

std::unique_ptr<BlendMesh> makeWavyGrid(int side) {
    auto mesh = createBlendMesh(side * side, 2 * (side - 1) * (side - 1));
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            mesh->positions[j * side + i] =
                Vec3(float(i), float(j), 3.0f * std::sin(0.05f * i) * std::cos(0.07f * j));
    int32_t* f = mesh->faces.get();
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            int32_t v = j * side + i;
            const int32_t quad[6] = {v, v + 1, v + side + 1, v, v + side + 1, v + side};
            std::memcpy(f, quad, sizeof quad);
            f += 6;
        }
    return mesh;
}

template <class Smooth> void runPasses(benchmark::State& state, bool masked, Smooth smooth) {
    auto mesh = makeWavyGrid(state.range(1));
    const std::vector<Vec3> start(mesh->positions.get(), mesh->positions.get() + mesh->vertexCount);
    const std::vector<uint8_t> mask(mesh->vertexCount, 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(mesh->positions.get(), start.data(), sizeof(Vec3) * start.size());
        state.ResumeTiming();
        smooth(*mesh, 1.0f, !masked, masked ? mask.data() : nullptr, nullptr);
        benchmark::DoNotOptimize(mesh->positions[mesh->vertexCount / 2]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh->vertexCount));
}

void BM_ConcaveZonesPass(benchmark::State& state) {
    runPasses(state, state.range(0) != 0, smoothConcaveZones);
}
void BM_NeighboursPass(benchmark::State& state) {
    runPasses(state, state.range(0) != 0, smoothByNeighbours);
}

// What the concave pass is held against: a plain neighbour average as one writes it on a mesh
// library's one-ring circulators, each vertex moved to the mean of its distinct neighbours. The
// rings (the library's connectivity) are built once, outside the timing; a pass reads the
// positions as they were before it and writes them back after.
void BM_PlainNeighbourAverage(benchmark::State& state) {
    auto mesh = makeWavyGrid(int(state.range(0)));
    const int nv = mesh->vertexCount;
    std::vector<std::vector<int32_t>> rings(static_cast<size_t>(nv));
    for (int f = 0; f < mesh->faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const int32_t* c = mesh->faces.get() + 3 * f;
            rings[size_t(c[k])].push_back(c[(k + 1) % 3]);
            rings[size_t(c[k])].push_back(c[(k + 2) % 3]);
        }
    std::vector<int32_t> start(1, 0), ring; // one-rings, vertex after vertex
    for (std::vector<int32_t>& r : rings) {
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
        ring.insert(ring.end(), r.begin(), r.end());
        start.push_back(int32_t(ring.size()));
    }
    const std::vector<Vec3> first(mesh->positions.get(), mesh->positions.get() + nv);
    std::vector<Vec3> P, out(static_cast<size_t>(nv));
    for (auto _ : state) {
        state.PauseTiming();
        P = first;
        state.ResumeTiming();
        for (int v = 0; v < nv; ++v) {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            for (int32_t k = start[size_t(v)]; k < start[size_t(v) + 1]; ++k) {
                const Vec3& q = P[size_t(ring[size_t(k)])];
                x += q.x, y += q.y, z += q.z;
            }
            const int32_t n = start[size_t(v) + 1] - start[size_t(v)];
            const float w = n > 0 ? 1.0f / float(n) : 0.0f;
            out[size_t(v)] = n > 0 ? Vec3(x * w, y * w, z * w) : P[size_t(v)];
        }
        P.swap(out);
        benchmark::DoNotOptimize(P[size_t(nv / 2)]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(nv));
}

// The million-vertex grid, and a 100 x 100 one whose working arrays stay in the core's caches
// (what the kernels do when memory is not the limit).
BENCHMARK(BM_ConcaveZonesPass)
    ->ArgNames({"masked", "side"})
    ->ArgsProduct({{0, 1}, {SIDE, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NeighboursPass)
    ->ArgNames({"masked", "side"})
    ->ArgsProduct({{0, 1}, {SIDE, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainNeighbourAverage)
    ->ArgName("side")
    ->Arg(SIDE)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench

BENCHMARK_MAIN();
