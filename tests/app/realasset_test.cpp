// `tendral skin` on a real rigged character from a Debian package (minetest-data, which
// `make test` installs): a box-built figure with a walk, sit and mine animation whose keys run
// one tick past the stated duration. The frames are compared with the asset's own skinning
// (its weights, evaluated here with assimp): where the asset's bones move a vertex, the skin
// moves it too, and where they leave it, the skin leaves it nearly alone (the skin's inertia
// and oscillation, which tendral switches on, swing it a little: the figure is 17 units tall).
#include "objfile.h"
#include "testasset.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const CHARACTER =
    "/usr/share/games/minetest/games/minetest_game/mods/player_api/models/character.b3d";

// The asset's own pose at an animation tick: each node's keys held, not interpolated (the
// frames compared lie on the asset's keys).
class Reference {
public:
    explicit Reference(const aiScene* s) : scene(s) {
        const aiAnimation* a = scene->mAnimations[0];
        for (unsigned i = 0; i < a->mNumChannels; ++i)
            channels[a->mChannels[i]->mNodeName.C_Str()] = a->mChannels[i];
    }
    // Mesh 0's vertices at tick (world space), in the asset's order.
    std::vector<Point3> skinned(double tick) const {
        const aiMesh* m = scene->mMeshes[0];
        std::vector<aiVector3D> sum(m->mNumVertices);
        for (unsigned b = 0; b < m->mNumBones; ++b) {
            const aiBone* bone = m->mBones[b];
            aiMatrix4x4 g =
                global(scene->mRootNode->FindNode(bone->mName), tick) * bone->mOffsetMatrix;
            for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                const aiVertexWeight& vw = bone->mWeights[w];
                sum[vw.mVertexId] += (g * m->mVertices[vw.mVertexId]) * vw.mWeight;
            }
        }
        aiMatrix4x4 meshWorld = global(meshNode(scene->mRootNode), tick);
        std::vector<Point3> out;
        for (const aiVector3D& v : sum) {
            aiVector3D p = meshWorld * v;
            out.emplace_back(p.x, p.y, p.z);
        }
        return out;
    }
    // Mesh 0 as the file gives it, in world space.
    std::vector<Point3> input() const {
        const aiMesh* m = scene->mMeshes[0];
        aiMatrix4x4 meshWorld = global(meshNode(scene->mRootNode), -1e9);
        std::vector<Point3> out;
        for (unsigned v = 0; v < m->mNumVertices; ++v) {
            aiVector3D p = meshWorld * m->mVertices[v];
            out.emplace_back(p.x, p.y, p.z);
        }
        return out;
    }

private:
    template <class K> static unsigned at(const K* keys, unsigned n, double tick) {
        unsigned i = 0;
        while (i + 1 < n && keys[i + 1].mTime <= tick) ++i;
        return i;
    }
    aiMatrix4x4 local(const aiNode* n, double tick) const {
        auto it = channels.find(n->mName.C_Str());
        if (it == channels.end()) return n->mTransformation;
        const aiNodeAnim* c = it->second;
        aiVector3D s(1, 1, 1), p;
        aiQuaternion q;
        n->mTransformation.Decompose(s, q, p);
        if (c->mNumPositionKeys)
            p = c->mPositionKeys[at(c->mPositionKeys, c->mNumPositionKeys, tick)].mValue;
        if (c->mNumRotationKeys)
            q = c->mRotationKeys[at(c->mRotationKeys, c->mNumRotationKeys, tick)].mValue;
        if (c->mNumScalingKeys)
            s = c->mScalingKeys[at(c->mScalingKeys, c->mNumScalingKeys, tick)].mValue;
        return aiMatrix4x4(s, q, p);
    }
    aiMatrix4x4 global(const aiNode* n, double tick) const {
        aiMatrix4x4 m = local(n, tick);
        for (const aiNode* p = n->mParent; p; p = p->mParent) m = local(p, tick) * m;
        return m;
    }
    static const aiNode* meshNode(const aiNode* n) {
        if (n->mNumMeshes) return n;
        for (unsigned i = 0; i < n->mNumChildren; ++i)
            if (const aiNode* f = meshNode(n->mChildren[i])) return f;
        return nullptr;
    }
    const aiScene* scene;
    std::map<std::string, const aiNodeAnim*> channels;
};

int nearest(const std::vector<Point3>& points, const Point3& p, float& distance) {
    int best = -1;
    distance = 1e30f;
    for (size_t i = 0; i < points.size(); ++i)
        if (float d = Length(points[i] - p); d < distance) {
            distance = d;
            best = int(i);
        }
    return best;
}

std::vector<Point3> readFrame(const std::string& path) {
    std::vector<tendral::ObjMesh> meshes;
    std::string why;
    EXPECT_TRUE(tendral::readObj(path, meshes, why)) << why;
    return meshes.size() == 1 ? meshes[0].verts : std::vector<Point3>();
}

// With the joints as bones, and with Skeleton's boxes along them (the default).
class RealCharacter : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Bones, RealCharacter, ::testing::Values("--bones joints", ""));

TEST_P(RealCharacter, SkinFollowsTheAssetsOwnAnimation) {
    if (access(CHARACTER, R_OK) != 0)
        GTEST_SKIP() << CHARACTER << " is not installed (Debian package minetest-data; "
                     << "'make deps' installs it)";
    const std::string dir = apptest::makeTempFolder("character");
    const std::string out = dir + "/out";
    std::string cmd = std::string(TENDRAL_EXE) + " skin '" + CHARACTER + "' --out '" + out + "' " +
                      GetParam() + " >'" + dir + "/log' 2>&1";
    int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "tendral skin failed, see " << dir;

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(CHARACTER, 0);
    ASSERT_TRUE(scene && scene->mNumMeshes == 1 && scene->mNumAnimations == 1);
    Reference ref(scene);

    // The bind frame is the input mesh in world space (joined duplicates aside): every vertex
    // of one is a vertex of the other.
    const std::vector<Point3> input = ref.input();
    const std::vector<Point3> bind = readFrame(out + "/bind.obj");
    ASSERT_FALSE(bind.empty());
    std::vector<int> source(bind.size());
    for (size_t k = 0; k < bind.size(); ++k) {
        float d;
        source[k] = nearest(input, bind[k], d);
        EXPECT_LT(d, 1e-4f) << "bind vertex " << k;
    }
    for (const Point3& p : input) {
        float d;
        nearest(bind, p, d);
        EXPECT_LT(d, 1e-4f);
    }

    // Frames (30 a second) on the asset's keys (60 a second): standing still, sitting
    // (everything moves), walking (the legs and arms swing), mining (one arm swings).
    const std::vector<Point3> restRef = ref.skinned(-1e9);
    for (int frame : {20, 60, 92, 97}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<Point3> got =
            readFrame(out + "/frame_" + (frame < 100 ? std::string("00") : "0") +
                      std::to_string(frame) + ".obj");
        ASSERT_EQ(got.size(), bind.size());
        const std::vector<Point3> want = ref.skinned(2.0 * frame);
        int movedByBones = 0;
        float refSum = 0, sum = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            const float refMove = Length(want[size_t(source[k])] - restRef[size_t(source[k])]);
            const float move = Length(got[k] - bind[k]);
            if (refMove > 1.0f) {
                ++movedByBones;
                refSum += refMove, sum += move;
                EXPECT_GT(move, 0.05f) << "vertex " << k << " moved " << refMove << " by the asset";
            } else if (refMove < 0.05f) {
                EXPECT_LT(move, 1.0f) << "vertex " << k << " stays in the asset";
            }
        }
        if (frame != 20) {
            EXPECT_GT(movedByBones, 10);
            // The envelope skin weights by distance, not by the asset's weights: on the whole it
            // follows at least a quarter of the way (the mining arm of frame 97, less).
            if (frame != 97) {
                EXPECT_GT(sum, 0.25f * refSum);
            }
        }
    }
    fs::remove_all(dir);
}

} // namespace
