// The stored form of the skin data inside the modifier's scene chunk: the bytes, field by field,
// little-endian. Format words 100001 (skin data) and 10001 (bone record) open the current form;
// an older scene starts directly with the bone count (bone flags) and has no bind-time
// transforms and no boneBindTM.
//
// The bytes go through a writer and come from a reader that the caller supplies (the adapter's
// scene chunk streams, engine/storedio.h). A stream that fails stops the writing or reading at
// once and keeps its own error to report.
#pragma once

#include "engine/skindata.h"

#include <cstddef>
#include <cstdint>

namespace engine {

constexpr int32_t SKIN_DATA_FORMAT = 100001;
constexpr int32_t BONE_RECORD_FORMAT = 10001;

class StoredWriter {
public:
    // All n bytes written; false when the stream failed.
    virtual bool write(const void* bytes, size_t n) = 0;

protected:
    ~StoredWriter() = default;
};

class StoredReader {
public:
    // All n bytes read; false when the stream failed or holds fewer.
    virtual bool read(void* bytes, size_t n) = 0;

protected:
    ~StoredReader() = default;
};

// Writes the skin data (format word, bone records, vertices, bind time, bind object and node
// transforms); false at the first failed write.
bool writeSkinData(const SkinData& data, StoredWriter& out);
bool writeBoneRecord(const BoneRecord& bone, StoredWriter& out);
// Reads either form into `data` (which should be empty). False at the first failed read,
// leaving what was read, or when memory ran out (the stream then has no error of its own). A
// bound result gets its bind box inverses. Arrays whose length comes from the stream are read
// in pieces, each allocated only once the previous one arrived, so a damaged count cannot make
// the reader claim more memory than the stream holds.
bool readSkinData(SkinData& data, StoredReader& in);
bool readBoneRecord(BoneRecord& bone, StoredReader& in);

} // namespace engine
