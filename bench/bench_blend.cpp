// One pass of each Blend smoothing method on a wavy grid mesh, in vertex-iterations per
// second (items). The mesh is a side x side wavy grid (1000: about two million faces) whose
// positions are restored outside the timing before every pass, so every pass sees the same shape.
// The masked runs pass a mask of all ones and freeze the border, as the modifier calls the kernels.
#include "blend/blendmesh.h"

#include <benchmark/benchmark.h>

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

} // namespace
} // namespace bench

BENCHMARK_MAIN();
