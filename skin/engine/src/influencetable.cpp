// The influence table's buffer and the blend list's reset.
#include "engine/influencetable.h"

#include <cstring>
#include <new>

namespace engine {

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

} // namespace engine
