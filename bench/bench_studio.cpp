// Studio viewport speed: the demo's arm rebuilt as a tube of 100 000 triangles, skinned by the
// Tendral plug-in to its three bones (with jiggle), redrawn at 1280 x 800 while the time moves
// one frame per redraw, as when the person drags the time slider. Each redraw evaluates the
// scene (the skin deforms every vertex), shades the mesh and draws the bones. Reported: redraws
// per second (frames/s) on one core.
#include "demoscene.h"
#include "pluginfolder.h"
#include "sceneview.h"
#include "skinsteps.h"

#include "host/max.h"
#include "host/plugins.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int WIDTH = 1280, HEIGHT = 800;
constexpr int RINGS = 501, SEGMENTS = 100; // 2 x 500 x 100 = 100 000 triangles

void buildTube(Mesh& mesh, float length) {
    mesh.setNumVerts(RINGS * SEGMENTS);
    mesh.setNumFaces((RINGS - 1) * SEGMENTS * 2);
    for (int r = 0; r < RINGS; ++r) {
        float x = length * float(r) / float(RINGS - 1);
        float rad = 5.5f - 2.0f * x / length + std::sin(x * 0.3f) * 0.3f;
        for (int s = 0; s < SEGMENTS; ++s) {
            float a = 6.2831853f * float(s) / float(SEGMENTS);
            mesh.setVert(r * SEGMENTS + s, x, rad * std::cos(a), rad * std::sin(a));
        }
    }
    int f = 0;
    for (int r = 0; r + 1 < RINGS; ++r)
        for (int s = 0; s < SEGMENTS; ++s) {
            int a = r * SEGMENTS + s, b = r * SEGMENTS + (s + 1) % SEGMENTS;
            int c = a + SEGMENTS, d = b + SEGMENTS;
            mesh.faces[f].setVerts(a, b, d);
            mesh.faces[f++].setEdgeVisFlags(1, 1, 1);
            mesh.faces[f].setVerts(a, d, c);
            mesh.faces[f++].setEdgeVisFlags(1, 1, 1);
        }
    mesh.InvalidateGeomCache();
}

struct Setup {
    PluginLoader loader;
    bool ok = false;
    tendral::DemoScene demo;
    tendral::studio::ViewCamera camera;
    Setup() {
        std::vector<std::string> messages;
        loader.LoadFolder(tendral::pluginFolder(), messages);
        Interface& ip = *GetCOREInterface();
        demo = tendral::buildDemoScene(ip);
        auto* tri = static_cast<TriObject*>(demo.mesh->GetObjectRef());
        buildTube(tri->GetMesh(), 95.0f);
        tendral::SkinSettings settings;
        settings.inertia = settings.oscillation = demo.quivraApplied;
        try {
            tendral::StepUser steps;
            tendral::skinMesh(ip, tendral::SkinTarget{demo.mesh, demo.bones}, demo.bindTime,
                              settings);
            ok = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_studio: %s\n", e.what());
        }
        if (ip.GetSubObjectLevel() != 0) ip.SetSubObjectLevel(0);
        ip.EditObjectParams(nullptr);
        camera.frame(tendral::studio::SceneView::sceneBox(ip, 0), 1280, 800);
    }
    ~Setup() { GetCOREInterface()->ResetScene(); }
};

void BM_ViewportRedrawWhileScrubbing(benchmark::State& state) {
    static Setup setup;
    if (!setup.ok) {
        state.SkipWithError("the skin plug-in could not skin the tube");
        return;
    }
    Interface& ip = *GetCOREInterface();
    tendral::studio::SceneView view;
    std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
    int frame = 0, triangles = 0;
    const int tpf = GetTicksPerFrame();
    for (auto _ : state) {
        frame = frame % setup.demo.lastFrame + 1;
        ip.SetTime(frame * tpf);
        triangles = view.render(ip, frame * tpf, setup.camera, pixels.data(), WIDTH, WIDTH, HEIGHT);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_ViewportRedrawWhileScrubbing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
