// The glTF file of a run: the writer's arithmetic on small cases, and skinned.glb of real runs
// read back with assimp, skinned at the frames by its own weights and compared with Tendral's
// frames; the Khronos validator checks it when node and the validator are installed.
#include "gltfout.h"
#include "importer.h"
#include "referenceskin.h"

#include "host/gdi.h"
#include "objfile.h"
#include "testasset.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tendral;

namespace {

const char* const CHARACTER =
    "/usr/share/games/minetest/games/minetest_game/mods/player_api/models/character.b3d";

// ---- The writer's arithmetic -----------------------------------------------------------------

TEST(GltfWeights, FourLargestAboveTheThresholdSummingToOne) {
    struct Case {
        std::vector<float> row;
        float threshold;
        int kept;
        std::vector<int> joints; // largest first
    } cases[] = {
        {{0.5f, 0.3f, 0.2f}, 0.0f, 3, {0, 1, 2}},
        {{0.1f, 0.2f, 0.3f, 0.15f, 0.25f}, 0.0f, 4, {2, 4, 1, 3}},    // the smallest goes
        {{0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, 0.0f, 4, {0, 1, 2, 3}}, // ties: earlier bones
        {{0.005f, 0.6f, 0.01f, 0.3f}, 0.01f, 2, {1, 3}},              // at the threshold: left out
        {{0.0f, 0.0f}, 0.01f, 0, {}},
        {{0.7f}, 0.01f, 1, {0}},
    };
    for (const Case& c : cases) {
        gltf::VertexWeights w;
        ASSERT_EQ(gltf::fourLargestWeights(c.row.data(), int(c.row.size()), c.threshold, w),
                  c.kept);
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += w.weights[size_t(k)];
        if (c.kept == 0) {
            EXPECT_EQ(sum, 0.0f);
            continue;
        }
        EXPECT_EQ(sum, 1.0f) << "summed in float";
        for (int k = 0; k < c.kept; ++k) EXPECT_EQ(w.joints[size_t(k)], c.joints[size_t(k)]);
        for (int k = c.kept; k < 4; ++k) EXPECT_EQ(w.weights[size_t(k)], 0.0f);
        // In proportion to the skin's weights.
        for (int k = 1; k < c.kept; ++k)
            EXPECT_NEAR(w.weights[size_t(k)] / w.weights[0],
                        c.row[w.joints[size_t(k)]] / c.row[w.joints[0]], 1e-6);
    }
}

TEST(GltfTransforms, DecomposeAndInverseGiveBackTheTransform) {
    // A rotation of 0.7 radians about (1, 2, 2)/3, scales 2, 0.5, -3 and a translation.
    const double ax[3] = {1 / 3.0, 2 / 3.0, 2 / 3.0}, c = std::cos(0.7), s = std::sin(0.7);
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = (i == j ? c : 0) + (1 - c) * ax[i] * ax[j] +
                      s * (i == j ? 0 : ((j - i + 3) % 3 == 1 ? -ax[3 - i - j] : ax[3 - i - j]));
    const double scale[3] = {2, 0.5, -3};
    gltf::Affine a = gltf::identity();
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) a[size_t(col * 4 + row)] = r[row][col] * scale[col];
    a[12] = 1.5, a[13] = -2, a[14] = 7;
    const gltf::Trs t = gltf::decompose(a);
    // Rebuild from TRS: T * R(q) * S.
    const double x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    const double q[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(q[row][col] * t.scale[size_t(col)], a[size_t(col * 4 + row)], 1e-12);
    EXPECT_DOUBLE_EQ(t.translation[2], 7);
    const gltf::Affine id = gltf::multiply(a, gltf::inverse(a));
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(id[size_t(k)], gltf::identity()[size_t(k)], 1e-12);
}

gltf::Scene oneTriangle() {
    gltf::Scene s;
    s.nodes.push_back({"Root", -1, gltf::identity(), {}, {}});
    gltf::Node bone{"Bone", 0, gltf::identity(), {}, {}};
    bone.bindWorld[12] = 1;
    s.nodes.push_back(bone);
    s.skins.push_back({"skin", {1}});
    gltf::Mesh m;
    m.name = "Tri";
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.indices = {0, 1, 2};
    m.skin = 0;
    m.weights.resize(3);
    for (auto& w : m.weights) w.weights[0] = 1;
    s.meshes.push_back(m);
    return s;
}

TEST(GltfWriter, RefusesAnInconsistentScene) {
    std::string bytes, why;
    ASSERT_TRUE(gltf::glbBytes(oneTriangle(), bytes, why)) << why;
    EXPECT_EQ(bytes.compare(0, 4, "glTF"), 0);
    struct {
        const char* what;
        void (*spoil)(gltf::Scene&);
        const char* says;
    } cases[] = {
        {"child first", [](gltf::Scene& s) { s.nodes[0].parent = 1; }, "before its parent"},
        {"face index", [](gltf::Scene& s) { s.meshes[0].indices[2] = 3; }, "out of range"},
        {"joint", [](gltf::Scene& s) { s.meshes[0].weights[1].joints[0] = 1; }, "joint"},
        {"samples",
         [](gltf::Scene& s) {
             s.sampleTimes = {0, 1};
             s.nodes[1].sampledWorld.resize(1);
         },
         "samples"},
        {"times",
         [](gltf::Scene& s) {
             s.sampleTimes = {1, 1};
             s.nodes[1].sampledWorld.resize(2, gltf::identity());
         },
         "times"},
        {"kept samples",
         [](gltf::Scene& s) {
             s.sampleTimes = {0, 1};
             s.nodes[1].sampledWorld.resize(2, gltf::identity());
             s.nodes[1].keep = {1, 0};
         },
         "keeps samples"},
    };
    for (const auto& c : cases) {
        gltf::Scene s = oneTriangle();
        c.spoil(s);
        why.clear();
        EXPECT_FALSE(gltf::glbBytes(s, bytes, why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
}

// ---- skinned.glb of real runs ------------------------------------------------------------------

// The validator's verdict on a file: empty when it has no errors; "skip: ..." when node or the
// validator is not installed.
std::string validatorErrors(const std::string& file, const std::string& dir) {
    if (std::system("command -v node >/dev/null 2>&1") != 0) return "skip: node is not installed";
    const std::string modules = TENDRAL_NODE_MODULES;
    if (!fs::exists(modules + "/gltf-validator"))
        return "skip: the glTF validator is not in " + modules + " ('make test' installs it)";
    const testrun::Outcome r = testrun::runProgram(
        "node", {TENDRAL_SOURCE_DIR "/tests/app/validate_gltf.js", file, modules}, dir);
    return r.status == 0 ? std::string() : r.out + r.err;
}

// The first mesh of the file as three.js plays its animation-th animation (GLTFLoader and
// AnimationMixer, in play_glb.mjs) at each of the times: a frame of vertices each. Empty with
// `skip` set when node or three is not installed.
std::vector<std::vector<Point3>> threeJsFrames(const std::string& file, const std::string& dir,
                                               const std::vector<double>& seconds,
                                               std::string& skip, int animation = 0) {
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        skip = "node is not installed";
        return {};
    }
    const std::string modules = TENDRAL_NODE_MODULES;
    if (!fs::exists(modules + "/three")) {
        skip = "three is not in " + modules + " ('make test' installs it)";
        return {};
    }
    std::vector<std::string> args = {TENDRAL_SOURCE_DIR "/tests/app/play_glb.mjs", file, modules,
                                     "--animation", std::to_string(animation)};
    for (double s : seconds) args.push_back(std::to_string(s));
    const testrun::Outcome r = testrun::runProgram("node", args, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // {"meshes":[[[x,y,z,...],...],...]}: the numbers of the first mesh, frame by frame.
    std::vector<std::vector<Point3>> frames;
    const size_t first = r.out.find("[[[");
    if (first == std::string::npos) return frames;
    const size_t end = r.out.find("]]", first);
    std::istringstream in(r.out.substr(first + 2, end - first - 2));
    std::string frame;
    while (std::getline(in, frame, ']')) {
        std::replace(frame.begin(), frame.end(), ',', ' ');
        std::replace(frame.begin(), frame.end(), '[', ' ');
        std::istringstream numbers(frame);
        std::vector<Point3> f;
        double x, y, z;
        while (numbers >> x >> y >> z) f.emplace_back(float(x), float(y), float(z));
        if (!f.empty()) frames.push_back(std::move(f));
    }
    return frames;
}

// The glb's own skinning (linear-blend: each joint's animated world transform times its inverse
// bind matrix, weighted by the file's weights), at sample times of its animation.
class GlbSkin {
public:
    explicit GlbSkin(const aiScene* s) : scene(s) {
        if (scene->mNumAnimations)
            for (unsigned i = 0; i < scene->mAnimations[0]->mNumChannels; ++i) {
                const aiNodeAnim* c = scene->mAnimations[0]->mChannels[i];
                channels[c->mNodeName.C_Str()] = c;
            }
    }
    std::vector<Point3> skinned(unsigned mesh, double seconds) const {
        const aiMesh* m = scene->mMeshes[mesh];
        const double tick = seconds * ticksPerSecond();
        std::vector<aiVector3D> sum(m->mNumVertices);
        for (unsigned b = 0; b < m->mNumBones; ++b) {
            const aiBone* bone = m->mBones[b];
            const aiMatrix4x4 g =
                global(scene->mRootNode->FindNode(bone->mName), tick) * bone->mOffsetMatrix;
            for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                const aiVertexWeight& vw = bone->mWeights[w];
                sum[vw.mVertexId] += (g * m->mVertices[vw.mVertexId]) * vw.mWeight;
            }
        }
        std::vector<Point3> out;
        for (const aiVector3D& v : sum) out.emplace_back(v.x, v.y, v.z);
        return out;
    }

    // A node's world transform at t seconds.
    aiMatrix4x4 world(const aiNode* n, double seconds) const {
        return global(n, seconds * ticksPerSecond());
    }

private:
    double ticksPerSecond() const {
        const double t = scene->mNumAnimations ? scene->mAnimations[0]->mTicksPerSecond : 0;
        return t > 0 ? t : 1.0;
    }
    // The channel's value at the tick, interpolated as glTF's LINEAR does (spherically for
    // rotations); the keys' times come as float seconds, so a tick within 1e-4 s of a key is
    // that key.
    static aiVector3D at(const aiVectorKey* keys, unsigned n, double tick) {
        unsigned i = 0;
        while (i + 1 < n && keys[i + 1].mTime <= tick + 0.1) ++i;
        if (i + 1 >= n || tick <= keys[i].mTime + 0.1) return keys[i].mValue;
        const double f = (tick - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime);
        return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * float(f);
    }
    static aiQuaternion at(const aiQuatKey* keys, unsigned n, double tick) {
        unsigned i = 0;
        while (i + 1 < n && keys[i + 1].mTime <= tick + 0.1) ++i;
        if (i + 1 >= n || tick <= keys[i].mTime + 0.1) return keys[i].mValue;
        const double f = (tick - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime);
        aiQuaternion q;
        aiQuaternion::Interpolate(q, keys[i].mValue, keys[i + 1].mValue, float(f));
        return q.Normalize();
    }
    aiMatrix4x4 local(const aiNode* n, double tick) const {
        auto it = channels.find(n->mName.C_Str());
        if (it == channels.end()) return n->mTransformation;
        const aiNodeAnim* c = it->second;
        aiVector3D s(1, 1, 1), p;
        aiQuaternion q;
        n->mTransformation.Decompose(s, q, p);
        if (c->mNumPositionKeys) p = at(c->mPositionKeys, c->mNumPositionKeys, tick);
        if (c->mNumRotationKeys) q = at(c->mRotationKeys, c->mNumRotationKeys, tick);
        if (c->mNumScalingKeys) s = at(c->mScalingKeys, c->mNumScalingKeys, tick);
        return aiMatrix4x4(s, q, p);
    }
    aiMatrix4x4 global(const aiNode* n, double tick) const {
        aiMatrix4x4 m = local(n, tick);
        for (const aiNode* p = n->mParent; p; p = p->mParent) m = local(p, tick) * m;
        return m;
    }
    const aiScene* scene;
    std::map<std::string, const aiNodeAnim*> channels;
};

std::vector<Point3> readFrame(const std::string& path) {
    std::vector<ObjMesh> meshes;
    std::string why;
    EXPECT_TRUE(readObj(path, meshes, why)) << why;
    return meshes.empty() ? std::vector<Point3>() : meshes[0].verts;
}

std::string frameFile(const std::string& out, int f) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.obj", f);
    return out + name;
}

// Bones per vertex as structure.txt lists them (the weights above the skin's tolerance).
std::vector<int> bonesPerVertex(const std::string& structure) {
    std::istringstream in(testrun::slurp(structure));
    std::string line;
    std::vector<int> counts;
    while (std::getline(in, line))
        if (line.find("// number of bones for this vertex") != std::string::npos)
            counts.push_back(std::atoi(line.c_str()));
    return counts;
}

double diagonal(const std::vector<Point3>& p) {
    Point3 lo = p[0], hi = p[0];
    for (const Point3& q : p) {
        lo = Point3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
        hi = Point3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
    return Length(hi - lo);
}

enum class Asset { TUBE, STRIP, MINETEST };

struct RoundTrip {
    const char* what;
    std::vector<std::string> args; // after INPUT and --out
    Asset asset;
    int compared; // at least this many vertices compared at each frame
};

class GltfRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

INSTANTIATE_TEST_SUITE_P(
    Runs, GltfRoundTrip,
    ::testing::Values(
        RoundTrip{"tube_boxes", {"--frames", "0:60:6"}, Asset::TUBE, 13 * 12},
        RoundTrip{"tube_joints", {"--bones", "joints"}, Asset::TUBE, 13 * 12},
        RoundTrip{"tube_asset_weights", {"--weights", "asset"}, Asset::TUBE, 13 * 12},
        RoundTrip{"strip_boxes", {}, Asset::STRIP, 10},
        RoundTrip{"strip_joints", {"--bones", "joints"}, Asset::STRIP, 10},
        RoundTrip{"character", {"--frames", "0:111:10"}, Asset::MINETEST, 0},
        // The asset's own weights: one or two bones a vertex, so every vertex is compared.
        RoundTrip{"character_asset_weights",
                  {"--weights", "asset", "--frames", "0:111:10"},
                  Asset::MINETEST,
                  168},
        RoundTrip{
            "character_joints", {"--bones", "joints", "--frames", "40:60"}, Asset::MINETEST, 0}),
    [](const auto& param) { return std::string(param.param.what); });

TEST_P(GltfRoundTrip, FileIsValidAndItsSkinMatchesTheFrames) {
    const RoundTrip& p = GetParam();
    if (p.asset == Asset::MINETEST && access(CHARACTER, R_OK) != 0)
        GTEST_SKIP() << CHARACTER << " is not installed (Debian package minetest-data)";
    const std::string dir = apptest::makeTempFolder("gltf");
    std::string input = CHARACTER;
    if (p.asset == Asset::TUBE) {
        input = dir + "/tube.gltf";
        apptest::writeRiggedGltf(input);
    } else if (p.asset == Asset::STRIP) {
        input = dir + "/strip.gltf";
        apptest::writeSkinnedGltf(input, apptest::twoJointStrip());
    }
    const std::string out = dir + "/out";
    std::vector<std::string> args = {"skin", input, "--out", out};
    args.insert(args.end(), p.args.begin(), p.args.end());
    const testrun::Outcome run = testrun::runProgram(TENDRAL_EXE, args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string glb = out + "/skinned.glb";
    ASSERT_TRUE(fs::exists(glb));
    EXPECT_NE(testrun::slurp(out + "/report.txt").find("gltf: skinned.glb (1 mesh, 1 skin"),
              std::string::npos);

    const std::string verdict = validatorErrors(glb, dir);
    if (verdict.rfind("skip: ", 0) == 0)
        std::printf("[ SKIPPED  ] glTF validator: %s\n", verdict.c_str() + 6);
    else
        EXPECT_EQ(verdict, "") << "the validator found errors";

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(glb, 0);
    ASSERT_TRUE(scene) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    EXPECT_TRUE(mesh->HasNormals());
    // The joints are the input's own nodes by name (a leaf's tip or a box of its own named
    // after its joint), never the skin's boxes.
    const std::string report = testrun::slurp(out + "/report.txt");
    const std::string nodes = testrun::runProgram(TENDRAL_EXE, {"info", input}, dir).out;
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        std::string name = mesh->mBones[b]->mName.C_Str();
        if (name == "tendral_unweighted") continue;
        const size_t number = name.find_last_not_of("0123456789");
        if (number + 1 < name.size() && name[number] == '_') name.resize(number);
        for (const char* suffix : {"_box", "_tip"})
            if (name.size() > 4 && name.compare(name.size() - 4, 4, suffix) == 0)
                name.resize(name.size() - 4);
        EXPECT_NE(nodes.find(" " + name + " ("), std::string::npos) << name << "\n" << nodes;
    }

    // The bind pose as bind.obj holds it, vertex for vertex.
    const std::vector<Point3> bind = readFrame(out + "/bind.obj");
    ASSERT_EQ(bind.size(), size_t(mesh->mNumVertices));
    for (size_t v = 0; v < bind.size(); ++v)
        ASSERT_LT(Length(bind[v] -
                         Point3(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z)),
                  1e-5f)
            << "vertex " << v;

    // Where "Bones Limit" changed nothing (four bones or fewer), the glb's skin puts each
    // vertex where Tendral's frame has it.
    const std::vector<int> bones = bonesPerVertex(out + "/structure.txt");
    ASSERT_EQ(bones.size(), bind.size());
    const double diag = diagonal(bind);
    GlbSkin skin(scene);
    int first = 0, last = 0, step = 1;
    std::sscanf(report.substr(report.find("frames: ")).c_str(), "frames: %d to %d step %d", &first,
                &last, &step);
    std::vector<double> seconds;
    for (int f = first; f <= last; f += step) seconds.push_back(f / 30.0);
    std::string skip;
    const std::vector<std::vector<Point3>> played = threeJsFrames(glb, dir, seconds, skip);
    if (!skip.empty()) {
        std::printf("[ SKIPPED  ] three.js: %s\n", skip.c_str());
    } else {
        ASSERT_EQ(played.size(), seconds.size());
    }
    int frames = 0;
    for (int f = first; f <= last; f += step, ++frames) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<Point3> want = readFrame(frameFile(out, f));
        const std::vector<Point3> got = skin.skinned(0, f / 30.0);
        ASSERT_EQ(got.size(), want.size());
        // three.js plays the file as the frames have it, where "Bones Limit" changed nothing.
        if (!played.empty()) {
            const std::vector<Point3>& three = played[size_t(frames)];
            ASSERT_EQ(three.size(), want.size());
            double far = 0;
            for (size_t v = 0; v < want.size(); ++v)
                if (bones[v] <= 4) far = std::max(far, double(Length(three[v] - want[v])));
            EXPECT_LE(far, 1e-4 * diag) << "three.js";
        }
        double worst = 0, worstLimited = 0;
        int compared = 0;
        for (size_t v = 0; v < got.size(); ++v) {
            const double d = Length(got[v] - want[v]);
            if (bones[v] <= 4) {
                worst = std::max(worst, d);
                ++compared;
            } else {
                worstLimited = std::max(worstLimited, d);
            }
        }
        EXPECT_GE(compared, p.compared);
        EXPECT_LE(worst, 0.01 * diag);
        // Where it dropped bones the frames (skinned with all of them) differ, but not by much:
        // on the character, up to 5 % at the sitting and mining frames.
        EXPECT_LE(worstLimited, 0.1 * diag);
    }
    EXPECT_GT(frames, 1);
    fs::remove_all(dir);
}

// The numbers of the lines of a text export that carry this comment, or of every line of a
// frame block; a helper for the test below.
std::vector<std::vector<double>> numberLines(const std::string& text) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> v;
        double d;
        while (words >> d) v.push_back(d);
        lines.push_back(v);
    }
    return lines;
}

// A box's transform from four lines of a text export (rows: X, Y and Z axes, centre), the axes
// scaled by k.
aiMatrix4x4 boxMatrix(const std::vector<std::vector<double>>& lines, size_t at,
                      const std::vector<double>& k) {
    aiMatrix4x4 m;
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned r = 0; r < 3; ++r) m[r][c] = float(lines[at + c][r] * (c < 3 ? k[c] : 1.0));
    return m;
}

// On the real character every vertex has more than four bones, so its frames cannot be
// compared with the file's skin; its joints can: every joint that weights vertices moves them
// (its world transform times its inverse bind matrix) as one of the bones' boxes moves from its
// place at binding (the box as the skin's "Bones" animation export writes it, axes scaled by
// the half-sizes over those at binding), at every frame, for box bones and link bones.
class GltfJoints : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Bones, GltfJoints, ::testing::Values("boxes", "joints"));

TEST_P(GltfJoints, MoveAsTheSkinsBoxesAtEveryFrame) {
    if (access(CHARACTER, R_OK) != 0)
        GTEST_SKIP() << CHARACTER << " is not installed (Debian package minetest-data)";
    const std::string dir = apptest::makeTempFolder("gltfjoints");
    const std::string out = dir + "/out";
    const testrun::Outcome r =
        testrun::runProgram(TENDRAL_EXE,
                            {"skin", CHARACTER, "--out", out, "--bones", GetParam(), "--frames",
                             "0:110:10", "--animation", "bones"},
                            dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Bone names, bind half-sizes and bind boxes from structure.txt.
    std::vector<std::string> names;
    std::vector<std::vector<double>> bindHalf;
    std::vector<aiMatrix4x4> bindBox;
    {
        const std::string text = testrun::slurp(out + "/structure.txt");
        const std::vector<std::vector<double>> lines = numberLines(text);
        std::istringstream in(text);
        std::string line;
        for (size_t at = 0; std::getline(in, line); ++at) {
            if (line.rfind(" <", 0) == 0) names.push_back(line.substr(2, line.find('>') - 2));
            if (line.find("// bone x,y,z, dimensions") != std::string::npos)
                bindHalf.push_back(lines[at]);
            if (line.find("// bone transform") != std::string::npos)
                bindBox.push_back(boxMatrix(lines, at, {1, 1, 1}).Inverse());
        }
    }
    ASSERT_GE(names.size(), 5u);
    ASSERT_EQ(bindHalf.size(), names.size());
    ASSERT_EQ(bindBox.size(), names.size());

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(out + "/skinned.glb", 0);
    ASSERT_TRUE(scene && scene->mNumAnimations == 1 && scene->mNumMeshes == 1);
    const aiMesh* mesh = scene->mMeshes[0];
    GlbSkin skin(scene);
    // animation.txt: 12 header lines, then per frame 3 lines and 10 per bone.
    const std::vector<std::vector<double>> lines =
        numberLines(testrun::slurp(out + "/animation.txt"));
    std::vector<std::set<size_t>> matching(mesh->mNumBones); // the boxes each joint moves as
    for (unsigned j = 0; j < mesh->mNumBones; ++j)
        for (size_t b = 0; b < names.size(); ++b) matching[j].insert(b);
    size_t at = 11, frames = 0;
    for (int f = 0; f <= 110; f += 10, ++frames) {
        at += 3;
        for (size_t b = 0; b < names.size(); ++b, at += 10) {
            ASSERT_LT(at + 5, lines.size());
            std::vector<double> k(3);
            for (size_t c = 0; c < 3; ++c) k[c] = lines[at][c] / bindHalf[b][c];
            const aiMatrix4x4 box = boxMatrix(lines, at + 1, k) * bindBox[b];
            for (unsigned j = 0; j < mesh->mNumBones; ++j) {
                const aiBone* bone = mesh->mBones[j];
                const aiMatrix4x4 g =
                    skin.world(scene->mRootNode->FindNode(bone->mName), f / 30.0) *
                    bone->mOffsetMatrix;
                for (unsigned row = 0; row < 3; ++row)
                    for (unsigned c = 0; c < 4; ++c)
                        if (std::fabs(g[row][c] - box[row][c]) >
                            1e-4 * (1 + std::fabs(box[row][c])))
                            matching[j].erase(b);
            }
        }
    }
    EXPECT_EQ(frames, 12u);
    // Every joint that weights vertices (the others only carry those below them).
    int weighting = 0;
    for (unsigned j = 0; j < mesh->mNumBones; ++j) {
        const aiBone* bone = mesh->mBones[j];
        bool weights = false;
        for (unsigned w = 0; w < bone->mNumWeights; ++w)
            weights = weights || bone->mWeights[w].mWeight > 0.0f;
        if (!weights) continue;
        ++weighting;
        EXPECT_FALSE(matching[j].empty())
            << mesh->mBones[j]->mName.C_Str() << " moves as no bone's box";
    }
    EXPECT_GE(weighting, 4);
    fs::remove_all(dir);
}

// The asset's other animations are the file's too, each at its own keys and with its name:
// three.js plays the second as the asset's own skinning plays it.
TEST(GltfAnimations, EachAnimationOfTheAssetIsOneOfTheFile) {
    const std::string dir = apptest::makeTempFolder("gltfanimations");
    apptest::SkinnedGltf strip = apptest::twoJointStrip();
    for (float deg : {0.0f, 60.0f, -30.0f}) {
        const float h = deg * 3.14159265f / 360.0f;
        strip.waveRotations.push_back({std::sin(h), 0.0f, 0.0f, std::cos(h)});
    }
    const std::string input = dir + "/strip.gltf", out = dir + "/out";
    apptest::writeSkinnedGltf(input, strip);
    const testrun::Outcome r = testrun::runProgram(
        TENDRAL_EXE, {"skin", input, "--out", out, "--weights", "asset", "--frames-format", "none"},
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        testrun::slurp(out + "/report.txt").find("gltf: animation 'Wave': the asset's own keys"),
        std::string::npos);
    const std::string glb = out + "/skinned.glb";
    const std::string verdict = validatorErrors(glb, dir);
    if (verdict.rfind("skip: ", 0) != 0) {
        EXPECT_EQ(verdict, "") << "the validator found errors";
    }
    Assimp::Importer glbReader, assetReader;
    const aiScene* scene = glbReader.ReadFile(glb, 0);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->mNumAnimations, 2u);
    EXPECT_STREQ(scene->mAnimations[0]->mName.C_Str(), "Bend");
    EXPECT_STREQ(scene->mAnimations[1]->mName.C_Str(), "Wave");

    std::vector<std::string> warnings;
    const tendral::ReferenceSkin asset(tendral::readAsset(assetReader, input, warnings), 1);
    const std::vector<double> seconds = {0.0, 0.5, 1.0, 1.25, 2.0};
    std::string skip;
    const std::vector<std::vector<Point3>> played = threeJsFrames(glb, dir, seconds, skip, 1);
    if (!skip.empty()) {
        std::printf("[ SKIPPED  ] three.js: %s\n", skip.c_str());
    } else {
        ASSERT_EQ(played.size(), seconds.size());
        const double diag = diagonal(asset.skinned(0, 0.0));
        for (size_t k = 0; k < seconds.size(); ++k) {
            const std::vector<Point3> want = asset.skinned(0, seconds[k]);
            ASSERT_EQ(played[k].size(), want.size());
            for (size_t v = 0; v < want.size(); ++v)
                EXPECT_LT(Length(played[k][v] - want[v]), 1e-4 * diag)
                    << "at " << seconds[k] << " s, vertex " << v;
        }
    }
    fs::remove_all(dir);
}

// A 1 x 1 PNG.
const unsigned char ONE_PIXEL_PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
    0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
    0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The glb carries the input's texture coordinates vertex for vertex and its material's texture:
// in the file when the image is found (beside the asset), named by its file name with a warning
// when it is not; the real character's too (its texture is the PNG named after it).
TEST(GltfSurface, TextureCoordinatesAndTexturesAreTheInputs) {
    const std::string dir = apptest::makeTempFolder("gltfsurface");
    apptest::SkinnedGltf strip = apptest::twoJointStrip();
    for (size_t v = 0; v < strip.positions.size() / 3; ++v)
        strip.texcoords.insert(strip.texcoords.end(), {float(v % 2), 0.125f * float(v / 2)});
    const std::string png(reinterpret_cast<const char*>(ONE_PIXEL_PNG), sizeof ONE_PIXEL_PNG);
    apptest::writeText(dir + "/skin.png", png);
    struct Case {
        std::string texture;
        bool found;
    } cases[] = {{"skin.png", true}, {"../art/gone.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        strip.texture = c.texture;
        const std::string input = dir + "/strip.gltf", out = dir + "/out";
        apptest::writeSkinnedGltf(input, strip);
        const testrun::Outcome r = testrun::runProgram(
            TENDRAL_EXE, {"skin", input, "--out", out, "--frames-format", "none"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("not found") == std::string::npos, c.found) << r.err;
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(out + "/skinned.glb", 0);
        ASSERT_TRUE(scene && scene->mNumMeshes == 1);
        const aiMesh* m = scene->mMeshes[0];
        ASSERT_TRUE(m->HasTextureCoords(0));
        ASSERT_EQ(m->mNumVertices * 2, strip.texcoords.size());
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            // The asset library reads glTF's v as 1 - v.
            EXPECT_FLOAT_EQ(m->mTextureCoords[0][v].x, strip.texcoords[2 * v]);
            EXPECT_FLOAT_EQ(1.0f - m->mTextureCoords[0][v].y, strip.texcoords[2 * v + 1]);
        }
        aiString texture;
        ASSERT_EQ(
            scene->mMaterials[m->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &texture),
            AI_SUCCESS);
        if (c.found) {
            ASSERT_EQ(scene->mNumTextures, 1u);
            const aiTexture* t = scene->mTextures[0];
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->pcData), t->mWidth), png);
        } else {
            EXPECT_EQ(scene->mNumTextures, 0u);
            EXPECT_STREQ(texture.C_Str(), "gone.png");
        }
    }

    if (access(CHARACTER, R_OK) == 0) {
        const std::string out = dir + "/character";
        const testrun::Outcome r = testrun::runProgram(
            TENDRAL_EXE, {"skin", CHARACTER, "--out", out, "--frames-format", "none"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        Assimp::Importer glbReader, assetReader;
        const aiScene* glb = glbReader.ReadFile(out + "/skinned.glb", 0);
        std::vector<std::string> warnings;
        const aiScene& asset = tendral::readAsset(assetReader, CHARACTER, warnings);
        ASSERT_TRUE(glb && glb->mNumMeshes == 1 && asset.mNumMeshes == 1);
        const aiMesh *got = glb->mMeshes[0], *want = asset.mMeshes[0];
        ASSERT_EQ(got->mNumVertices, want->mNumVertices);
        ASSERT_TRUE(got->HasTextureCoords(0) && want->HasTextureCoords(0));
        for (unsigned v = 0; v < got->mNumVertices; ++v) {
            EXPECT_FLOAT_EQ(got->mTextureCoords[0][v].x, want->mTextureCoords[0][v].x);
            EXPECT_FLOAT_EQ(got->mTextureCoords[0][v].y, want->mTextureCoords[0][v].y);
        }
        std::string characterPng = CHARACTER;
        characterPng.replace(characterPng.size() - 4, 4, ".png");
        ASSERT_EQ(glb->mNumTextures, 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(glb->mTextures[0]->pcData),
                              glb->mTextures[0]->mWidth),
                  testrun::slurp(characterPng));
    }
    fs::remove_all(dir);
}

TEST(GltfOptions, FramesFormatNoneWritesTheGlbAndTheReportAlone) {
    const std::string dir = apptest::makeTempFolder("gltfnone");
    const std::string input = dir + "/tube.gltf";
    apptest::writeRiggedGltf(input);
    const std::string out = dir + "/out";
    testrun::Outcome r = testrun::runProgram(
        TENDRAL_EXE, {"skin", input, "--out", out, "--frames-format", "none", "--gltf", "a.glb"},
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".tendral-out", "a.glb", "report.txt"}));

    // --no-gltf: the frames and no glb; the two together write nothing and say so.
    r = testrun::runProgram(TENDRAL_EXE, {"skin", input, "--out", out, "--no-gltf"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(out + "/skinned.glb"));
    EXPECT_TRUE(fs::exists(out + "/frame_0000.obj"));
    struct {
        std::vector<std::string> args;
        const char* says;
    } bad[] = {
        {{"--frames-format", "none", "--no-gltf"}, "writes nothing"},
        {{"--frames-format", "png"}, "expected obj, pc2 or none"},
        {{"--fps", "0"}, "bad --fps '0'"},
        {{"--gltf", "../x.glb"}, "ending in .glb"},
        {{"--gltf", "x.gltf"}, "ending in .glb"},
        {{"--gltf", "x.glb", "--no-gltf"}, "exclude each other"},
    };
    for (const auto& b : bad) {
        std::vector<std::string> args = {"skin", input, "--out", dir + "/bad"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        r = testrun::runProgram(TENDRAL_EXE, args, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir + "/bad"));
    }
    fs::remove_all(dir);
}

TEST(GltfOptions, DemoWritesAValidGlbAndSaysItLeavesJiggleOut) {
    const std::string dir = apptest::makeTempFolder("gltfdemo");
    const std::string out = dir + "/out";
    const testrun::Outcome r =
        testrun::runProgram(TENDRAL_EXE, {"demo", "--out", out, "--frames-format", "none"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(testrun::slurp(out + "/report.txt").find("gltf: jiggle left out"), std::string::npos);
    const std::string verdict = validatorErrors(out + "/skinned.glb", dir);
    if (verdict.rfind("skip: ", 0) == 0)
        std::printf("[ SKIPPED  ] glTF validator: %s\n", verdict.c_str() + 6);
    else
        EXPECT_EQ(verdict, "");
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(out + "/skinned.glb", 0);
    ASSERT_TRUE(scene && scene->mNumMeshes == 1);
    EXPECT_EQ(scene->mMeshes[0]->mNumBones, 3u);
    for (const char* bone : {"UpperArm", "Forearm", "Hand"})
        EXPECT_TRUE(scene->mRootNode->FindNode(bone)) << bone;
    fs::remove_all(dir);
}

} // namespace

namespace {

std::vector<COLORREF> readPicture(const std::string& path, int& w, int& h) {
    std::vector<COLORREF> pixels;
    w = h = 0;
    EXPECT_TRUE(HostReadPng(path.c_str(), &w, &h, pixels)) << path;
    return pixels;
}

// The share of pixels that differ between two pictures of one size by more than shading does
// (the two files' normals may differ a little where the reader joins vertices differently).
double differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(
                most, std::abs(int((a[i] >> (8 * c)) & 0xFF) - int((b[i] >> (8 * c)) & 0xFF)));
        n += most > 16;
    }
    return double(n) / double(a.size());
}

TEST(ViewCommand, DrawsTheGlbAtAFrameAsTheFrameItself) {
    const std::string dir = apptest::makeTempFolder("view");
    const std::string input = dir + "/tube.gltf";
    apptest::writeRiggedGltf(input);
    const std::string out = dir + "/out";
    ASSERT_EQ(testrun::runProgram(TENDRAL_EXE, {"skin", input, "--out", out}, dir).status, 0);
    auto view = [&](const std::vector<std::string>& args) {
        std::vector<std::string> a = {"view"};
        a.insert(a.end(), args.begin(), args.end());
        return testrun::runProgram(TENDRAL_EXE, a, dir);
    };
    for (const char* v : {"front", "side", "top", "persp"}) {
        SCOPED_TRACE(v);
        const std::string glbPng = dir + "/glb.png", objPng = dir + "/obj.png";
        testrun::Outcome r = view({out + "/skinned.glb", "--frame", "60", "--view", v, "--size",
                                   "200x150", "--out", glbPng});
        ASSERT_EQ(r.status, 0) << r.err;
        r = view({frameFile(out, 60), "--view", v, "--size", "200x150", "--out", objPng});
        ASSERT_EQ(r.status, 0) << r.err;
        int w, h;
        const std::vector<COLORREF> glb = readPicture(glbPng, w, h);
        ASSERT_EQ(w, 200);
        ASSERT_EQ(h, 150);
        int drawn = 0;
        for (COLORREF c : glb) drawn += c != 0xAFAFAF;
        EXPECT_GT(drawn, 200 * 150 / 50) << "the tube shows";
        EXPECT_LT(differing(glb, readPicture(objPng, w, h)), 0.005);
    }
    // Another frame, another picture: the animation is in the file.
    ASSERT_EQ(
        view({out + "/skinned.glb", "--frame", "0", "--view", "front", "--out", dir + "/f0.png"})
            .status,
        0);
    ASSERT_EQ(
        view({out + "/skinned.glb", "--frame", "60", "--view", "front", "--out", dir + "/f60.png"})
            .status,
        0);
    int w, h;
    EXPECT_GT(differing(readPicture(dir + "/f0.png", w, h), readPicture(dir + "/f60.png", w, h)),
              0.01);

    struct {
        std::vector<std::string> args;
        const char* says;
    } bad[] = {
        {{dir + "/none.glb"}, "does not exist"},
        {{input, "--size", "100"}, "expected WxH"},
        {{input, "--size", "10x10"}, "expected WxH"},
        {{input, "--frame", "1.5"}, "whole number"},
        {{input, "--view", "back"}, "expected front, side, top or persp"},
        {{dir + "/out/report.txt"}, "report.txt"},
    };
    for (const auto& b : bad) {
        const testrun::Outcome r = view(b.args);
        EXPECT_EQ(r.status, 1) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir + "/view.png"));
    fs::remove_all(dir);
}

} // namespace
