// The skin modifier's state record.
#include "engine/skinstate.h"

#include <cstdlib>
#include <new>

namespace engine {

SkinState::SkinState() : skinData(std::make_unique<SkinData>()) {}
SkinState::~SkinState() = default;

// Gives the table only if it fits both counts, else null. The state keeps ownership, and the
// pointer dies when the table is freed, as removeBoneByNode does.
InfluenceTable* SkinState::currentTable(int nBones, int nVerts) const {
    InfluenceTable* t = influenceTable.get();
    return t && t->matches(nBones, nVerts) ? t : nullptr;
}

// Existing flags keep their values and added ones start at 0. A count below 1 empties the list and
// succeeds; running out of memory also empties it but returns false.
bool resizeVertexFlags(SkinState& state, int n) {
    if (n < 1) {
        state.vertexFlags = {};
        return true;
    }
    try {
        state.vertexFlags.resize(size_t(n), 0u);
        state.vertexFlags.shrink_to_fit();
        return true;
    } catch (const std::bad_alloc&) {
        state.vertexFlags = {};
        return false;
    }
}

bool prepareVertexFlags(SkinState& state) {
    const SkinData* d = state.skinData.get();
    if (d && d->isBound(0, 0)) {
        // Fewer than 3 bound vertices fail with the flags left as they were; an unbound skin gets
        // 3 flags.
        if (d->vertexCount() < 3) return false;
        return resizeVertexFlags(state, d->vertexCount());
    }
    return resizeVertexFlags(state, 3);
}

bool removeBoneByNode(SkinState& state, const INode* node) {
    SkinData* data = state.skinData.get();
    if (!data) return false;
    int i = data->indexOfNode(node);
    if (i < 0) return false;
    state.freeInfluenceTable();
    // Must be taken before the erase, which changes the bone count.
    const bool inStep = data->boxMatrixCount() == data->boneCount();
    data->bones.erase(data->bones.begin() + i);
    data->resizeBones(data->boneCount());
    if (inStep) {
        // The others' inverses move down with their bones, as a rebuild would make them again:
        // deleting every bone of a large rig one by one (a scene reset) stays linear.
        data->bindBoxInverses.erase(data->bindBoxInverses.begin() + i);
        // Adjusts the length only; entries are not moved down as the inverses are.
        data->currentBoxMatrices.resize(data->bones.size());
    } else {
        data->rebuildBoxMatrices(true, false);
    }
    return true;
}

// 25 gives 0.25, while 0, negatives and 100 or more give 0.
float deformThreshold(int tolerancePercent) {
    return tolerancePercent > 0 && tolerancePercent < 100 ? float(tolerancePercent * 0.01) : 0.0f;
}

// ---- Premultiplied bone matrices
// -----------------------------------------------------------------

void BoneMatrices::Free::operator()(float* p) const {
    // The block comes from aligned_alloc, so it needs free, not delete.
    std::free(p);
}

// Grows only, and without copying: after growth each matrix must be set again. On failure the old
// block and capacity stay.
bool BoneMatrices::reserve(int n) {
    if (n <= cap) return true;
    size_t bytes = size_t(n) * FLOATS * sizeof(float); // a multiple of 64
    float* p = static_cast<float*>(std::aligned_alloc(64, bytes));
    if (!p) return false;
    data.reset(p);
    cap = n;
    return true;
}

void BoneMatrices::set(int b, const Affine3x4& current, const Affine3x4& bindInverse) {
    Affine3x4 p;
    multiply(current, bindInverse, p);
    float* out = matrix(b);
    // Stored by columns, each padded to four floats: p.m[1][3] lands in out[13]. The padding is 0
    // in the translation column too.
    for (int c = 0; c < 4; ++c) {
        out[4 * c + 0] = p.m[0][c];
        out[4 * c + 1] = p.m[1][c];
        out[4 * c + 2] = p.m[2][c];
        out[4 * c + 3] = 0.0f;
    }
}

} // namespace engine
