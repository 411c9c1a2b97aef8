// The built tendral program's `blend` command, run as a person runs it on a small OBJ file the
// test writes: the output keeps the input's faces and order, and its positions are what the
// Blend kernels give for the options; bad input gives one line on standard error, exit
// status 1 and no output file.
#include "../support/run_program.h"
#include "blend/blendmesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace blend;

using namespace testrun;
namespace fs = std::filesystem;

namespace {

// A 5 x 4 grid, spacing 1, with a dent at (2, 1) and a bump at (3, 2); the last cell is one
// quad, so the file also has a face the reader fans into two triangles.
constexpr int NX = 5, NY = 4;
float height(int i, int j) {
    if (i == 2 && j == 1) return -1.0f;
    if (i == 3 && j == 2) return 0.6f;
    return 0.0f;
}

struct Grid {
    std::vector<Vec3> verts;
    std::vector<std::array<int, 3>> faces; // 0-based, as the output must list them
};

Grid makeGrid() {
    Grid g;
    for (int j = 0; j < NY; ++j)
        for (int i = 0; i < NX; ++i) g.verts.emplace_back(float(i), float(j), height(i, j));
    for (int j = 0; j + 1 < NY; ++j)
        for (int i = 0; i + 1 < NX; ++i) {
            int v = j * NX + i;
            g.faces.push_back({v, v + 1, v + NX + 1});
            g.faces.push_back({v, v + NX + 1, v + NX});
        }
    return g;
}

void writeGridObj(const std::string& path) {
    Grid g = makeGrid();
    std::ofstream out(path);
    out << "# a dented grid\no Grid\n";
    for (const Vec3& p : g.verts) out << "v " << p.x << " " << p.y << " " << p.z << "\n";
    // Every cell as two triangles but the last, which is one quad.
    for (size_t f = 0; f + 2 < g.faces.size(); ++f)
        out << "f " << g.faces[f][0] + 1 << " " << g.faces[f][1] + 1 << " " << g.faces[f][2] + 1
            << "\n";
    const auto& a = g.faces[g.faces.size() - 2];
    out << "f " << a[0] + 1 << " " << a[1] + 1 << " " << a[2] + 1 << " " << a[0] + NX + 1 << "\n";
}

struct Options {
    float tension;
    bool concave = true, freeze = false, flip = false;
};

std::vector<Vec3> expected(const Options& o) {
    Grid g = makeGrid();
    auto mesh = blend::createBlendMesh(int32_t(g.verts.size()), int32_t(g.faces.size()));
    for (size_t i = 0; i < g.verts.size(); ++i) mesh->positions[i] = g.verts[i];
    for (size_t f = 0; f < g.faces.size(); ++f)
        for (int k = 0; k < 3; ++k) mesh->faces[3 * f + size_t(k)] = g.faces[f][size_t(k)];
    if (o.flip) blend::flipFaceWinding(*mesh);
    if (o.concave)
        blend::smoothConcaveZones(*mesh, o.tension, !o.freeze, nullptr, nullptr);
    else
        blend::smoothByNeighbours(*mesh, o.tension, !o.freeze, nullptr, nullptr);
    return std::vector<Vec3>(mesh->positions.get(), mesh->positions.get() + mesh->vertexCount);
}

// The "v" and "f" lines of an OBJ text.
Grid parseObj(const std::string& text, std::vector<std::string>& comments) {
    Grid g;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "v") {
            Vec3 p;
            ls >> p.x >> p.y >> p.z;
            g.verts.push_back(p);
        } else if (tag == "f") {
            std::array<int, 3> f{};
            ls >> f[0] >> f[1] >> f[2];
            for (int& v : f) --v;
            g.faces.push_back(f);
        } else if (tag == "#") {
            std::string rest;
            std::getline(ls >> std::ws, rest);
            comments.push_back(rest);
        }
    }
    return g;
}

class BlendCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempFolder("app-blend");
        input = dir + "/grid.obj";
        output = dir + "/out.obj";
        writeGridObj(input);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::vector<std::string>& args, const std::string& exe = TENDRAL_EXE) {
        return runProgram(exe, args, dir);
    }
    // Runs blend on the grid and checks the output against the kernels.
    void expectSmoothed(const std::vector<std::string>& extra, const Options& o) {
        std::vector<std::string> args = {"blend", input, "--out", output};
        args.insert(args.end(), extra.begin(), extra.end());
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.errorLines().empty()) << r.err;
        EXPECT_NE(r.out.find("written to " + output), std::string::npos) << r.out;
        std::vector<std::string> comments;
        Grid got = parseObj(slurp(output), comments);
        Grid start = makeGrid();
        EXPECT_EQ(got.faces, start.faces);
        std::vector<Vec3> want = expected(o);
        ASSERT_EQ(got.verts.size(), want.size());
        bool moved = false;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_FLOAT_EQ(got.verts[i].x, want[i].x) << i;
            EXPECT_FLOAT_EQ(got.verts[i].y, want[i].y) << i;
            EXPECT_FLOAT_EQ(got.verts[i].z, want[i].z) << i;
            moved = moved || !(got.verts[i] == start.verts[i]);
        }
        EXPECT_EQ(moved, o.tension > 0);
        ASSERT_EQ(comments.size(), 2u);
        EXPECT_EQ(comments[0], "tendral blend: " + input);
    }

    std::string dir, input, output;
};

TEST_F(BlendCommand, SmoothsAsTheOptionsSay) {
    expectSmoothed({"--tension", "1"}, {1.0f});
    expectSmoothed({"--tension", "2.5", "--method", "average", "--freeze-boundary"},
                   {2.5f, false, true});
    expectSmoothed({"--tension=3", "--method=concave", "--flip"}, {3.0f, true, false, true});
    expectSmoothed({"--tension", "0"}, {0.0f});
}

// An OBJ file as exporters write it: all vertices first, then groups of faces with v/vt/vn
// corners. Each group is smoothed as a mesh of its own and written as one block.
TEST_F(BlendCommand, StandardLayoutWithGroupsAndTextureCorners) {
    Grid g = makeGrid();
    std::ofstream out(input);
    out << "mtllib grid.mtl\n";
    for (const Vec3& p : g.verts) out << "v " << p.x << " " << p.y << " " << p.z << "\n";
    out << "vt 0 0\nvn 0 0 1\n";
    const size_t half = 2 * (NX - 1); // the lowest row of cells
    for (size_t f = 0; f < g.faces.size(); ++f) {
        if (f == 0) out << "g Lower\nusemtl a\n";
        if (f == half) out << "g Upper\n";
        out << "f";
        for (int v : g.faces[f]) out << " " << v + 1 << "/1/1";
        out << "\n";
    }
    out.close();
    Outcome r = run({"blend", input, "--tension", "1", "--out", output});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = slurp(output);
    EXPECT_NE(text.find("o Lower"), std::string::npos) << text;
    EXPECT_NE(text.find("o Upper"), std::string::npos) << text;
    std::vector<std::string> comments;
    Grid got = parseObj(text, comments);
    EXPECT_EQ(got.faces.size(), g.faces.size());
    // The rows the two halves share are in both.
    EXPECT_EQ(got.verts.size(), g.verts.size() + NX);
}

TEST_F(BlendCommand, CommentsNameTheSettings) {
    ASSERT_EQ(run({"blend", input, "--out", output, "--tension", "1.5", "--method", "average",
                   "--freeze-boundary", "--flip"})
                  .status,
              0);
    std::vector<std::string> comments;
    parseObj(slurp(output), comments);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[1],
              "Blend: tension 1.5, neighbour averaging, boundary frozen, normals flipped");
}

TEST_F(BlendCommand, HelpNamesTheOptions) {
    Outcome r = run({"blend", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: tendral blend INPUT", 0), 0u) << r.out;
    for (const char* o : {"--tension", "--method", "--freeze-boundary", "--flip", "--out"})
        EXPECT_NE(r.out.find(o), std::string::npos) << o;
    r = run({"--help"});
    EXPECT_NE(r.out.find("  blend INPUT"), std::string::npos) << r.out;
}

TEST_F(BlendCommand, BadInputGivesOneLineAndStatusOne) {
    std::ofstream(dir + "/broken.obj") << "v 0 0 0\nv 1 0 0\nf 1 2 7\n";
    std::ofstream(dir + "/empty.obj") << "# nothing here\n";
    const std::string missing = dir + "/none.obj";
    struct Case {
        std::vector<std::string> args;
        std::string line; // what standard error says
    } cases[] = {
        {{"blend", missing, "--tension", "1"}, "'" + missing + "' does not exist"},
        {{"blend", input}, "missing --tension T"},
        {{"blend", input, "--tension", "-1"},
         "bad --tension '-1': expected a number from 0 to 100"},
        {{"blend", input, "--tension", "101"},
         "bad --tension '101': expected a number from 0 to 100"},
        {{"blend", input, "--tension", "2x"},
         "bad --tension '2x': expected a number from 0 to 100"},
        {{"blend", input, "--tension", "nan"},
         "bad --tension 'nan': expected a number from 0 to 100"},
        {{"blend", input, "--tension", "1", "--method", "sideways"},
         "bad --method 'sideways': expected concave or average"},
        {{"blend", input, "--tension", "1", "--smooth"},
         "unknown option '--smooth' (try 'tendral blend --help')"},
        {{"blend", "--tension", "1"}, "missing INPUT"},
        {{"blend", dir + "/broken.obj", "--tension", "1"},
         "'" + dir + "/broken.obj' line 3: face index out of range"},
        {{"blend", dir + "/empty.obj", "--tension", "1"}, "'" + dir + "/empty.obj' holds no mesh"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", output});
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.errorLines(), std::vector<std::string>{"tendral blend: " + c.line}) << r.err;
        EXPECT_FALSE(fs::exists(output)) << c.line;
    }
    // An output that cannot be written: one line naming it.
    Outcome r = run({"blend", input, "--tension", "1", "--out", dir + "/no/such/folder/out.obj"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.errorLines().size(), 1u) << r.err;
    EXPECT_EQ(r.errorLines()[0].rfind("tendral blend: ", 0), 0u);
    EXPECT_NE(r.errorLines()[0].find(dir + "/no/such/folder/out.obj"), std::string::npos);
}

TEST_F(BlendCommand, MissingPlugInIsSaidPlainly) {
    // The program beside an empty plug-in folder, finding the host library where it expects it.
    fs::create_directories(dir + "/app/bin/plugins");
    fs::create_directory_symlink(TENDRAL_LIB_DIR, dir + "/app/lib");
    fs::copy_file(TENDRAL_EXE, dir + "/app/bin/tendral");
    fs::permissions(dir + "/app/bin/tendral", fs::perms::owner_all);
    Outcome r = run({"blend", input, "--tension", "1", "--out", output}, dir + "/app/bin/tendral");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errorLines(),
              std::vector<std::string>{"tendral blend: the Blend modifier (blend.dlm) is not in "
                                       "the plug-in folder '" +
                                       dir + "/app/bin/plugins'"})
        << r.err;
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
