// Progress on standard error (a bar on a terminal, one line per stage otherwise) and the
// frame range syntax.
#include "framerange.h"
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace tendral;

namespace {

// Runs fn with a Progress writing into memory; returns what it wrote.
template <class F> std::string capture(bool interactive, F fn) {
    // open_memstream allocates the buffer and sets buf and size only on a flush or close, so
    // neither may be read before the fclose below.
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    {
        // The inner block destroys p while f is still open, so anything its destructor writes is
        // captured too.
        Progress p(f, interactive);
        fn(p);
    }
    std::fclose(f);
    std::string s(buf, size);
    // The buffer belongs to the caller once the stream is closed; s already holds its own copy.
    std::free(buf);
    return s;
}

TEST(Progress, OneLinePerStageWhenNotATerminal) {
    std::string s = capture(false, [](Progress& p) {
        p.stage("importing rig.gltf");
        p.begin("evaluating frames", 3, "frames");
        // Off a terminal these calls must leave no trace: the exact comparison below has one line
        // for the whole stage.
        for (int i = 1; i <= 3; ++i) p.advance(i);
        p.end();
        p.stage("saving the scene");
    });
    EXPECT_EQ(s, "tendral: importing rig.gltf\n"
                 "tendral: evaluating frames (3 frames)\n"
                 "tendral: saving the scene\n");
}

TEST(Progress, BarCountsFramesOnATerminal) {
    std::string s = capture(true, [](Progress& p) {
        p.begin("evaluating frames", 4, "frames");
        for (int i = 1; i <= 4; ++i) p.advance(i);
    });
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(s.rfind("\rtendral: evaluating frames [", 0), 0u) << s;
    EXPECT_NE(s.find("] 0/4 frames"), std::string::npos) << s;
    // The lambda never calls end(), so the full bar and its newline must come without it.
    EXPECT_NE(s.find("[##############################] 4/4 frames\n"), std::string::npos) << s;
    // An interrupted stage keeps the count it reached.
    s = capture(true, [](Progress& p) {
        p.begin("evaluating frames", 4, "frames");
        // Stops at 1 of 4 with no end(); destroying p must not fill the bar.
        p.advance(4 - 3);
    });
    EXPECT_EQ(s.find("4/4"), std::string::npos) << s;
}

TEST(FrameRange, Syntax) {
    struct Case {
        const char* text;
        bool ok;
        // Both ends count: 10:20:5 gives 10, 15 and 20, so 3. Refused rows hold zeros that are
        // never compared.
        int from, to, step, count;
    } cases[] = {
        {"0:60", true, 0, 60, 1, 61},    {"10:20:5", true, 10, 20, 5, 3},
        {"-5:5:10", true, -5, 5, 10, 2}, {"7:7", true, 7, 7, 1, 1},
        {"5:2", false, 0, 0, 0, 0},      {"0:10:0", false, 0, 0, 0, 0},
        {"0:10:-1", false, 0, 0, 0, 0},  {"a:b", false, 0, 0, 0, 0},
        {"12", false, 0, 0, 0, 0},       {"1:2:3:4", false, 0, 0, 0, 0},
        {"1.5:3", false, 0, 0, 0, 0},    {":3", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string why;
        std::optional<FrameRange> r = parseFrameRange(c.text, why);
        EXPECT_EQ(r.has_value(), c.ok) << c.text;
        // A refusal must give its reason, and r must not be dereferenced when empty.
        if (!r) {
            EXPECT_FALSE(why.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(r->from, c.from) << c.text;
        EXPECT_EQ(r->to, c.to) << c.text;
        EXPECT_EQ(r->step, c.step) << c.text;
        EXPECT_EQ(r->count(), c.count) << c.text;
    }
}

} // namespace
