// Weights of every bone on every bound vertex, and the visualisation colour of each vertex.
//
// A bone's raw influence on a point falls off exponentially with the point's distance from the
// surface of the ellipsoid inscribed in the bone's bind box (measured along the ray from the
// box centre), the surface pushed out by a margin of 0.13 x strength x box diameter. Per
// vertex, excluded bones get 0, forced weights take their percentage, computed influences share
// the rest in proportion, a vertex with a single included bone gives it all, and the weights
// sum to 1 (or are all 0 when nothing influences the vertex).
#pragma once

#include "engine/influencetable.h"
#include "engine/simd.h"
#include "engine/skindata.h"

#include <array>
#include <cstdint>
#include <memory>

namespace engine {

struct SkinState;

// Colour targets of computeInfluence.
constexpr int COLOR_BY_SELECTION = -1; // the only selected bone, else the strongest bone
constexpr int COLOR_BY_STRONGEST = -2; // every vertex by its strongest bone

// Raw influence of a bone on a world point: exp(-3.1 d / falloffDistance) for the distance d
// from the grown ellipsoid, 0 beyond 12 / 3.1 falloff distances outside, capped at exp(12)
// inside; a point at the box centre has d = -12. A negative strength acts as 0.
double boneInfluence(const OrientedBox& bindBox, const Vec3f& p, float falloffDistance,
                     float strength);

// The visualisation colours.
struct InfluenceColors {
    uint32_t selectedBonesColor = 0x0000FF;
    uint32_t excludedColor = 0xFFFFFF;
    std::array<uint32_t, 6> gradientColors = {0xFF0000, 0xFFFF00, 0x00FF00,
                                              0x00FFFF, 0x0080FF, 0x0000FF};
};
InfluenceColors influenceColors(const SkinState& state);

// Colour of a weight: excludedColor below -0.5, gradient colour 0 at 0 (and for any other
// negative weight), gradient colour 5 from 1 on, between them four segments of 16 steps
// blending gradient colours 0..4 (k = floor(64 w), segment k / 16, fraction k % 16).
uint32_t gradientColor(const InfluenceColors& colors, float w);
uint32_t gradientColor(const SkinState& state, float w);

// Computes the weights and colours of a block of bound vertices over plain arrays; never
// allocates. Inputs: the bound positions, the bone records (an empty entry neither influences
// nor is included), the colour target and colours. Outputs: weights [vertexCount][boneCount]
// (row per vertex) and colours [vertexCount].
struct InfluenceJob {
    int vertexCount = 0;
    int boneCount = 0;
    const Vec3f* positions = nullptr;                   // [vertexCount]
    const std::unique_ptr<BoneRecord>* bones = nullptr; // [boneCount]
    int colorTarget = COLOR_BY_SELECTION;               // bone index, or one of the two above
    InfluenceColors colors;
    float* weights = nullptr;      // [vertexCount * boneCount]
    uint32_t* colorsOut = nullptr; // [vertexCount]
    SimdLevel simd = SimdLevel::best;
    // Optional: per vertex the number of weights above countThreshold, or 0 when those
    // weights sum to 1e-12 or less (the counts of a blend list, see buildBlendListFromCounts).
    uint32_t* usedCounts = nullptr; // [vertexCount]
    float countThreshold = 0.0f;

    bool validate() const;
    // The vectorised computation. False when the job does not validate.
    bool run() const;
    // The same formula written plainly in double precision, one pair after the other.
    bool runReference() const;
};

// The bone the colours follow for a colour target: the target bone, the only selected bone
// (COLOR_BY_SELECTION with exactly one selected) or -1 for strongest-bone colouring.
int colorBone(const std::unique_ptr<BoneRecord>* bones, int boneCount, int colorTarget);

// Builds the modifier's influence table: nBones < 1 means all bones, nVerts < 1 all vertices.
// Fails (0) without touching the table when there are no bones or skin data or the data is not
// bound for these counts; fails leaving no table when memory runs out. On success the table
// holds the header, weights and colours (deformed flags 0) and its blend list for the current
// tolerance.
int computeInfluence(SkinState& state, int nBones, int nVerts, int colorTarget);

// Builds the blend list of a table for a deformation threshold: per vertex the bones whose
// weight is above it with weights divided by their sum; a vertex is deformed when that sum is
// above 1e-12. False (and an empty list) when memory ran out or there are more than
// MAX_BLEND_LIST_BONES bones.
bool buildBlendList(BlendList& list, const float* weights, int nVerts, int nBones, float threshold);
// The same from counts already made (InfluenceJob::usedCounts written to list.counts after
// prepareBlendList), which saves the counting pass over the weights.
bool prepareBlendList(BlendList& list, int nVerts, int nBones);
bool buildBlendListFromCounts(BlendList& list, const float* weights, int nVerts, int nBones,
                              float threshold);
// The table's list, rebuilt when it was built for another threshold; none when memory ran out
// or the table has too many bones. The table's deformed flags are written from the list the
// first time it is asked for after a build, and stay right until the next build: the frame
// kernel then has no flags to write.
const BlendList* currentBlendList(InfluenceTable& table, float threshold);

} // namespace engine
