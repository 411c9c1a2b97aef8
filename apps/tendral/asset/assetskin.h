// The imported asset's own skinning beside a run: the file as the import read it (kept in the
// imported scene), its meshes matched to the imported ones (the same nodes in the same order, so
// the same vertices), its weights per host mesh and joint, and its skinned vertices at a host time.
// `tendral skin` measures its frames against it (report.txt) and takes the parts of the body
// and the forced weights from it.
#pragma once

#include "importer.h"
#include "referenceskin.h"

#include "host/max.h"

#include <memory>
#include <string>
#include <vector>

namespace tendral {

// One influence of the asset on a vertex: a joint (index into ImportedScene::joints) and its
// weight, a vertex's weights summing to 1.
struct JointWeight {
    int joint = -1;
    float weight = 0.0f;
};

class AssetSkin {
public:
    // The asset of scene.read (a scene importAsset made), matched to the imported meshes.
    explicit AssetSkin(const ImportedScene& scene);

    // Whether the asset weights any vertex: only then is there skinning to compare with.
    bool weighted() const;
    // The index in ImportedScene::meshes of a host mesh node; -1 when it is none of them.
    int meshOf(const INode* node) const;
    // The asset's weights of imported mesh m, one list a vertex (empty for a vertex the asset
    // does not weight), in the host mesh's vertex order.
    const std::vector<std::vector<JointWeight>>& weights(size_t m) const { return weightsOf[m]; }
    // Imported mesh m skinned by the asset at host time t, in world space; empty when the
    // asset's mesh does not match the imported one.
    std::vector<Point3> skinned(size_t m, TimeValue t) const;

private:
    std::shared_ptr<const aiScene> read;
    std::unique_ptr<ReferenceSkin> reference;
    std::vector<int> referenceOf; // per imported mesh, the ReferenceSkin mesh; -1 none
    std::vector<const INode*> nodes;
    std::vector<std::vector<std::vector<JointWeight>>> weightsOf;
};

// The joint of the largest weight of each vertex (the first of equal ones); -1 where the asset
// gives none.
std::vector<int> dominantJoints(const std::vector<std::vector<JointWeight>>& weights);

} // namespace tendral
