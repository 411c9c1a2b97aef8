// The asset's own skinning, as the yardstick for Tendral's frames: assimp's scene, posed at a
// time by its own animation and skinned by its own weights (linear-blend skinning), and the
// distances between two sets of vertices summarised as shares of a bounding-box diagonal.
//
// A weighted vertex v of a mesh lands in world space at
//     sum over the bones j that weight it of  w_j * G_j(t) * O_j * v
// where G_j(t) is bone j's node's world transform at t (every node's local transform taken from
// the animation's keys where the node has a channel, its rest transform otherwise), O_j the
// bone's offset matrix (the asset's inverse bind matrix) and w_j the asset's weight, the weights
// of a vertex divided by their sum. A vertex no bone weights, and every vertex of a mesh
// without bones, rides rigidly on its mesh's node: G_node(t) * v.
//
// Keys are interpolated linearly (rotations spherically) and held beyond the first and last
// key; asset ticks are seconds times the animation's ticks per second (DEFAULT_TICKS_PER_SECOND
// when the file gives none). The vertices of a node are those of its meshes in order, as the
// app's importer gathers them into one host mesh; read the file with the importer's own
// post-processing (readAsset in importer.h) so that the order matches.
#pragma once

#include "host/max.h"

#include <assimp/quaternion.h>
#include <assimp/vector3.h>

#include <string>
#include <unordered_map>
#include <vector>

struct aiAnimation;
struct aiNode;
struct aiQuatKey;
struct aiVectorKey;
struct aiScene;

namespace tendral {

// The node a bone or an animation channel names. Files may give a mesh's node and a joint the
// same name: the first node of that name without meshes wins (joints carry none), else the
// first of that name; none when no node has it.
const aiNode* namedJoint(const aiNode* root, const char* name);

// namedJoint for every name of a tree, found without a walk for each.
class JointNames {
public:
    explicit JointNames(const aiNode* root);
    const aiNode* find(const char* name) const;

private:
    std::unordered_map<std::string, const aiNode*> byName;
};

// A channel's keys at tick: interpolated linearly (rotations spherically, normalised), held
// beyond the first and the last key, rest without keys. The key is found by bisection, so a
// channel of many keys is sampled at every one of them in n log n.
aiVector3D sampleVector(const aiVectorKey* keys, unsigned n, double tick, aiVector3D rest);
aiQuaternion sampleRotation(const aiQuatKey* keys, unsigned n, double tick, aiQuaternion rest);

// assimp's animation ticks per second when the file states none.
constexpr double DEFAULT_TICKS_PER_SECOND = 25.0;

// One node of the asset that carries meshes: one host mesh after import.
struct ReferenceMesh {
    const aiNode* node = nullptr;
    std::string name;             // the asset's node name
    std::vector<unsigned> meshes; // indices into aiScene::mMeshes, in the node's order
    size_t vertexCount = 0;
    bool weighted = false; // a bone of one of its meshes weights some vertex
};

class ReferenceSkin {
public:
    // animation: the index of the animation that poses the joints; one the scene lacks leaves
    // every node at rest. The scene must outlive this object.
    explicit ReferenceSkin(const aiScene& scene, unsigned animation = 0);

    // Every node that carries meshes, in the scene's pre-order (parents first).
    const std::vector<ReferenceMesh>& meshes() const { return meshList; }
    // Index in meshes() of the node with this name; -1 when none.
    int find(const std::string& nodeName) const;
    // Whether any mesh is weighted: only then is there skinning to compare with.
    bool weighted() const;

    // Mesh k's vertices in world space at t seconds.
    std::vector<Point3> skinned(size_t k, double seconds) const;
    // Node's world transform at t seconds (column vectors, as assimp writes it) as the host's
    // Matrix3 (row vectors).
    Matrix3 nodeWorld(const aiNode* node, double seconds) const;

private:
    const aiScene& scene;
    const aiAnimation* animation; // none when the scene lacks it
    JointNames joints;
    std::vector<ReferenceMesh> meshList;
};

// Distances between vertices, as shares of a diagonal (0.01 = 1 %).
struct Deviation {
    size_t count = 0; // vertices compared
    double median = 0.0;
    double p95 = 0.0; // 95th percentile: the nearest rank, ceil(0.95 * count)
    double max = 0.0;
};

// The diagonal of the axis-aligned box around the points; 0 for none.
double boxDiagonal(const std::vector<Point3>& points);

// Collects the distances of many meshes and frames, to be summarised as one.
class DeviationSet {
public:
    // Adds |ours[i] - reference[i]| for every i; false (nothing added) when the counts differ.
    bool add(const std::vector<Point3>& ours, const std::vector<Point3>& reference);
    void add(const DeviationSet& other);
    size_t count() const { return distances.size(); }
    // Median, 95th percentile and max of the distances divided by diagonal (all 0 when there
    // are no distances or the diagonal is not above 0).
    Deviation summary(double diagonal) const;

private:
    std::vector<double> distances;
};

// One comparison: the summary of the distances between ours and reference (vertex by vertex)
// as shares of diagonal; count 0 when the counts differ.
Deviation compareVertices(const std::vector<Point3>& ours, const std::vector<Point3>& reference,
                          double diagonal);

// "0.42 %": a share in percent with two decimals.
std::string percentText(double share);

} // namespace tendral
