// The asset beside the run: both the importer and ReferenceSkin list the nodes that carry
// meshes in pre-order, so the k-th of one is the k-th of the other; the vertex counts confirm
// it. Bones are found among the joints by the asset's node names.
#include "assetskin.h"

#include <assimp/scene.h>

#include <unordered_map>

namespace tendral {

// Sharing ownership in read keeps the aiScene alive as long as this object. The loop below adds
// one entry to nodes, referenceOf and weightsOf for each imported mesh, matched or not, so one
// index m serves all three.
AssetSkin::AssetSkin(const ImportedScene& scene) : read(scene.read) {
    const aiScene& as = *read;
    reference = std::make_unique<ReferenceSkin>(as, 0);
    const std::vector<ReferenceMesh>& refs = reference->meshes();
    // The first joint (not a tip) of each name the file gave.
    std::unordered_map<std::string, int> jointOf;
    for (size_t j = 0; j < scene.joints.size(); ++j)
        if (!scene.joints[j].tip) jointOf.emplace(scene.joints[j].sourceName, int(j));
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
        const ImportedMesh& im = scene.meshes[m];
        nodes.push_back(im.node);
        const bool same = m < refs.size() && refs[m].vertexCount == size_t(im.vertexCount);
        referenceOf.push_back(same ? int(m) : -1);
        std::vector<std::vector<JointWeight>> perVertex(size_t(im.vertexCount));
        if (same) {
            // A node can carry several aiMeshes, whose vertices lie one after another in the host
            // mesh. With meshes of 100 and 50 vertices, base is 100 for the second, and its vertex
            // 3 is host vertex 103.
            size_t base = 0;
            for (unsigned index : refs[m].meshes) {
                const aiMesh* mesh = as.mMeshes[index];
                for (unsigned b = 0; b < mesh->mNumBones; ++b) {
                    const aiBone* bone = mesh->mBones[b];
                    const auto found = jointOf.find(bone->mName.C_Str());
                    // A bone without a joint of its name is left out; the division by the sum
                    // below spreads its share over the others.
                    if (found == jointOf.end()) continue;
                    const int joint = found->second;
                    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                        const aiVertexWeight& vw = bone->mWeights[w];
                        // Written as !(w > 0) so that NaN is skipped along with zero and negative
                        // weights. Every list that gets an entry thus has a positive sum.
                        if (vw.mVertexId >= mesh->mNumVertices || !(vw.mWeight > 0.0f)) continue;
                        std::vector<JointWeight>& list = perVertex[base + vw.mVertexId];
                        bool merged = false;
                        for (JointWeight& jw : list)
                            if (jw.joint == joint) {
                                // Two bones can lead to the same joint, and their weights then add
                                // up in one entry.
                                jw.weight += vw.mWeight;
                                merged = true;
                            }
                        if (!merged) list.push_back({joint, vw.mWeight});
                    }
                }
                base += mesh->mNumVertices;
            }
            for (std::vector<JointWeight>& list : perVertex) {
                // Weights 0.5 and 0.3, left after a bone of 0.2 was dropped, become 0.625 and
                // 0.375. An empty list has nothing to divide, so its zero sum does no harm.
                float sum = 0.0f;
                for (const JointWeight& jw : list) sum += jw.weight;
                for (JointWeight& jw : list) jw.weight /= sum;
            }
        }
        weightsOf.push_back(std::move(perVertex));
    }
}

bool AssetSkin::weighted() const {
    for (size_t m = 0; m < referenceOf.size(); ++m)
        if (referenceOf[m] >= 0 && reference->meshes()[size_t(referenceOf[m])].weighted)
            return true;
    return false;
}

int AssetSkin::meshOf(const INode* node) const {
    for (size_t m = 0; m < nodes.size(); ++m)
        if (nodes[m] == node) return int(m);
    return -1;
}

std::vector<Point3> AssetSkin::skinned(size_t m, TimeValue t) const {
    if (m >= referenceOf.size() || referenceOf[m] < 0) return {};
    // Host times are in ticks, while ReferenceSkin is asked in seconds.
    return reference->skinned(size_t(referenceOf[m]), double(t) / double(TIME_TICKSPERSEC));
}

std::vector<int> dominantJoints(const std::vector<std::vector<JointWeight>>& weights) {
    std::vector<int> out(weights.size(), -1);
    for (size_t v = 0; v < weights.size(); ++v) {
        // Starting at 0 with a strict comparison leaves -1 for a vertex without weights and keeps
        // the earlier of two equal joints.
        float best = 0.0f;
        for (const JointWeight& jw : weights[v])
            if (jw.weight > best) {
                best = jw.weight;
                out[v] = jw.joint;
            }
    }
    return out;
}

} // namespace tendral
