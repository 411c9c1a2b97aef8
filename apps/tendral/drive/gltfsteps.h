// The skinned meshes of a run as one glTF file (skinned.glb), taken from the skins as a
// program in the host takes them: the weights and the bones' boxes through the skin's property
// interface, "Bones Limit" through the panel's "Effects" menu.
//
// - Each skinned mesh is written in world space at the bind pose (as bind.obj holds it).
// - Meshes whose skins hold the same bones in the same order share one glTF skin. Its joints
//   are the scene's own nodes, with their names and hierarchy, under one root (skin.skeleton):
//   a bone's box that follows a node rigidly (the joint it hangs from, or the bone's own node)
//   is carried by that node, its weights added to the node's and its offset folded into the
//   node's inverse bind matrix (box(t) box(bind)^-1 = node(t) node(bind)^-1), so the glTF skin
//   moves every vertex as Tendral's deformation does. A box that moves apart from every node
//   is a node of its own, "JOINT_box", under the joint its bone hangs from. The skin's joints
//   are the nodes that carry weights and every node above them; nothing else is animated.
// - Weights: a vertex's weights above the skin's tolerance (the default 1 %, which the program
//   leaves alone), summed per joint, at most four: where a vertex would have more than four
//   joints, the skin's own "Bones Limit" with limit 4 is applied first, so that the file and
//   the plug-in agree. A vertex without weights (which the skin leaves where it is) is given to
//   a joint "tendral_unweighted" that never moves.
// - The animation, named after the asset's: a node with keys of the asset keeps its values at
//   those keys (the host interpolates between them as glTF's LINEAR does), any other node that
//   moves is sampled at the animation's rate; a channel that never moves is left out.
// - The asset's other animations follow, each at its own keys, on the joints written (a box of
//   its own, which follows the first animation's bones, stays on its joint).
// - Texture coordinates, vertex colours and materials are the input's (SkinTarget::surface).
// - Jiggle (inertia and oscillation) moves the boxes only while the skin evaluates a frame; the
//   property interface gives the boxes without it, so the file leaves jiggle out.
#pragma once

#include "gltfout.h"
#include "importer.h"
#include "skinsteps.h"

#include "apperror.h"
#include "framerange.h"

#include <map>
#include <string>
#include <vector>

namespace tendral {

// The file's animation: named after the asset's, at its keys where the asset's joints move the
// bones, sampled at `rate` where they do not.
struct GltfAnimation {
    std::string name;     // empty: "animation"
    double rate = 30;     // samples a second of nodes without keys of their own
    std::string rateSays; // where the rate comes from, for the report
    std::map<INode*, std::vector<TimeValue>> keyTimes; // the asset's keys of each node
    // The asset's other animations, each a glTF animation of its own at its keys on the joints
    // written; where one leaves a node alone, the node stands at its own transform.
    std::vector<ImportedScene::OtherAnimation> otherAnimations;
    std::map<INode*, Matrix3> restLocal;
};

struct GltfSummary {
    int meshes = 0;
    int skins = 0;
    int joints = 0;
    int vertices = 0;
    int limited = 0;            // vertices that had more than four bones
    bool jiggleLeftOut = false; // a bone of a skin with jiggle on carries jiggle settings
    std::string animation;
    int keyedNodes = 0, sampledNodes = 0; // nodes that move, by the asset's keys or sampled
    double rate = 0;
    std::string rateSays;
    std::vector<std::string> moreAnimations; // names of the asset's other animations written
};

// Applies "Bones Limit" 4 to the skin on mesh through its panel's "Effects" menu when a vertex
// has more than four bones of positive weight; returns how many vertices had (0: nothing was
// done). Throws AppError when the panel does not do it.
int limitBonesToFour(Interface& ip, INode* mesh);

// Builds the glTF scene of the skinned targets; their skins' bones are sampled at the frames.
// Applies "Bones Limit" where needed (the skins keep it). Throws AppError when a skin cannot
// be read.
gltf::Scene buildGltfScene(Interface& ip, const std::vector<SkinTarget>& targets,
                           TimeValue bindTime, const FrameRange& frames,
                           const GltfAnimation& animation, GltfSummary& summary);

// Builds the scene and writes it to path (through path + ".partial", renamed when complete).
// Throws AppError naming the file when it cannot be written.
GltfSummary writeSkinnedGltf(Interface& ip, const std::vector<SkinTarget>& targets,
                             TimeValue bindTime, const FrameRange& frames,
                             const GltfAnimation& animation, const std::string& path);

// The report's lines about the file.
std::string gltfReportLines(const std::string& name, const GltfSummary& s);

} // namespace tendral
