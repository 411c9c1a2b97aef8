// The skinned meshes of a run as one glTF file (skinned.glb), taken from the skins as a
// program in the host takes them: the weights and the bones' boxes through the skin's property
// interface, "Bones Limit" through the panel's "Effects" menu.
//
// - Each skinned mesh is written in world space at the bind pose (as bind.obj holds it).
// - Meshes whose skins hold the same bones in the same order share one glTF skin; its joints
//   are those bones in the skin's order. A joint's world transform is the bone's box as the
//   skin moves the mesh with it: the box frame, its axes scaled by the box's half-sizes over
//   those at binding. So the glTF skin carries every vertex exactly as Tendral's deformation
//   does (bind box to current box), for box bones and link bones alike; the inverse bind
//   matrices are the inverses of the bind boxes.
// - The other nodes written are the bones' ancestors, with their node transforms; every node
//   keeps its scene name.
// - Weights: a vertex's weights above the skin's tolerance (the default 1 %, which the program
//   leaves alone), at most four: where a vertex has more than four bones of positive weight,
//   the skin's own "Bones Limit" with limit 4 is applied first, so that the file and the
//   plug-in agree. A vertex without weights (which the skin leaves where it is) is given to a
//   joint "tendral_unweighted" that never moves.
// - The animation samples every node at every frame written.
// - Jiggle (inertia and oscillation) moves the boxes only while the skin evaluates a frame; the
//   property interface gives the boxes without it, so the file leaves jiggle out.
#pragma once

#include "gltfout.h"
#include "skinsteps.h"

#include "cli.h"

#include <string>
#include <vector>

namespace tendral {

struct GltfSummary {
    int meshes = 0;
    int skins = 0;
    int joints = 0;
    int vertices = 0;
    int limited = 0;            // vertices that had more than four bones
    bool jiggleLeftOut = false; // a bone of a skin with jiggle on carries jiggle settings
};

// Applies "Bones Limit" 4 to the skin on mesh through its panel's "Effects" menu when a vertex
// has more than four bones of positive weight; returns how many vertices had (0: nothing was
// done). Throws AppError when the panel does not do it.
int limitBonesToFour(Interface& ip, INode* mesh);

// Builds the glTF scene of the skinned targets; their skins' bones are sampled at the frames.
// Applies "Bones Limit" where needed (the skins keep it). Throws AppError when a skin cannot
// be read.
gltf::Scene buildGltfScene(Interface& ip, const std::vector<SkinTarget>& targets,
                           TimeValue bindTime, const FrameRange& frames, GltfSummary& summary);

// Builds the scene and writes it to path (through path + ".partial", renamed when complete).
// Throws AppError naming the file when it cannot be written.
GltfSummary writeSkinnedGltf(Interface& ip, const std::vector<SkinTarget>& targets,
                             TimeValue bindTime, const FrameRange& frames, const std::string& path);

// The report's lines about the file.
std::string gltfReportLines(const std::string& name, const GltfSummary& s);

} // namespace tendral
