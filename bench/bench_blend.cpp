// One pass of each Blend smoothing method on a million-vertex mesh, in vertex-iterations per
// second (items). The mesh is a 1000 x 1000 wavy grid (about two million faces) whose positions
// are restored outside the timing before every pass, so every pass sees the same shape. The
// masked runs pass a mask of all ones and freeze the border, as the modifier calls the kernels.
#include "blend/blendmesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int SIDE = 1000;

std::unique_ptr<BlendMesh> makeWavyGrid() {
    auto mesh = CreateBlendMesh(SIDE * SIDE, 2 * (SIDE - 1) * (SIDE - 1));
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i)
            mesh->positions[j * SIDE + i] =
                Vec3(float(i), float(j), 3.0f * std::sin(0.05f * i) * std::cos(0.07f * j));
    int32_t* f = mesh->faces.get();
    for (int j = 0; j + 1 < SIDE; ++j)
        for (int i = 0; i + 1 < SIDE; ++i) {
            int32_t v = j * SIDE + i;
            const int32_t quad[6] = {v, v + 1, v + SIDE + 1, v, v + SIDE + 1, v + SIDE};
            std::memcpy(f, quad, sizeof quad);
            f += 6;
        }
    return mesh;
}

template <class Smooth> void runPasses(benchmark::State& state, bool masked, Smooth smooth) {
    auto mesh = makeWavyGrid();
    const std::vector<Vec3> start(mesh->positions.get(), mesh->positions.get() + mesh->vertexCount);
    const std::vector<uint8_t> mask(mesh->vertexCount, 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(mesh->positions.get(), start.data(), sizeof(Vec3) * start.size());
        state.ResumeTiming();
        smooth(*mesh, 1.0f, !masked, masked ? mask.data() : nullptr, nullptr);
        benchmark::DoNotOptimize(mesh->positions[SIDE + 1]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh->vertexCount));
}

void BM_ConcaveZonesPass(benchmark::State& state) {
    runPasses(state, state.range(0) != 0, SmoothConcaveZones);
}
void BM_NeighboursPass(benchmark::State& state) {
    runPasses(state, state.range(0) != 0, SmoothByNeighbours);
}

BENCHMARK(BM_ConcaveZonesPass)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NeighboursPass)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
