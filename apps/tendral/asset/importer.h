// Rigged assets (glTF 2.0, FBX, Collada, DirectX .x, OBJ and whatever else assimp reads) into
// the host's scene, through the host's Interface:
// - every node of the asset becomes a host node with its name (made unique when the asset
//   repeats one) and its place in the hierarchy; the asset's root is left out when it is an
//   identity node without meshes, as the root that assimp makes for many formats is;
// - a node with meshes carries one TriObject holding all of them (the face material index is
//   the asset's material index), in the bind pose, placed by the node's transform, with the
//   input's vertices in the input's order (none welded, none dropped: see readAsset); a skinned
//   mesh's node is put at the top of the hierarchy, unanimated, where its node's transform
//   places it (the scene's root for Collada, whose skinned meshes ignore it), since only the
//   skin may move it;
// - the skeleton's joints (nodes that weight a mesh, and nodes between two of them) carry the
//   host's bone object; other nodes carry a dummy helper;
// - animation keys (the first animation) become transform keys at the host's ticks, sampled at
//   every key time of the asset, so the host's interpolation reproduces the asset's;
// - each joint keeps the inverse bind matrix the asset gives it, so that the bind pose can be
//   keyed at a time before the frames of interest (keyBindPose).
// The asset's coordinates are kept as they are (no change of up axis or units).
#pragma once

#include "objfile.h"

#include "host/max.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiScene;
namespace Assimp {
class Importer;
}

namespace tendral {

struct ImportedJoint {
    INode* node = nullptr;
    std::string name;       // the host node's name
    std::string sourceName; // the asset's
    int parent = -1;        // index of the parent joint; -1 when the parent is no joint
    bool hasInverseBind = false;
    Matrix3 inverseBind; // host form of the asset's inverse bind matrix
    int bindMesh = -1;   // the mesh whose space inverseBind starts from
    Matrix3 restLocal;   // the node's own transform in the file, relative to its parent
    bool tip = false;    // made by keyBindPose at the end of a leaf joint
    // Centre of the vertices the joint weights most (in the space of mesh weightMesh, bind
    // pose): where a leaf joint's part lies, for its tip.
    int weightMesh = -1;
    Point3 weightedCentre;
};

struct ImportedMesh {
    INode* node = nullptr;
    std::string name;
    int vertexCount = 0;
    int faceCount = 0;
    std::vector<int> joints;     // joints that weight the mesh (indices into ImportedScene::joints)
    std::vector<MeshPart> parts; // the input's meshes the node holds, one after the other
    std::shared_ptr<const MeshSurface> surface; // their texture coordinates, colours, materials
    bool skinned() const { return !joints.empty(); }
};

struct ImportedScene {
    std::string path;
    // The file as the asset library read it (readAsset), kept so that what needs the asset's
    // own data after the import (its skinning: AssetSkin) does not read the file again; none
    // for a scene importReadScene made.
    std::shared_ptr<const aiScene> read;
    std::vector<INode*> nodes; // every node made, parents before their children
    std::vector<ImportedMesh> meshes;
    std::vector<ImportedJoint> joints; // parents before their children
    std::vector<std::string> warnings; // quirks of the file that were mended, one line each
    // Why the skins give the joints no one bind pose (two put a joint in different places);
    // empty when they agree.
    std::string bindConflict;
    int animationCount = 0;
    bool animated = false; // the first animation has keys
    std::string animationName;
    double animationRate = 0; // frames a second the animation states; 0: none
    // The times of the animation's keys of each node that has some (in the asset's own keys,
    // before keyBindPose adds its own).
    std::map<INode*, std::vector<TimeValue>> keyTimes;
    // The asset's other animations, which the scene does not play: each node's local transform
    // at every key time of its channel (seconds from the animation's start).
    struct Track {
        INode* node = nullptr;
        std::vector<double> seconds;
        std::vector<Matrix3> local;
    };
    struct OtherAnimation {
        std::string name;
        std::vector<Track> tracks;
    };
    std::vector<OtherAnimation> otherAnimations;
    std::map<INode*, Matrix3> restLocal; // each animated node's own transform, without animation
    TimeValue animStart = 0;             // first and last key time of the first animation
    TimeValue animEnd = 0;
    std::string firstKeyNode, lastKeyNode; // the nodes those keys belong to
    int firstFrame() const;                // frames covering the keys (frame 0 without animation)
    int lastFrame() const;
    int jointIndex(const INode* node) const;
};

// The longest node name a run gives the host: what a skin data file's name field holds.
constexpr size_t LONGEST_NAME = 255;

// name with each control character written as \xNN, so that it stays on its line in any text.
std::string printableName(const std::string& name);

// Reads the asset into the scene of ip. Throws AppError naming the file: it does not exist,
// is not a file, or cannot be read as any format assimp knows (with assimp's reason).
ImportedScene importAsset(Interface& ip, const std::string& path);

// What importAsset does with a scene once the asset library has read and validated it: mends
// its harmless quirks, checks its numbers and makes the host's nodes; path gives the format
// (by its extension) and names the file in errors. For scenes made otherwise (the import's
// fuzz target builds them from its bytes).
ImportedScene importReadScene(Interface& ip, aiScene& as, const std::string& path);

// The file as importAsset reads it (the same mending and post-processing, so meshes, vertices
// and nodes come in the same order), held by importer. Each mesh keeps the file's vertices in
// the file's order where the format numbers them and assimp keeps them (glTF) or the file says
// which vertex each corner is (.b3d, whose corners assimp copies apart: they are joined back by
// their number in the file); vertices of other formats are joined where all they carry is
// equal. An OBJ file's meshes are read by readObj in importAsset. Throws AppError as importAsset
// does; quirks that were mended are added to warnings.
const aiScene& readAsset(Assimp::Importer& importer, const std::string& path,
                         std::vector<std::string>& warnings);

// How much processor time the read in a child (see importer.cpp) may take before the file is
// refused as one the asset library does not finish: `base` seconds plus `perMegabyte` for each
// megabyte of the file. Tests shorten it.
void setAssetReadTimeLimit(double base, double perMegabyte);
// How much memory that read may take beyond what the program holds: `base` megabytes plus
// `perMegabyte` for each megabyte of the file (not limited in builds with AddressSanitizer).
void setAssetReadMemoryLimit(double base, double perMegabyte);

// Keys every joint at the first frame in its pose there and at bindTime (before the first
// frame) in the skin's bind pose: the place its inverse bind matrix gives, in the space of the
// mesh it weights as that mesh stands at bindTime, whatever the nodes' own transforms or the
// first frame say; joints without one keep their first pose relative to their parent. Where
// the skins disagree on a joint (scene.bindConflict), every joint is keyed in the rest pose
// (the nodes' own transforms) instead. The key at the
// first frame keeps the bind key from moving joints without keys at all times, and from drawing
// the first frame towards the bind pose when the first keys lie after it. A leaf joint with a
// parent joint gets a tip: a bone node one link further along, so that the link out of the leaf
// can act as a bone too. Returns the pose keyed as report.txt names it: "the skin's inverse
// bind matrices", or "the rest pose (WHY)".
std::string keyBindPose(Interface& ip, ImportedScene& scene, TimeValue bindTime);

// Whether a joint can be a bone of the skin: a bone object whose parent carries one too (the
// host's link bones span from the parent to the node).
bool canBeBone(const ImportedScene& scene, int joint);

// The joints that can be bones of this mesh: those whose own link, or their parent's, touches
// a joint that weights the mesh.
std::vector<int> boneCandidates(const ImportedScene& scene, const ImportedMesh& mesh);

} // namespace tendral
