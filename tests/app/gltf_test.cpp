// The glTF file of a run: the writer's arithmetic on small cases, and skinned.glb of real runs
// read back with assimp, skinned at the frames by its own weights and compared with Tendral's
// frames; the Khronos validator checks it when node and the validator are installed.
#include "gltfout.h"

#include "host/gdi.h"
#include "objfile.h"
#include "testasset.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tendral;

namespace {

// The tests that read this model check it with access() first and skip themselves when it cannot
// be read, so the suite still passes on a machine without the package.
const char* const CHARACTER =
    "/usr/share/games/minetest/games/minetest_game/mods/player_api/models/character.b3d";

// ---- The writer's arithmetic -----------------------------------------------------------------

TEST(GltfWeights, FourLargestAboveTheThresholdSummingToOne) {
    // What is kept is scaled to sum to one. In the second row 0.3, 0.25, 0.2 and 0.15 stay, 0.9
    // together, so the first slot should hold 0.3 / 0.9, about 0.333, for joint 2.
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
        // With nothing above the threshold there is no sum to divide by, so the weights stay zero
        // and the checks below, which expect a sum of one, do not apply.
        if (c.kept == 0) {
            EXPECT_EQ(sum, 0.0f);
            continue;
        }
        // Exact equality is meant: the four floats added in slot order must round to 1.0f itself.
        // A change in how the writer rounds, or in which slot takes the remainder, can break this
        // while each weight still looks right.
        EXPECT_EQ(sum, 1.0f) << "summed in float";
        for (int k = 0; k < c.kept; ++k) EXPECT_EQ(w.joints[size_t(k)], c.joints[size_t(k)]);
        // Unused slots need a zero weight; which joint they name is left open here.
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
    // Rodrigues' formula, r = c I + (1 - c) a aT + s [a]x. For i != j, 3 - i - j is the index of
    // the third axis, and the minus sign falls on the pairs (0,1), (1,2) and (2,0). The i == j
    // test has to come first, since 3 - i - j would index outside ax at (0,0) and (2,2).
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = (i == j ? c : 0) + (1 - c) * ax[i] * ax[j] +
                      s * (i == j ? 0 : ((j - i + 3) % 3 == 1 ? -ax[3 - i - j] : ax[3 - i - j]));
    // One negative factor makes the determinant negative (2 * 0.5 * -3 = -3). A quaternion holds
    // only a rotation, so decompose has to carry the mirroring in the scale.
    const double scale[3] = {2, 0.5, -3};
    // An Affine is 16 numbers column by column: column col starts at col * 4, and the translation
    // sits in elements 12 to 14. Each rotation column is multiplied by its own scale, which makes
    // the matrix R * S.
    gltf::Affine a = gltf::identity();
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) a[size_t(col * 4 + row)] = r[row][col] * scale[col];
    a[12] = 1.5, a[13] = -2, a[14] = 7;
    const gltf::Trs t = gltf::decompose(a);
    // Rebuild from TRS: T * R(q) * S.
    const double x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    // The quaternion is stored x, y, z, w. This matrix form holds only for a unit quaternion, so
    // one of another length fails the comparison below too.
    const double q[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // Rotation and scale are compared as a product because the split is not unique: flipping the
    // sign of two scales together with their two rotation columns gives the same transform.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(q[row][col] * t.scale[size_t(col)], a[size_t(col * 4 + row)], 1e-12);
    EXPECT_DOUBLE_EQ(t.translation[2], 7);
    const gltf::Affine id = gltf::multiply(a, gltf::inverse(a));
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(id[size_t(k)], gltf::identity()[size_t(k)], 1e-12);
}

// The smallest skinned scene the writer accepts: a root, one bone a unit along x, and a triangle
// bound wholly to that bone. Joint numbers in the weights index the skin's joint list, not the
// nodes, so joint 0 here means node 1. No sample times are set, so the scene has no animation.
gltf::Scene oneTriangle() {
    gltf::Scene s;
    s.nodes.push_back({"Root", -1, gltf::identity(), {}});
    gltf::Node bone{"Bone", 0, gltf::identity(), {}};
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
    // The unspoilt scene has to pass first; only then does a refusal below show that the single
    // change made to it was the cause.
    ASSERT_TRUE(gltf::glbBytes(oneTriangle(), bytes, why)) << why;
    EXPECT_EQ(bytes.compare(0, 4, "glTF"), 0);
    // Each entry breaks one rule: parents precede their children, face indices stay below the
    // vertex count (3 here), joints stay within the skin's list (one entry), a sampled node has
    // one matrix per sample time, and the times rise. The last case gives the bone two matrices
    // for its two times, so its counts agree and only the repeated time is wrong.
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
    };
    for (const auto& c : cases) {
        gltf::Scene s = oneTriangle();
        c.spoil(s);
        // Cleared so that a message left by the case before cannot satisfy the search below.
        why.clear();
        EXPECT_FALSE(gltf::glbBytes(s, bytes, why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
}

// ---- skinned.glb of real runs ------------------------------------------------------------------

// The validator's verdict on a file: empty when it has no errors; "skip: ..." when node or the
// validator is not installed.
std::string validatorErrors(const std::string& file, const std::string& dir) {
    // Callers recognise a skip by the prefix "skip: " and print the reason from its seventh
    // character on, so the prefix must keep its six characters in both returns.
    if (std::system("command -v node >/dev/null 2>&1") != 0) return "skip: node is not installed";
    const std::string modules = TENDRAL_NODE_MODULES;
    if (!fs::exists(modules + "/gltf-validator"))
        return "skip: the glTF validator is not in " + modules + " ('make test' installs it)";
    const testrun::Outcome r = testrun::runProgram(
        "node", {TENDRAL_SOURCE_DIR "/tests/app/validate_gltf.js", file, modules}, dir);
    return r.status == 0 ? std::string() : r.out + r.err;
}

// The glb's own skinning (linear-blend: each joint's animated world transform times its inverse
// bind matrix, weighted by the file's weights), at sample times of its animation.
class GlbSkin {
public:
    // Keeps pointers into the scene without owning it, so the importer that holds the scene must
    // outlive this object. Only the first animation is indexed, by node name; a scene without one
    // leaves the map empty, and its nodes then stay at their own transforms.
    explicit GlbSkin(const aiScene* s) : scene(s) {
        if (scene->mNumAnimations)
            for (unsigned i = 0; i < scene->mAnimations[0]->mNumChannels; ++i) {
                const aiNodeAnim* c = scene->mAnimations[0]->mChannels[i];
                channels[c->mNodeName.C_Str()] = c;
            }
    }
    // Sums the weighted bone transforms for each vertex, in the mesh's own vertex order. The
    // weights are used as they stand: they must sum to one, and a vertex that no bone lists ends
    // up at the origin.
    std::vector<Point3> skinned(unsigned mesh, double seconds) const {
        const aiMesh* m = scene->mMeshes[mesh];
        const double tick = seconds * ticksPerSecond();
        std::vector<aiVector3D> sum(m->mNumVertices);
        for (unsigned b = 0; b < m->mNumBones; ++b) {
            const aiBone* bone = m->mBones[b];
            // Read from right to left: the offset matrix takes a bind-pose vertex into the bone's
            // space, and the bone's animated world transform takes it out again. Bones are matched
            // to nodes by name, so each bone needs a node of that name in the tree.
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
    // assimp gives 0 when a file states no rate; the key times are then taken as seconds.
    double ticksPerSecond() const {
        const double t = scene->mNumAnimations ? scene->mAnimations[0]->mTicksPerSecond : 0;
        return t > 0 ? t : 1.0;
    }
    // The key at the tick (samples are compared at their own times: the nearest key).
    template <class K> static const K& key(const K* keys, unsigned n, double tick) {
        // Needs at least one key, which the callers check. Nothing is interpolated: with keys at
        // ticks 0, 10 and 20, tick 14 gives the key at 10, and a tie such as 15 keeps the earlier
        // one. Results are therefore meaningful only at times the file has samples for.
        unsigned best = 0;
        for (unsigned i = 1; i < n; ++i)
            if (std::fabs(keys[i].mTime - tick) < std::fabs(keys[best].mTime - tick)) best = i;
        return keys[best];
    }
    aiMatrix4x4 local(const aiNode* n, double tick) const {
        auto it = channels.find(n->mName.C_Str());
        if (it == channels.end()) return n->mTransformation;
        const aiNodeAnim* c = it->second;
        aiVector3D s(1, 1, 1), p;
        aiQuaternion q;
        // The node's own transform is the starting point, so a channel without, say, scaling keys
        // keeps the node's scale and does not fall back to one.
        n->mTransformation.Decompose(s, q, p);
        if (c->mNumPositionKeys) p = key(c->mPositionKeys, c->mNumPositionKeys, tick).mValue;
        if (c->mNumRotationKeys) q = key(c->mRotationKeys, c->mNumRotationKeys, tick).mValue;
        if (c->mNumScalingKeys) s = key(c->mScalingKeys, c->mNumScalingKeys, tick).mValue;
        return aiMatrix4x4(s, q, p);
    }
    // Vectors are columns here, so each parent is multiplied on from the left while walking up to
    // the root. The other order would apply the parent's motion in the child's space.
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
    // A function that returns a value cannot use gtest's ASSERT macros. A file that cannot be read
    // gives an empty list instead, which the callers' size checks then turn into a stop before any
    // vertex is indexed.
    EXPECT_TRUE(readObj(path, meshes, why)) << why;
    return meshes.empty() ? std::vector<Point3>() : meshes[0].verts;
}

// Frame numbers are padded to at least four digits: 60 gives "/frame_0060.obj".
std::string frameFile(const std::string& out, int f) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.obj", f);
    return out + name;
}

// Bones per vertex as structure.txt lists them (the weights above the skin's tolerance).
std::vector<int> bonesPerVertex(const std::string& structure) {
    // The count leads the line and atoi stops at the comment after it. The lines are taken in file
    // order, so entry v belongs to vertex v only while structure.txt lists its vertices in the
    // mesh's order.
    std::istringstream in(testrun::slurp(structure));
    std::string line;
    std::vector<int> counts;
    while (std::getline(in, line))
        if (line.find("// number of bones for this vertex") != std::string::npos)
            counts.push_back(std::atoi(line.c_str()));
    return counts;
}

// The length of the bounding box's diagonal, which makes the tolerances below relative to the
// model's size. The first point seeds both corners, so the list must not be empty.
double diagonal(const std::vector<Point3>& p) {
    Point3 lo = p[0], hi = p[0];
    for (const Point3& q : p) {
        lo = Point3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
        hi = Point3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
    return Length(hi - lo);
}

// Which model a run reads: the test writes the tube and the strip into its own folder, while
// MINETEST means the installed CHARACTER file.
enum class Asset { TUBE, STRIP, MINETEST };

// One run of the program and what to expect of it. A compared of 0 allows for a model on which no
// vertex has four bones or fewer; such a run is then held only to the looser bound for vertices
// whose bones were cut down.
struct RoundTrip {
    const char* what;
    std::vector<std::string> args; // after INPUT and --out
    Asset asset;
    int compared; // at least this many vertices compared at each frame
};

// The parameter's what becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores only.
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
    // The case's own options come last, after the input and the output folder that all cases
    // share.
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
    // No post-processing flags: joining or reordering vertices would break the comparison with
    // bind.obj and the frames, which goes by vertex number. The importer owns the scene, so it
    // stays in scope until the test ends.
    const aiScene* scene = importer.ReadFile(glb, 0);
    ASSERT_TRUE(scene) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    EXPECT_TRUE(mesh->HasNormals());
    // The joints are the skin's bones, named as in the scene.
    const std::string report = testrun::slurp(out + "/report.txt");
    // A joint called tendral_unweighted is accepted although the report need not name it; every
    // other joint has to appear there.
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const std::string name = mesh->mBones[b]->mName.C_Str();
        EXPECT_TRUE(name == "tendral_unweighted" || report.find(name) != std::string::npos) << name;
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
    // The range is read from the report because some cases pass no --frames. "frames: 0 to 60 step
    // 6" gives 0, 6 and so on to 60, eleven frames. The step keeps its 1 if the line names none,
    // so the loop still advances.
    int first = 0, last = 0, step = 1;
    std::sscanf(report.substr(report.find("frames: ")).c_str(), "frames: %d to %d step %d", &first,
                &last, &step);
    int frames = 0;
    for (int f = first; f <= last; f += step, ++frames) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<Point3> want = readFrame(frameFile(out, f));
        // The file's samples are taken at 30 frames a second: frame 60 is looked up at 2 seconds.
        // Another rate in the writer would make this pick the wrong keys.
        const std::vector<Point3> got = skin.skinned(0, f / 30.0);
        ASSERT_EQ(got.size(), want.size());
        double worst = 0, worstLimited = 0;
        int compared = 0;
        for (size_t v = 0; v < got.size(); ++v) {
            const double d = Length(got[v] - want[v]);
            // Up to four bones the file holds the skin's full set of weights, so the two must
            // agree closely. Above four the file has dropped some, and such vertices are collected
            // apart to be held to a wider bound.
            if (bones[v] <= 4) {
                worst = std::max(worst, d);
                ++compared;
            } else {
                worstLimited = std::max(worstLimited, d);
            }
        }
        // Without this count a run in which every vertex had more than four bones would leave
        // worst at 0 and pass the strict check with nothing compared.
        EXPECT_GE(compared, p.compared);
        EXPECT_LE(worst, 0.01 * diag);
        // Where it dropped bones the frames (skinned with all of them) differ, but not by much:
        // on the character, up to 5 % at the sitting and mining frames.
        EXPECT_LE(worstLimited, 0.1 * diag);
    }
    // A single frame could be the bind pose alone, which would match even if the animation were
    // wrong.
    EXPECT_GT(frames, 1);
    // Reached only when no ASSERT has returned early, so after such a failure the folder stays for
    // inspection.
    fs::remove_all(dir);
}

// The numbers of the lines of a text export that carry this comment, or of every line of a
// frame block; a helper for the test below.
std::vector<std::vector<double>> numberLines(const std::string& text) {
    // Each line of the text gives one entry, an empty one if it does not start with a number, so
    // an entry's index is its line's index from zero. Reading stops at the first word that is not
    // a number: "1 2 3 // size" gives three values.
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

// On the real character every vertex has more than four bones, so its frames cannot be
// compared with the file's skin; its joints can: at every frame, each joint's world transform
// is the bone's box as the skin's "Bones" animation export writes it (axes scaled by the
// half-sizes over those at binding), for box bones and link bones.
class GltfJoints : public ::testing::TestWithParam<const char*> {};
// The value is passed on as the argument of --bones.
INSTANTIATE_TEST_SUITE_P(Bones, GltfJoints, ::testing::Values("boxes", "joints"));

TEST_P(GltfJoints, AreTheSkinsBoxesAtEveryFrame) {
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
    // Bone names and bind half-sizes from structure.txt.
    std::vector<std::string> names;
    std::vector<std::vector<double>> bindHalf;
    {
        // A name stands between " <" and the first '>': for " <Arm>" the '>' is at 5, so 5 - 2 = 3
        // characters are taken from position 2. Names and half-sizes are paired by their order in
        // the file, which is why their counts must agree below.
        std::istringstream in(testrun::slurp(out + "/structure.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(" <", 0) == 0) names.push_back(line.substr(2, line.find('>') - 2));
            if (line.find("// bone x,y,z, dimensions") != std::string::npos)
                bindHalf.push_back(numberLines(line)[0]);
        }
    }
    ASSERT_GE(names.size(), 5u);
    ASSERT_EQ(bindHalf.size(), names.size());

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(out + "/skinned.glb", 0);
    ASSERT_TRUE(scene && scene->mNumAnimations == 1);
    GlbSkin skin(scene);
    // animation.txt: 12 header lines, then per frame 3 lines and 10 per bone.
    const std::vector<std::vector<double>> lines =
        numberLines(testrun::slurp(out + "/animation.txt"));
    // A zero-based index into lines. The step of 3 brings it to 14 for the first bone of the first
    // frame, and each bone moves it on by 10. With five bones the second frame's first bone is at
    // 14 + 50 + 3 = 67. The inner loop must run through every bone, or the following frames are
    // read from the wrong lines.
    size_t at = 11, frames = 0;
    for (int f = 0; f <= 110; f += 10, ++frames) {
        at += 3;
        for (size_t b = 0; b < names.size(); ++b, at += 10) {
            SCOPED_TRACE("frame " + std::to_string(f) + ", " + names[b]);
            ASSERT_LT(at + 5, lines.size());
            const std::vector<double>& half = lines[at];
            const aiNode* node = scene->mRootNode->FindNode(names[b].c_str());
            ASSERT_TRUE(node);
            const aiMatrix4x4 g = skin.world(node, f / 30.0);
            // assimp's a, b, c are rows and 1 to 4 columns, so col[0] is the x axis and col[3] the
            // translation. The export writes each axis as a row, so its rows are compared with
            // these columns.
            const double col[4][3] = {
                {g.a1, g.b1, g.c1}, {g.a2, g.b2, g.c2}, {g.a3, g.b3, g.c3}, {g.a4, g.b4, g.c4}};
            for (int c = 0; c < 4; ++c) {
                const std::vector<double>& row = lines[at + 1 + size_t(c)];
                ASSERT_GE(row.size(), 3u);
                // A box that has grown since binding shows as scale in the joint: a half-size of 3
                // against 2 at binding lengthens that axis by 1.5. The translation row is not
                // scaled.
                const double k = c < 3 ? half[size_t(c)] / bindHalf[b][size_t(c)] : 1.0;
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(col[c][i], row[size_t(i)] * k,
                                2e-5 * std::max(1.0, std::fabs(row[size_t(i)] * k)))
                        << "column " << c;
            }
        }
    }
    // 0 to 110 in steps of 10, both ends included.
    EXPECT_EQ(frames, 12u);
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
    // A directory iterator gives no fixed order, and the comparison is with the whole sorted list,
    // so an unexpected extra file fails it too.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".tendral-out", "a.glb", "report.txt"}));

    // --no-gltf: the frames and no glb; the two together write nothing and say so.
    r = testrun::runProgram(TENDRAL_EXE, {"skin", input, "--out", out, "--no-gltf"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The output folder is the one the first run used, but that run named its file a.glb, so a
    // skinned.glb here could only come from this run.
    EXPECT_FALSE(fs::exists(out + "/skinned.glb"));
    EXPECT_TRUE(fs::exists(out + "/frame_0000.obj"));
    struct {
        std::vector<std::string> args;
        const char* says;
    } bad[] = {
        {{"--frames-format", "none", "--no-gltf"}, "writes nothing"},
        {{"--frames-format", "png"}, "expected obj or none"},
        {{"--gltf", "../x.glb"}, "ending in .glb"},
        {{"--gltf", "x.gltf"}, "ending in .glb"},
        {{"--gltf", "x.glb", "--no-gltf"}, "exclude each other"},
    };
    // All cases name the same output folder, and none may create it: bad options have to be
    // refused before anything is written. "../x.glb" has the right ending and is still refused,
    // since the name may not lead out of the folder.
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
    // Exactly the three bones of the arm, so no additional joint was needed for this mesh.
    EXPECT_EQ(scene->mMeshes[0]->mNumBones, 3u);
    for (const char* bone : {"UpperArm", "Forearm", "Hand"})
        EXPECT_TRUE(scene->mRootNode->FindNode(bone)) << bone;
    fs::remove_all(dir);
}

} // namespace

namespace {

// The sizes are zeroed first, so a picture that cannot be read comes back as 0 by 0 with no
// pixels.
std::vector<COLORREF> readPicture(const std::string& path, int& w, int& h) {
    std::vector<COLORREF> pixels;
    w = h = 0;
    EXPECT_TRUE(HostReadPng(path.c_str(), &w, &h, pixels)) << path;
    return pixels;
}

// The share of pixels that differ between two pictures of one size by more than shading does
// (the two files' normals may differ a little where the reader joins vertices differently).
double differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    // Pictures of different sizes, or empty ones, count as wholly different, so a failed read
    // cannot pass a check for likeness.
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // A pixel counts by the largest difference among its three colour bytes, and only above
        // 16: 0xAFAFAF against 0xBFAFAF is exactly 16 and still counts as equal.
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
    // Runs the program with dir as its working folder, which is where the check for a stray
    // view.png at the end looks.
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
        // 0xAFAFAF is taken as the background. At least 2 % of the picture, more than 600 of its
        // 30000 pixels, must differ from it; otherwise two blank pictures would agree and pass the
        // comparison below, which allows fewer than 150 differing pixels.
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
    // The order in which the two pictures are read is unspecified and both write w and h, so
    // neither value should be relied on after this line.
    EXPECT_GT(differing(readPicture(dir + "/f0.png", w, h), readPicture(dir + "/f60.png", w, h)),
              0.01);

    // "10x10" is well formed but too small, and gets the same message as a malformed size. For the
    // report, which is no model, the message only has to name the file.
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
    // The successful views above all passed --out, so a view.png here could only have been left by
    // one of the refused commands.
    EXPECT_FALSE(fs::exists(dir + "/view.png"));
    fs::remove_all(dir);
}

} // namespace
