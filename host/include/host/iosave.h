// Chunked save and load streams. A chunk is a 16-bit ID, a 32-bit length (header included,
// little-endian) and either data or sub-chunks.
#pragma once

#include "host/wintypes.h"

#include <cstdint>
#include <memory>
#include <vector>

enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };

class ILoad;

// Called once the whole scene has been read (parameter-block conversion, reference fix-ups).
class PostLoadCallback {
public:
    virtual ~PostLoadCallback() = default;
    virtual void proc(ILoad* iload) = 0;
    virtual int Priority() { return 5; } // 0 runs first
};

class ISave {
public:
    virtual ~ISave() = default;
    virtual void BeginChunk(USHORT id) = 0;
    virtual void EndChunk() = 0;
    virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) = 0;
    virtual IOResult WriteCString(const char* str) = 0; // bytes and a terminating zero
};

class ILoad {
public:
    virtual ~ILoad() = default;
    // Opens the next chunk inside the current one; IO_END when there is none left.
    virtual IOResult OpenChunk() = 0;
    virtual USHORT CurChunkID() = 0;
    virtual ULONG CurChunkLength() = 0; // bytes of content, header excluded
    virtual IOResult CloseChunk() = 0;  // skips what is left of the current chunk
    // Reads exactly nbytes from the current chunk; IO_ERROR when fewer are left.
    virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
    virtual IOResult ReadCStringChunk(char** buf) = 0; // the rest of the chunk as text
    virtual void RegisterPostLoadCallback(PostLoadCallback* cb) = 0; // takes ownership
};

// A save stream into memory.
class ChunkSaver : public ISave {
public:
    ChunkSaver();
    ~ChunkSaver() override;
    void BeginChunk(USHORT id) override;
    void EndChunk() override;
    IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override;
    IOResult WriteCString(const char* str) override;
    // Bytes written so far; every chunk must be ended.
    const std::vector<uint8_t>& Bytes() const { return bytes; }
    // Makes the next Write (counting from 0) fail, for tests of error paths; -1 never.
    void FailAfterWrites(int n) { failAfter = n; }

private:
    std::vector<uint8_t> bytes;
    std::vector<size_t> open;
    int failAfter = -1;
    int writes = 0;
};

// A load stream over bytes in memory (copied). Post-load callbacks are run by RunPostLoad.
class ChunkLoader : public ILoad {
public:
    ChunkLoader(const uint8_t* data, size_t size);
    explicit ChunkLoader(const std::vector<uint8_t>& data) : ChunkLoader(data.data(), data.size()) {}
    ~ChunkLoader() override;
    IOResult OpenChunk() override;
    USHORT CurChunkID() override;
    ULONG CurChunkLength() override;
    IOResult CloseChunk() override;
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
    IOResult ReadCStringChunk(char** buf) override;
    void RegisterPostLoadCallback(PostLoadCallback* cb) override;
    void RunPostLoad(); // in priority order, then frees them

private:
    struct Open {
        USHORT id;
        size_t start, end; // content range
    };
    std::vector<uint8_t> data;
    std::vector<Open> open;
    size_t pos = 0;
    std::vector<std::unique_ptr<PostLoadCallback>> callbacks;
    std::vector<char*> strings;
};
