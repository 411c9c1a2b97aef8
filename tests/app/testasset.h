// Small assets the app tests write for themselves (nothing is shipped or fetched).
//
// The rigged asset is a glTF 2.0 .gltf with its buffer embedded as base64: a tube along +Y
// (radius 0.3, world y from 0.5 to 3.5, RINGS rings of SEGMENTS vertices) skinned to a chain of
// three joints J0 -> J1 -> J2 one unit apart, under a node "Armature" translated by (0, 0.5, 0).
// The tube node "Tube" sits at the top, untransformed. The animation "Bend" rotates J1 about +Z
// from 30 degrees at 0 s through 45 at 1 s to 60 at 2 s (frames 0 to 60); J0 and J2 have no keys.
// The bind pose (the inverse bind matrices) is the straight chain, which is no frame of the
// animation.
#pragma once

#include "../support/run_program.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

constexpr int RINGS = 13;
constexpr int SEGMENTS = 12;
constexpr float TUBE_RADIUS = 0.3f;
constexpr float TUBE_BOTTOM = 0.5f;
constexpr float TUBE_TOP = 3.5f;
// J1's angle about +Z at the three key times 0, 1 and 2 seconds.
constexpr float BEND_DEGREES[3] = {30.0f, 45.0f, 60.0f};

// Vertex i of the tube in world space.
void tubeVertex(int i, float& x, float& y, float& z);

void writeRiggedGltf(const std::string& path);

// A skinned glTF 2.0 asset on one chain of joints, for any test's own shape: joint k is the
// child of joint k-1 (joint 0 of a node "Armature" at `armatureAt` when `armature`, or of the
// scene), at `chain[k]` from its parent, scaled by `scales[k]` when given; the bind pose is the
// chain at rest (the inverse bind matrices undo each joint's rest transform). One animation
// "Bend" rotates joint `animatedJoint` by the quaternions `rotations` (x, y, z, w) at `times`
// seconds. The vertices form one mesh `meshName`, or with `pieces` one mesh per piece (each
// with copies of the vertices its triangles use), all on the one skin.
struct SkinnedGltf {
    std::vector<float> positions;            // x, y, z per vertex (world space at bind)
    std::vector<uint32_t> triangles;         // three vertex indices each
    std::vector<uint16_t> joints;            // four joint indices per vertex
    std::vector<float> weights;              // four weights per vertex
    std::vector<std::string> names;          // one per joint
    std::vector<std::array<float, 3>> chain; // each joint's rest translation from its parent
    bool armature = false;
    std::array<float, 3> armatureAt{0, 0, 0};
    // With `inArmature`, the mesh nodes are children of the armature, which is also turned by
    // `armatureTurn` (x, y, z, w): the vertices and the inverse bind matrices are in the
    // armature's space, so the asset stands turned (as a file whose armature turns the tool's
    // axes into glTF's does).
    bool inArmature = false;
    std::array<float, 4> armatureTurn{0, 0, 0, 1};
    std::string meshName = "Mesh";
    int animatedJoint = 0;
    std::vector<float> times;
    std::vector<std::array<float, 4>> rotations;
    std::vector<std::array<float, 3>> scales; // per joint; empty: none
    // Per joint, a rotation (x, y, z, w) its node carries that the inverse bind matrices leave
    // out: the armature saved posed, its rest pose no longer the bind pose. Empty: none.
    std::vector<std::array<float, 4>> posed;
    struct Piece {
        std::string name;
        std::vector<uint32_t> triangles;  // three vertex indices each, as in `triangles`
        std::array<float, 3> at{0, 0, 0}; // its node's translation
    };
    std::vector<Piece> pieces;
    int wrappers = 0; // empty nodes "WrapK" above everything, each the parent of the next
    // The inverse bind matrices as written (16 floats a joint, column by column); empty: those
    // of the chain at rest. Fewer than the joints writes an accessor that is short.
    std::vector<float> inverseBindMatrices;
};
void writeSkinnedGltf(const std::string& path, const SkinnedGltf& asset);
// The rigged tube of writeRiggedGltf, to be changed before it is written.
SkinnedGltf riggedTube();

// The strip of the glTF tutorial's two-joint skin: 10 vertices in two columns (x = -0.5, 0.5)
// of five rows (y = 0, 0.5, ..., 2), joints "Root" at the origin and "Top" at (0, 1, 0); row r
// weighs Root by 1 - r/4 and Top by r/4. "Bend" turns Top about +Z by STRIP_DEGREES at 0, 1
// and 2 seconds.
constexpr float STRIP_DEGREES[3] = {0.0f, 90.0f, 0.0f};
SkinnedGltf twoJointStrip();
// A glTF with nodes and no mesh.
void writeMeshlessGltf(const std::string& path);
// An OBJ with one triangle (a mesh without bones).
void writePlainObj(const std::string& path);
void writeText(const std::string& path, const std::string& text);

// A fresh, empty folder under the system's temporary folder.
using testrun::makeTempFolder;

} // namespace apptest
