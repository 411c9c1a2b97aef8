// The asset's own skinning (referenceskin.h): on the two-joint strip, whose poses are known by
// hand, and on the minetest character, whose parts are rigid blocks; and the summary of
// distances.
#include "importer.h"
#include "referenceskin.h"
#include "testasset.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>
#include <vector>

using namespace tendral;

namespace {

const char* const CHARACTER =
    "/usr/share/games/minetest/games/minetest_game/mods/player_api/models/character.b3d";

const aiScene* read(Assimp::Importer& importer, const std::string& path) {
    std::vector<std::string> warnings;
    return &readAsset(importer, path, warnings);
}

void expectNear(const Point3& got, float x, float y, float z, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-5f) << what;
    EXPECT_NEAR(got.y, y, 1e-5f) << what;
    EXPECT_NEAR(got.z, z, 1e-5f) << what;
}

TEST(ReferenceSkin, BendsTheTwoJointStripByItsWeights) {
    const std::string dir = apptest::makeTempFolder("refstrip");
    apptest::writeSkinnedGltf(dir + "/strip.gltf", apptest::twoJointStrip());
    Assimp::Importer importer;
    const aiScene* scene = read(importer, dir + "/strip.gltf");
    ASSERT_TRUE(scene) << importer.GetErrorString();
    ReferenceSkin ref(*scene);
    ASSERT_EQ(ref.meshes().size(), 1u);
    ASSERT_TRUE(ref.weighted());
    const int k = ref.find("Strip");
    ASSERT_GE(k, 0);
    ASSERT_EQ(ref.meshes()[size_t(k)].vertexCount, 10u);

    // Find the vertices by their rest places (assimp may reorder them).
    const std::vector<Point3> rest = ref.skinned(size_t(k), 0.0);
    auto at = [&](float x, float y) {
        for (size_t i = 0; i < rest.size(); ++i)
            if (std::fabs(rest[i].x - x) < 1e-5f && std::fabs(rest[i].y - y) < 1e-5f) return i;
        ADD_FAILURE() << "no vertex at " << x << ", " << y;
        return size_t(0);
    };
    // At 1 s Top is turned 90 degrees about +Z around (0, 1, 0): a point (x, y) it carries
    // alone goes to (1 - y, 1 + x); Root leaves points where they are.
    const std::vector<Point3> bent = ref.skinned(size_t(k), 1.0);
    expectNear(bent[at(0.5f, 0.0f)], 0.5f, 0.0f, 0.0f, "bottom row: Root alone");
    expectNear(bent[at(0.5f, 2.0f)], -1.0f, 1.5f, 0.0f, "top row: Top alone");
    // Middle row, half and half: the mean of (0.5, 1) and (0, 1.5).
    expectNear(bent[at(0.5f, 1.0f)], 0.25f, 1.25f, 0.0f, "middle row: half each");
    // Row 1 (y = 0.5): 3/4 Root at (-0.5, 0.5), 1/4 Top at (0.5, 0.5).
    expectNear(bent[at(-0.5f, 0.5f)], -0.25f, 0.5f, 0.0f, "row 1: a quarter Top");
    // At 0.5 s the keys are half way: 45 degrees.
    const std::vector<Point3> half = ref.skinned(size_t(k), 0.5);
    const float c = std::sqrt(0.5f);
    expectNear(half[at(0.5f, 2.0f)], 0.5f * c - c, 1.0f + 0.5f * c + c, 0.0f, "45 degrees");
    // Past the last key the last pose holds (straight again).
    expectNear(ref.skinned(size_t(k), 9.0)[at(0.5f, 2.0f)], 0.5f, 2.0f, 0.0f, "after the keys");
}

TEST(ReferenceSkin, MovesTheMinetestCharactersBlocksRigidly) {
    if (access(CHARACTER, R_OK) != 0)
        GTEST_SKIP() << CHARACTER << " is not installed (Debian package minetest-data)";
    Assimp::Importer importer;
    const aiScene* scene = read(importer, CHARACTER);
    ASSERT_TRUE(scene && scene->mNumAnimations == 1);
    ReferenceSkin ref(*scene);
    ASSERT_EQ(ref.meshes().size(), 1u);
    const aiMesh* mesh = scene->mMeshes[ref.meshes()[0].meshes[0]];
    // Without the animation (an index the file lacks) the bones stand at rest: the mesh as
    // the file gives it.
    ReferenceSkin still(*scene, 7);
    const std::vector<Point3> rest = still.skinned(0, 1.0);
    ASSERT_EQ(rest.size(), mesh->mNumVertices);
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        ASSERT_LT(Length(rest[v] -
                         Point3(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z)),
                  1e-4f)
            << "vertex " << v;

    // Mining (ticks 189 to 198 at 60 a second): every block keeps its shape, and the arm
    // moves while the legs stay.
    const double mining = 193.0 / 60.0;
    const std::vector<Point3> pose = ref.skinned(0, mining);
    double moved = 0.0;
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        for (unsigned w = 1; w < bone->mNumWeights; ++w) {
            const unsigned p = bone->mWeights[0].mVertexId, q = bone->mWeights[w].mVertexId;
            EXPECT_NEAR(Length(pose[p] - pose[q]), Length(rest[p] - rest[q]), 1e-3f)
                << bone->mName.C_Str();
        }
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const unsigned v = bone->mWeights[w].mVertexId;
            moved = std::max(moved, double(Length(pose[v] - rest[v])));
        }
    }
    EXPECT_GT(moved, 1.0) << "the mining arm swings";
}

TEST(ReferenceSkin, SamplesKeysHeldAtTheEndsAndSteppedWhereTwoShareATime) {
    // x is the key's index; keys 1 and 2 share time 1 (a step), key 3 is alone at 2.
    const double times[] = {0, 1, 1, 2, 5};
    std::vector<aiVectorKey> keys;
    for (int i = 0; i < 5; ++i) keys.emplace_back(times[i], aiVector3D(float(i), 0, 0));
    const struct {
        double tick;
        float x;
    } cases[] = {{-1, 0}, {0, 0},      {0.5, 0.5f}, {1, 2}, {1.5, 2.5f},
                 {2, 3},  {3.5, 3.5f}, {5, 4},      {9, 4}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(sampleVector(keys.data(), 5, c.tick, aiVector3D()).x, c.x) << c.tick;
    EXPECT_EQ(sampleVector(nullptr, 0, 1, aiVector3D(7, 0, 0)).x, 7.0f); // the rest value
    const aiQuatKey turn[] = {{0, aiQuaternion()}, {2, aiQuaternion(aiVector3D(0, 0, 1), 2.0f)}};
    const aiQuaternion half = sampleRotation(turn, 2, 1, aiQuaternion());
    EXPECT_NEAR(half.z, std::sin(0.5), 1e-6);
    EXPECT_NEAR(half.w, std::cos(0.5), 1e-6);
}

TEST(Deviation, SummarisesDistancesAsSharesOfTheDiagonal) {
    std::vector<Point3> ours, reference;
    for (int i = 0; i < 100; ++i) {
        ours.emplace_back(float(i), 0.0f, 0.0f);
        reference.emplace_back(0.0f, 0.0f, 0.0f);
    }
    const Deviation d = compareVertices(ours, reference, 200.0);
    EXPECT_EQ(d.count, 100u);
    EXPECT_DOUBLE_EQ(d.median, 49.0 / 200.0); // nearest rank: the 50th of 100
    EXPECT_DOUBLE_EQ(d.p95, 94.0 / 200.0);
    EXPECT_DOUBLE_EQ(d.max, 99.0 / 200.0);
    EXPECT_EQ(compareVertices(ours, {}, 200.0).count, 0u) << "counts that differ";
    EXPECT_DOUBLE_EQ(boxDiagonal({Point3(0, 0, 0), Point3(3, 4, 12), Point3(1, 1, 1)}), 13.0);
    DeviationSet set;
    EXPECT_TRUE(set.add({Point3(1, 0, 0)}, {Point3(0, 0, 0)}));
    EXPECT_FALSE(set.add({Point3(1, 0, 0)}, {}));
    EXPECT_EQ(set.count(), 1u);
    EXPECT_EQ(percentText(0.004234), "0.42 %");
}

} // namespace
