// The Skeleton and Stillmesh utilities, driven as a person drives them from the utility panel
// (the batch user answers their dialogs):
// - generateBoxes selects joints, presses "Generate Boxes" and answers the width dialog; each
//   box is then linked, keeping its world place, to the joint whose motion carries it (the
//   parent joint of the bone it spans), as an animator does with the link tool, so that the
//   boxes follow the skeleton's animation;
// - snapshotFrames selects a skinned node and runs Stillmesh over a range of frames; the
//   snapshot nodes ("name+[frame]") hold the meshes in world space.
#pragma once

#include "objfile.h"

#include "host/max.h"
#include "skeletoncontract/contract.h"
#include "stillmeshcontract/contract.h"

#include <optional>
#include <string>
#include <vector>

namespace tendral {

using skeletoncontract::SKELETON_CLASS_ID;
using stillmeshcontract::STILLMESH_CLASS_ID;

// Empty when the utility is loaded; otherwise one line saying it is missing.
std::string utilityMissing(const Class_ID& id, const char* what, const std::string& pluginFolder);

// A prefix no node of the scene starts with, from wanted.
std::string unusedPrefix(Interface& ip, const std::string& wanted);

// Boxes for bones (each a bone node whose parent is a bone node), at the scene's current time;
// box k spans bones[k]'s parent to bones[k] and ends linked to that parent. width: the box
// width (none: the one the utility proposes). Throws AppError when the utility refuses.
std::vector<INode*> generateBoxes(Interface& ip, const std::vector<INode*>& bones,
                                  std::optional<float> width, const std::string& prefix);

// Widens the scene's animation range to hold frames from..to, as snapshotFrames does.
void coverFrames(Interface& ip, int from, int to);

// Runs Stillmesh's range mode on node for frames from..to by step (inside the scene's animation
// range, which is widened when needed) and returns the snapshot nodes, one a frame in order.
// Throws AppError when the utility refuses or makes fewer nodes.
std::vector<INode*> snapshotFrames(Interface& ip, INode* node, int from, int to, int step);

} // namespace tendral
