// Skin data records, their queries and changes, and the influence table buffer. Memory running
// out is a result here (a false return or an empty array), never an exception that leaves the
// engine.
#include "engine/skindata.h"

#include <algorithm>
#include <cstring>
#include <new>

BoneRecord::BoneRecord() {
    affineIdentity(bindFrame);
    currentFrame = bindFrame;
}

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
            b->vertexStates.resize(size_t(n), VERTEX_STATE_DEFAULT);
            b->vertexStates.shrink_to_fit();
        } catch (const std::bad_alloc&) {
            b->vertexStates = {};
            ok = false;
        }
    }
    return ok;
}

Affine34 boxToWorld(const Affine34& frame, const Point3& halfSize) {
    Affine34 m = frame;
    scaleAxes(m, halfSize);
    return m;
}

Affine34 worldToUnitBox(const Affine34& frame, const Point3& halfSize) {
    Affine34 m = frame;
    rigidInverse(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] /= halfSize[r];
    return m;
}

bool SkinData::rebuildBoxMatrices(bool bind, bool current) {
    size_t n = bones.size();
    try {
        bindBoxInverses.resize(n);
        currentBoxMatrices.resize(n);
    } catch (const std::bad_alloc&) {
        bindBoxInverses = {};
        currentBoxMatrices = {};
        return false;
    }
    Affine34 identity;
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

// ---- Vertex state bytes
// --------------------------------------------------------------------------

static bool growStates(BoneRecord& bone, int v) {
    if (v < 0) return false;
    if (size_t(v) < bone.vertexStates.size()) return true;
    try {
        bone.vertexStates.resize(size_t(v) + 1, VERTEX_STATE_DEFAULT);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool setVertexIncluded(BoneRecord& bone, int v, bool included) {
    if (!growStates(bone, v)) return false;
    uint8_t& s = bone.vertexStates[size_t(v)];
    s = included ? uint8_t(s | VERTEX_INCLUDED) : uint8_t(s & FORCED_WEIGHT_MASK);
    return true;
}

bool setForcedWeight(BoneRecord& bone, int v, int percent) {
    if (!growStates(bone, v)) return false;
    uint8_t& s = bone.vertexStates[size_t(v)];
    s = uint8_t((s & VERTEX_INCLUDED) | (percent & FORCED_WEIGHT_MASK));
    return true;
}

void copyBoneSettings(const BoneRecord& from, BoneRecord& to) {
    if (&from == &to) {
        to.node = nullptr;
        return;
    }
    to.node = nullptr;
    to.vertexStates = {};
    to.flags = from.flags;
    to.kind = from.kind;
    to.savedColor = from.savedColor;
    to.falloff = from.falloff;
    to.falloffDistance = from.falloffDistance;
    to.strength = from.strength;
    to.bindFrame = from.bindFrame;
    to.bindHalfSize = from.bindHalfSize;
    to.boneBindTM = from.boneBindTM;
    try {
        to.vertexStates = from.vertexStates;
    } catch (const std::bad_alloc&) {
        to.vertexStates = {}; // reads as included, not forced
    }
}

// ---- Influence table
// -----------------------------------------------------------------------------

void BlendList::clear() {
    built = false;
    boneCount = vertexCount = 0;
    offsets = {};
    entries = {};
    deformed = {};
}

std::unique_ptr<InfluenceTable> InfluenceTable::create(int nBones, int nVerts) {
    if (nBones < 1 || nVerts < 1) return nullptr;
    // (boneCount + 2) x vertexCount words plus the two header words.
    size_t words = (size_t(nBones) + 2) * size_t(nVerts) + 2;
    std::unique_ptr<InfluenceTable> t(new (std::nothrow) InfluenceTable);
    if (!t) return nullptr;
    t->buffer.reset(new (std::nothrow) std::byte[words * 4]());
    if (!t->buffer) return nullptr;
    t->bytes = words * 4;
    int32_t header[2] = {nBones, nVerts};
    std::memcpy(t->buffer.get(), header, sizeof header);
    return t;
}
