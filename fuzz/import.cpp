// What the import does itself, before and after the asset library, in process (the gltf
// target forks a child for the library on every input and so runs slowly): the bytes go to the
// glTF size check as a file, then build a scene as the asset library would hand it over
// (nodes, meshes, bones, weights and keys with the numbers the bytes give, in the structure
// its validation guarantees), which is imported, keyed at its bind pose and asked for the
// bones of each mesh, as `tendral skin` does. A refusal is one AppError line.
#include "apperror.h"
#include "gltfcheck.h"
#include "host/interface.h"
#include "importer.h"

#include <assimp/scene.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Numbers as files give them: mostly ordinary ones, sometimes any float at all.
float number(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 7) > 0)
        return float(in.ConsumeIntegralInRange<int>(-400, 400)) / 16.0f;
    return in.ConsumeFloatingPoint<float>();
}

aiVector3D vector(FuzzedDataProvider& in) {
    const float x = number(in), y = number(in);
    return aiVector3D(x, y, number(in));
}

// A name: one of the nodes' (so that bones and channels find their nodes), or any text.
aiString name(FuzzedDataProvider& in, const std::vector<aiNode*>& nodes) {
    if (!nodes.empty() && in.ConsumeBool())
        return nodes[in.ConsumeIntegralInRange<size_t>(0, nodes.size() - 1)]->mName;
    return aiString(in.ConsumeRandomLengthString(12));
}

aiMatrix4x4 transform(FuzzedDataProvider& in) {
    aiMatrix4x4 m;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: // identity
        break;
    case 1: { // a translation
        const aiVector3D t = vector(in);
        aiMatrix4x4::Translation(t, m);
        break;
    }
    case 2: { // scale, rotation and translation
        const aiVector3D s = vector(in), t = vector(in);
        aiVector3D axis = vector(in);
        if (axis.SquareLength() > 0) axis.Normalize();
        m = aiMatrix4x4(s, aiQuaternion(axis, number(in)), t);
        break;
    }
    default: // any numbers
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) m[r][c] = number(in);
    }
    return m;
}

// A tree of nodes, each child's parent made before it.
std::vector<aiNode*> makeNodes(FuzzedDataProvider& in, aiScene& scene) {
    std::vector<aiNode*> nodes;
    const size_t count = in.ConsumeIntegralInRange<size_t>(1, 40);
    std::vector<std::vector<aiNode*>> children(count);
    for (size_t i = 0; i < count; ++i) {
        aiNode* n = new aiNode(in.ConsumeBool() ? "n" + std::to_string(i)
                                                : in.ConsumeRandomLengthString(12));
        n->mTransformation = transform(in);
        if (i > 0) {
            n->mParent = nodes[in.ConsumeIntegralInRange<size_t>(0, nodes.size() - 1)];
            for (size_t p = 0; p < nodes.size(); ++p)
                if (nodes[p] == n->mParent) children[p].push_back(n);
        }
        nodes.push_back(n);
    }
    for (size_t p = 0; p < nodes.size(); ++p)
        if (!children[p].empty())
            nodes[p]->addChildren(unsigned(children[p].size()), children[p].data());
    scene.mRootNode = nodes[0];
    return nodes;
}

aiMesh* makeMesh(FuzzedDataProvider& in, const std::vector<aiNode*>& nodes) {
    aiMesh* m = new aiMesh();
    m->mName = name(in, nodes);
    m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    m->mNumVertices = in.ConsumeIntegralInRange<unsigned>(3, 48);
    m->mVertices = new aiVector3D[m->mNumVertices];
    for (unsigned v = 0; v < m->mNumVertices; ++v) m->mVertices[v] = vector(in);
    m->mNumFaces = in.ConsumeIntegralInRange<unsigned>(1, 32);
    m->mFaces = new aiFace[m->mNumFaces];
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
        aiFace& face = m->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3];
        for (unsigned k = 0; k < 3; ++k)
            face.mIndices[k] = in.ConsumeIntegralInRange<unsigned>(0, m->mNumVertices - 1);
    }
    m->mNumBones = in.ConsumeIntegralInRange<unsigned>(0, 8);
    if (m->mNumBones == 0) return m;
    m->mBones = new aiBone*[m->mNumBones];
    for (unsigned b = 0; b < m->mNumBones; ++b) {
        aiBone* bone = new aiBone();
        bone->mName = name(in, nodes);
        bone->mOffsetMatrix = transform(in);
        bone->mNumWeights = in.ConsumeIntegralInRange<unsigned>(0, 24);
        bone->mWeights = bone->mNumWeights ? new aiVertexWeight[bone->mNumWeights] : nullptr;
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            bone->mWeights[w].mVertexId =
                in.ConsumeIntegralInRange<unsigned>(0, m->mNumVertices - 1);
            bone->mWeights[w].mWeight =
                in.ConsumeBool() ? in.ConsumeProbability<float>() : number(in);
        }
        m->mBones[b] = bone;
    }
    return m;
}

template <class Key, class Make>
Key* makeKeys(FuzzedDataProvider& in, unsigned& count, Make value) {
    count = in.ConsumeIntegralInRange<unsigned>(0, 6);
    if (count == 0) return nullptr;
    Key* keys = new Key[count];
    double t = 0;
    for (unsigned k = 0; k < count; ++k) {
        // Mostly in order, as the library sorts them; any time now and then.
        t = in.ConsumeIntegralInRange<int>(0, 7) > 0 ? t + in.ConsumeIntegralInRange<int>(0, 50)
                                                     : double(number(in));
        keys[k].mTime = t;
        keys[k].mValue = value();
    }
    return keys;
}

aiAnimation* makeAnimation(FuzzedDataProvider& in, const std::vector<aiNode*>& nodes) {
    aiAnimation* a = new aiAnimation();
    a->mName = name(in, nodes);
    a->mTicksPerSecond = in.ConsumeBool() ? 0.0 : double(number(in));
    a->mDuration = double(number(in));
    a->mNumChannels = in.ConsumeIntegralInRange<unsigned>(0, 8);
    if (a->mNumChannels == 0) return a;
    a->mChannels = new aiNodeAnim*[a->mNumChannels];
    for (unsigned c = 0; c < a->mNumChannels; ++c) {
        aiNodeAnim* ch = new aiNodeAnim();
        ch->mNodeName = name(in, nodes);
        ch->mPositionKeys =
            makeKeys<aiVectorKey>(in, ch->mNumPositionKeys, [&] { return vector(in); });
        ch->mRotationKeys = makeKeys<aiQuatKey>(in, ch->mNumRotationKeys, [&] {
            const float w = number(in), x = number(in), y = number(in);
            return aiQuaternion(w, x, y, number(in));
        });
        ch->mScalingKeys =
            makeKeys<aiVectorKey>(in, ch->mNumScalingKeys, [&] { return vector(in); });
        a->mChannels[c] = ch;
    }
    return a;
}

void makeScene(FuzzedDataProvider& in, aiScene& scene) {
    const std::vector<aiNode*> nodes = makeNodes(in, scene);
    scene.mNumMeshes = in.ConsumeIntegralInRange<unsigned>(0, 4);
    if (scene.mNumMeshes > 0) {
        scene.mMeshes = new aiMesh*[scene.mNumMeshes];
        for (unsigned k = 0; k < scene.mNumMeshes; ++k) scene.mMeshes[k] = makeMesh(in, nodes);
        for (aiNode* n : nodes) {
            n->mNumMeshes = in.ConsumeIntegralInRange<unsigned>(0, 2);
            if (n->mNumMeshes == 0) continue;
            n->mMeshes = new unsigned[n->mNumMeshes];
            for (unsigned k = 0; k < n->mNumMeshes; ++k)
                n->mMeshes[k] = in.ConsumeIntegralInRange<unsigned>(0, scene.mNumMeshes - 1);
        }
    }
    scene.mNumAnimations = in.ConsumeIntegralInRange<unsigned>(0, 2);
    if (scene.mNumAnimations > 0) {
        scene.mAnimations = new aiAnimation*[scene.mNumAnimations];
        for (unsigned a = 0; a < scene.mNumAnimations; ++a)
            scene.mAnimations[a] = makeAnimation(in, nodes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    tendral::gltfSizeProblem(file, [](const std::string& uri) -> std::optional<uint64_t> {
        if (uri.empty()) return std::nullopt;
        return uint64_t(uri.size()) * 16;
    });

    FuzzedDataProvider in(data, size);
    static const char* const paths[] = {"fuzz.glb", "fuzz.dae", "fuzz.fbx"};
    const char* path = paths[in.ConsumeIntegralInRange<int>(0, 2)];
    aiScene scene;
    makeScene(in, scene);
    Interface& ip = *GetCOREInterface();
    try {
        tendral::ImportedScene imported = tendral::importReadScene(ip, scene, path);
        tendral::keyBindPose(ip, imported, (imported.firstFrame() - 1) * GetTicksPerFrame());
        for (const tendral::ImportedMesh& m : imported.meshes) tendral::boneCandidates(imported, m);
    } catch (const tendral::AppError& e) {
        if (std::strchr(e.what(), '\n')) std::abort(); // one line
    }
    ip.ResetScene();
    return 0;
}
