// The skin data: the bone list (engine/bone.h), the vertex positions captured at binding, the
// bind time and transforms, and the box matrices the blend reads.
//
// All positions are world space. A box is a frame (Affine3x4 with unit axis columns, origin =
// box centre) and a half-size per frame axis.
#pragma once

#include "engine/bone.h"
#include "engine/geometry.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace engine {

// The host's minus-infinity time (the least 32-bit tick count): skin data with this bind time
// is not bound.
constexpr int32_t UNBOUND_TIME = std::numeric_limits<int32_t>::min();

// Engine thresholds.
constexpr double ZERO_SUM = 1e-12;             // smallest length or sum treated as non-zero
constexpr float SMALLEST_BIND_FALLOFF = 1e-6f; // smallest falloff fraction at binding

struct SkinData {
    std::vector<std::unique_ptr<BoneRecord>> bones; // bone i is reference i+1; entries may be empty
    std::vector<Vec3f> bindPositions;               // world positions at binding
    std::vector<Vec3f> stackPositions;         // incoming world positions ("UseStack"); not stored
    int32_t bindTime = UNBOUND_TIME;           // ticks
    std::vector<Affine3x4> currentBoxMatrices; // unit box -> world, current pose
    std::vector<Affine3x4> bindBoxInverses;    // world -> unit box, at binding
    // The bound node's node and object transforms at binding; never set in an older scene.
    Matrix4x3 bindNodeTM = unsetMatrix();
    Matrix4x3 bindObjectTM = unsetMatrix();

    int32_t boneCount() const { return int32_t(bones.size()); }
    int32_t vertexCount() const { return int32_t(bindPositions.size()); }
    int32_t boxMatrixCount() const { return int32_t(bindBoxInverses.size()); }

    // Record i, none for an empty entry or an index out of range.
    BoneRecord* bone(int i) const;
    INode* boneNode(int i) const;
    // First bone whose node is `node`; -1 for no node, no bones or not found.
    int indexOfNode(const INode* node) const;
    // Bones and vertices exist, the counts match (a count below 1 is not checked) and the
    // bind time is set.
    bool isBound(int nBones, int nVerts) const;

    void unbind() { bindTime = UNBOUND_TIME; }
    // Records at n and above are destroyed, new slots get default records; n < 1 frees the
    // list. False when memory ran out (the list is then empty).
    bool resizeBones(int n);
    // Both position arrays to n entries (kept, new ones zero); n < 1 frees both. False when
    // memory ran out (both are then empty).
    bool resizeVertices(int n);
    // Every bone's state bytes to n (kept, new ones VERTEX_STATE_DEFAULT); n < 1 frees them.
    bool resizeVertexStates(int n);
    // Both box-matrix arrays to the bone count, then the bind inverses and/or the current
    // matrices of every bone recomputed. False (and both arrays empty) when memory ran out.
    bool rebuildBoxMatrices(bool bind, bool current);
    // Every record destroyed, every array freed, unbound.
    void destroy();
};

// Unit box -> world for a box: the frame with axis column c multiplied by halfSize[c].
Affine3x4 boxToWorld(const Affine3x4& frame, const Vec3f& halfSize);
// World -> unit box: the rigid inverse of the frame with row r divided by halfSize[r].
Affine3x4 worldToUnitBox(const Affine3x4& frame, const Vec3f& halfSize);

} // namespace engine
