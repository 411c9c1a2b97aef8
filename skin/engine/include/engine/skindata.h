// The skin data: the bone list with each bone's settings and boxes, the vertex positions
// captured at binding, the per-bone, per-vertex state bytes, and the stored form of all of it
// inside the modifier's scene chunk. Also the influence table that caches the weights.
//
// All positions are world space. A box is a frame (Affine34 with unit axis columns, origin =
// box centre) and a half-size per frame axis.
#pragma once

#include "foundation/vecmath.h"
#include "host/hostmath.h"
#include "host/iosave.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class INode;

// ---- Constants
// -----------------------------------------------------------------------------------

// Vertex state byte: bit 7 lets the bone influence the vertex; bits 0..6 hold a forced weight
// in percent (0 = none). A byte that is not stored reads as VERTEX_STATE_DEFAULT.
constexpr uint8_t VERTEX_INCLUDED = 0x80;
constexpr uint8_t FORCED_WEIGHT_MASK = 0x7F;
constexpr uint8_t VERTEX_STATE_DEFAULT = VERTEX_INCLUDED;

// Bone flags (and the modifier's vertex flags): bit 31 selected, bits 0..30 named sets.
constexpr uint32_t SELECTED_FLAG = 0x80000000u;

// The host's minus-infinity time: skin data with this bind time is not bound.
constexpr TimeValue UNBOUND_TIME = TIME_NegInfinity;

// Format words of the stored form; older scenes start directly with the bone count / flags.
constexpr int32_t SKIN_DATA_FORMAT = 100001;
constexpr int32_t BONE_RECORD_FORMAT = 10001;

// Engine thresholds.
constexpr double ZERO_SUM = 1e-12;             // smallest length or sum treated as non-zero
constexpr float SMALLEST_BIND_FALLOFF = 1e-6f; // smallest falloff fraction at binding
constexpr float DEFAULT_HALF_SIZE = 1e-8f;     // default half-size and minimum width

constexpr uint32_t DEFAULT_BONE_COLOR = 0x00FF0000;

// How a bone's box is derived from its node.
enum BoneKind : int32_t {
    BONE_NONE = 0,     // no box
    BONE_GEOMETRY = 1, // geometric object: its bounding box
    BONE_LINK = 2,     // the host's bone object linked to a parent bone: along the link
    BONE_BIPED = 3,    // biped part: its bounding box
};

// A matrix never set: all zero with the flags word 0 (what an older scene leaves in the
// bind-time transforms).
inline Matrix3 unsetMatrix() {
    Matrix3 m(FALSE);
    m.SetIdentFlags(0);
    return m;
}

// ---- Records
// -------------------------------------------------------------------------------------

struct BoneRecord {
    INode* node = nullptr; // not owned; held as a modifier reference
    uint32_t flags = 0;    // bit 31 selected, bits 0..30 named bone sets
    int32_t kind = BONE_NONE;
    uint32_t savedColor = DEFAULT_BONE_COLOR; // the node's own wireframe colour, 0x00BBGGRR
    float falloff = 1.0f;                     // fraction ("Falloff, %" / 100)
    float falloffDistance = 1.0f;             // world units
    float strength = 1.0f;
    Affine34 bindFrame;
    Point3 bindHalfSize{DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE};
    Matrix3 boneBindTM; // identity
    Affine34 currentFrame;
    Point3 currentHalfSize{DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE, DEFAULT_HALF_SIZE};
    std::vector<uint8_t> vertexStates; // one byte per bound vertex; may be shorter

    BoneRecord();
    int32_t vertexStateCount() const { return int32_t(vertexStates.size()); }
    bool selected() const { return (flags & SELECTED_FLAG) != 0; }
    Box bindBox() const { return Box{bindFrame, bindHalfSize}; }
    Box currentBox() const { return Box{currentFrame, currentHalfSize}; }
    void setBindBox(const Box& b) { bindFrame = b.frame, bindHalfSize = b.halfSize; }
    void setCurrentBox(const Box& b) { currentFrame = b.frame, currentHalfSize = b.halfSize; }
};

struct SkinData {
    std::vector<std::unique_ptr<BoneRecord>> bones; // bone i is reference i+1; entries may be empty
    std::vector<Point3> bindPositions;              // world positions at binding
    std::vector<Point3> stackPositions; // incoming world positions ("UseStack"); not stored
    TimeValue bindTime = UNBOUND_TIME;
    std::vector<Affine34> currentBoxMatrices; // unit box -> world, current pose
    std::vector<Affine34> bindBoxInverses;    // world -> unit box, at binding
    Matrix3 bindNodeTM = unsetMatrix();       // bound node's node transform at binding
    Matrix3 bindObjectTM = unsetMatrix();     // bound node's object transform at binding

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

// ---- Vertex state bytes
// --------------------------------------------------------------------------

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

// Unit box -> world for a box: the frame with axis column c multiplied by halfSize[c].
Affine34 boxToWorld(const Affine34& frame, const Point3& halfSize);
// World -> unit box: the rigid inverse of the frame with row r divided by halfSize[r].
Affine34 worldToUnitBox(const Affine34& frame, const Point3& halfSize);

// ---- Stored form
// ---------------------------------------------------------------------------------

// Writes the skin data field by field (format word 100001, bone records with format word
// 10001, vertices, bind time, bind object and node transforms). The first error of the
// stream is returned at once.
IOResult saveSkinData(const SkinData& data, ISave* isave);
IOResult saveBoneRecord(const BoneRecord& bone, ISave* isave);
// Reads either form into `data` (which should be empty): a first word of 100001 or more is
// the format word, else it is the bone count of the older form (which has no bind-time
// transforms and no boneBindTM). A stream error is returned at once, leaving what was read;
// memory running out gives IO_ERROR. A bound result gets its bind box inverses.
IOResult loadSkinData(SkinData& data, ILoad* iload);
IOResult loadBoneRecord(BoneRecord& bone, ILoad* iload);

// ---- Influence table
// -----------------------------------------------------------------------------

// The per-vertex list of bones that move a vertex, built from the weights for one deformation
// threshold: the bones whose weight is above the threshold, with the weights already divided
// by their sum, and the vertex's deformed flag. A frame blends over this list instead of the
// whole dense table.
struct BlendEntry {
    uint32_t bone;
    float weight;
};
static_assert(sizeof(BlendEntry) == 8);

struct BlendList {
    bool built = false;
    float threshold = 0.0f; // the threshold it was built for
    int32_t boneCount = 0;
    int32_t vertexCount = 0;
    std::vector<uint32_t> offsets;   // vertexCount + 1; entries of v are [offsets[v], offsets[v+1])
    std::vector<BlendEntry> entries; // bone and renormalised weight
    std::vector<int32_t> deformed;   // 1 where the vertex gets a new position

    bool matches(int nBones, int nVerts, float t) const {
        return built && boneCount == nBones && vertexCount == nVerts && threshold == t;
    }
    void clear();
};

// The cached weights, one allocation of (boneCount + 2) x vertexCount x 4 + 8 bytes laid out
// as: int32 boneCount, int32 vertexCount, float32 weights[vertexCount][boneCount] (row per
// vertex), uint32 colours[vertexCount] (0x00BBGGRR), int32 deformed[vertexCount]. The blend
// list built from it lives beside it and goes with it.
class InfluenceTable {
public:
    // A zero-filled table with the header set; none when the counts are below 1 or memory ran
    // out.
    static std::unique_ptr<InfluenceTable> create(int nBones, int nVerts);

    int32_t boneCount() const { return header()[0]; }
    int32_t vertexCount() const { return header()[1]; }
    bool matches(int nBones, int nVerts) const {
        return boneCount() == nBones && vertexCount() == nVerts;
    }
    float* weights() { return reinterpret_cast<float*>(buffer.get() + HEADER_BYTES); }
    const float* weights() const {
        return reinterpret_cast<const float*>(buffer.get() + HEADER_BYTES);
    }
    float* row(int v) { return weights() + size_t(v) * size_t(boneCount()); }
    const float* row(int v) const { return weights() + size_t(v) * size_t(boneCount()); }
    float weight(int v, int b) const { return row(v)[b]; }
    uint32_t* colors() { return reinterpret_cast<uint32_t*>(weights() + weightCount()); }
    const uint32_t* colors() const {
        return reinterpret_cast<const uint32_t*>(weights() + weightCount());
    }
    int32_t* deformed() { return reinterpret_cast<int32_t*>(colors() + vertexCount()); }
    const int32_t* deformed() const {
        return reinterpret_cast<const int32_t*>(colors() + vertexCount());
    }
    // The whole buffer, header first, and its size in bytes.
    const void* data() const { return buffer.get(); }
    void* data() { return buffer.get(); }
    size_t byteSize() const { return bytes; }

    BlendList blendList;

private:
    InfluenceTable() = default;
    const int32_t* header() const { return reinterpret_cast<const int32_t*>(buffer.get()); }
    size_t weightCount() const { return size_t(boneCount()) * size_t(vertexCount()); }

    static constexpr size_t HEADER_BYTES = 8;
    // Raw storage (its parts are created implicitly); every part is 4-byte aligned.
    std::unique_ptr<std::byte[]> buffer;
    size_t bytes = 0;
};
