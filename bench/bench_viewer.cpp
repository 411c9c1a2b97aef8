// Influence viewer speed: one mesh image of a 100 000-triangle torus at 1280 x 1024 through a
// perspective camera, both shading modes, with the renderer's working memory allocated per
// image (as the viewer does) and kept between images. Reported: faces and pixels offered to
// the depth test per second.
#include "viewer/render.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace foundation;
using namespace engine;
using namespace skinviewer;

namespace bench {
namespace {

// Times the mesh renderer at two levels: whole images of a torus, and the triangle fill alone on
// two window-sized triangles. The image benchmarks share one scene, built on first use before the
// timed loop starts, and draw into its image. They differ only in how long the working buffers
// live, so the gap between them shows what fresh buffers cost per image. The fill benchmark
// bypasses the scene and owns its colour and depth arrays. Each benchmark runs once per shading
// mode, passed as its argument.
constexpr int WIDTH = 1280, HEIGHT = 1024;
constexpr int RINGS = 250, SIDES = 200; // 2 x 250 x 200 = 100 000 triangles

struct Scene {
    Camera cam;
    ViewerMesh mesh;
    std::vector<uint32_t> pointColors;
    std::vector<uint32_t> image;

    Scene() {
        // A torus of radii 1 and 0.4 tipped towards the camera, filling most of the window.
        const int n = RINGS * SIDES;
        mesh.create(n, 2 * n);
        pointColors.resize(size_t(n));
        const float pi = 3.14159265f;
        for (int i = 0; i < RINGS; ++i)
            for (int j = 0; j < SIDES; ++j) {
                const float u = 2 * pi * float(i) / RINGS, v = 2 * pi * float(j) / SIDES;
                const float r = 1.0f + 0.4f * std::cos(v);
                const Point3 p(r * std::cos(u), 0.4f * std::sin(v), r * std::sin(u));
                // Tipped 40 degrees about x.
                const float c = std::cos(0.7f), s = std::sin(0.7f);
                mesh.points[size_t(i * SIDES + j)] =
                    Point3(p.x, c * p.y - s * p.z, s * p.y + c * p.z);
                // Unsigned arithmetic wraps modulo 2^32, and the mask keeps the low 24 bits: i =
                // 0, j = 1 gives 40503, or 0x009E37.
                pointColors[size_t(i * SIDES + j)] =
                    uint32_t(i * 2654435761u + j * 40503u) & 0xFFFFFF;
            }
        for (int i = 0; i < RINGS; ++i)
            for (int j = 0; j < SIDES; ++j) {
                // The remainders join the last ring and side to the first, so the surface has no
                // border: i = 249, j = 199 gives a = 49999, b = 199, c = 49800, d = 0.
                const int a = i * SIDES + j, b = ((i + 1) % RINGS) * SIDES + j;
                const int c = i * SIDES + (j + 1) % SIDES,
                          d = ((i + 1) % RINGS) * SIDES + (j + 1) % SIDES;
                // Cell a owns triangles 2a and 2a + 1; the second is written through the same
                // pointer, as t[3] to t[5].
                int32_t* t = mesh.triangle(2 * a);
                t[0] = a, t[1] = b, t[2] = d;
                t[3] = a, t[4] = d, t[5] = c;
            }
        setupPerspective(cam, WIDTH, HEIGHT, Point3(0.0f, 0.0f, 3.2f), Point3(0, 0, -1),
                         Point3(0, 1, 0), 0.9f, 1.0f);
        image.assign(size_t(WIDTH) * HEIGHT, 0xAFAFAF);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// Takes stats as the figures of one image, so the rates multiply them by the iteration count
// before kIsRate divides by the measured time.
void report(benchmark::State& state, const MeshRenderStats& stats) {
    const double images = double(state.iterations());
    state.counters["faces/s"] =
        benchmark::Counter(double(stats.faces) * images, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] =
        benchmark::Counter(double(stats.pixels) * images, benchmark::Counter::kIsRate);
    state.counters["pixels/image"] = double(stats.pixels);
    state.counters["skipped"] = double(stats.skippedFaces);
}

void BM_RenderMeshImage(benchmark::State& state) {
    Scene& s = scene();
    const int32_t mode = int32_t(state.range(0));
    MeshRenderStats stats;
    for (auto _ : state) {
        MeshRenderBuffers buffers; // allocated and freed with every image, as the viewer does
        RenderMeshImage(s.cam, s.mesh, mode, s.pointColors.data(), s.image.data(), buffers, &stats);
        benchmark::DoNotOptimize(s.image.data());
    }
    report(state, stats);
}
BENCHMARK(BM_RenderMeshImage)->Arg(SHADE_SMOOTH)->Arg(SHADE_NEAREST)->Unit(benchmark::kMillisecond);

void BM_RenderMeshImageKeptBuffers(benchmark::State& state) {
    Scene& s = scene();
    const int32_t mode = int32_t(state.range(0));
    MeshRenderBuffers buffers;
    MeshRenderStats stats;
    for (auto _ : state) {
        RenderMeshImage(s.cam, s.mesh, mode, s.pointColors.data(), s.image.data(), buffers, &stats);
        benchmark::DoNotOptimize(s.image.data());
    }
    report(state, stats);
}
BENCHMARK(BM_RenderMeshImageKeptBuffers)
    ->Arg(SHADE_SMOOTH)
    ->Arg(SHADE_NEAREST)
    ->Unit(benchmark::kMillisecond);

// Large triangles: the span loop alone, 2 triangles covering the whole window.
void BM_FillTriangleLarge(benchmark::State& state) {
    std::vector<uint32_t> colors(size_t(WIDTH) * HEIGHT);
    std::vector<float> depths(size_t(WIDTH) * HEIGHT);
    Raster r;
    r.width = WIDTH, r.height = HEIGHT;
    r.colors = colors.data(), r.depths = depths.data();
    r.mode = int32_t(state.range(0));
    // Both triangles share the diagonal from (1279, 0) to (0, 1023) and wind the same way, so
    // their doubled areas have the same sign and size, 1279 x 1023.
    const int32_t xs[2][3] = {{0, WIDTH - 1, 0}, {WIDTH - 1, WIDTH - 1, 0}};
    const int32_t ys[2][3] = {{0, 0, HEIGHT - 1}, {0, HEIGHT - 1, HEIGHT - 1}};
    for (auto _ : state) {
        // Every iteration fills at the same depths, so the buffer must be cleared first or the
        // depth test would meet the previous iteration's values. The clear is part of the measured
        // time.
        std::fill(depths.begin(), depths.end(), DEPTH_CLEAR);
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k < 3; ++k) {
                r.tri.x[k] = xs[t][k], r.tri.y[k] = ys[t][k];
                r.tri.z[k] = 1.0f + float(k);
                r.tri.intensity[k] = int16_t(80 * k + 40);
                r.tri.color[k] = 0x3366AAu << k;
            }
            // Derived from the corners, so it is recomputed after they change and before the fill.
            r.tri.d = triangleArea2(r.tri);
            FillTriangle(r);
        }
        benchmark::DoNotOptimize(colors.data());
    }
    // Not multiplied by the iterations, unlike in report: r outlives the loop, and its count is
    // read as the total over the run.
    state.counters["pixels/s"] = benchmark::Counter(double(r.pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillTriangleLarge)
    ->Arg(SHADE_SMOOTH)
    ->Arg(SHADE_NEAREST)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench

BENCHMARK_MAIN();
