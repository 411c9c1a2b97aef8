// Skeleton groups (meshes joined through the roots of the joints they use), the parts of the
// bone boxes, and the fitting of each box to its part.
#include "rigfit.h"

#include "cli.h"
#include "objfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace tendral {

namespace {

// Climbs the parent links until a joint has none (parent below 0). A negative j comes back
// unchanged, so callers test the result before indexing with it. The climb ends only if the links
// form no cycle.
int rootOf(const ImportedScene& scene, int j) {
    while (j >= 0 && scene.joints[size_t(j)].parent >= 0) j = scene.joints[size_t(j)].parent;
    return j;
}

Point3 jointAt(const ImportedScene& scene, int j, TimeValue t) {
    return scene.joints[size_t(j)].node->GetNodeTM(t).GetTrans();
}

// Squared distance from p to the segment a-b.
float segmentDistance2(const Point3& p, const Point3& a, const Point3& b) {
    const Point3 ab = b - a;
    // A segment of zero length gets u = 0, so the distance is to the point a and nothing is
    // divided by zero. With a = (0,0,0), b = (0,0,10) and p = (3,0,14), u is 1.4, clamped to 1, d
    // is (3,0,4) and the result is 25.
    const float len2 = DotProd(ab, ab);
    float u = len2 > 0.0f ? DotProd(p - a, ab) / len2 : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    const Point3 d = p - (a + ab * u);
    return DotProd(d, d);
}

// A value as a person types it into a spinner's edit: four significant digits.
float typed(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", double(v));
    return float(std::atof(buf));
}

} // namespace

// Gives each skinned mesh a group number by way of the roots of its joints, then collects meshes
// and bones per number. If mesh A uses root 0, mesh B root 5 and mesh C both, A and B start groups
// 0 and 1. C takes 0 and relabels 1 as 0, so one group with all three meshes comes out.
std::vector<SkeletonGroup> skeletonGroups(const ImportedScene& scene) {
    // Meshes that use joints of one root belong together; a mesh that uses two roots joins them.
    std::vector<int> groupOfRoot(scene.joints.size(), -1);
    // Only its size is used, to hand out the next group number; the groups returned are built
    // afresh in out.
    std::vector<SkeletonGroup> groups;
    std::vector<int> groupOfMesh(scene.meshes.size(), -1);
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
        const ImportedMesh& mesh = scene.meshes[m];
        if (!mesh.skinned()) continue;
        int g = -1;
        for (int j : mesh.joints) {
            const int r = rootOf(scene, j);
            // Roots that have no group yet are passed over here and claimed further down, once g
            // is settled.
            if (r < 0 || groupOfRoot[size_t(r)] < 0) continue;
            const int other = groupOfRoot[size_t(r)];
            if (g < 0) {
                g = other;
            } else if (other != g) { // merge other into g
                // Both tables are relabelled: the roots so that later meshes find g, the meshes so
                // that those already placed under the other number move along.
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
        for (int j : mesh.joints)
            if (int r = rootOf(scene, j); r >= 0) groupOfRoot[size_t(r)] = g;
    }
    std::vector<SkeletonGroup> out;
    for (size_t g = 0; g < groups.size(); ++g) {
        SkeletonGroup group;
        // The flags drop joints that several meshes of the group share, and reading them in order
        // leaves the bones in ascending joint index.
        std::vector<bool> wanted(scene.joints.size(), false);
        for (size_t m = 0; m < scene.meshes.size(); ++m)
            if (groupOfMesh[m] == int(g)) {
                group.meshes.push_back(m);
                for (int j : boneCandidates(scene, scene.meshes[m])) wanted[size_t(j)] = true;
            }
        for (size_t j = 0; j < wanted.size(); ++j)
            if (wanted[j]) group.bones.push_back(int(j));
        // A number that was merged into another has no meshes left and is dropped here.
        if (!group.meshes.empty()) out.push_back(std::move(group));
    }
    return out;
}

// The limit is on the squared length, so the joints count as coincident below a distance of 1e-6.
// A root has no parent to sit on and gives false.
bool sitsOnParent(const ImportedScene& scene, int joint, TimeValue t) {
    const int p = scene.joints[size_t(joint)].parent;
    if (p < 0) return false;
    return (jointAt(scene, joint, t) - jointAt(scene, p, t)).LengthSquared() < 1e-12f;
}

// The result runs parallel to scene.meshes. A mesh that cannot be evaluated throws instead of
// being skipped, which would shift the indices of those after it.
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
        a.push_back(p >= 0 ? jointAt(scene, p, bindTime) : b.back());
    }
    std::vector<std::vector<int>> parts;
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
        std::vector<int> dominant;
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

void fitBoxes(Interface& ip, const std::vector<INode*>& boxes,
              const std::vector<std::vector<int>>& parts,
              const std::vector<std::vector<Point3>>& bind) {
    const TimeValue t = ip.GetTime();
    for (size_t k = 0; k < boxes.size(); ++k) {
        INode* box = boxes[k];
        auto* obj = box ? dynamic_cast<BoxObject*>(box->GetObjectRef()) : nullptr;
        IParamBlock* pb = obj ? obj->GetPBlock() : nullptr;
        if (!pb) throw AppError("'" + std::string(box ? box->GetName() : "?") + "' is no box");
        // The part in the box object's own space: x across (width), y across (length), z along
        // the bone from the box's base (height).
        const Matrix3 toBox = Inverse(box->GetObjectTM(t));
        float ax = 0.0f, ay = 0.0f, zmax = 0.0f;
        size_t count = 0;
        for (size_t m = 0; m < parts.size(); ++m)
            for (size_t v = 0; v < parts[m].size(); ++v) {
                if (parts[m][v] != int(k)) continue;
                const Point3 p = bind[m][v] * toBox;
                ax = std::max(ax, std::fabs(p.x));
                ay = std::max(ay, std::fabs(p.y));
                zmax = std::max(zmax, p.z);
                ++count;
            }
        if (count == 0) continue;
        float height = 0.0f;
        Interval valid = FOREVER;
        pb->GetValue(BOXOBJ_HEIGHT, t, height, valid);
        // The ellipse inscribed in the cross-section passes through the part's corner.
        const float width = typed(std::max(ax * 2.0f * std::sqrt(2.0f), 1e-4f));
        const float length = typed(std::max(ay * 2.0f * std::sqrt(2.0f), 1e-4f));
        height = typed(std::max(height, zmax));
        if (!pb->SetValue(BOXOBJ_WIDTH, 0, width) || !pb->SetValue(BOXOBJ_LENGTH, 0, length) ||
            !pb->SetValue(BOXOBJ_HEIGHT, 0, height))
            throw AppError("cannot size box '" + std::string(box->GetName()) + "'");
    }
}

} // namespace tendral
