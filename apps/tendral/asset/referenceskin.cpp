// The asset's linear-blend skinning: node world transforms from the animation's keys, each
// vertex the weighted sum of its bones' skinning matrices applied to it; and the summary of
// vertex distances (sorted, nearest-rank percentiles).
#include "referenceskin.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace tendral {

namespace {

// The key i with keys[i].mTime <= tick < keys[i + 1].mTime, for a tick between the first and
// the last key.
template <class K> unsigned keyBefore(const K* keys, unsigned n, double tick) {
    // The search leaves out the first and the last key, so the result runs from 0 to n - 2 and
    // keys[i + 1] exists. With keys at 0, 10, 20 and 30, tick 10 finds the key at 20 and gives 1;
    // tick 25 finds nothing later among the inner keys, stops at the last one and gives 2. Of
    // several keys at one time the last is taken. Needs at least two keys in time order.
    const K* next = std::upper_bound(keys + 1, keys + n - 1, tick,
                                     [](double t, const K& k) { return t < k.mTime; });
    return unsigned(next - keys) - 1;
}

} // namespace

aiVector3D sampleVector(const aiVectorKey* keys, unsigned n, double tick, aiVector3D rest) {
    if (n == 0 || !keys) return rest;
    // These two tests hold the end values and also answer every tick of a channel with a single
    // key, so keyBefore only sees ticks strictly between two different keys.
    if (tick <= keys[0].mTime) return keys[0].mValue;
    if (tick >= keys[n - 1].mTime) return keys[n - 1].mValue;
    const unsigned i = keyBefore(keys, n, tick);
    const double span = keys[i + 1].mTime - keys[i].mTime;
    // The share of the way from key i to the next: keys at 10 and 20 with tick 12.5 give 0.25. The
    // test on span keeps a zero length from being divided by.
    const float f = span > 0 ? float((tick - keys[i].mTime) / span) : 0.0f;
    return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * f;
}

aiQuaternion sampleRotation(const aiQuatKey* keys, unsigned n, double tick, aiQuaternion rest) {
    if (n == 0 || !keys) return rest;
    // Same clamping as in sampleVector, and needed for the same reason: keyBefore has no valid
    // answer outside the keys.
    if (tick <= keys[0].mTime) return keys[0].mValue;
    if (tick >= keys[n - 1].mTime) return keys[n - 1].mValue;
    const unsigned i = keyBefore(keys, n, tick);
    const double span = keys[i + 1].mTime - keys[i].mTime;
    const float f = span > 0 ? float((tick - keys[i].mTime) / span) : 0.0f;
    aiQuaternion out;
    aiQuaternion::Interpolate(out, keys[i].mValue, keys[i + 1].mValue, f);
    // The rotation matrix that localAt builds from this assumes a unit quaternion; rounding left
    // in its length would show up as scale.
    out.Normalize();
    return out;
}

namespace {

// The channel that moves this node, or null to leave it at rest. When a mesh's node and a joint
// share a name, the channel belongs to the one JointNames chose, so the other must not move with
// it; that is why finding the name alone is not enough.
const aiNodeAnim* channelOf(const aiAnimation* anim, const JointNames& joints, const aiNode* node) {
    if (!anim) return nullptr;
    for (unsigned c = 0; c < anim->mNumChannels; ++c)
        if (anim->mChannels[c] && anim->mChannels[c]->mNodeName == node->mName)
            return joints.find(node->mName.C_Str()) == node ? anim->mChannels[c] : nullptr;
    return nullptr;
}

aiMatrix4x4 localAt(const aiAnimation* anim, const JointNames& joints, const aiNode* node,
                    double seconds) {
    const aiNodeAnim* ch = channelOf(anim, joints, node);
    // Without a channel the matrix is returned untouched, not taken apart and rebuilt, so nothing
    // in it is lost or rounded.
    if (!ch) return node->mTransformation;
    const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : DEFAULT_TICKS_PER_SECOND;
    // Keys are timed in ticks: 2 seconds at the default 25 ticks a second is tick 50.
    const double tick = seconds * tps;
    aiVector3D s(1, 1, 1), p;
    aiQuaternion q;
    // The rest transform supplies whichever of scale, rotation and position the channel has no
    // keys for; the samplers hand it back when their key count is 0.
    node->mTransformation.Decompose(s, q, p);
    s = sampleVector(ch->mScalingKeys, ch->mNumScalingKeys, tick, s);
    q = sampleRotation(ch->mRotationKeys, ch->mNumRotationKeys, tick, q);
    p = sampleVector(ch->mPositionKeys, ch->mNumPositionKeys, tick, p);
    return aiMatrix4x4(s, q, p);
}

// Multiplies the local transforms from the node up to the root, each parent on the left because
// assimp's vectors are columns. Nothing is kept between calls, so every call samples the whole
// chain again.
aiMatrix4x4 worldAt(const aiAnimation* anim, const JointNames& joints, const aiNode* node,
                    double seconds) {
    aiMatrix4x4 m = localAt(anim, joints, node, seconds);
    for (const aiNode* p = node->mParent; p; p = p->mParent)
        m = localAt(anim, joints, p, seconds) * m;
    return m;
}

Point3 toPoint(const aiVector3D& v) {
    return Point3(v.x, v.y, v.z);
}

} // namespace

const aiNode* namedJoint(const aiNode* root, const char* name) {
    const aiNode* first = nullptr;
    std::vector<const aiNode*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        const aiNode* n = stack.back();
        stack.pop_back();
        if (std::strcmp(n->mName.C_Str(), name) == 0) {
            if (n->mNumMeshes == 0) return n;
            if (!first) first = n;
        }
        // Children are pushed last to first so that they are popped first to last, before any
        // later sibling of their parent. This pre-order decides which node counts as the first of
        // a name.
        for (unsigned i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
    }
    return first;
}

JointNames::JointNames(const aiNode* root) {
    std::vector<const aiNode*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        const aiNode* n = stack.back();
        stack.pop_back();
        auto [it, first] = byName.emplace(n->mName.C_Str(), n);
        // emplace keeps the earliest node of a name; it is replaced once, by the first later one
        // without meshes. After that the entry has no meshes and the condition cannot hold again,
        // which gives the same choice as namedJoint.
        if (!first && it->second->mNumMeshes > 0 && n->mNumMeshes == 0) it->second = n;
        for (unsigned i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
    }
}

const aiNode* JointNames::find(const char* name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Lists the mesh-carrying nodes once, so that skinned() can work by index. An animation index past
// the end becomes null, which channelOf reads as no channel for any node.
ReferenceSkin::ReferenceSkin(const aiScene& s, unsigned a)
    : scene(s), animation(a < s.mNumAnimations ? s.mAnimations[a] : nullptr), joints(s.mRootNode) {
    std::vector<const aiNode*> stack;
    if (scene.mRootNode) stack.push_back(scene.mRootNode);
    while (!stack.empty()) {
        const aiNode* n = stack.back();
        stack.pop_back();
        if (n->mNumMeshes > 0) {
            ReferenceMesh m;
            m.node = n;
            m.name = n->mName.C_Str();
            for (unsigned k = 0; k < n->mNumMeshes; ++k) {
                const unsigned index = n->mMeshes[k];
                // Bad indices are dropped here, so skinned() may use the kept ones unchecked and
                // vertexCount agrees with what it returns.
                if (index >= scene.mNumMeshes || !scene.mMeshes[index]) continue;
                const aiMesh* mesh = scene.mMeshes[index];
                m.meshes.push_back(index);
                m.vertexCount += mesh->mNumVertices;
                for (unsigned b = 0; b < mesh->mNumBones; ++b)
                    m.weighted = m.weighted || mesh->mBones[b]->mNumWeights > 0;
            }
            meshList.push_back(m);
        }
        for (unsigned i = n->mNumChildren; i-- > 0;) stack.push_back(n->mChildren[i]);
    }
}

int ReferenceSkin::find(const std::string& nodeName) const {
    for (size_t k = 0; k < meshList.size(); ++k)
        if (meshList[k].name == nodeName) return int(k);
    return -1;
}

bool ReferenceSkin::weighted() const {
    for (const ReferenceMesh& m : meshList)
        if (m.weighted) return true;
    return false;
}

Matrix3 ReferenceSkin::nodeWorld(const aiNode* node, double seconds) const {
    const aiMatrix4x4 m = worldAt(animation, joints, node, seconds);
    // Transposes on the way: each column of assimp's matrix becomes a row, and the translation
    // (a4, b4, c4) becomes the fourth row.
    Matrix3 r(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
              Point3(m.a4, m.b4, m.c4));
    r.ValidateFlags();
    return r;
}

std::vector<Point3> ReferenceSkin::skinned(size_t k, double seconds) const {
    std::vector<Point3> out;
    if (k >= meshList.size()) return out;
    const ReferenceMesh& rm = meshList[k];
    out.reserve(rm.vertexCount);
    // The transform for vertices that no bone holds; weighted vertices do not use it, since their
    // bones already take them to world space.
    const aiMatrix4x4 rigid = worldAt(animation, joints, rm.node, seconds);
    std::map<const aiNode*, aiMatrix4x4> worldOf; // bones shared by the node's meshes
    for (unsigned index : rm.meshes) {
        const aiMesh* mesh = scene.mMeshes[index];
        const unsigned nv = mesh->mNumVertices;
        std::vector<aiVector3D> sum(nv);
        std::vector<double> weight(nv, 0.0);
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            const aiBone* bone = mesh->mBones[b];
            const aiNode* joint = joints.find(bone->mName.C_Str());
            // A bone naming no node adds neither position nor weight, so the division below
            // spreads its share over the others: if weights 0.6 and 0.2 remain, they count as 0.75
            // and 0.25.
            if (!joint || bone->mNumWeights == 0) continue;
            auto it = worldOf.find(joint);
            if (it == worldOf.end())
                it = worldOf.emplace(joint, worldAt(animation, joints, joint, seconds)).first;
            // The offset matrix acts first, taking the vertex from the mesh's space to the bone's,
            // then the bone's world transform places it.
            const aiMatrix4x4 skin = it->second * bone->mOffsetMatrix;
            for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                const aiVertexWeight& vw = bone->mWeights[w];
                // Written as a negated comparison so that a NaN weight is skipped along with zero
                // and negative ones.
                if (vw.mVertexId >= nv || !(vw.mWeight > 0.0f)) continue;
                sum[vw.mVertexId] += (skin * mesh->mVertices[vw.mVertexId]) * vw.mWeight;
                weight[vw.mVertexId] += vw.mWeight;
            }
        }
        // Each vertex is output exactly once, in mesh order, whether weighted or not, so results
        // can be compared index by index.
        for (unsigned v = 0; v < nv; ++v)
            out.push_back(weight[v] > 0.0 ? toPoint(sum[v] / float(weight[v]))
                                          : toPoint(rigid * mesh->mVertices[v]));
    }
    return out;
}

double boxDiagonal(const std::vector<Point3>& points) {
    if (points.empty()) return 0.0;
    // Starting from a real point, not from zero, keeps the origin out of the box when the points
    // lie away from it.
    Point3 lo = points[0], hi = points[0];
    for (const Point3& p : points)
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool DeviationSet::add(const std::vector<Point3>& ours, const std::vector<Point3>& reference) {
    // Checked before anything is stored, so a refused pair leaves the set as it was.
    if (ours.size() != reference.size()) return false;
    distances.reserve(distances.size() + ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        const double dx = double(ours[i].x) - reference[i].x;
        const double dy = double(ours[i].y) - reference[i].y;
        const double dz = double(ours[i].z) - reference[i].z;
        distances.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return true;
}

void DeviationSet::add(const DeviationSet& other) {
    distances.insert(distances.end(), other.distances.begin(), other.distances.end());
}

Deviation DeviationSet::summary(double diagonal) const {
    Deviation d;
    d.count = distances.size();
    // The count is already set, so a diagonal of 0 still reports how many vertices were compared.
    if (distances.empty() || !(diagonal > 0.0)) return d;
    std::vector<double> sorted = distances;
    std::sort(sorted.begin(), sorted.end());
    auto rank = [&](double share) {
        // With 10 distances the median is rank 5, sorted[4], not an average of the middle two; the
        // 95th percentile is ceil(9.5) = 10, sorted[9], here equal to the maximum. The clamp keeps
        // the rank between 1 and the size.
        size_t r = size_t(std::ceil(share * double(sorted.size())));
        return sorted[std::min(sorted.size(), std::max<size_t>(r, 1)) - 1] / diagonal;
    };
    d.median = rank(0.5);
    d.p95 = rank(0.95);
    d.max = sorted.back() / diagonal;
    return d;
}

Deviation compareVertices(const std::vector<Point3>& ours, const std::vector<Point3>& reference,
                          double diagonal) {
    DeviationSet set;
    if (!set.add(ours, reference)) return Deviation{};
    return set.summary(diagonal);
}

std::string percentText(double share) {
    char buf[32];
    // The share is a fraction: 0.0042 becomes "0.42 %".
    std::snprintf(buf, sizeof buf, "%.2f %%", share * 100.0);
    return buf;
}

} // namespace tendral
