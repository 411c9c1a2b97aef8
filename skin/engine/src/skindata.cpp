// The skin data: queries and changes of the bone list and the vertex arrays, and the box
// matrices. Memory running out is a result here (a false return or an empty array), never an
// exception that leaves the engine.
#include "engine/skindata.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace engine {

// Keeps the bone list, two vertex arrays of equal length and two arrays of box matrices that
// follow the bones by index. Lookups take an index outside the list and answer null or -1 for it.
// Resizing catches a failed allocation, empties what it was changing and returns false. It leaves
// the box matrices alone, so rebuildBoxMatrices has to run after the bone list or a bone's box has
// changed.
BoneRecord* SkinData::bone(int i) const {
    return i >= 0 && i < boneCount() ? bones[size_t(i)].get() : nullptr;
}

INode* SkinData::boneNode(int i) const {
    const BoneRecord* b = bone(i);
    return b ? b->node : nullptr;
}

int SkinData::indexOfNode(const INode* node) const {
    if (!node) return -1;
    for (int i = 0; i < boneCount(); ++i)
        if (bones[size_t(i)] && bones[size_t(i)]->node == node) return i;
    return -1;
}

// A count below 1 is not compared: isBound(0, 0) asks only whether there is a binding, while
// isBound(4, 0) also wants exactly four bones.
bool SkinData::isBound(int nBones, int nVerts) const {
    if (boneCount() < 1 || vertexCount() < 1) return false;
    if (stackPositions.size() != bindPositions.size()) return false;
    if (nBones >= 1 && boneCount() != nBones) return false;
    if (nVerts >= 1 && vertexCount() != nVerts) return false;
    return bindTime != UNBOUND_TIME;
}

bool SkinData::resizeBones(int n) {
    if (n < 1) {
        bones.clear();
        bones.shrink_to_fit();
        return true;
    }
    try {
        size_t old = bones.size();
        bones.resize(size_t(n)); // destroys records at n and above
        // The places added by resize hold null pointers, so each gets a record here. If one
        // allocation fails the whole list is dropped, old bones included.
        for (size_t i = old; i < bones.size(); ++i) bones[i] = std::make_unique<BoneRecord>();
        bones.shrink_to_fit();
        return true;
    } catch (const std::bad_alloc&) {
        bones.clear();
        bones.shrink_to_fit();
        return false;
    }
}

bool SkinData::resizeVertices(int n) {
    if (n < 1) {
        bindPositions = {};
        stackPositions = {};
        return true;
    }
    try {
        // Both arrays change together because isBound refuses different lengths; a failure in
        // either empties both.
        bindPositions.resize(size_t(n));
        stackPositions.resize(size_t(n));
        bindPositions.shrink_to_fit();
        stackPositions.shrink_to_fit();
        return true;
    } catch (const std::bad_alloc&) {
        bindPositions = {};
        stackPositions = {};
        return false;
    }
}

bool SkinData::resizeVertexStates(int n) {
    bool ok = true;
    for (auto& b : bones) {
        if (!b) continue;
        if (n < 1) {
            b->vertexStates = {};
            continue;
        }
        try {
            // Present states keep their values and only added vertices get the default. A failure
            // empties this bone alone and the loop goes on with the others.
            b->vertexStates.resize(size_t(n), VERTEX_STATE_DEFAULT);
            b->vertexStates.shrink_to_fit();
        } catch (const std::bad_alloc&) {
            b->vertexStates = {};
            ok = false;
        }
    }
    return ok;
}

Affine3x4 boxToWorld(const Affine3x4& frame, const Vec3f& halfSize) {
    Affine3x4 m = frame;
    scaleAxes(m, halfSize);
    return m;
}

Affine3x4 worldToUnitBox(const Affine3x4& frame, const Vec3f& halfSize) {
    Affine3x4 m = frame;
    rigidInverse(m);
    // Row r, translation included, is divided by half-size r: with half-size 2, a point 2 units
    // along that axis comes out at 1. The half-sizes must not be zero.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] /= halfSize[r];
    return m;
}

bool SkinData::rebuildBoxMatrices(bool bind, bool current) {
    size_t n = bones.size();
    try {
        // Both arrays take the bone count whatever the flags say; an array whose flag is false is
        // not recomputed.
        bindBoxInverses.resize(n);
        currentBoxMatrices.resize(n);
    } catch (const std::bad_alloc&) {
        bindBoxInverses = {};
        currentBoxMatrices = {};
        return false;
    }
    Affine3x4 identity;
    affineIdentity(identity);
    for (size_t i = 0; i < n; ++i) {
        const BoneRecord* b = bones[i].get();
        if (bind) bindBoxInverses[i] = b ? worldToUnitBox(b->bindFrame, b->bindHalfSize) : identity;
        if (current)
            currentBoxMatrices[i] = b ? boxToWorld(b->currentFrame, b->currentHalfSize) : identity;
    }
    return true;
}

void SkinData::destroy() {
    bones.clear();
    bones.shrink_to_fit();
    bindPositions = {};
    stackPositions = {};
    currentBoxMatrices = {};
    bindBoxInverses = {};
    bindTime = UNBOUND_TIME;
}

} // namespace engine
