// Skeleton groups (meshes joined through the roots of the joints they use), the parts of the
// bone boxes, and the fitting of each box to its part.
#include "rigfit.h"

#include "apperror.h"
#include "envelopefit.h"
#include "objfile.h"
#include "referenceskin.h"
#include "skinsteps.h"

#include "host/hostuser.h"
#include "skincontract/contract.h"
#include "skinres/resource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>

namespace tendral {

namespace {

// Climbs the parent links to the joint without a parent. A negative index comes back unchanged,
// which is why callers test the result before indexing with it.
int rootOf(const ImportedScene& scene, int j) {
    while (j >= 0 && scene.joints[size_t(j)].parent >= 0) j = scene.joints[size_t(j)].parent;
    return j;
}

// The index is not checked, so callers rule out a missing parent (-1) before asking for its place.
Point3 jointAt(const ImportedScene& scene, int j, TimeValue t) {
    return scene.joints[size_t(j)].node->GetNodeTM(t).GetTrans();
}

// Squared distance from p to the segment a-b.
float segmentDistance2(const Point3& p, const Point3& a, const Point3& b) {
    const Point3 ab = b - a;
    const float len2 = DotProd(ab, ab);
    // A segment whose ends coincide, as boxParts builds for a joint without a parent, is measured
    // as the single point a; this also avoids a division by zero.
    float u = len2 > 0.0f ? DotProd(p - a, ab) / len2 : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    const Point3 d = p - (a + ab * u);
    return DotProd(d, d);
}

// How many frames of the animation the fitting judges by (all of a shorter one): as many as keep
// vertices x frames within a budget, at least 12 and at most 120 for the asset's skinning. The
// geometric weights blend the joints' motions smoothly by making: 12 frames show them.
int sampleFrames(size_t vertices, bool geometric) {
    if (geometric) return 12;
    const size_t budget = 25000;
    // With 500 vertices the budget gives 50 frames; 100 vertices would give 250 and are held to
    // 120; 10000 would give 2 and are raised to 12.
    return int(std::clamp<size_t>(vertices ? budget / vertices : 120, 12, 120));
}

// A value as a person types it into a spinner's edit: four significant digits.
std::string typedText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", double(v));
    return buf;
}
// Rounds a number through the same text a spinner would be given, so 12.3456 becomes 12.35. Values
// stored directly and values typed into the panel therefore agree.
float typed(float v) {
    return float(std::atof(typedText(v).c_str()));
}

// A missing node, an object that is no box and a box without parameters all end in the same error,
// so callers use the result unchecked.
IParamBlock* boxParams(INode* box) {
    auto* obj = box ? dynamic_cast<BoxObject*>(box->GetObjectRef()) : nullptr;
    IParamBlock* pb = obj ? obj->GetPBlock() : nullptr;
    if (!pb) throw AppError("'" + std::string(box ? box->GetName() : "?") + "' is no box");
    return pb;
}

// The floor of 1e-4 keeps a size that came out as zero or negative from making a flat or inverted
// box. It is applied before the rounding to four digits.
void setBoxSize(INode* box, float width, float length, float height) {
    IParamBlock* pb = boxParams(box);
    if (!pb->SetValue(BOXOBJ_WIDTH, 0, typed(std::max(width, 1e-4f))) ||
        !pb->SetValue(BOXOBJ_LENGTH, 0, typed(std::max(length, 1e-4f))) ||
        !pb->SetValue(BOXOBJ_HEIGHT, 0, typed(std::max(height, 1e-4f))))
        throw AppError("cannot size box '" + std::string(box->GetName()) + "'");
}

// The skin's 340-byte property record, as the state-byte codes use it.
using StateRecord = skincontract::SkinStateRecord;
// Codes for Modifier::SetProperty, which serves for reading as well: the two counts come back as
// its return value, while the influence table's address and a bone's state on a vertex come back
// in the record.
constexpr ULONG SKIN_BONE_COUNT = skincontract::SKINPROP_BONE_COUNT;
constexpr ULONG SKIN_VERTEX_COUNT = skincontract::SKINPROP_VERTEX_COUNT;
constexpr ULONG SKIN_CHANGED = skincontract::SKINPROP_CHANGED;
constexpr ULONG SKIN_INFLUENCE_TABLE = skincontract::SKINPROP_INFLUENCE_TABLE;
constexpr ULONG SKIN_GET_STATE = skincontract::SKINPROP_GET_STATE;
constexpr ULONG SKIN_SET_STATE = skincontract::SKINPROP_SET_STATE;

// The segment a bone acts along at t: a box from its base along its height, another bone from
// its parent to itself.
std::pair<Point3, Point3> boneSegment(INode* bone, TimeValue t) {
    // A box has its base at its object's origin and its height along its own z, so the far end is
    // (0, 0, height) taken to world space. Without a parameter block the height stays 0 and the
    // segment shrinks to a point.
    if (auto* box = dynamic_cast<BoxObject*>(bone->GetObjectRef())) {
        float height = 0.0f;
        Interval valid = FOREVER;
        if (IParamBlock* pb = box->GetPBlock()) pb->GetValue(BOXOBJ_HEIGHT, t, height, valid);
        const Matrix3 tm = bone->GetObjectTM(t);
        return {tm.GetTrans(), Point3(0.0f, 0.0f, height) * tm};
    }
    const Point3 at = bone->GetNodeTM(t).GetTrans();
    INode* parent = bone->GetParentNode();
    // A bone directly under the scene's root is treated as a point; otherwise its segment would
    // start at the root node, which is no part of the skeleton.
    return {parent && !parent->IsRootNode() ? parent->GetNodeTM(t).GetTrans() : at, at};
}

} // namespace

// Works in two passes: the first gives each skinned mesh a group number, merging groups when a
// mesh links them, and the second collects the meshes and bones under each number that is still in
// use. Meshes without a skin keep -1 and appear in no group.
std::vector<SkeletonGroup> skeletonGroups(const ImportedScene& scene) {
    // Meshes that use joints of one root belong together; a mesh that uses two roots joins them.
    std::vector<int> groupOfRoot(scene.joints.size(), -1);
    std::vector<SkeletonGroup> groups;
    std::vector<int> groupOfMesh(scene.meshes.size(), -1);
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
        const ImportedMesh& mesh = scene.meshes[m];
        if (!mesh.skinned()) continue;
        int g = -1;
        // Suppose mesh 0 uses root A (group 0), mesh 1 root B (group 1) and mesh 2 both, A first.
        // Mesh 2 takes g = 0 from A, then finds 1 at B, and everything labelled 1 becomes 0, so
        // one group holds all three meshes.
        for (int j : mesh.joints) {
            const int r = rootOf(scene, j);
            if (r < 0 || groupOfRoot[size_t(r)] < 0) continue;
            const int other = groupOfRoot[size_t(r)];
            if (g < 0) {
                g = other;
            } else if (other != g) { // merge other into g
                // Roots and meshes both have to be relabelled: a mesh placed earlier would
                // otherwise stay behind in a group that its root has left.
                for (size_t k = 0; k < groupOfRoot.size(); ++k)
                    if (groupOfRoot[k] == other) groupOfRoot[k] = g;
                for (size_t k = 0; k < groupOfMesh.size(); ++k)
                    if (groupOfMesh[k] == other) groupOfMesh[k] = g;
            }
        }
        if (g < 0) {
            g = int(groups.size());
            groups.emplace_back();
        }
        groupOfMesh[m] = g;
        // Roots met for the first time are marked too, so that later meshes using any of them find
        // this group.
        for (int j : mesh.joints)
            if (int r = rootOf(scene, j); r >= 0) groupOfRoot[size_t(r)] = g;
    }
    std::vector<SkeletonGroup> out;
    for (size_t g = 0; g < groups.size(); ++g) {
        SkeletonGroup group;
        // Flags indexed by joint merge the candidates of several meshes without duplicates and
        // yield the bones in ascending joint order.
        std::vector<bool> wanted(scene.joints.size(), false);
        for (size_t m = 0; m < scene.meshes.size(); ++m)
            if (groupOfMesh[m] == int(g)) {
                group.meshes.push_back(m);
                for (int j : boneCandidates(scene, scene.meshes[m])) wanted[size_t(j)] = true;
            }
        for (size_t j = 0; j < wanted.size(); ++j)
            if (wanted[j]) group.bones.push_back(int(j));
        // A group that was merged into another has no meshes left and is dropped here.
        if (!group.meshes.empty()) out.push_back(std::move(group));
    }
    return out;
}

bool sitsOnParent(const ImportedScene& scene, int joint, TimeValue t) {
    const int p = scene.joints[size_t(joint)].parent;
    if (p < 0) return false;
    // The length is squared, so the limit of 1e-12 means closer than 1e-6 units.
    return (jointAt(scene, joint, t) - jointAt(scene, p, t)).LengthSquared() < 1e-12f;
}

// Returns the message for the first joint and time found at fault, or an empty string when none
// is. The rows of a node's matrix are its axes in world space, and their lengths are its scale
// along each.
std::string scaleProblem(const ImportedScene& scene, const std::vector<TimeValue>& times) {
    for (const ImportedJoint& joint : scene.joints) {
        if (joint.tip) continue;
        for (TimeValue t : times) {
            const Matrix3 m = joint.node->GetNodeTM(t);
            const Point3 x = m.GetRow(0), y = m.GetRow(1), z = m.GetRow(2);
            const float sx = Length(x), sy = Length(y), sz = Length(z);
            const float lo = std::min({sx, sy, sz}), hi = std::max({sx, sy, sz});
            // A negative triple product means the axes are left-handed. It cannot tell which axis
            // was flipped, so the message puts the minus sign on x.
            const bool mirrored = DotProd(CrossProd(x, y), z) < 0.0f;
            // Only the ratio between the axes counts: (2, 2, 2) passes, (1, 1, 1.01) does not.
            // Requiring lo > 0 stops a joint scaled to nothing, which the ratio test alone would
            // let through.
            if (!mirrored && lo > 0.0f && hi <= lo * 1.001f) continue;
            char scale[96];
            std::snprintf(scale, sizeof scale, "(%g, %g, %g)", double(mirrored ? -sx : sx),
                          double(sy), double(sz));
            return "joint '" + joint.name + "' is " + (mirrored ? "mirrored" : "scaled unevenly") +
                   " " + scale + " at frame " + std::to_string(t / GetTicksPerFrame()) +
                   ": the skin's bones follow joints that turn and scale alike on every axis; "
                   "apply the scale to the rig first";
        }
    }
    return std::string();
}

// Holds one entry for each mesh of the scene, skinned or not, in scene order, so that the index m
// used throughout the fitting means the same mesh here as in scene.meshes. bindSurfaces keeps the
// same order and adds the faces.
std::vector<std::vector<Point3>> bindPositions(const ImportedScene& scene, TimeValue bindTime) {
    std::vector<std::vector<Point3>> out;
    for (const ImportedMesh& m : scene.meshes) {
        ObjMesh mesh;
        std::string why;
        if (!evaluateWorldMesh(m.node, bindTime, mesh, why)) throw AppError(why);
        out.push_back(std::move(mesh.verts));
    }
    return out;
}

// Gives each vertex the box it belongs to, as an index into boxJoints rather than a joint number,
// or -1 for none. The asset's strongest joint narrows the choice first, and distance to the bones
// at the bind pose decides among what remains.
std::vector<std::vector<int>> boxParts(const ImportedScene& scene,
                                       const std::vector<int>& boxJoints,
                                       const std::vector<std::vector<Point3>>& bind,
                                       const AssetSkin* asset, TimeValue bindTime) {
    std::vector<Point3> a, b; // each box's segment: the carrying joint to the joint
    std::vector<int> carrier;
    for (int j : boxJoints) {
        const int p = scene.joints[size_t(j)].parent;
        carrier.push_back(p);
        b.push_back(jointAt(scene, j, bindTime));
        // A joint without a parent gets a segment of no length, at the joint itself.
        a.push_back(p >= 0 ? jointAt(scene, p, bindTime) : b.back());
    }
    // A vertex farther from every bone than half the skeleton's size is in no box's part: no
    // box grows to reach it.
    Point3 lo = b.empty() ? Point3(0.0f, 0.0f, 0.0f) : b[0], hi = lo;
    for (const std::vector<Point3>* ends : {&a, &b})
        for (const Point3& p : *ends)
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
    // Half the diagonal of the box around all segment ends: a skeleton spanning 3 by 4 by 0 has a
    // diagonal of 5 and a reach of 2.5.
    const float reach = 0.5f * Length(hi - lo);
    std::vector<std::vector<int>> parts;
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
        std::vector<int> dominant;
        // Without an asset the list stays empty, every vertex gets joint -1 below, and the second
        // pass alone decides.
        if (asset) dominant = dominantJoints(asset->weights(m));
        std::vector<int> part(bind[m].size(), -1);
        for (size_t v = 0; v < bind[m].size(); ++v) {
            const int joint = v < dominant.size() ? dominant[v] : -1;
            float best = 1e30f;
            // The boxes the dominant joint carries; all boxes when it carries none or the
            // asset gives no weight.
            for (int pass = 0; pass < 2 && part[v] < 0; ++pass)
                for (size_t k = 0; k < boxJoints.size(); ++k) {
                    if (pass == 0 && (joint < 0 || carrier[k] != joint)) continue;
                    const float d = segmentDistance2(bind[m][v], a[k], b[k]);
                    // The limit holds only in the second pass. A vertex that the asset gives to a
                    // carrying joint stays with that joint's nearest box however far away it lies.
                    if (pass == 1 && d > reach * reach) continue;
                    // The strict comparison leaves a tie with the box that comes first in
                    // boxJoints.
                    if (d < best) {
                        best = d;
                        part[v] = int(k);
                    }
                }
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// Sizes each box to its part of the bind pose. Width and length come from the value that the given
// share of the vertices stays within, so a few stray vertices do not inflate the box. A box is
// lengthened where its part reaches beyond its end but not shortened.
void fitBoxes(Interface& ip, const std::vector<INode*>& boxes,
              const std::vector<std::vector<int>>& parts,
              const std::vector<std::vector<Point3>>& bind, float share) {
    const TimeValue t = ip.GetTime();
    for (size_t k = 0; k < boxes.size(); ++k) {
        INode* box = boxes[k];
        IParamBlock* pb = boxParams(box);
        // The part in the box object's own space: x across (width), y across (length), z along
        // the bone from the box's base (height).
        const Matrix3 toBox = Inverse(box->GetObjectTM(t));
        std::vector<float> xs, ys;
        float zmax = 0.0f;
        for (size_t m = 0; m < parts.size(); ++m)
            for (size_t v = 0; v < parts[m].size(); ++v) {
                if (parts[m][v] != int(k)) continue;
                const Point3 p = bind[m][v] * toBox;
                // The cross-section is centred on the bone, so both sides count alike. Along z the
                // box starts at its base, and vertices behind it cannot add to the height.
                xs.push_back(std::fabs(p.x));
                ys.push_back(std::fabs(p.y));
                zmax = std::max(zmax, p.z);
            }
        // A box that is home to no vertex keeps the size it has; the selection below would also
        // have nothing to index.
        if (xs.empty()) continue;
        const auto spread = [share](std::vector<float>& d) {
            // With 200 vertices and a share of 0.75 this is index 150, the 151st smallest
            // distance. A share of 1 would give index 200 and is held to 199, the largest.
            const size_t at = std::min(d.size() - 1, size_t(double(d.size()) * double(share)));
            std::nth_element(d.begin(), d.begin() + long(at), d.end());
            return d[at];
        };
        // The two axes are judged separately. An ellipse through the corner (ax, ay) with the same
        // proportions has half axes ax * sqrt(2) and ay * sqrt(2), since 1/2 + 1/2 = 1; an ax of 3
        // therefore gives a width of about 8.485.
        const float ax = spread(xs), ay = spread(ys);
        float height = 0.0f;
        Interval valid = FOREVER;
        pb->GetValue(BOXOBJ_HEIGHT, t, height, valid);
        // The ellipse inscribed in the cross-section passes through the part's corner.
        setBoxSize(box, ax * 2.0f * std::sqrt(2.0f), ay * 2.0f * std::sqrt(2.0f),
                   std::max(height, zmax));
    }
}

namespace {

// The boxes as the fit sees them at t, each with the number of its carrier among the distinct
// carriers (which go to joints, in the order met).
std::vector<EnvelopeBox> envelopeBoxes(const std::vector<INode*>& boxes,
                                       const std::vector<int>& carriers, TimeValue t,
                                       std::vector<int>& joints) {
    std::vector<EnvelopeBox> model;
    for (size_t k = 0; k < boxes.size(); ++k) {
        IParamBlock* pb = boxParams(boxes[k]);
        EnvelopeBox b;
        b.objectTM = boxes[k]->GetObjectTM(t);
        Interval valid = FOREVER;
        pb->GetValue(BOXOBJ_WIDTH, t, b.width, valid);
        pb->GetValue(BOXOBJ_LENGTH, t, b.length, valid);
        pb->GetValue(BOXOBJ_HEIGHT, t, b.height, valid);
        // Carriers 4, 7, 4 leave 4, 7 in joints and number the boxes 0, 1, 0. The number is taken
        // before the push_back, which may invalidate the iterator.
        auto it = std::find(joints.begin(), joints.end(), carriers[k]);
        b.carrier = int(it - joints.begin());
        if (it == joints.end()) joints.push_back(carriers[k]);
        model.push_back(b);
    }
    return model;
}

// Frames spread over the animation (sampleFrames).
std::vector<TimeValue> fitTimes(const ImportedScene& scene,
                                const std::vector<std::vector<Point3>>& bind, bool geometric) {
    const int tpf = GetTicksPerFrame();
    const int first = scene.firstFrame(), last = scene.lastFrame();
    std::vector<TimeValue> times;
    size_t vertexCount = 0;
    for (const std::vector<Point3>& mesh : bind) vertexCount += mesh.size();
    // Capping the count at the frames there are keeps the spacing at one frame or more, so
    // rounding does not pick a frame twice.
    const int count = std::min(sampleFrames(vertexCount, geometric), last - first + 1);
    // The first and last frame are both included: frames 0 to 100 with a count of 12 lie 9.09
    // apart and round to 0, 9, 18, 27 and so on up to 100. A count of 1 takes the first frame and
    // avoids dividing by zero.
    for (int i = 0; i < count; ++i)
        times.push_back(
            (first + (count > 1 ? int(std::lround(double(i) * (last - first) / (count - 1))) : 0)) *
            tpf);
    return times;
}

} // namespace

std::vector<SurfaceMesh> bindSurfaces(const ImportedScene& scene, TimeValue bindTime) {
    std::vector<SurfaceMesh> out;
    for (const ImportedMesh& m : scene.meshes) {
        ObjMesh mesh;
        std::string why;
        if (!evaluateWorldMesh(m.node, bindTime, mesh, why)) throw AppError(why);
        out.push_back({std::move(mesh.verts), std::move(mesh.faces)});
    }
    return out;
}

// Builds the spans from the joints, finds each vertex's home span, measures the limb radius around
// each span and from these works out which spans reach each vertex. Span k belongs to
// boxJoints[k], an order that the functions taking a SurfaceFit together with boxes rely on.
SurfaceFit analyseSurfaces(const ImportedScene& scene, const std::vector<int>& boxJoints,
                           const std::vector<SurfaceMesh>& surfaces, TimeValue bindTime) {
    SurfaceFit fit;
    for (int j : boxJoints) {
        const int p = scene.joints[size_t(j)].parent;
        const Point3 b = jointAt(scene, j, bindTime);
        BoneSpan span{p >= 0 ? jointAt(scene, p, bindTime) : b, b};
        span.carrier = p;
        span.carrierParent = p >= 0 ? scene.joints[size_t(p)].parent : -1;
        fit.spans.push_back(span);
    }
    std::vector<std::vector<int>> homes;
    // The homes of all meshes have to be known before the radii are taken, because a span's radius
    // draws on the vertices of every mesh around it.
    for (const SurfaceMesh& m : surfaces) homes.push_back(homeSpans(m, fit.spans));
    std::vector<const SurfaceMesh*> meshes;
    std::vector<const std::vector<int>*> homeOf;
    for (size_t m = 0; m < surfaces.size(); ++m) {
        meshes.push_back(&surfaces[m]);
        homeOf.push_back(&homes[m]);
    }
    fit.radius = spanRadii(meshes, homeOf, fit.spans);
    // A piece is loose beside the largest of every mesh, not only of its own.
    const LargestPiece largest = largestPiece(meshes);
    // The homes are moved out here, one mesh at a time. That is possible only because spanRadii,
    // which read them through the pointers in homeOf, has already finished.
    for (size_t m = 0; m < surfaces.size(); ++m)
        fit.mesh.push_back(
            surfaceReach(surfaces[m], fit.spans, std::move(homes[m]), fit.radius, &largest));
    return fit;
}

// Widens each vertex's reach by the spans whose carrier the asset gives it a positive weight on.
// If a vertex is weighted to joint 5 and joint 5 carries spans 2 and 6, both are added.
void addAssetReach(SurfaceFit& fit, const AssetSkin& asset) {
    for (size_t m = 0; m < fit.mesh.size(); ++m) {
        const std::vector<std::vector<JointWeight>>& weights = asset.weights(m);
        std::vector<std::vector<int>>& reach = fit.mesh[m].reach;
        for (size_t v = 0; v < reach.size() && v < weights.size(); ++v) {
            for (const JointWeight& jw : weights[v])
                for (size_t k = 0; k < fit.spans.size(); ++k)
                    if (jw.weight > 0.0f && fit.spans[k].carrier == jw.joint)
                        reach[v].push_back(int(k));
            // A span may have been in the reach already, so duplicates are removed. The ascending
            // order is also needed by the binary search in excludeOutsideReach.
            std::sort(reach[v].begin(), reach[v].end());
            reach[v].erase(std::unique(reach[v].begin(), reach[v].end()), reach[v].end());
        }
    }
}

// The home spans in the form boxParts returns, one index or -1 for each vertex, so either can be
// given to fitBoxes.
std::vector<std::vector<int>> homeParts(const SurfaceFit& fit) {
    std::vector<std::vector<int>> parts;
    for (const SurfaceReach& r : fit.mesh) parts.push_back(r.home);
    return parts;
}

namespace {

// Where the goal puts every vertex of mesh m at each time: the asset's skinning, or the
// geometric weights blending the carriers' motions (motion[c * times + f]).
std::vector<std::vector<Point3>> goalPlaces(const FitGoal& goal, size_t m,
                                            const std::vector<Point3>& bind,
                                            const std::vector<TimeValue>& times,
                                            const std::vector<EnvelopeBox>& model,
                                            const std::vector<Matrix3>& motion) {
    std::vector<std::vector<Point3>> places;
    if (goal.asset) {
        for (TimeValue t : times) places.push_back(goal.asset->skinned(m, t));
        return places;
    }
    const auto weights = geometricWeights((*goal.surfaces)[m], goal.surface->spans,
                                          goal.surface->mesh[m], goal.surface->radius);
    for (size_t f = 0; f < times.size(); ++f) {
        std::vector<Point3> at(bind.size());
        // A vertex that no span has a weight for stays at its bind position in every frame.
        for (size_t v = 0; v < bind.size(); ++v) {
            if (weights[v].empty()) {
                at[v] = bind[v];
                continue;
            }
            // Plain linear blending: the vertex is moved by each span's carrier and the results
            // are added by weight. Nothing here divides by the sum of the weights.
            Point3 p(0.0f, 0.0f, 0.0f);
            for (const auto& [k, w] : weights[v])
                p += (bind[v] * motion[size_t(model[size_t(k)].carrier) * times.size() + f]) * w;
            at[v] = p;
        }
        places.push_back(std::move(at));
    }
    return places;
}

} // namespace

// Sets up one problem over all meshes, searches for box sizes, falloffs and strengths that bring
// the vertices closest to the goal, and writes the sizes to the boxes. Falloff and strength are
// only appended to envelopes, for applyBoneEnvelopes to type in. The pair returned is the 95th
// percentile of the distance before and after, as a fraction of the bind pose's diagonal.
std::pair<double, double>
fitToGoal(Interface& ip, const ImportedScene& scene, const std::vector<INode*>& boxes,
          const std::vector<int>& carriers, const std::vector<std::vector<Point3>>& bind,
          const FitGoal& goal, TimeValue bindTime, std::vector<BoneEnvelope>& envelopes) {
    // The distinct carriers, numbered for the problem.
    std::vector<int> joints;
    std::vector<EnvelopeBox> model = envelopeBoxes(boxes, carriers, ip.GetTime(), joints);
    const std::vector<TimeValue> times = fitTimes(scene, bind, !goal.asset);
    EnvelopeProblem problem;
    problem.carriers = int(joints.size());
    problem.frames = int(times.size());
    // Each carrier's motion from the bind pose to each frame (host row vectors).
    std::vector<Matrix3> motion;
    for (int j : joints)
        for (TimeValue ft : times) {
            Matrix3 m;
            if (j >= 0) {
                INode* node = scene.joints[size_t(j)].node;
                // With row vectors the left matrix acts first: a point goes from its bind place
                // into the joint's space and from there to where the joint stands at the frame.
                m = Inverse(node->GetNodeTM(bindTime)) * node->GetNodeTM(ft);
            }
            motion.push_back(m);
        }
    std::vector<Point3> all;
    for (size_t m = 0; m < bind.size(); ++m) {
        const std::vector<std::vector<Point3>> targets =
            goalPlaces(goal, m, bind[m], times, model, motion);
        // A mesh whose goal does not match its vertices is left out before anything is appended,
        // so the problem's arrays stay in step with one another.
        if (targets.empty() || targets[0].size() != bind[m].size()) continue;
        const SurfaceReach* surface = goal.surface ? &goal.surface->mesh[m] : nullptr;
        for (size_t v = 0; v < bind[m].size(); ++v) {
            const Point3& p = bind[m][v];
            problem.bind.push_back(p);
            if (surface) problem.reach.push_back(surface->reach[v]);
            all.push_back(p);
            // The carried places run by vertex, then carrier, then frame, and the targets by
            // vertex, then frame. With 2 carriers and 12 frames, vertex 3 starts at 72 in carried
            // and at 36 in target.
            for (size_t c = 0; c < joints.size(); ++c)
                for (size_t f = 0; f < times.size(); ++f)
                    problem.carried.push_back(p * motion[c * times.size() + f]);
            for (size_t f = 0; f < times.size(); ++f) problem.target.push_back(targets[f][v]);
        }
    }
    // The floor keeps the divisions below defined when the vertices all lie at one point or there
    // are none.
    const double diagonal = std::max(boxDiagonal(all), 1e-12);
    problem.unreached = diagonal;
    // Copied before the fit changes the model, so that "before" describes the boxes as they came
    // in, with falloff and strength at 1.
    std::vector<EnvelopeBox> defaults = model;
    for (EnvelopeBox& b : defaults) b.falloff = b.strength = 1.0f;
    // Of two fits, the one whose 95th percentile (then max) of the predicted
    // distances is lower wins.
    auto rank = [&](const std::vector<EnvelopeBox>& fitted) {
        // After nth_element nothing past the chosen position is smaller than it, so the maximum
        // needs to be sought only from there on. With 50 distances the position is 47.
        std::vector<double> d = envelopeDistances(fitted, problem);
        if (d.empty()) return std::pair<double, double>(0.0, 0.0);
        // The rank's value without sorting all (the distances are vertices times frames).
        const auto at =
            d.begin() + std::ptrdiff_t(std::min(d.size() - 1, size_t(0.95 * double(d.size()))));
        std::nth_element(d.begin(), at, d.end());
        return std::pair<double, double>(*at, *std::max_element(at, d.end()));
    };
    // fitEnvelopes changes the model in place, and the refinement below still needs the boxes as
    // they were before it.
    const std::vector<EnvelopeBox> start = model;
    // The asset's skinning is fitted by the squared distance, then refined from there by the
    // plain one, the better kept; the geometric goal is smooth by making, and one shorter descent
    // on it is enough.
    fitEnvelopes(model, problem, true, goal.asset ? 12 : 8);
    if (goal.asset) {
        std::vector<EnvelopeBox> plainFit = model;
        refineEnvelopes(plainFit, problem, false, 6, start);
        // Pairs compare by percentile first and by maximum only on a tie; when both are equal the
        // first fit stays.
        if (rank(plainFit) < rank(model)) model = plainFit;
    }
    // A percentile of 3 units on a diagonal of 200 is reported as 0.015.
    const double before = rank(defaults).first / diagonal;
    const double after = rank(model).first / diagonal;
    for (size_t k = 0; k < boxes.size(); ++k) {
        setBoxSize(boxes[k], model[k].width, model[k].length, model[k].height);
        // The model's falloff is a factor and the panel's a percentage: 1.25 becomes 125. The
        // rounding happens here, after the fit has been ranked.
        envelopes.push_back({boxes[k], typed(model[k].falloff * 100.0f), typed(model[k].strength)});
    }
    return {before, after};
}

// Counts the vertices whose weights over all bones sum to nothing. Returns -1 when there is no
// skin or it gives no table; otherwise vertexCount is set from the table as well.
int unreachedVertices(INode* mesh, int& vertexCount) {
    vertexCount = 0;
    Modifier* mod = findSkinModifier(mesh);
    if (!mod) return -1;
    StateRecord r;
    if (mod->SetProperty(SKIN_INFLUENCE_TABLE, &r) != 1) return -1;
    // The record's first two words hold the table's address.
    const int32_t* table = nullptr;
    // The address fills two 32-bit words, so this code holds only for 64-bit pointers.
    static_assert(sizeof table == 2 * sizeof(int32_t));
    std::memcpy(&table, &r, sizeof table);
    if (!table) return -1;
    const int bones = table[0];
    vertexCount = table[1];
    // After the two counts comes one row of floats for each vertex, with one float per bone: with
    // 3 bones, vertex 2 has floats 6 to 8.
    const float* weights = reinterpret_cast<const float*>(table + 2);
    int unreached = 0;
    for (int v = 0; v < vertexCount; ++v) {
        float sum = 0.0f;
        for (int b = 0; b < bones; ++b) sum += weights[size_t(v) * size_t(bones) + size_t(b)];
        unreached += sum <= 0.0f;
    }
    return unreached;
}

// Rounds weights that sum to one into whole percentages that sum to 100, by giving the points lost
// in rounding down to the largest remainders. Three weights of a third become 33 each, and the
// missing point goes to the first: 34, 33, 33.
std::vector<int> percentShares(const std::vector<float>& weights) {
    std::vector<int> out(weights.size(), 0);
    std::vector<double> remainder(weights.size(), 0.0);
    int sum = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        const double p = std::max(double(weights[i]), 0.0) * 100.0;
        // The small addition stops a product that floating-point error left just under a whole
        // number from losing a full percent.
        out[i] = int(std::floor(p + 1e-9));
        remainder[i] = p - out[i];
        sum += out[i];
    }
    while (sum < 100 && !out.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (remainder[i] > remainder[best]) best = i;
        ++out[best];
        // Below any real remainder, so the next missing point goes to another bone while one is
        // left.
        remainder[best] = -1.0;
        ++sum;
    }
    return out;
}

// Writes the asset's weights into the skin as forced percentages. Since a joint may carry several
// bones, a joint's whole weight on a vertex goes to the one of them nearest to that vertex at the
// bind pose.
ForcedWeights forceAssetWeights(INode* mesh, const std::vector<INode*>& bones,
                                const std::vector<int>& carriers,
                                const std::vector<std::vector<JointWeight>>& weights,
                                TimeValue bindTime) {
    const std::string name = mesh->GetName();
    Modifier* mod = findSkinModifier(mesh);
    if (!mod) throw AppError("'" + name + "' has no \"Tendral 2 WSM\"");
    // The skin's own bone order.
    const std::vector<INode*> held = bonesOf(mod);
    StateRecord r;
    const int boneCount = mod->SetProperty(SKIN_BONE_COUNT, &r);
    const int vertexCount = mod->SetProperty(SKIN_VERTEX_COUNT, &r);
    // Bones and vertices are addressed by index from here on, so a skin that counts either
    // differently is refused before any state has been written.
    if (boneCount != int(held.size()) || vertexCount != int(weights.size()))
        throw AppError("the skin of '" + name + "' holds " + std::to_string(boneCount) +
                       " bones and " + std::to_string(vertexCount) + " vertices, not " +
                       std::to_string(held.size()) + " and " + std::to_string(weights.size()));
    // A held bone that is not in the given list keeps -1 and so matches no joint of the asset.
    std::vector<int> carrierOf(held.size(), -1);
    std::vector<std::pair<Point3, Point3>> segment(held.size());
    for (size_t b = 0; b < held.size(); ++b) {
        for (size_t k = 0; k < bones.size(); ++k)
            if (bones[k] == held[b]) carrierOf[b] = carriers[k];
        segment[b] = boneSegment(held[b], bindTime);
    }
    ObjMesh bind;
    std::string why;
    if (!evaluateWorldMesh(mesh, bindTime, bind, why)) throw AppError(why);
    ForcedWeights done;
    for (size_t v = 0; v < weights.size(); ++v) {
        // Vertices the asset gives no weight to are skipped and remain with the envelopes.
        if (weights[v].empty()) continue;
        // Each joint's share on the nearest bone it carries.
        std::vector<float> share(held.size(), 0.0f);
        bool unheld = false;
        for (const JointWeight& jw : weights[v]) {
            int best = -1;
            float bestDistance = 1e30f;
            for (size_t b = 0; b < held.size(); ++b) {
                if (carrierOf[b] != jw.joint) continue;
                const float d =
                    segmentDistance2(bind.verts[v], segment[b].first, segment[b].second);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = int(b);
                }
            }
            if (best >= 0)
                share[size_t(best)] += jw.weight;
            else
                unheld = true;
        }
        float total = 0.0f;
        for (float w : share) total += w;
        if (total <= 0.0f) continue; // nothing of the skin can carry it: left to the envelopes
        // What belonged to joints without a bone in this skin is spread over the rest in
        // proportion: with 0.6 held and 0.4 unheld, the 0.6 becomes the full 1, and the vertex
        // counts as unheld.
        for (float& w : share) w /= total;
        const std::vector<int> percent = percentShares(share);
        // Bones with no share are written too, as excluded, so that their envelopes do not add to
        // the forced weights.
        for (size_t b = 0; b < held.size(); ++b) {
            r.bone = int32_t(b);
            r.vertex = int32_t(v);
            r.inclusion = percent[b] > 0 ? 1 : 0;
            r.forced = percent[b];
            mod->SetProperty(SKIN_SET_STATE, &r);
            // The setter's return value is not used; reading the state back into a fresh record is
            // what shows whether the skin took it.
            StateRecord check;
            check.bone = int32_t(b);
            check.vertex = int32_t(v);
            mod->SetProperty(SKIN_GET_STATE, &check);
            if (check.inclusion != (percent[b] > 0 ? 1 : 0) || check.forced != percent[b])
                throw AppError("the skin of '" + name +
                               "' did not take the forced weight of bone " + std::to_string(b) +
                               " on vertex " + std::to_string(v));
        }
        ++done.vertices;
        done.unheld += unheld;
    }
    // The skin is told of the change once, after all vertices, instead of after each state.
    mod->SetProperty(SKIN_CHANGED, &r);
    return done;
}

// One report line for each box. The boxes, boxJoints and the radii of the surface fit are read by
// one index and must be in the same order.
std::string fitBoneLines(const ImportedScene& scene, const std::vector<INode*>& boxes,
                         const std::vector<int>& boxJoints, const SurfaceFit& surface,
                         const std::vector<BoneEnvelope>& envelopes) {
    // Counts over all meshes together; a vertex without a home (-1) is counted nowhere.
    std::vector<int> homes(boxes.size(), 0);
    for (const SurfaceReach& r : surface.mesh)
        for (int h : r.home)
            if (h >= 0 && size_t(h) < homes.size()) ++homes[size_t(h)];
    std::string out;
    const TimeValue t = GetCOREInterface()->GetTime();
    for (size_t k = 0; k < boxes.size(); ++k) {
        IParamBlock* pb = boxParams(boxes[k]);
        float w = 0.0f, l = 0.0f, h = 0.0f;
        Interval valid = FOREVER;
        pb->GetValue(BOXOBJ_WIDTH, t, w, valid);
        pb->GetValue(BOXOBJ_LENGTH, t, l, valid);
        pb->GetValue(BOXOBJ_HEIGHT, t, h, valid);
        // Shown for a box that has no entry in envelopes.
        float falloff = 100.0f, strength = 1.0f;
        for (const BoneEnvelope& e : envelopes)
            if (e.bone == boxes[k]) {
                falloff = e.falloffPercent;
                strength = e.strength;
            }
        char line[512];
        std::snprintf(line, sizeof line,
                      "  %s (joint %s): height %.4g, width %.4g, length %.4g, falloff %.4g %%, "
                      "strength %.4g; limb radius %.4g, home of %d vertices\n",
                      boxes[k]->GetName(), scene.joints[size_t(boxJoints[k])].name.c_str(),
                      double(h), double(w), double(l), double(falloff), double(strength),
                      double(surface.radius[k]), homes[k]);
        out += line;
    }
    return out;
}

// Excludes, vertex by vertex, the bones whose box is not in the vertex's reach. Each list in reach
// must be in ascending order and hold indexes into boxes. The result counts pairs of vertex and
// bone, not vertices.
int excludeOutsideReach(INode* mesh, const std::vector<INode*>& boxes,
                        const std::vector<std::vector<int>>& reach) {
    const std::string name = mesh->GetName();
    Modifier* mod = findSkinModifier(mesh);
    if (!mod) throw AppError("'" + name + "' has no \"Tendral 2 WSM\"");
    const std::vector<INode*> held = bonesOf(mod);
    StateRecord r;
    if (mod->SetProperty(SKIN_VERTEX_COUNT, &r) != int(reach.size()))
        throw AppError("the skin of '" + name + "' holds another number of vertices than " +
                       std::to_string(reach.size()));
    std::vector<int> boxOf(held.size(), -1); // the skin's bone -> index into boxes
    for (size_t b = 0; b < held.size(); ++b)
        for (size_t k = 0; k < boxes.size(); ++k)
            if (boxes[k] == held[b]) boxOf[b] = int(k);
    int excluded = 0;
    for (size_t v = 0; v < reach.size(); ++v) {
        // An empty reach would exclude every box and leave the vertex with nothing to follow, so
        // such a vertex is left alone.
        if (reach[v].empty()) continue;
        for (size_t b = 0; b < held.size(); ++b) {
            // With boxes 0, 1 and 2 and a reach of 0 and 2, only the bone of box 1 is excluded.
            // Bones of the skin that are not among the boxes are not touched.
            if (boxOf[b] < 0 || std::binary_search(reach[v].begin(), reach[v].end(), boxOf[b]))
                continue;
            r.bone = int32_t(b);
            r.vertex = int32_t(v);
            r.inclusion = 0;
            // The forced weight is cleared along with the inclusion, so running this after
            // forceAssetWeights would remove forced weights outside the reach.
            r.forced = 0;
            mod->SetProperty(SKIN_SET_STATE, &r);
            ++excluded;
        }
    }
    mod->SetProperty(SKIN_CHANGED, &r);
    return excluded;
}

// Types falloff and strength into the skin's panel. Bones with equal values are handled together,
// so the panel is worked once for each distinct pair rather than once for each bone; the rounding
// in typed() makes near-equal values meet.
void applyBoneEnvelopes(Interface& ip, INode* mesh, const std::vector<BoneEnvelope>& envelopes) {
    Modifier* mod = findSkinModifier(mesh);
    if (!mod) throw AppError("'" + std::string(mesh->GetName()) + "' has no \"Tendral 2 WSM\"");
    const std::vector<INode*> held = bonesOf(mod);
    std::map<std::pair<float, float>, std::vector<std::string>> groups; // values -> bone names
    for (const BoneEnvelope& e : envelopes)
        if (std::find(held.begin(), held.end(), e.bone) != held.end())
            groups[{e.falloffPercent, e.strength}].push_back(e.bone->GetName());
    // Nothing has been selected or opened yet, so a skin that holds none of these bones is left
    // without any trace.
    if (groups.empty()) return;
    const std::string name = mesh->GetName();
    ip.SelectNode(mesh, 1);
    StepUser person;
    {
        ip.EditObjectParams(mod);
        PanelOpen panel{ip};
        HWND main = findRollup(ip, "Tendral 2", IDC_ASSIGN);
        // Comes before the search for the "Bones" rollup, which is expected only once the panel is
        // at the Bone level.
        if (!main || !person::click(main, IDC_BONE_LEVEL))
            throw AppError("cannot switch to the Bone level of '" + name +
                           "': " + person::lastError());
        HWND rollup = findRollup(ip, "Bones", IDC_APPLY);
        if (!rollup)
            throw AppError("the panel of \"Tendral 2 WSM\" on '" + name +
                           "' shows no \"Bones\" rollup at the Bone level");
        const int boxesBefore = person.batch().messageBoxCount();
        for (const auto& [values, names] : groups) {
            // The names are queued before the click on the button that asks for them, because the
            // selection is answered while that click is being handled.
            person.batch().queueSelectByName(names);
            bool ok = person::click(rollup, IDC_BONES_BY_NAME);
            if (ok) ok = person::typeText(rollup, IDC_FALLOFF_EDIT, typedText(values.first));
            if (ok) ok = person::typeText(rollup, IDC_STRENGTH_EDIT, typedText(values.second));
            if (ok) ok = person::click(rollup, IDC_APPLY);
            // A step can go through and still be refused by a message box. The reason then comes
            // from what the box said, and otherwise from the step that failed.
            if (!ok || person.batch().messageBoxCount() != boxesBefore)
                throw AppError("cannot set falloff and strength of the bones of '" + name +
                               "': " + (ok ? person.said() : person::lastError()));
        }
        if (!person::click(rollup, IDC_DESELECT_ALL_BONES))
            throw AppError("cannot deselect the bones of '" + name + "': " + person::lastError());
    }
    ip.ClearNodeSelection(FALSE);
}

} // namespace tendral
