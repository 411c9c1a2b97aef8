// Chunked save and load streams. A chunk is a 16-bit ID, a 32-bit length (header included,
// little-endian) and either data or sub-chunks.
#pragma once

#include "host/wintypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };

// Bytes of a chunk header: ID (uint16) then length (uint32), both little-endian.
constexpr ULONG CHUNK_HEADER_SIZE = 6;
// The top bit of a stored length marks a chunk that holds nothing but sub-chunks, so that a
// reader can check the whole tree without knowing the chunk IDs. The length is the low 31 bits.
constexpr ULONG CHUNK_CONTAINER_BIT = 0x80000000u;
constexpr ULONG CHUNK_LENGTH_MASK = 0x7FFFFFFFu;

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
    // The bytes, moved out (the saver is left empty).
    std::vector<uint8_t> TakeBytes() { return std::move(bytes); }
    // Makes Write number n (counting from 0) and every later one fail, for tests of error
    // paths; -1 never.
    void FailAfterWrites(int n) { failAfter = n; }
    // Writes bytes that are themselves whole chunks (a copy kept from a load), so that the
    // enclosing chunk stays marked as holding only sub-chunks. Counts as one Write.
    IOResult WriteChunks(const void* buf, ULONG nbytes);
    // Chunks begun and not yet ended.
    int OpenDepth() const { return int(open.size()); }
    // Whether every write succeeded (a write error, an unbalanced EndChunk or a chunk over
    // 2 GB clears it).
    bool Good() const { return good; }
    // Whether bytes were written outside every chunk (the stream is not a chunk sequence).
    bool HasLooseData() const { return looseData; }

private:
    struct Pending {
        size_t start;     // offset of the header
        bool hasData;     // bytes written directly into this chunk
        bool hasChildren; // sub-chunks begun inside it
    };
    std::vector<uint8_t> bytes;
    std::vector<Pending> open;
    int failAfter = -1;
    int writes = 0;
    bool good = true;
    bool looseData = false;
    IOResult append(const void* buf, ULONG nbytes, bool asChunks, ULONG* nwrit);
};

// A load stream over bytes in memory (copied). Post-load callbacks are run by RunPostLoad.
class ChunkLoader : public ILoad {
public:
    ChunkLoader(const uint8_t* bytes, size_t size);
    explicit ChunkLoader(const std::vector<uint8_t>& bytes)
        : ChunkLoader(bytes.data(), bytes.size()) {}
    ~ChunkLoader() override;
    IOResult OpenChunk() override;
    USHORT CurChunkID() override;
    ULONG CurChunkLength() override;
    IOResult CloseChunk() override;
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
    IOResult ReadCStringChunk(char** buf) override;
    void RegisterPostLoadCallback(PostLoadCallback* cb) override;
    void RunPostLoad(); // in priority order, then frees them

    // Chunks open now.
    int OpenDepth() const { return int(open.size()); }
    // Whether the current chunk was stored as holding only sub-chunks.
    bool CurChunkIsContainer() const { return !open.empty() && open.back().container; }
    // Bytes left in the current chunk (in the whole stream at the top level).
    size_t Remaining() const;
    // Chunks at depth <= floor cannot be closed: a nested reader (an object's Load) stays
    // inside the chunk it was given. Returns the previous floor.
    int SetFloor(int depth);

private:
    struct Open {
        USHORT id;
        bool container;
        size_t start, end; // content range
    };
    std::vector<uint8_t> data;
    std::vector<Open> open;
    size_t pos = 0;
    int floor = 0;
    std::vector<std::unique_ptr<PostLoadCallback>> callbacks;
    std::vector<std::unique_ptr<char[]>> strings;
};

// Checks that bytes form a well-made chunk sequence: every header complete, every length at
// least a header and inside its parent, and every container chunk exactly filled by its
// sub-chunks. On failure `why` (when given) says in one line what is wrong and where.
bool CheckChunkTree(const uint8_t* data, size_t size, std::string* why = nullptr);
