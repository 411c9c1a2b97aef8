// Moving bound vertices with their bones. A bone carries a point from world to the unit cube of
// its bind box (the bind box inverse) and from there to world through its current box (the
// current box matrix); a vertex goes to the weighted average of where its bones carry it, the
// weights above the deformation threshold renormalised by their own sum. A vertex that no bone
// moves keeps the position it had in the target and its deformed flag is 0.
#pragma once

#include "engine/influencetable.h"
#include "engine/simd.h"
#include "engine/skindata.h"

#include <cstdint>

namespace engine {

class BoneMatrices;

// The dense blend over a whole weight table [nVerts][nBones], written plainly: for every vertex
// and every bone whose weight is above the threshold, the two-step transform. Strides are in
// floats (3 for packed points). deformedFlags may be null.
void blendVertices(int nVerts, int nBones, const float* source, int sourceStride, float* target,
                   int targetStride, const Affine3x4* bindBoxInverses,
                   const Affine3x4* currentBoxMatrices, const float* weights,
                   int32_t* deformedFlags, float threshold);

// One frame's blend over a blend list (built for the threshold wanted) with each bone's
// premultiplied matrix (current box matrix times bind box inverse, BoneMatrices layout): per
// vertex the weighted matrices are summed and the point transformed once; a vertex the list
// does not deform is not written. Never allocates.
struct BlendJob {
    int vertexCount = 0;
    const float* source = nullptr; // [vertexCount * sourceStride]
    int sourceStride = 3;
    float* target = nullptr; // [vertexCount * targetStride]; the source or apart from it
    int targetStride = 3;
    const BlendList* list = nullptr;     // built for vertexCount vertices
    const float* boneMatrices = nullptr; // 16 floats per bone, 64-byte aligned
    int boneCount = 0;                   // matrices available (at least the list's bones)
    // [vertexCount], may be null: 1 where the list deforms the vertex. They change only with
    // the list, so the deformation leaves them to currentBlendList.
    int32_t* deformedFlags = nullptr;
    SimdLevel simd = SimdLevel::best;

    bool validate() const;
    bool run() const; // false when the job does not validate
};

// Premultiplied matrix b of every bone from the two box-matrix arrays. False when memory ran
// out.
bool premultiplyBoneMatrices(BoneMatrices& out, const Affine3x4* currentBoxMatrices,
                             const Affine3x4* bindBoxInverses, int nBones);

} // namespace engine
