// A scene file's bytes with their checksum made right, for the fuzz targets (zlib's CRC-32 is
// the file's).
#pragma once

#include "host/iosave.h"
#include "host/scenefile.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

// The bytes with the check chunk after the scene chunk (when there is one) holding the CRC-32
// of the scene chunk as it stands.
inline std::vector<uint8_t> withChecksum(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    ChunkLoader scene(data, size);
    if (scene.OpenChunk() != IO_OK) return bytes;
    const size_t end = CHUNK_HEADER_SIZE + scene.CurChunkLength();
    if (end > size) return bytes;
    ChunkLoader check(data + end, size - end);
    if (check.OpenChunk() != IO_OK || check.CurChunkID() != SCENEFILE_CHECK ||
        check.CurChunkLength() < 4)
        return bytes;
    const uint32_t crc = uint32_t(crc32(0, data, uInt(end)));
    for (size_t i = 0; i < 4; ++i) bytes[end + CHUNK_HEADER_SIZE + i] = uint8_t(crc >> (8 * i));
    return bytes;
}
