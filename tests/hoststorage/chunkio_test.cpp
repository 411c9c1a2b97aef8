// Chunk streams: the stored layout, nesting and its bounds, error paths and post-load order.
#include "host/iosave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The checks are fatal, so the function has to return void, and a failed one leaves only this
// helper while the caller carries on. The value goes out as it lies in memory, so on a
// little-endian machine 0xDDCCBBAA is stored as AA BB CC DD.
void writeU32(ISave& s, uint32_t v) {
    ULONG n = 0;
    ASSERT_EQ(s.Write(&v, 4, &n), IO_OK);
    ASSERT_EQ(n, 4u);
}

// A (0x0101) with 4 data bytes; B (0x0202) holding C (0x0303, one byte) and an empty D (0x0404).
std::vector<uint8_t> sampleStream() {
    ChunkSaver s;
    s.BeginChunk(0x0101);
    writeU32(s, 0xDDCCBBAA);
    s.EndChunk();
    s.BeginChunk(0x0202);
    s.BeginChunk(0x0303);
    uint8_t b = 0x7F;
    ULONG n = 0;
    s.Write(&b, 1, &n);
    s.EndChunk();
    s.BeginChunk(0x0404);
    s.EndChunk();
    s.EndChunk();
    // These are EXPECT checks because gtest's fatal ASSERT forms cannot be used in a function that
    // returns a value.
    EXPECT_EQ(s.OpenDepth(), 0);
    EXPECT_TRUE(s.Good());
    return s.Bytes();
}

TEST(ChunkSaver, WritesLittleEndianHeadersWithContainerBit) {
    // A stored length counts its own 6-byte header (2 bytes of ID, 4 of length), and its top bit
    // marks a container. A starts at offset 0, B at 10, C at 16 and D at 23, and the stream ends
    // at 29; the damage table of the CheckChunkTree test depends on these offsets.
    const std::vector<uint8_t> expected = {
        0x01, 0x01, 10, 0, 0, 0,    0xAA, 0xBB, 0xCC, 0xDD, // A: 6 + 4 bytes, data
        0x02, 0x02, 19, 0, 0, 0x80,                         // B: 6 + 7 + 6, only sub-chunks
        0x03, 0x03, 7,  0, 0, 0,    0x7F,                   // C
        0x04, 0x04, 6,  0, 0, 0,                            // D: empty, not a container
    };
    EXPECT_EQ(sampleStream(), expected);
}

TEST(ChunkSaver, ChunkWithDataAndSubChunksIsNotMarkedContainer) {
    ChunkSaver s;
    s.BeginChunk(1);
    writeU32(s, 5);
    s.BeginChunk(2);
    s.EndChunk();
    s.EndChunk();
    // The outer header takes 6 bytes, its data 4 and the empty inner chunk 6, which makes 16.
    ASSERT_EQ(s.Bytes().size(), 16u);
    EXPECT_EQ(s.Bytes()[5], 0x00); // length 16, top bit clear
    EXPECT_EQ(s.Bytes()[2], 16);
}

TEST(ChunkSaver, FailAfterWritesFailsThatWriteAndLaterOnes) {
    ChunkSaver s;
    // One write may succeed before the failures begin. The chunk header does not use it up:
    // BeginChunk comes next, and the first Write after it still works.
    s.FailAfterWrites(1);
    s.BeginChunk(1);
    uint32_t v = 1;
    // The odd starting value shows that a failing Write sets the count to 0 itself.
    ULONG n = 99;
    EXPECT_EQ(s.Write(&v, 4, &n), IO_OK);
    EXPECT_EQ(s.Write(&v, 4, &n), IO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s.WriteCString("x"), IO_ERROR);
    s.EndChunk();
    EXPECT_FALSE(s.Good());
    EXPECT_EQ(s.Bytes().size(), 10u); // the failed writes added nothing
}

TEST(ChunkSaver, UnbalancedEndChunkMarksStreamBad) {
    ChunkSaver s;
    // EndChunk returns no result here, so the mistake shows only through Good().
    s.EndChunk();
    EXPECT_FALSE(s.Good());
    EXPECT_TRUE(s.Bytes().empty());
}

TEST(ChunkLoader, WalksNestedChunksAndEndsAtEachLevel) {
    ChunkLoader l(sampleStream());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.CurChunkID(), 0x0101);
    // The loader reports the length without the header: 10 - 6 = 4 here, and 19 - 6 = 13 for B
    // below.
    EXPECT_EQ(l.CurChunkLength(), 4u);
    EXPECT_FALSE(l.CurChunkIsContainer());
    uint32_t v = 0;
    ULONG n = 0;
    ASSERT_EQ(l.Read(&v, 4, &n), IO_OK);
    EXPECT_EQ(v, 0xDDCCBBAAu);
    // B still follows in the stream, but the end that counts is that of the open chunk. IO_END
    // opens nothing, so the CloseChunk after it closes A.
    EXPECT_EQ(l.OpenChunk(), IO_END); // nothing nested in A
    ASSERT_EQ(l.CloseChunk(), IO_OK);

    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.CurChunkID(), 0x0202);
    EXPECT_EQ(l.CurChunkLength(), 13u);
    EXPECT_TRUE(l.CurChunkIsContainer());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.CurChunkID(), 0x0303);
    ASSERT_EQ(l.CloseChunk(), IO_OK); // skips the unread byte
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.CurChunkID(), 0x0404);
    EXPECT_EQ(l.CurChunkLength(), 0u);
    ASSERT_EQ(l.CloseChunk(), IO_OK);
    // After C and D, B has no children left. Once B is closed, the same call answers IO_END for
    // the whole stream.
    EXPECT_EQ(l.OpenChunk(), IO_END);
    ASSERT_EQ(l.CloseChunk(), IO_OK);
    EXPECT_EQ(l.OpenChunk(), IO_END);
    EXPECT_EQ(l.CloseChunk(), IO_ERROR); // nothing open
}

TEST(ChunkLoader, ReadPastChunkEndFailsAndReadsNothing) {
    ChunkLoader l(sampleStream());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    uint8_t buf[8];
    // The fill pattern would reveal a partial copy by the refused read.
    std::memset(buf, 0xEE, sizeof buf);
    ULONG n = 99;
    EXPECT_EQ(l.Read(buf, 5, &n), IO_ERROR);
    EXPECT_EQ(n, 0u);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xEE);
    // The position did not move: the four bytes are still there, and no more.
    ASSERT_EQ(l.Read(buf, 4, &n), IO_OK);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(l.Read(buf, 1, &n), IO_ERROR);
    // Reading zero bytes succeeds even with the chunk used up.
    EXPECT_EQ(l.Read(buf, 0, &n), IO_OK);
}

TEST(ChunkLoader, RejectsBadHeaders) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // In order: 4 of the 6 header bytes, a length of 5 where 6 is the least, a length of 8 in a
    // stream of 7 bytes, and a length that is 0 once the container bit is taken off.
    const Case cases[] = {
        {"header cut short", {0x01, 0x00, 0x06, 0x00}},
        {"length below the header", {0x01, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"length past the stream", {0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0xAA}},
        {"container bit on a short length", {0x01, 0x00, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        ChunkLoader l(c.bytes);
        EXPECT_EQ(l.OpenChunk(), IO_ERROR) << c.what;
        // A refused header leaves nothing open, so no CloseChunk is owed for it.
        EXPECT_EQ(l.OpenDepth(), 0) << c.what;
    }
}

TEST(ChunkLoader, ChildLengthPastParentIsError) {
    // Parent of 6 + 8 bytes holding a child that claims 10.
    std::vector<uint8_t> bytes = {0x01, 0x00, 14, 0, 0,    0x80, 0x02, 0x00, 10, 0,
                                  0,    0,    1,  2, 0x03, 0x00, 6,    0,    0,  0};
    ChunkLoader l(bytes);
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    // The child starts at offset 6 and would end at 16. That is inside the 20-byte stream but past
    // the parent's end at 14, so the limit has to be the parent's and not the stream's.
    EXPECT_EQ(l.OpenChunk(), IO_ERROR);
    EXPECT_EQ(l.OpenDepth(), 1);
    // Closing goes by the parent's own length to offset 14, whatever the child claimed.
    ASSERT_EQ(l.CloseChunk(), IO_OK);
    ASSERT_EQ(l.OpenChunk(), IO_OK); // the sibling after the parent is intact
    EXPECT_EQ(l.CurChunkID(), 3);
}

TEST(ChunkLoader, CStringsRoundTrip) {
    ChunkSaver s;
    s.BeginChunk(7);
    ASSERT_EQ(s.WriteCString("Box01"), IO_OK);
    s.EndChunk();
    s.BeginChunk(8);
    // A null string is accepted and reads back as an empty one.
    ASSERT_EQ(s.WriteCString(nullptr), IO_OK);
    s.EndChunk();
    s.BeginChunk(9); // text without its zero, as an older writer might leave it
    ULONG n = 0;
    // Raw bytes are written without a terminator, so the reader has to end the text at the chunk's
    // end.
    s.Write("abc", 3, &n);
    s.EndChunk();

    ChunkLoader l(s.Bytes());
    const char* expected[] = {"Box01", "", "abc"};
    for (const char* text : expected) {
        ASSERT_EQ(l.OpenChunk(), IO_OK);
        char* got = nullptr;
        ASSERT_EQ(l.ReadCStringChunk(&got), IO_OK);
        EXPECT_STREQ(got, text);
        EXPECT_EQ(l.Remaining(), 0u);
        l.CloseChunk();
    }
    // A pointer that is not null to begin with proves that the error path clears it.
    char* got = reinterpret_cast<char*>(1);
    EXPECT_EQ(l.ReadCStringChunk(&got), IO_ERROR); // no chunk open
    EXPECT_EQ(got, nullptr);
}

TEST(ChunkLoader, FloorKeepsNestedReaderInside) {
    ChunkLoader l(sampleStream());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    // With the floor at 1 and one chunk open, CloseChunk must refuse. SetFloor hands back the
    // previous floor so that the caller can restore it afterwards.
    int old = l.SetFloor(1);
    EXPECT_EQ(old, 0);
    EXPECT_EQ(l.CloseChunk(), IO_ERROR);
    EXPECT_EQ(l.OpenDepth(), 1);
    l.SetFloor(old);
    EXPECT_EQ(l.CloseChunk(), IO_OK);
}

// Adds its mark to a shared log when it runs, so the finished string gives the order of the calls.
// Given a loader to chain to, it also registers another recorder from inside proc, while the
// callbacks are being run.
class Recorder : public PostLoadCallback {
public:
    Recorder(std::string* into, char mark, int order, ILoad* chained = nullptr)
        : log(into), tag(mark), priority(order), chainTo(chained) {}
    void proc(ILoad*) override {
        *log += tag;
        if (chainTo) chainTo->RegisterPostLoadCallback(new Recorder(log, 'z', 0));
    }
    int Priority() override { return priority; }

private:
    // Not owned: the string must outlive the RunPostLoad call that uses it.
    std::string* log;
    char tag;
    int priority;
    ILoad* chainTo;
};

TEST(ChunkLoader, PostLoadRunsByPriorityThenLaterRegistrations) {
    ChunkLoader l(nullptr, 0);
    std::string log;
    l.RegisterPostLoadCallback(new Recorder(&log, 'a', 5, &l));
    l.RegisterPostLoadCallback(new Recorder(&log, 'b', 0));
    l.RegisterPostLoadCallback(new Recorder(&log, 'c', 5));
    l.RegisterPostLoadCallback(nullptr);
    l.RunPostLoad();
    // Lower priorities run first, and equal ones in the order they were registered: b (0), then a
    // and c (both 5). The z that a adds has priority 0 but still comes last, since it was
    // registered during the run. The null registration leaves no trace.
    EXPECT_EQ(log, "bacz");
    l.RunPostLoad(); // all freed: nothing runs twice
    EXPECT_EQ(log, "bacz");
}

TEST(CheckChunkTree, AcceptsWellMadeAndFindsDamage) {
    const std::vector<uint8_t> good = sampleStream();
    EXPECT_TRUE(CheckChunkTree(good.data(), good.size()));
    EXPECT_TRUE(CheckChunkTree(nullptr, 0));

    struct Case {
        const char* what;
        size_t offset; // byte to change
        uint8_t value;
        size_t cut; // bytes kept (0: all)
    };
    // The cut rows write 0x01 over the 0x01 already at offset 0, so only the cut damages them.
    // Offset 2 is the low length byte of A, 12 that of B and 18 that of C. With B's length at 18
    // it ends at 28, one byte before its child D does.
    const Case cases[] = {
        {"truncated inside a data chunk", 0, 0x01, 8},
        {"truncated inside a container", 0, 0x01, 20},
        {"truncated inside a header", 0, 0x01, 12},
        {"data length grown past the end", 2, 200, 0},
        // B's child C shrunk by one: the container's content no longer splits into chunks.
        {"child length shrunk inside a container", 18, 6, 0},
        {"container length shrunk", 12, 18, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // The byte is changed before the cut, while the copy still has its full size.
        bad[c.offset] = c.value;
        if (c.cut) bad.resize(c.cut);
        std::string why;
        EXPECT_FALSE(CheckChunkTree(bad.data(), bad.size(), &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.what;
    }
}

} // namespace
