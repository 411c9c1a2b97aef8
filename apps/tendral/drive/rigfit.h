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
#include "meshfit.h"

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

// Empty when every joint's world transform is scaled alike along its three axes and not mirrored
// at each of the times; otherwise the one line that refuses the skeleton: boxes linked to such a
// joint are sheared or mirrored as it turns, which the skin's rigid box frames cannot follow.
std::string scaleProblem(const ImportedScene& scene, const std::vector<TimeValue>& times);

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
// current time. The cross-section holds that share of the part's vertices (below 1, a few strays,
// a fold of the chest homed to a shoulder, do not blow a box up). A box without a part keeps its
// size. Throws AppError when the panel refuses.
void fitBoxes(Interface& ip, const std::vector<INode*>& boxes,
              const std::vector<std::vector<int>>& parts,
              const std::vector<std::vector<Point3>>& bind, float share = 1.0f);

// A bone's "Falloff, %" and "Strength" as the fitting chose them.
struct BoneEnvelope {
    INode* bone = nullptr;
    float falloffPercent = 100.0f;
    float strength = 1.0f;
};

// Every imported mesh at bindTime (world space), with its faces, in the order the skin binds it.
std::vector<SurfaceMesh> bindSurfaces(const ImportedScene& scene, TimeValue bindTime);

// The surface analysis (meshfit.h) of every mesh for the boxes spanning to boxJoints (the joint's
// parent carries the box) at bindTime.
struct SurfaceFit {
    std::vector<BoneSpan> spans;    // per box
    std::vector<float> radius;      // per box: the limb's radius around it
    std::vector<SurfaceReach> mesh; // per imported mesh
};
SurfaceFit analyseSurfaces(const ImportedScene& scene, const std::vector<int>& boxJoints,
                           const std::vector<SurfaceMesh>& surfaces, TimeValue bindTime);

// Widens each vertex's reach by the boxes that the joints weighting it in the asset carry: the
// asset's own weights show where a bone legitimately reaches.
void addAssetReach(SurfaceFit& fit, const AssetSkin& asset);

// The part of each box for fitBoxes: each vertex's home.
std::vector<std::vector<int>> homeParts(const SurfaceFit& fit);

// What the envelopes are fitted to: the asset's own skinning, or (no asset) the geometric
// weights of the surface analysis, which need nothing but the mesh and the skeleton.
struct FitGoal {
    const AssetSkin* asset = nullptr;
    const SurfaceFit* surface = nullptr;
    const std::vector<SurfaceMesh>* surfaces = nullptr;
};

// Sizes, falloffs and strengths with which the skin moves the meshes as the goal does
// (envelopefit.h), each box weighting only the vertices of its reach (surface.mesh[m].reach),
// judged on sample frames of the animation and starting from the boxes as they are; the sizes
// go through the boxes' parameters, the falloffs and strengths are returned for
// applyBoneEnvelopes. carriers[k]: the joint whose motion box k follows. Returns the 95th
// percentile of the predicted distances from the goal on the sample frames, as a share of the
// bind pose's bounding-box diagonal, with the skin's default falloff and strength on the fitted
// boxes and after fitting.
std::pair<double, double>
fitToGoal(Interface& ip, const ImportedScene& scene, const std::vector<INode*>& boxes,
          const std::vector<int>& carriers, const std::vector<std::vector<Point3>>& bind,
          const FitGoal& goal, TimeValue bindTime, std::vector<BoneEnvelope>& envelopes);

// The report's lines on what the fit chose for each box (boxes[k] spanning to boxJoints[k]): its
// joint, size, falloff and strength, the limb's radius and the vertices whose home it is.
std::string fitBoneLines(const ImportedScene& scene, const std::vector<INode*>& boxes,
                         const std::vector<int>& boxJoints, const SurfaceFit& surface,
                         const std::vector<BoneEnvelope>& envelopes);

// Excludes, on the skin of mesh, every bone of boxes from the vertices outside its reach
// (reach[v]: indices into boxes; an empty list leaves the vertex as it is), through the skin's
// property interface as a script would. Returns how many vertex-bone pairs were excluded.
// Throws AppError when the interface refuses.
int excludeOutsideReach(INode* mesh, const std::vector<INode*>& boxes,
                        const std::vector<std::vector<int>>& reach);

// Sets the falloff and strength of the skin's bones on mesh through the panel's "Bones" rollup,
// as a person does: at the Bone level, the bones of equal values selected by name together,
// the values typed, "Apply". Bones the skin does not hold are passed over. Throws AppError when
// the panel refuses.
void applyBoneEnvelopes(Interface& ip, INode* mesh, const std::vector<BoneEnvelope>& envelopes);

// How many vertices of the skin on mesh no bone reaches (all their weights 0: the skin leaves
// them in place), read from the skin's weights through its property interface (code 0x10100);
// -1 when the skin gives none.
int unreachedVertices(INode* mesh, int& vertexCount);

// Whole percents for weights that sum to 1, summing to exactly 100: each weight's share rounded
// down, then the percents left over given one each to the largest remainders (the first of equal
// ones). Empty for no weights.
std::vector<int> percentShares(const std::vector<float>& weights);

// What forceAssetWeights did, for the report.
struct ForcedWeights {
    int vertices = 0; // vertices given forced weights
    int unheld = 0;   // of them, vertices with weight on a joint that moves no bone of the skin
};

// Puts the asset's weights (one list a vertex, as AssetSkin gives them) into the skin on mesh as
// forced weights, through the skin's property interface as a script would (state bytes, code
// 0x1010D, then 0x1010C to read them back and 0x10106 to have the weights recomputed): each
// joint's weight goes to a bone that joint carries (carriers[k], the joint bone k follows; the
// nearest of them to the vertex when it carries several), in whole percents (percentShares);
// every other bone is excluded for the vertex. A vertex the asset does not weight is left to the
// envelopes; a joint that carries no bone gives its share to the vertex's other joints. Throws
// AppError when the interface refuses.
ForcedWeights forceAssetWeights(INode* mesh, const std::vector<INode*>& bones,
                                const std::vector<int>& carriers,
                                const std::vector<std::vector<JointWeight>>& weights,
                                TimeValue bindTime);

} // namespace tendral
