// Writing the frames as text: the OBJ writer of tendral (one frame of a 3 024-vertex mesh) and
// the animation export's point lines ("   %-18g %-18g %-18g %s ", the body of a "Mesh
// (absolute)" frame), each beside the printf-based form it replaced ("before"). Items are
// vertices, so the rates read as vertices a second. The point cache's sample of the same mesh
// is timed beside them.
#include "exchange/textexport.h"
#include "objfile.h"
#include "outputs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace exchange;

namespace {

// A tube of 63 rings of 48 vertices with coordinates of a character's size.
tendral::ObjMesh character() {
    tendral::ObjMesh m;
    m.name = "Body";
    std::mt19937 rng(3024);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    const int rings = 63, sides = 48;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const float a = 6.2831853f * float(s) / float(sides);
            m.verts.emplace_back(0.3f * std::cos(a) + jitter(rng), 0.5f + 0.05f * float(r),
                                 0.3f * std::sin(a) + jitter(rng));
        }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            const int a = r * sides + s, b = r * sides + (s + 1) % sides;
            m.faces.push_back({a, a + sides, b});
            m.faces.push_back({b, a + sides, b + sides});
        }
    return m;
}

// The OBJ writer as it was: snprintf with "%.9g".
std::string objTextPrintf(const tendral::ObjMesh& m) {
    std::string s;
    s.reserve(64 * 1024);
    char line[128];
    s += "o " + m.name + "\n";
    for (const Point3& p : m.verts) {
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", double(p.x), double(p.y),
                      double(p.z));
        s += line;
    }
    for (const auto& f : m.faces) {
        std::snprintf(line, sizeof line, "f %d %d %d\n", 1 + f[0], 1 + f[1], 1 + f[2]);
        s += line;
    }
    return s;
}

// 0: the printf form; 1: the writer into a new string; 2: into one string reused from frame to
// frame, as a run writes its frames.
void BM_ObjFrame(benchmark::State& state) {
    const tendral::ObjMesh m = character();
    const int form = int(state.range(0));
    std::string reused;
    for (auto _ : state) {
        if (form == 2) {
            tendral::objText(reused, {m}, {"frame"});
            benchmark::DoNotOptimize(reused.data());
            continue;
        }
        std::string text = form == 0 ? objTextPrintf(m) : tendral::objText({m}, {"frame"});
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.verts.size()));
    const char* labels[] = {"before: snprintf %.9g", "shortest, new string",
                            "shortest, string reused"};
    state.SetLabel(labels[form]);
}
BENCHMARK(BM_ObjFrame)->Arg(0)->Arg(1)->Arg(2);

void BM_AnimationPointLines(benchmark::State& state) {
    const tendral::ObjMesh m = character();
    const bool before = state.range(0) == 0;
    FILE* f = std::fopen("/dev/null", "wb");
    if (!f) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    std::setvbuf(f, nullptr, _IOFBF, TEXT_STREAM_BUFFER);
    for (auto _ : state) {
        for (const Point3& p : m.verts) {
            if (before)
                std::fprintf(f, "   %-18g %-18g %-18g %s \r\n", double(p.x), double(p.y),
                             double(p.z), "");
            else
                WritePointLine(f, p.x, p.y, p.z, "");
        }
    }
    std::fclose(f);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.verts.size()));
    state.SetLabel(before ? "before: fprintf %-18g" : "after: formatReal");
}
BENCHMARK(BM_AnimationPointLines)->Arg(0)->Arg(1);

// One sample of the point cache (frames.pc2) of the same mesh: its points gathered as the frame
// writer gathers them and turned into the file's bytes, beside the OBJ frame above.
void BM_PointCacheFrame(benchmark::State& state) {
    const tendral::ObjMesh m = character();
    std::vector<float> xyz;
    std::string bytes;
    for (auto _ : state) {
        xyz.clear();
        for (const Point3& p : m.verts) xyz.insert(xyz.end(), {p.x, p.y, p.z});
        tendral::pointCacheBytes(xyz, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.verts.size()));
}
BENCHMARK(BM_PointCacheFrame);

} // namespace

BENCHMARK_MAIN();
