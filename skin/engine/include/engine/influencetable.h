// The influence table that caches the weights of every bone on every bound vertex, and the
// blend list built from it for one deformation threshold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// The per-vertex list of bones that move a vertex, built from the weights for one deformation
// threshold: the bones whose weight is above the threshold, with the weights already divided
// by their sum. A frame blends over this list instead of the whole dense table. It is laid out
// for the frame kernel: runs of consecutive vertices that have the same number of bones, then
// each vertex's bones as 8-bit (up to 256 bones) or 16-bit indices and all its weights but the
// last, which is 1 minus the others (so the weights a frame uses always sum to 1). A vertex of 1
// to 3 bones in a short run is stored with four, its last bone repeated at weight 0 before the
// last (which changes no sum), so that runs stay long where counts change. A vertex with no
// bone (its weights sum to 1e-12 or less) is not deformed. Tables of more than MAX_BLEND_LIST_BONES
// bones have no list and blend densely.
constexpr int MAX_BLEND_LIST_BONES = 65535;

struct BlendRun {
    uint16_t count;  // bones of every vertex of the run; 0: the vertices are not deformed
    uint16_t length; // vertices in the run, at least 1
};
static_assert(sizeof(BlendRun) == 4);

struct BlendList {
    bool built = false;
    float threshold = 0.0f; // the threshold it was built for
    int32_t boneCount = 0;
    int32_t vertexCount = 0;
    std::vector<BlendRun> runs; // covering the vertices in order
    // count per vertex, vertex after vertex (plus padding): in bytes when there are at most
    // 256 bones (narrowBones), else in 16 bits.
    bool narrowBones = false;
    std::vector<uint8_t> bones8;
    std::vector<uint16_t> bones;
    std::vector<float> weights;     // count - 1 per vertex (plus padding)
    std::vector<uint32_t> counts;   // while building: bones per vertex (InfluenceJob::usedCounts)
    bool tableFlagsWritten = false; // the owning table's deformed flags follow this list

    bool matches(int nBones, int nVerts, float t) const {
        return built && boneCount == nBones && vertexCount == nVerts && threshold == t;
    }
    // Bone k of the list, vertex after vertex.
    int bone(size_t k) const { return narrowBones ? bones8[k] : bones[k]; }
    void clear();
};

// Writes 1 for every vertex the list deforms, 0 for the others.
void writeDeformedFlags(const BlendList& list, int32_t* flags);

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

} // namespace engine
