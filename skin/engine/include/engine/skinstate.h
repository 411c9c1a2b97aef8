// The state one skin modifier carries besides the host's own parts of it: the skin data, the
// options, the selection words and named-set names, the cached influence
// table and the lock of the deformation's bone pass. The modifier object owns one SkinState;
// the engine reads and writes it.
#pragma once

#include "engine/influencetable.h"
#include "engine/skindata.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IParamBlock;
class ReferenceTarget;
class INode;

namespace engine {

// Sub-object levels.
constexpr int32_t LEVEL_OBJECT = 0;
constexpr int32_t LEVEL_VERTEX = 1;
constexpr int32_t LEVEL_BONE = 2;

constexpr int NAMED_SET_COUNT = 31;
constexpr int SET_NAME_SIZE = 256;
constexpr int GRADIENT_COLOR_COUNT = 6;

// Option limits.
constexpr float MINIMUM_WIDTH_MIN = 1e-8f;
constexpr float MINIMUM_WIDTH_MAX = 10000.0f;
constexpr int32_t TOLERANCE_MAX = 99;

// A named set's name: a zero-terminated text in a 256-byte buffer, or none.
using SetName = std::unique_ptr<char[]>;

// Premultiplied per-bone matrices of one frame (current box matrix times bind box inverse),
// stored column by column with a zero fourth row so that one matrix fills 64 bytes: floats
// [4c .. 4c+2] hold column c, float 4c+3 is 0. Aligned to 64 bytes.
class BoneMatrices {
public:
    static constexpr int FLOATS = 16;
    // Grows the buffer to n matrices (kept only if large enough); false when memory ran out.
    bool reserve(int n);
    int capacity() const { return cap; }
    float* matrix(int b) { return data.get() + size_t(b) * FLOATS; }
    const float* matrices() const { return data.get(); }
    // Matrix b := current * bindInverse.
    void set(int b, const Affine3x4& current, const Affine3x4& bindInverse);

private:
    struct Free {
        void operator()(float* p) const;
    };
    std::unique_ptr<float[], Free> data;
    int cap = 0;
};

struct SkinState {
    SkinState();
    SkinState(const SkinState&) = delete;
    SkinState& operator=(const SkinState&) = delete;
    ~SkinState();

    IParamBlock* pblock = nullptr;      // reference 0 of the modifier (not owned here)
    ReferenceTarget* owner = nullptr;   // the modifier object: notifications, dependents
    std::unique_ptr<SkinData> skinData; // a new empty one
    std::vector<uint32_t> vertexFlags;  // bit 31 selected, bits 0..30 named vertex sets
    int32_t subObjectLevel = LEVEL_OBJECT;
    std::unique_ptr<InfluenceTable> influenceTable;
    float minimumWidth = 1e-8f;
    int32_t tolerancePercent = 1;
    int32_t visualize = 0;
    int32_t oldBoundingBox = 0;
    int32_t oldBoundingBoxBiped = 1;
    uint32_t selectedBonesColor = 0x0000FF;
    uint32_t backgroundColor = 0xAFAFAF;
    uint32_t excludedColor = 0xFFFFFF;
    std::array<uint32_t, GRADIENT_COLOR_COUNT> gradientColors = {0xFF0000, 0xFFFF00, 0x00FF00,
                                                                 0x00FFFF, 0x0080FF, 0x0000FF};
    std::array<SetName, NAMED_SET_COUNT> vertexSetNames;
    std::array<SetName, NAMED_SET_COUNT> boneSetNames;
    std::mutex evalLock; // held by the deformation's bone pass only

    // Premultiplied bone matrices of the last bone pass (written under evalLock).
    BoneMatrices boneMatrices;

    int32_t vertexFlagCount() const { return int32_t(vertexFlags.size()); }
    void freeInfluenceTable() { influenceTable.reset(); }
    // The table when it exists and was computed for these counts.
    InfluenceTable* currentTable(int nBones, int nVerts) const;
};

// Resizes the vertex flags: words kept up to the old length, new ones 0; n < 1 frees them.
// False (and no words) when memory ran out.
bool resizeVertexFlags(SkinState& state, int n);
// Sizes the vertex flags for use: to the vertex count when the skin data is bound (failing
// when it has fewer than 3 vertices), to 3 words otherwise.
bool prepareVertexFlags(SkinState& state);

// Removes the first bone whose node is `node`: frees the state's influence table, closes the
// gap in the list and rebuilds the bind box inverses. False when no bone has that node.
bool removeBoneByNode(SkinState& state, const INode* node);

// The deformation threshold of the "Tolerance, %" option: tolerance / 100 when it lies strictly
// between 0 and 100, else 0.
float deformThreshold(int tolerancePercent);

} // namespace engine
