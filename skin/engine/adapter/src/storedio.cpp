// The stored form through the host's chunk streams: each write and read goes straight to the
// stream, and the stream's own error is what the caller gets.
#include "engine/storedio.h"

namespace engine {

namespace {

class ChunkWriter final : public StoredWriter {
public:
    explicit ChunkWriter(ISave* s) : save(s) {}
    bool write(const void* bytes, size_t n) override {
        ULONG written = 0;
        IOResult r = save->Write(bytes, ULONG(n), &written);
        if (r == IO_OK && written != n) r = IO_ERROR;
        if (r != IO_OK) error = r;
        return r == IO_OK;
    }
    // The stream's error, or IO_ERROR when the writing stopped for another reason.
    IOResult failure() const { return error != IO_OK ? error : IO_ERROR; }

private:
    ISave* save;
    IOResult error = IO_OK;
};

class ChunkReader final : public StoredReader {
public:
    explicit ChunkReader(ILoad* l) : load(l) {}
    bool read(void* bytes, size_t n) override {
        ULONG got = 0;
        IOResult r = load->Read(bytes, ULONG(n), &got);
        if (r == IO_OK && got != n) r = IO_ERROR;
        if (r != IO_OK) error = r;
        return r == IO_OK;
    }
    IOResult failure() const { return error != IO_OK ? error : IO_ERROR; }

private:
    ILoad* load;
    IOResult error = IO_OK;
};

} // namespace

IOResult saveSkinData(const SkinData& data, ISave* isave) {
    ChunkWriter out(isave);
    return writeSkinData(data, out) ? IO_OK : out.failure();
}

IOResult saveBoneRecord(const BoneRecord& bone, ISave* isave) {
    ChunkWriter out(isave);
    return writeBoneRecord(bone, out) ? IO_OK : out.failure();
}

IOResult loadSkinData(SkinData& data, ILoad* iload) {
    ChunkReader in(iload);
    return readSkinData(data, in) ? IO_OK : in.failure();
}

IOResult loadBoneRecord(BoneRecord& bone, ILoad* iload) {
    ChunkReader in(iload);
    return readBoneRecord(bone, in) ? IO_OK : in.failure();
}

} // namespace engine
