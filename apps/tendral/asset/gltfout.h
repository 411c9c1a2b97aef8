// A skinned character as a binary glTF 2.0 file (.glb), written with tinygltf.
//
// The caller describes the file in plain records: nodes by name with their parent and their
// world transform at the bind pose and at every sampled time, skinned meshes in world space at
// the bind pose with four joints and weights per vertex, and skins as lists of joint nodes.
// The writer derives what glTF stores from them: each node's local TRS at the bind pose (what
// a viewer shows without the animation), the inverse bind matrices (the inverse of each joint's
// world transform at the bind pose), vertex normals, and one animation that samples every
// node whose local transform changes (translation, rotation and scale, LINEAR).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tendral {
namespace gltf {

// An affine transform in glTF's layout: a column-major 4x4 matrix whose last row is 0 0 0 1
// (columns: X axis, Y axis, Z axis, translation).
using Affine = std::array<double, 16>;
Affine identity();
Affine multiply(const Affine& a, const Affine& b); // a after b: a * b
// The inverse of an affine transform; the identity for a singular one.
Affine inverse(const Affine& a);
// Applies a to the point p.
std::array<double, 3> apply(const Affine& a, const std::array<double, 3>& p);

// Translation, rotation (unit quaternion x, y, z, w) and scale of an affine transform without
// shear; a mirrored one takes the negative scale on X.
struct Trs {
    std::array<double, 3> translation{0, 0, 0};
    std::array<double, 4> rotation{0, 0, 0, 1};
    std::array<double, 3> scale{1, 1, 1};
};
Trs decompose(const Affine& a);

struct Node {
    std::string name;
    int parent = -1; // index into Scene::nodes (parents before children), -1 at the root
    Affine bindWorld = identity();
    std::vector<Affine> sampledWorld; // one per Scene::sampleTimes; empty: never moves
};

// Up to four joints (indices into the skin's joint list) and weights per vertex.
struct VertexWeights {
    std::array<uint16_t, 4> joints{0, 0, 0, 0};
    std::array<float, 4> weights{0, 0, 0, 0};
};

struct Mesh {
    std::string name;
    std::vector<float> positions;       // x, y, z per vertex, world space at the bind pose
    std::vector<uint32_t> indices;      // three per triangle
    int skin = -1;                      // index into Scene::skins
    std::vector<VertexWeights> weights; // per vertex
};

struct Skin {
    std::string name;
    std::vector<int> joints; // node indices, in the skin's bone order
};

struct Scene {
    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Skin> skins;
    std::vector<double> sampleTimes; // seconds, increasing, not negative
    std::string animationName;
    std::string generator;
};

// The weights of one vertex from its row of weights over nb bones: the (at most four) largest
// above threshold, ties to the lower bone index, normalised in float so that they sum to 1 with
// the largest taking the rounding, largest first. The count of weights kept (0 when none is
// above the threshold: out is then all zero).
int fourLargestWeights(const float* row, int nb, float threshold, VertexWeights& out);

// Vertex normals of a triangle mesh: the sum of the area-weighted normals of the faces around
// each vertex, normalised; a vertex without a face of any area gets +Z.
std::vector<float> vertexNormals(const std::vector<float>& positions,
                                 const std::vector<uint32_t>& indices);

// The .glb bytes of the scene; false with the reason when the scene is not consistent (a bad
// index, a mesh without faces, a sample count that differs from the times).
bool glbBytes(const Scene& scene, std::string& bytes, std::string& why);

} // namespace gltf
} // namespace tendral
