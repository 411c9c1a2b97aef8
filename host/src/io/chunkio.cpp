// Chunk streams in memory. A chunk is written as its header with a zero length, then its
// content; ending it patches the length (and the container bit when it holds only sub-chunks).
// The loader keeps a stack of open chunks, each a content range, and never reads outside the
// innermost one.
#include "host/iosave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Stored low byte first whatever the machine's byte order: 0x1234 becomes 34 12, which getU16
// reads back.
void putU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint16_t getU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// ---- ChunkSaver ---------------------------------------------------------------------------------

ChunkSaver::ChunkSaver() = default;
ChunkSaver::~ChunkSaver() = default;

void ChunkSaver::BeginChunk(USHORT id) {
    if (!open.empty()) open.back().hasChildren = true;
    // The start offset is taken before the header goes in, so EndChunk can find the length field
    // at start + 2 and count the header as part of the length.
    open.push_back({bytes.size(), false, false});
    uint8_t header[CHUNK_HEADER_SIZE];
    putU16(header, id);
    putU32(header + 2, 0);
    bytes.insert(bytes.end(), header, header + CHUNK_HEADER_SIZE);
}

void ChunkSaver::EndChunk() {
    if (open.empty()) {
        good = false; // an unbalanced EndChunk is the writer's fault; the stream is suspect
        return;
    }
    // Chunks close innermost first. The length covers header and content, so an empty chunk gets
    // CHUNK_HEADER_SIZE, the smallest length OpenChunk and checkRange accept.
    Pending c = open.back();
    open.pop_back();
    size_t length = bytes.size() - c.start;
    if (length > CHUNK_LENGTH_MASK) {
        good = false;
        length = CHUNK_LENGTH_MASK;
    }
    uint32_t word = uint32_t(length);
    // A chunk that mixes raw data with sub-chunks stays unmarked, because checkRange walks a
    // marked chunk's whole content as headers and would trip over the raw bytes.
    if (c.hasChildren && !c.hasData) word |= CHUNK_CONTAINER_BIT;
    putU32(bytes.data() + c.start + 2, word);
}

IOResult ChunkSaver::append(const void* buf, ULONG nbytes, bool asChunks, ULONG* nwrit) {
    // Each call counts, even one that fails or writes nothing. With failAfter at 2, calls 0 and 1
    // can pass and later ones fail; a negative value turns this off. A failed call leaves the
    // bytes unchanged but clears `good`.
    int index = writes++;
    if (nwrit) *nwrit = 0;
    if ((failAfter >= 0 && index >= failAfter) || bytes.size() + nbytes > CHUNK_LENGTH_MASK ||
        (nbytes > 0 && !buf)) {
        good = false;
        return IO_ERROR;
    }
    // An empty write succeeds without marking the open chunk, so it cannot cost a container its
    // bit.
    if (nbytes > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(buf);
        bytes.insert(bytes.end(), p, p + nbytes);
        if (open.empty())
            looseData = looseData || !asChunks;
        else if (asChunks)
            open.back().hasChildren = true;
        else
            open.back().hasData = true;
    }
    if (nwrit) *nwrit = nbytes;
    return IO_OK;
}

IOResult ChunkSaver::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
    return append(buf, nbytes, false, nwrit);
}

// The caller vouches that the bytes are whole chunks; they are not parsed here. They count as
// sub-chunks, so the enclosing chunk can still get the container bit.
IOResult ChunkSaver::WriteChunks(const void* buf, ULONG nbytes) {
    return append(buf, nbytes, true, nullptr);
}

IOResult ChunkSaver::WriteCString(const char* str) {
    const char* s = str ? str : "";
    // The closing zero is written too: "ab" takes 3 bytes, and a null pointer takes 1, the same as
    // an empty string.
    ULONG n = ULONG(std::strlen(s) + 1), written = 0;
    return Write(s, n, &written);
}

// ---- ChunkLoader --------------------------------------------------------------------------------

ChunkLoader::ChunkLoader(const uint8_t* d, size_t size) : data(d, d + (d ? size : 0)) {}
ChunkLoader::~ChunkLoader() = default;

// The subtraction cannot wrap as long as `pos` stays within the innermost range, which is why
// OpenChunk and Read check against this value before they advance.
size_t ChunkLoader::Remaining() const {
    size_t end = open.empty() ? data.size() : open.back().end;
    return end - pos;
}

IOResult ChunkLoader::OpenChunk() {
    size_t left = Remaining();
    // Running out of siblings is the normal end of a loop over chunks, so it gets its own result,
    // apart from the damaged header cases below. In all of them `pos` stays put.
    if (left == 0) return IO_END;
    if (left < CHUNK_HEADER_SIZE) return IO_ERROR;
    const uint8_t* h = data.data() + pos;
    uint32_t word = getU32(h + 2);
    size_t length = word & CHUNK_LENGTH_MASK;
    // The length counts from the header's first byte, as does `left`, so this keeps a child inside
    // its parent. With 20 bytes left, a length of 21 is refused.
    if (length < CHUNK_HEADER_SIZE || length > left) return IO_ERROR;
    open.push_back(
        {getU16(h), (word & CHUNK_CONTAINER_BIT) != 0, pos + CHUNK_HEADER_SIZE, pos + length});
    pos += CHUNK_HEADER_SIZE;
    return IO_OK;
}

USHORT ChunkLoader::CurChunkID() {
    return open.empty() ? 0 : open.back().id;
}

ULONG ChunkLoader::CurChunkLength() {
    return open.empty() ? 0 : ULONG(open.back().end - open.back().start);
}

IOResult ChunkLoader::CloseChunk() {
    if (int(open.size()) <= floor) return IO_ERROR;
    // Jumping to the end skips whatever was not read, so a reader may ignore content or sub-chunks
    // it does not know.
    pos = open.back().end;
    open.pop_back();
    return IO_OK;
}

// Chunks at or below this depth cannot be closed: with a floor of 2, CloseChunk fails until a
// third chunk is open. The old value is returned so that the caller can put it back.
int ChunkLoader::SetFloor(int depth) {
    int old = floor;
    floor = std::max(0, depth);
    return old;
}

IOResult ChunkLoader::Read(void* buf, ULONG nbytes, ULONG* nread) {
    if (nread) *nread = 0;
    // A read is all or nothing: asking for more than is left copies nothing and leaves `pos` where
    // it was.
    if (nbytes > Remaining()) return IO_ERROR;
    if (nbytes > 0) {
        if (!buf) return IO_ERROR;
        std::memcpy(buf, data.data() + pos, nbytes);
        pos += nbytes;
    }
    if (nread) *nread = nbytes;
    return IO_OK;
}

IOResult ChunkLoader::ReadCStringChunk(char** buf) {
    if (buf) *buf = nullptr;
    if (open.empty() || !buf) return IO_ERROR;
    size_t n = Remaining();
    const char* src = reinterpret_cast<const char*>(data.data() + pos);
    size_t len = strnlen(src, n); // text stops at its zero or at the chunk's end
    auto text = std::make_unique<char[]>(len + 1);
    std::memcpy(text.get(), src, len);
    text[len] = 0;
    // The whole rest of the chunk is consumed, including the zero and anything after it.
    pos += n;
    *buf = text.get();
    // The loader keeps ownership, so the caller must not free the text. Moving the pointer, or
    // growing the list, leaves the characters where they are and `*buf` stays valid.
    strings.push_back(std::move(text));
    return IO_OK;
}

// The loader takes ownership and destroys the callback once its round is over.
void ChunkLoader::RegisterPostLoadCallback(PostLoadCallback* cb) {
    if (cb) callbacks.emplace_back(cb);
}

void ChunkLoader::RunPostLoad() {
    // A callback may register further ones; they run in a later round.
    while (!callbacks.empty()) {
        std::vector<std::unique_ptr<PostLoadCallback>> round;
        // Swapping the list out keeps the loop below valid when a callback registers another one,
        // since that lands in the emptied `callbacks`.
        round.swap(callbacks);
        // Lower priorities run first, and equal ones in the order they were registered. Priority
        // counts only within a round.
        std::stable_sort(round.begin(), round.end(), [](const auto& a, const auto& b) {
            return a->Priority() < b->Priority();
        });
        for (auto& cb : round) cb->proc(this);
    }
}

// ---- Checking a chunk tree ----------------------------------------------------------------------

namespace {

bool checkRange(const uint8_t* data, size_t begin, size_t end, int depth, std::string* why) {
    char line[160];
    if (depth > 64) {
        if (why) {
            std::snprintf(line, sizeof line, "chunks nested too deep at offset %zu", begin);
            *why = line;
        }
        return false;
    }
    size_t pos = begin;
    while (pos < end) {
        if (end - pos < CHUNK_HEADER_SIZE) {
            if (why) {
                std::snprintf(line, sizeof line, "incomplete chunk header at offset %zu", pos);
                *why = line;
            }
            return false;
        }
        uint32_t word = getU32(data + pos + 2);
        size_t length = word & CHUNK_LENGTH_MASK;
        // The lower bound also guarantees that `pos` advances, so a zero length cannot loop
        // forever.
        if (length < CHUNK_HEADER_SIZE || length > end - pos) {
            if (why) {
                std::snprintf(line, sizeof line,
                              "chunk 0x%04X at offset %zu has a bad length %zu (%zu bytes left)",
                              unsigned(getU16(data + pos)), pos, length, end - pos);
                *why = line;
            }
            return false;
        }
        // Only marked containers are entered; other content is opaque. The child range ends with
        // its parent, and the innermost failure keeps its own message in `why`.
        if ((word & CHUNK_CONTAINER_BIT) &&
            !checkRange(data, pos + CHUNK_HEADER_SIZE, pos + length, depth + 1, why))
            return false;
        pos += length;
    }
    return true;
}

} // namespace

bool CheckChunkTree(const uint8_t* data, size_t size, std::string* why) {
    // A null pointer with size 0 passes as an empty tree.
    if (!data && size > 0) {
        if (why) *why = "no data";
        return false;
    }
    return checkRange(data, 0, size, 0, why);
}
