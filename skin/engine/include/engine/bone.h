// A bone of the skin: its record (the node as an opaque handle, flags, kind, settings, the bind
// and current boxes, the bone's transform at binding) and its per-vertex state bytes.
#pragma once

#include "engine/geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class INode; // the host's node, never read here

namespace engine {

// Vertex state byte: bit 7 lets the bone influence the vertex; bits 0..6 hold a forced weight
// in percent (0 = none). A byte that is not stored reads as VERTEX_STATE_DEFAULT.
constexpr uint8_t VERTEX_INCLUDED = 0x80;
constexpr uint8_t FORCED_WEIGHT_MASK = 0x7F;
constexpr uint8_t VERTEX_STATE_DEFAULT = VERTEX_INCLUDED;

// Bone flags (and the modifier's vertex flags): bit 31 selected, bits 0..30 named sets.
constexpr uint32_t SELECTED_FLAG = 0x80000000u;

constexpr float DEFAULT_HALF_SIZE = 1e-8f; // default half-size and minimum width
constexpr uint32_t DEFAULT_BONE_COLOR = 0x00FF0000;

// How a bone's box is derived from its node.
enum BoneKind : int32_t {
    BONE_NONE = 0,     // no box
    BONE_GEOMETRY = 1, // geometric object: its bounding box
    BONE_LINK = 2,     // the host's bone object linked to a parent bone: along the link
    BONE_BIPED = 3,    // biped part: its bounding box
};

struct BoneRecord {
    INode* node = nullptr; // not owned; held as a modifier reference
    uint32_t flags = 0;    // bit 31 selected, bits 0..30 named bone sets
    int32_t kind = BONE_NONE;
    uint32_t savedColor = DEFAULT_BONE_COLOR; // the node's own wireframe colour, 0x00BBGGRR
    float falloff = 1.0f;                     // fraction ("Falloff, %" / 100)
    float falloffDistance = 1.0f;             // world units
    float strength = 1.0f;
    Affine3x4 bindFrame;
    Vec3f bindHalfSize{DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE};
    Matrix4x3 boneBindTM = identityMatrix();
    Affine3x4 currentFrame;
    Vec3f currentHalfSize{DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE};
    std::vector<uint8_t> vertexStates; // one byte per bound vertex; may be shorter

    BoneRecord();
    int32_t vertexStateCount() const { return int32_t(vertexStates.size()); }
    bool selected() const { return (flags & SELECTED_FLAG) != 0; }
    OrientedBox bindBox() const { return {bindFrame, bindHalfSize}; }
    OrientedBox currentBox() const { return {currentFrame, currentHalfSize}; }
    void setBindBox(const OrientedBox& b) { bindFrame = b.frame, bindHalfSize = b.halfSize; }
    void setCurrentBox(const OrientedBox& b) {
        currentFrame = b.frame, currentHalfSize = b.halfSize;
    }
};

// The state byte of a vertex for a bone: VERTEX_STATE_DEFAULT beyond the stored bytes.
inline uint8_t vertexState(const BoneRecord& bone, int v) {
    return v >= 0 && size_t(v) < bone.vertexStates.size() ? bone.vertexStates[size_t(v)]
                                                          : VERTEX_STATE_DEFAULT;
}
inline bool isIncluded(const BoneRecord& bone, int v) {
    return (vertexState(bone, v) & VERTEX_INCLUDED) != 0;
}
inline int forcedPercent(const BoneRecord& bone, int v) {
    return vertexState(bone, v) & FORCED_WEIGHT_MASK;
}
// Grows the bytes to v + 1 if needed (new bytes VERTEX_STATE_DEFAULT), then sets or clears
// bit 7 keeping the forced weight. False for a negative index or when memory ran out.
bool setVertexIncluded(BoneRecord& bone, int v, bool included);
// Grows as above, keeps bit 7, sets bits 0..6 to percent & 0x7F.
bool setForcedWeight(BoneRecord& bone, int v, int percent);

// Clears `to` (no node, no states), then copies the settings of `from`: flags, kind, saved
// colour, falloff, falloff distance, strength, bind box, boneBindTM and every state byte. The
// node and the current box are not copied.
void copyBoneSettings(const BoneRecord& from, BoneRecord& to);

} // namespace engine
