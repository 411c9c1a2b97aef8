// A saved scene file opened at its fields, for tests that damage one field: object k's
// reference i, its class, a node's handle, the header's times. bytes() gives the file back with
// its checksum made right again, so that only the loader's own checks stand between the damage
// and the scene.
#pragma once

#include "host/iosave.h"
#include "host/scenefile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sceneedit {

inline uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A saved scene opened at its fields; bytes() gives it back with a correct checksum.
class SceneEdit {
public:
    explicit SceneEdit(std::vector<uint8_t> saved) : b(std::move(saved)) {
        Chunk scene = chunkAt(0);
        for (const Chunk& c : children(scene)) {
            if (c.id == SCENEFILE_HEADER) header = c.start;
            if (c.id == SCENEFILE_OBJECTS)
                for (const Chunk& o : children(c)) objects.push_back(o);
        }
    }

    // The index of the nth object whose class has this name.
    int object(const std::string& className, int nth = 0) const {
        for (size_t k = 0; k < objects.size(); ++k) {
            const Chunk cls = part(int(k), SCENEFILE_CLASS);
            if (reinterpret_cast<const char*>(&b[cls.start + 12]) == className && nth-- == 0)
                return int(k);
        }
        ADD_FAILURE() << "no object of class " << className;
        return -1;
    }
    int32_t ref(int k, int i) const { return get(part(k, SCENEFILE_REFS).start + 4 + 4 * i); }
    void setRef(int k, int i, int32_t target) {
        put(part(k, SCENEFILE_REFS).start + 4 + 4 * i, target);
    }
    void setClassA(int k, uint32_t a) { put(part(k, SCENEFILE_CLASS).start + 4, int32_t(a)); }
    uint32_t handle(int k) const { return uint32_t(get(part(k, SCENEFILE_NODE).start)); }
    void setHandle(int k, uint32_t h) { put(part(k, SCENEFILE_NODE).start, int32_t(h)); }
    // Header fields after the magic and the version: 0 ticks per frame, 1 and 2 the range, 3
    // the time.
    void setHeader(int field, int32_t v) { put(header + 12 + 4 * size_t(field), v); }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = b;
        const size_t sceneSize = chunkAt(0).end;
        const uint32_t c = crc32(out.data(), sceneSize);
        std::memcpy(&out[sceneSize + CHUNK_HEADER_SIZE], &c, 4);
        return out;
    }

private:
    struct Chunk {
        USHORT id;
        size_t start, end; // content
    };
    Chunk chunkAt(size_t at) const {
        uint16_t id;
        uint32_t word;
        std::memcpy(&id, &b[at], 2);
        std::memcpy(&word, &b[at + 2], 4);
        return {id, at + CHUNK_HEADER_SIZE, at + (word & CHUNK_LENGTH_MASK)};
    }
    std::vector<Chunk> children(const Chunk& c) const {
        std::vector<Chunk> out;
        for (size_t at = c.start; at < c.end; at = out.back().end) out.push_back(chunkAt(at));
        return out;
    }
    Chunk part(int k, USHORT id) const {
        for (const Chunk& c : children(objects.at(size_t(k))))
            if (c.id == id) return c;
        ADD_FAILURE() << "object " << k << " has no chunk " << id;
        return {0, 0, 0};
    }
    int32_t get(size_t at) const {
        int32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    void put(size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

    std::vector<uint8_t> b;
    size_t header = 0;
    std::vector<Chunk> objects;
};

} // namespace sceneedit
