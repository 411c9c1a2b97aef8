// The influence table's buffer and the blend list's reset.
#include "engine/influencetable.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace engine {

void BlendList::clear() {
    built = false;
    tableFlagsWritten = false;
    boneCount = vertexCount = 0;
    runs = {};
    narrowBones = false;
    bones8 = {};
    bones = {};
    weights = {};
    counts = {};
}

// Expands the runs to one flag per vertex, so flags needs room for the sum of the run lengths. A
// run of 2 vertices with 3 bones followed by 1 vertex with none gives 1, 1, 0.
void writeDeformedFlags(const BlendList& list, int32_t* flags) {
    for (const BlendRun& run : list.runs) {
        std::fill(flags, flags + run.length, run.count > 0 ? 1 : 0);
        flags += run.length;
    }
}

// Returns null for counts below 1 or when memory runs out. Three bones and ten vertices take 5 *
// 10 + 2 = 52 words, 208 bytes.
std::unique_ptr<InfluenceTable> InfluenceTable::create(int nBones, int nVerts) {
    if (nBones < 1 || nVerts < 1) return nullptr;
    // (boneCount + 2) x vertexCount words plus the two header words.
    size_t words = (size_t(nBones) + 2) * size_t(nVerts) + 2;
    std::unique_ptr<InfluenceTable> t(new (std::nothrow) InfluenceTable);
    if (!t) return nullptr;
    // The trailing parentheses zero the buffer.
    t->buffer.reset(new (std::nothrow) std::byte[words * 4]());
    if (!t->buffer) return nullptr;
    t->bytes = words * 4;
    int32_t header[2] = {nBones, nVerts};
    std::memcpy(t->buffer.get(), header, sizeof header);
    return t;
}

} // namespace engine
