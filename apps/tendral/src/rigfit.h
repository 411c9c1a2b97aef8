// Real characters, skinned as faithfully as the skin allows: the program's steps after the
// Skeleton utility.
// - Skeletons: the skinned meshes that share joints form one skeleton, and every mesh of it
//   gets the same bones in the same order, so that two vertices at one place on a seam get the
//   same weights in every mesh.
// - Parts: the vertices each bone box moves. A box spans a joint's parent to the joint and is
//   carried by the parent, so its part is the vertices the parent dominates in the asset's own
//   weights, shared among the boxes that parent carries by the nearest box; a vertex the asset
//   does not weight goes to the nearest box of all.
// - Fitting: each box is sized to its part through the box object's own parameters (as a person
//   types them in its panel), then every bone's falloff and strength are set through the skin
//   panel's "Bones" rollup ("Apply"), so that neighbouring parts blend only near their joint.
// - The asset's weights: forced weights in whole percents through the skin's property interface,
//   the rounding shared out so that every vertex's weights sum to 100.
#pragma once

#include "assetskin.h"
#include "importer.h"

#include "host/max.h"

#include <string>
#include <vector>

namespace tendral {

// The skinned meshes (indices into ImportedScene::meshes) that share joints, and the joints that
// are the bones of all of them (indices into ImportedScene::joints, in the scene's order): the
// bone candidates of every mesh of the group.
struct SkeletonGroup {
    std::vector<size_t> meshes;
    std::vector<int> bones;
};
std::vector<SkeletonGroup> skeletonGroups(const ImportedScene& scene);

// Whether joint j lies on its parent joint's place at t (a link of no length).
bool sitsOnParent(const ImportedScene& scene, int joint, TimeValue t);

// Where a mesh's vertices lie at bindTime (world space), one list per imported mesh.
std::vector<std::vector<Point3>> bindPositions(const ImportedScene& scene, TimeValue bindTime);

// The part of each box: for every imported mesh, the index (into boxJoints) of the box that
// moves each vertex, -1 for none. boxJoints: the joint each box spans to (its parent carries
// it). asset: the asset's weights (none: the nearest box for every vertex).
std::vector<std::vector<int>> boxParts(const ImportedScene& scene,
                                       const std::vector<int>& boxJoints,
                                       const std::vector<std::vector<Point3>>& bind,
                                       const AssetSkin* asset, TimeValue bindTime);

// Sizes each box (boxes[k] spanning to boxJoints[k]) to its part through the box object's
// parameters "Length", "Width" and "Height", typed into the box's own panel; at the scene's
// current time. A box without a part keeps its size. Throws AppError when the panel refuses.
void fitBoxes(Interface& ip, const std::vector<INode*>& boxes,
              const std::vector<std::vector<int>>& parts,
              const std::vector<std::vector<Point3>>& bind);

} // namespace tendral
