// `tendral skin` on real rigged characters from Debian packages (`make test` installs them):
// the minetest character (minetest-data), the maid robot (minetest-mod-maidroid), the armoured
// character (minetest-mod-3d-armor: three meshes of one node, some vertices shared by two bones)
// and the ninja (libirrlicht-doc, gzipped), all of rigid blocks; and rigs the tests write: the
// two-joint strip, a tube of two meshes on one skeleton, joints on their parent's place and
// scaled joints. report.txt measures the frames against the asset's own skinning; one case
// measures the frames here as well.
#include "objfile.h"
#include "plugin_dir.h"
#include "referenceskin.h"
#include "rigfit.h"
#include "skinsteps.h"
#include "testasset.h"

#include "host/max.h"
#include "host/plugins.h"
#include "host/scenefile.h"
#include "skincontract/contract.h"

#include <assimp/Importer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>

using namespace apptest;
using namespace testrun;
namespace fs = std::filesystem;

namespace {

const char* const CHARACTER =
    "/usr/share/games/minetest/games/minetest_game/mods/player_api/models/character.b3d";
const char* const MAIDROID = "/usr/share/games/minetest/mods/maidroid/maidroid/models/maidroid.b3d";
const char* const ARMOR =
    "/usr/share/games/minetest/mods/3d_armor/3d_armor/models/3d_armor_character.b3d";
const char* const NINJA_GZ = "/usr/share/doc/libirrlicht-dev/media/ninja.b3d.gz";

// The overall figures of report.txt against the asset's own skinning, in percent.
struct Figures {
    bool found = false;
    double median = 0, p95 = 0, max = 0;
};
Figures overall(const std::string& report) {
    Figures f;
    const size_t at = report.find("against the asset's own skinning");
    if (at == std::string::npos) return f;
    const size_t colon = report.find("): ", at);
    f.found =
        colon != std::string::npos &&
        std::sscanf(report.c_str() + colon, "): median %lf %%, 95th percentile %lf %%, max %lf",
                    &f.median, &f.p95, &f.max) == 3;
    return f;
}

class Rigs : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("rigs"); }
    void TearDown() override { fs::remove_all(dir); }
    Outcome run(const std::vector<std::string>& args) { return runProgram(TENDRAL_EXE, args, dir); }
    // The asset at path, unpacked into the test's folder when it is gzipped; empty (and the
    // test skipped by the caller) when it is not installed.
    std::string asset(const std::string& path) {
        if (access(path.c_str(), R_OK) != 0) return std::string();
        if (path.size() < 3 || path.substr(path.size() - 3) != ".gz") return path;
        const std::string out = dir + "/" + fs::path(path).stem().string();
        const std::string cmd = "gzip -dc " + quote(path) + " >" + quote(out);
        return std::system(cmd.c_str()) == 0 ? out : std::string();
    }
    std::string dir;
};

// A run per rig and mode; the limits are the targets: with the asset's weights 0.5 % at the
// 95th percentile and 1.5 % at most, with envelopes 8 % at the 95th percentile on rigid blocks
// (over the whole animation, since a frame or two say little of envelopes).
struct RealRig {
    const char* label;
    const char* path;
    const char* package;
    std::vector<std::string> args;
    double p95, max;
};

class RealRigs : public Rigs, public ::testing::WithParamInterface<RealRig> {};

INSTANTIATE_TEST_SUITE_P(
    Debian, RealRigs,
    ::testing::Values(RealRig{"character_envelopes", CHARACTER, "minetest-data", {}, 8.0, 100.0},
                      RealRig{
                          "maidroid_envelopes", MAIDROID, "minetest-mod-maidroid", {}, 8.0, 100.0},
                      RealRig{"character_asset",
                              CHARACTER,
                              "minetest-data",
                              {"--weights", "asset", "--frames", "88:96:8"},
                              0.5,
                              1.5},
                      RealRig{"maidroid_asset",
                              MAIDROID,
                              "minetest-mod-maidroid",
                              {"--weights", "asset", "--frames", "88:96:8"},
                              0.5,
                              1.5},
                      RealRig{"armor_asset",
                              ARMOR,
                              "minetest-mod-3d-armor",
                              {"--weights", "asset", "--frames", "60:96:36"},
                              0.5,
                              1.5},
                      // Frame 124 lies just before two keys at one time (a step in the animation).
                      RealRig{"ninja_asset",
                              NINJA_GZ,
                              "libirrlicht-doc",
                              {"--weights", "asset", "--frames", "40:124:84"},
                              0.5,
                              1.5}),
    [](const ::testing::TestParamInfo<RealRig>& rig) { return std::string(rig.param.label); });

TEST_P(RealRigs, FollowTheAssetsOwnSkinning) {
    const RealRig& rig = GetParam();
    const std::string path = asset(rig.path);
    if (path.empty())
        GTEST_SKIP() << rig.path << " is not installed (Debian package " << rig.package
                     << "; 'make deps' installs it)";
    std::vector<std::string> args = {"skin", path, "--out", dir + "/out"};
    args.insert(args.end(), rig.args.begin(), rig.args.end());
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = slurp(dir + "/out/report.txt");
    const Figures f = overall(report);
    ASSERT_TRUE(f.found) << report;
    EXPECT_LE(f.p95, rig.p95) << report;
    EXPECT_LE(f.max, rig.max) << report;
    if (rig.args.empty())
        EXPECT_NE(report.find("fit: boxes sized to the body"), std::string::npos) << report;
    else
        EXPECT_NE(report.find("weights: the asset's, forced in whole percents"), std::string::npos)
            << report;
}

// The report's figures are the frames' own: measured here from frame_NNNN.obj against the
// asset's skinning at the frames' times.
TEST_F(Rigs, ReportedFiguresAreTheFramesOwn) {
    if (access(CHARACTER, R_OK) != 0) GTEST_SKIP() << CHARACTER << " is not installed";
    Outcome r = run({"skin", CHARACTER, "--out", dir + "/out", "--frames", "60:96:36"});
    ASSERT_EQ(r.status, 0) << r.err;
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    tendral::ReferenceSkin ref(tendral::readAsset(importer, CHARACTER, warnings));
    std::vector<tendral::ObjMesh> bind;
    std::string why;
    ASSERT_TRUE(tendral::readObj(dir + "/out/bind.obj", bind, why)) << why;
    ASSERT_EQ(bind.size(), 1u);
    tendral::DeviationSet set;
    for (int frame : {60, 96}) {
        std::vector<tendral::ObjMesh> got;
        ASSERT_TRUE(
            tendral::readObj(dir + "/out/frame_00" + std::to_string(frame) + ".obj", got, why))
            << why;
        ASSERT_TRUE(set.add(got[0].verts, ref.skinned(0, frame / 30.0)));
    }
    const tendral::Deviation d = set.summary(tendral::boxDiagonal(bind[0].verts));
    const Figures f = overall(slurp(dir + "/out/report.txt"));
    ASSERT_TRUE(f.found);
    EXPECT_NEAR(f.median, d.median * 100.0, 0.006);
    EXPECT_NEAR(f.p95, d.p95 * 100.0, 0.006);
    EXPECT_NEAR(f.max, d.max * 100.0, 0.006);
}

// The strip of the glTF tutorial: a root and a leaf joint. The leaf's tip carries its part, so
// the strip bends; the asset's weights (whole quarters) are reproduced.
TEST_F(Rigs, TheTwoJointStripBends) {
    const std::string strip = dir + "/strip.gltf";
    writeSkinnedGltf(strip, twoJointStrip());
    Outcome r = run({"skin", strip, "--out", dir + "/env", "--frames", "30:30"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Figures env = overall(slurp(dir + "/env/report.txt"));
    ASSERT_TRUE(env.found);
    // Two envelopes follow the strip's even blend from one joint to the other within 4.5 % at
    // its most bent.
    EXPECT_LE(env.p95, 4.5);
    std::vector<tendral::ObjMesh> bent;
    std::string why;
    ASSERT_TRUE(tendral::readObj(dir + "/env/frame_0030.obj", bent, why)) << why;
    // The top row, turned 90 degrees about (0, 1, 0), goes to x = -1.
    int turned = 0;
    for (const Point3& p : bent[0].verts) turned += p.x < -0.9f;
    EXPECT_EQ(turned, 2);

    r = run({"skin", strip, "--out", dir + "/asset", "--frames", "15:45:15", "--weights", "asset"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Figures asset = overall(slurp(dir + "/asset/report.txt"));
    ASSERT_TRUE(asset.found);
    EXPECT_LE(asset.max, 0.01);
}

// A tube of two meshes on one skeleton, its seam ring in both, weights blending smoothly between
// the joints: every mesh gets the same bones, so the seam stays closed in every frame.
TEST_F(Rigs, SeamsBetweenMeshesOfOneSkeletonStayClosed) {
    SkinnedGltf tube;
    const int nv = RINGS * SEGMENTS;
    for (int i = 0; i < nv; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        tube.positions.insert(tube.positions.end(), {x, y, z});
        // Along the chain J0 (y = 0.5), J1 (1.5), J2 (2.5): halfway between two joints, half each.
        const float h = std::clamp(y - TUBE_BOTTOM, 0.0f, 2.0f);
        const uint16_t j = h < 1.0f ? 0 : 1;
        const float u = h - float(j);
        tube.joints.insert(tube.joints.end(), {j, uint16_t(j + 1), 0, 0});
        tube.weights.insert(tube.weights.end(), {1.0f - u, u, 0.0f, 0.0f});
    }
    SkinnedGltf::Piece lower{"Lower", {}}, upper{"Upper", {}};
    for (int ring = 0; ring + 1 < RINGS; ++ring)
        for (int s = 0; s < SEGMENTS; ++s) {
            const uint32_t p = uint32_t(ring * SEGMENTS + s),
                           q = uint32_t(ring * SEGMENTS + (s + 1) % SEGMENTS);
            // The lower mesh reaches J1 only (its own bones would leave out J2's tip).
            auto& piece = ring < 3 ? lower : upper;
            piece.triangles.insert(piece.triangles.end(),
                                   {p, q + SEGMENTS, q, p, p + SEGMENTS, q + SEGMENTS});
        }
    tube.pieces = {lower, upper};
    tube.names = {"J0", "J1", "J2"};
    tube.chain = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    tube.armature = true;
    tube.armatureAt = {0, TUBE_BOTTOM, 0};
    tube.animatedJoint = 1;
    tube.times = {0.0f, 1.0f, 2.0f};
    for (float deg : BEND_DEGREES) {
        const float h = deg * 3.14159265f / 360.0f;
        tube.rotations.push_back({0.0f, 0.0f, std::sin(h), std::cos(h)});
    }
    const std::string path = dir + "/tube.gltf";
    writeSkinnedGltf(path, tube);
    Outcome r = run({"skin", path, "--out", dir + "/out", "--frames", "0:60:30"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = slurp(dir + "/out/report.txt");
    // Each bone once, and both meshes with all of them.
    const size_t bones = report.find("\nbones: ");
    ASSERT_NE(bones, std::string::npos) << report;
    const std::string line = report.substr(bones + 1, report.find('\n', bones + 1) - bones - 1);
    EXPECT_NE(line.find("bones: 3 (SkinBox, SkinBox01, SkinBox02)"), std::string::npos) << line;
    for (const char* mesh : {"  Lower: ", "  Upper: "}) {
        const size_t at = report.find(mesh);
        ASSERT_NE(at, std::string::npos) << report;
        EXPECT_EQ(report.compare(report.find(", ", at) + 2, 7, "3 bones"), 0) << report;
    }
    EXPECT_TRUE(fs::exists(dir + "/out/skin_2.tnd"));

    std::vector<tendral::ObjMesh> bind;
    std::string why;
    ASSERT_TRUE(tendral::readObj(dir + "/out/bind.obj", bind, why)) << why;
    ASSERT_EQ(bind.size(), 2u);
    std::vector<std::pair<size_t, size_t>> seam; // lower vertex, upper vertex at one place
    for (size_t a = 0; a < bind[0].verts.size(); ++a)
        for (size_t b = 0; b < bind[1].verts.size(); ++b)
            if (Length(bind[0].verts[a] - bind[1].verts[b]) < 1e-5f) seam.push_back({a, b});
    ASSERT_EQ(seam.size(), size_t(SEGMENTS));
    for (const char* frame : {"frame_0030.obj", "frame_0060.obj"}) {
        std::vector<tendral::ObjMesh> got;
        ASSERT_TRUE(tendral::readObj(dir + "/out/" + frame, got, why)) << why;
        ASSERT_EQ(got.size(), 2u);
        for (const auto& [a, b] : seam)
            EXPECT_LT(Length(got[0].verts[a] - got[1].verts[b]), 1e-4f) << frame << " seam " << a;
    }
}

// A joint on its parent's place spans no bone: Generate Boxes goes on without it, saying so; a
// joint scaled unevenly is refused in one line.
TEST_F(Rigs, SkeletonsAsTheyCome) {
    SkinnedGltf rig = twoJointStrip();
    rig.names = {"Root", "Knot", "Top"};
    rig.chain = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}};
    rig.animatedJoint = 2;
    for (size_t v = 0; v < rig.joints.size(); v += 4) rig.joints[v + 1] = 2; // Root and Top
    writeSkinnedGltf(dir + "/knot.gltf", rig);
    Outcome r = run({"skin", dir + "/knot.gltf", "--out", dir + "/knot", "--frames", "30:30"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("joint 'Knot' sits on its parent 'Root'"), std::string::npos) << r.err;
    const Figures f = overall(slurp(dir + "/knot/report.txt"));
    ASSERT_TRUE(f.found);
    EXPECT_LE(f.p95, 4.0) << "the strip still bends";

    SkinnedGltf scaled = twoJointStrip();
    scaled.scales = {{1, 1, 1}, {1, 2, 1}};
    writeSkinnedGltf(dir + "/scaled.gltf", scaled);
    r = run({"skin", dir + "/scaled.gltf", "--out", dir + "/scaled"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.errorLines().size(), 1u) << r.err;
    EXPECT_NE(r.errorLines()[0].find("joint 'Top' is scaled unevenly (1, 2, 1)"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir + "/scaled/report.txt"));
}

// The tube as an OBJ without bones, bound to the rig's skeleton and animation: it bends as the
// rig's own tube does; a mesh far from every bone is refused in one line.
TEST_F(Rigs, AMeshIsBoundToAnotherFilesSkeleton) {
    const std::string rig = dir + "/rig.gltf", mesh = dir + "/tube.obj", far = dir + "/far.obj";
    writeRiggedGltf(rig);
    std::string obj = "o Tube\n";
    for (int i = 0; i < RINGS * SEGMENTS; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    }
    for (int ring = 0; ring + 1 < RINGS; ++ring)
        for (int s = 0; s < SEGMENTS; ++s) {
            const int p = ring * SEGMENTS + s + 1, q = ring * SEGMENTS + (s + 1) % SEGMENTS + 1;
            obj += "f " + std::to_string(p) + " " + std::to_string(q + SEGMENTS) + " " +
                   std::to_string(q) + "\nf " + std::to_string(p) + " " +
                   std::to_string(p + SEGMENTS) + " " + std::to_string(q + SEGMENTS) + "\n";
        }
    writeText(mesh, obj);
    Outcome r = run({"skin", mesh, "--skeleton", rig, "--out", dir + "/out", "--frames", "60:60"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = slurp(dir + "/out/report.txt");
    EXPECT_NE(report.find("skeleton: " + rig), std::string::npos) << report;
    std::vector<tendral::ObjMesh> got;
    std::string why;
    ASSERT_TRUE(tendral::readObj(dir + "/out/frame_0060.obj", got, why)) << why;
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].verts.size(), size_t(RINGS * SEGMENTS));
    // The rig's own skinning of its tube at 2 s, matched to the skinned mesh's vertices by
    // their places in the bind pose.
    std::vector<tendral::ObjMesh> bind;
    ASSERT_TRUE(tendral::readObj(dir + "/out/bind.obj", bind, why)) << why;
    ASSERT_EQ(bind[0].verts.size(), got[0].verts.size());
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    tendral::ReferenceSkin ref(tendral::readAsset(importer, rig, warnings));
    const int tube = ref.find("Tube");
    ASSERT_GE(tube, 0);
    // At rest (no animation: an index the file lacks) the rig's tube stands as the OBJ does.
    const std::vector<Point3> rest =
        tendral::ReferenceSkin(*importer.GetScene(), 9).skinned(size_t(tube), 0.0);
    const std::vector<Point3> want = ref.skinned(size_t(tube), 2.0);
    std::vector<Point3> matched;
    for (const Point3& p : bind[0].verts) {
        size_t best = 0;
        for (size_t k = 1; k < rest.size(); ++k)
            if (Length(rest[k] - p) < Length(rest[best] - p)) best = k;
        ASSERT_LT(Length(rest[best] - p), 1e-4f);
        matched.push_back(want[best]);
    }
    const tendral::Deviation d = tendral::compareVertices(got[0].verts, matched, 3.0);
    EXPECT_LE(d.p95, 0.08) << "the tube bends with the rig";
    EXPECT_GT(d.count, 0u);

    writeText(far, "o Far\nv 1000 0 0\nv 1001 0 0\nv 1000 1 0\nf 1 2 3\n");
    r = run({"skin", far, "--skeleton", rig, "--out", dir + "/far"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.errorLines().size(), 1u) << r.err;
    EXPECT_NE(r.errorLines()[0].find("lies outside the reach of every bone"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir + "/far/report.txt"));
}

namespace {

// Where the asset's vertices stand in its bind pose: as given, or turned with the armature they
// lie in.
std::vector<Point3> bindShape(const SkinnedGltf& a) {
    const auto& q = a.armatureTurn;
    const Point3 axis(q[0], q[1], q[2]);
    std::vector<Point3> out;
    for (size_t v = 0; v < a.positions.size(); v += 3) {
        Point3 p(a.positions[v], a.positions[v + 1], a.positions[v + 2]);
        if (a.inArmature) {
            const Point3 c = CrossProd(axis, p);
            p = p + c * (2.0f * q[3]) + CrossProd(axis, c) * 2.0f;
        }
        out.push_back(p);
    }
    return out;
}

// The asset's mesh as an OBJ without bones: its bind-pose shape alone.
std::string bareObj(const SkinnedGltf& a) {
    std::string obj = "o " + a.meshName + "\n";
    for (const Point3& p : bindShape(a))
        obj += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) +
               "\n";
    for (size_t t = 0; t < a.triangles.size(); t += 3)
        obj += "f " + std::to_string(a.triangles[t] + 1) + " " +
               std::to_string(a.triangles[t + 1] + 1) + " " +
               std::to_string(a.triangles[t + 2] + 1) + "\n";
    return obj;
}

// How far frame_NNNN.obj of a run binding a's bare mesh with --skeleton lies from the rig's own
// skinning of a at the frame's time, as a share of the bind shape's diagonal; the written
// vertices are matched to a's by their places in bind.obj.
tendral::Deviation fromRigsSkinning(const std::string& out, const std::string& rig,
                                    const SkinnedGltf& a, int frame) {
    std::vector<tendral::ObjMesh> bind, got;
    std::string why;
    EXPECT_TRUE(tendral::readObj(out + "/bind.obj", bind, why)) << why;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.obj", frame);
    EXPECT_TRUE(tendral::readObj(out + name, got, why)) << why;
    if (bind.size() != 1 || got.size() != 1 || bind[0].verts.size() != got[0].verts.size())
        return {};
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    tendral::ReferenceSkin ref(tendral::readAsset(importer, rig, warnings));
    const std::vector<Point3> want = ref.skinned(size_t(ref.find(a.meshName)), frame / 30.0);
    const std::vector<Point3> shape = bindShape(a);
    std::vector<Point3> matched;
    for (const Point3& p : bind[0].verts) {
        size_t best = 0;
        for (size_t k = 1; k < shape.size(); ++k)
            if (Length(shape[k] - p) < Length(shape[best] - p)) best = k;
        EXPECT_LT(Length(shape[best] - p), 1e-4f) << "bind.obj holds the bare mesh as it came";
        matched.push_back(want[best]);
    }
    return tendral::compareVertices(got[0].verts, matched, tendral::boxDiagonal(shape));
}

std::array<float, 4> turnAbout(float degrees, float x, float y, float z) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {x * std::sin(h), y * std::sin(h), z * std::sin(h), std::cos(h)};
}

// The rigged tube saved as tools save rigs: its joints' nodes posed away from the bind pose the
// inverse bind matrices give (the first joint turned, which turns the whole tube in every
// frame; the animated one turned too, which its keys override), or its mesh and joints inside
// an armature that turns the tool's axes, or both.
struct RigVariant {
    const char* label;
    bool posed, turned;
};
SkinnedGltf variant(SkinnedGltf a, const RigVariant& v) {
    if (v.posed) a.posed = {turnAbout(35, 1, 0, 0), turnAbout(-20, 1, 0, 0)};
    if (v.turned) {
        a.inArmature = true;
        a.armatureTurn = turnAbout(-90, 1, 0, 0);
        a.chain[0] = a.armatureAt;
        a.armatureAt = {0, 0, 0};
    }
    return a;
}
const RigVariant VARIANTS[] = {{"straight", false, false},
                               {"posed", true, false},
                               {"turned", false, true},
                               {"both", true, true}};

} // namespace

// A bare mesh is bound in the skin's bind pose whatever the nodes' own transforms say: on every
// variant its frames lie as close to the rig's own skinning as on the straight rig (the
// variants move the tube rigidly), and report.txt names the pose.
TEST_F(Rigs, ABareMeshIsBoundInTheSkinsBindPose) {
    std::map<int, tendral::Deviation> straight;
    for (const RigVariant& v : VARIANTS) {
        SCOPED_TRACE(v.label);
        const SkinnedGltf rig = variant(riggedTube(), v);
        const std::string path = dir + "/" + v.label + ".gltf", out = dir + "/" + v.label;
        writeSkinnedGltf(path, rig);
        writeText(dir + "/bare.obj", bareObj(rig));
        Outcome r = run(
            {"skin", dir + "/bare.obj", "--skeleton", path, "--out", out, "--frames", "0:60:30"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(slurp(out + "/report.txt")
                      .find("bind pose: the skin's inverse bind matrices, at frame -1 (bind.obj)"),
                  std::string::npos);
        for (int frame : {0, 30, 60}) {
            const tendral::Deviation d = fromRigsSkinning(out, path, rig, frame);
            ASSERT_GT(d.count, 0u);
            if (!v.posed && !v.turned) straight[frame] = d;
            EXPECT_NEAR(d.p95, straight[frame].p95, 0.001) << "frame " << frame;
            EXPECT_NEAR(d.max, straight[frame].max, 0.001) << "frame " << frame;
        }
    }
    EXPECT_LE(straight[60].p95, 0.03) << "the tube bends with the rig";
}

// A rig of one part: the tube held by its first joint alone, which the animation turns. Bound
// on any variant, the bare mesh moves with its one part as the rig's own skinning moves it.
TEST_F(Rigs, ABareMeshOnARigOfOnePartFollowsItExactly) {
    SkinnedGltf one = riggedTube();
    one.names.resize(2);
    one.chain.resize(2);
    for (size_t v = 0; v < one.joints.size(); v += 4) one.joints[v] = 0;
    one.animatedJoint = 0;
    for (const RigVariant& v : VARIANTS) {
        SCOPED_TRACE(v.label);
        SkinnedGltf rig = variant(one, v);
        // The leaf joint carries the tip's bone: posed away from its bind, it would bend the
        // skin where the asset has nothing to bend.
        rig.posed.resize(std::min<size_t>(rig.posed.size(), 1));
        const std::string path = dir + "/" + v.label + ".gltf", out = dir + "/" + v.label;
        writeSkinnedGltf(path, rig);
        writeText(dir + "/bare.obj", bareObj(rig));
        Outcome r = run(
            {"skin", dir + "/bare.obj", "--skeleton", path, "--out", out, "--frames", "0:60:10"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int frame = 0; frame <= 60; frame += 10) {
            const tendral::Deviation d = fromRigsSkinning(out, path, rig, frame);
            ASSERT_GT(d.count, 0u);
            EXPECT_LE(d.max, 1e-5) << "frame " << frame;
        }
    }
}

// Two meshes on one skin whose nodes stand apart: the skin's inverse bind matrices put the
// joints in one place for one mesh and in another for the other, so the joints are bound in
// the rest pose, and report.txt says why.
TEST_F(Rigs, SkinsThatDisagreeOnAJointGiveTheRestPose) {
    SkinnedGltf apart = riggedTube();
    std::vector<uint32_t> lower, upper;
    const size_t half = apart.triangles.size() / 2;
    lower.assign(apart.triangles.begin(), apart.triangles.begin() + long(half));
    upper.assign(apart.triangles.begin() + long(half), apart.triangles.end());
    apart.pieces = {{"Lower", lower, {0, 0, 0}}, {"Upper", upper, {0, 0, 0.5f}}};
    writeSkinnedGltf(dir + "/apart.gltf", apart);
    Outcome r = run({"skin", dir + "/apart.gltf", "--out", dir + "/out", "--frames", "0:0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = slurp(dir + "/out/report.txt");
    EXPECT_NE(report.find("bind pose: the rest pose (the skins of 'Lower' and 'Upper' put joint '"),
              std::string::npos)
        << report;
}

TEST(PercentShares, SumToAHundredWithTheRoundingSharedOut) {
    const struct {
        std::vector<float> weights;
        std::vector<int> percents;
    } cases[] = {
        {{0.5f, 0.5f}, {50, 50}},
        {{1.0f / 3, 1.0f / 3, 1.0f / 3}, {34, 33, 33}}, // equal remainders: the first
        {{0.125f, 0.875f}, {13, 87}},
        {{0.004f, 0.996f}, {0, 100}},
        {{0.2f, 0.3f, 0.5f}, {20, 30, 50}},
        {{1.0f}, {100}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tendral::percentShares(c.weights), c.percents);
}

// The asset's weights stay with the skin: in skin.tnd (a second run binding with it makes the
// same frames) and in the saved scene (each weighted vertex's forced weights sum to 100, read
// back through the skin's property interface).
TEST_F(Rigs, ForcedWeightsAreKeptInTheSkinFileAndTheScene) {
    if (access(ARMOR, R_OK) != 0)
        GTEST_SKIP() << ARMOR << " is not installed (Debian package minetest-mod-3d-armor)";
    const std::string first = dir + "/first", second = dir + "/second";
    Outcome r = run({"skin", ARMOR, "--out", first, "--frames", "96:96", "--weights", "asset"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"skin", ARMOR, "--out", second, "--frames", "96:96", "--tnd", first + "/skin.tnd"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<tendral::ObjMesh> a, b;
    std::string why;
    ASSERT_TRUE(tendral::readObj(first + "/frame_0096.obj", a, why)) << why;
    ASSERT_TRUE(tendral::readObj(second + "/frame_0096.obj", b, why)) << why;
    ASSERT_EQ(a[0].verts.size(), b[0].verts.size());
    for (size_t i = 0; i < a[0].verts.size(); ++i)
        ASSERT_LT(Length(a[0].verts[i] - b[0].verts[i]), 1e-4f) << "vertex " << i;

    PluginLoader loader;
    std::vector<std::string> messages;
    loader.LoadFolder(testsupport::pluginDir(), messages);
    Interface& ip = *GetCOREInterface();
    ip.ResetScene();
    // Objects of the plug-ins' classes leave the scene before the plug-ins go.
    struct SceneReset {
        Interface& ip;
        ~SceneReset() { ip.ResetScene(); }
    } reset{ip};
    SceneFileResult loaded = LoadSceneFile(&ip, first + "/scene.tdscene");
    ASSERT_TRUE(loaded) << loaded.error;
    Modifier* mod = tendral::findSkinModifier(ip.GetINodeByName("Player"));
    ASSERT_NE(mod, nullptr);
    using namespace skincontract;
    SkinStateRecord rec;
    const int bones = mod->SetProperty(SKINPROP_BONE_COUNT, &rec),
              vertices = mod->SetProperty(SKINPROP_VERTEX_COUNT, &rec);
    ASSERT_GT(bones, 0);
    ASSERT_EQ(vertices, 872);
    int blended = 0;
    for (int v = 0; v < vertices; ++v) {
        int sum = 0, used = 0;
        for (int bone = 0; bone < bones; ++bone) {
            SkinStateRecord s;
            s.bone = bone;
            s.vertex = v;
            mod->SetProperty(SKINPROP_GET_STATE, &s);
            EXPECT_EQ(s.inclusion != 0, s.forced > 0) << "bone " << bone << " vertex " << v;
            sum += s.forced;
            used += s.forced > 0;
        }
        EXPECT_EQ(sum, 100) << "vertex " << v;
        blended += used > 1;
    }
    EXPECT_GT(blended, 0) << "the asset blends some vertices between two bones";
}

} // namespace
