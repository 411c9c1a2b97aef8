// Bone records: their default boxes, the per-vertex state bytes and the copy of a bone's
// settings. Memory running out is a false return, never an exception that leaves the engine.
#include "engine/bone.h"

#include <new>

namespace engine {

BoneRecord::BoneRecord() {
    affineIdentity(bindFrame);
    currentFrame = bindFrame;
}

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

} // namespace engine
