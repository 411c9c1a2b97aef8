/*
 * Checks the time part of the host math: intersecting intervals, the ends FOREVER and NEVER, the
 * ticks per frame, and writing a tick count as frame text. The ticks per frame are one global
 * setting that TimeToString depends on, so the tests that change it share a fixture that puts it
 * back.
 */
#include "host/hostmath.h"

#include <gtest/gtest.h>

namespace {

TEST(IntervalTest, Intersection) {
    struct Case {
        Interval a, b, want;
    };
    const Case cases[] = {
        {Interval(0, 100), Interval(50, 200), Interval(50, 100)},
        {Interval(0, 100), Interval(10, 20), Interval(10, 20)},
        {Interval(0, 10), Interval(10, 20), Interval(10, 10)}, // touching
        {Interval(0, 10), Interval(11, 20), NEVER},            // disjoint
        {FOREVER, Interval(-5, 5), Interval(-5, 5)},
        {FOREVER, FOREVER, FOREVER},
        {NEVER, Interval(-5, 5), NEVER},
        {Interval(-5, 5), NEVER, NEVER},
        {NEVER, FOREVER, NEVER},
    };
    for (const Case& c : cases) {
        Interval got = c.a & c.b;
        EXPECT_EQ(got, c.want) << "[" << c.a.Start() << ", " << c.a.End() << "] & [" << c.b.Start()
                               << ", " << c.b.End() << "]";
    }
    Interval v = FOREVER;
    v &= Interval(3, 4);
    v &= Interval(4, 9);
    // Both ends belong to an interval, so [3, 4] and [4, 9] still share tick 4.
    EXPECT_EQ(v, Interval(4, 4));

    EXPECT_TRUE(NEVER.Empty());
    EXPECT_FALSE(NEVER.InInterval(TIME_NegInfinity));
    EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
    EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));
    EXPECT_FALSE(Interval(0, 10).InInterval(11));
    EXPECT_TRUE(Interval().Empty());
}

class TimeTest : public ::testing::Test {
protected:
    // The setting outlives a test, so 200 or 100 would otherwise leak into the next one.
    void TearDown() override { SetTicksPerFrame(160); }
};

TEST_F(TimeTest, TicksPerFrameDefaultsToThirtyFramesASecond) {
    EXPECT_EQ(GetTicksPerFrame(), 160);
    EXPECT_EQ(TIME_TICKSPERSEC / GetTicksPerFrame(), 30);
    SetTicksPerFrame(0); // refused: frames would divide by zero
    EXPECT_EQ(GetTicksPerFrame(), 160);
    SetTicksPerFrame(200);
    EXPECT_EQ(GetTicksPerFrame(), 200);
}

TEST_F(TimeTest, TimeToString) {
    struct Case {
        TimeValue t;
        const char* text;
    };
    // The text is whole frames, then a colon and the leftover ticks if there are any: 1680 = 10 *
    // 160 + 80. The sign is written once in front, which -80 needs because its frame count is 0.
    // The last row has a magnitude of 2147483648, one more than a 32-bit int can hold, so plain
    // negation would overflow.
    const Case cases[] = {
        {0, "0"},
        {1600, "10"},
        {1680, "10:80"},
        {5, "0:5"},
        {-160, "-1"},
        {-80, "-0:80"},
        {-1680, "-10:80"},
        {159, "0:159"},
        {TIME_PosInfinity, "13421772:127"},
        {TIME_NegInfinity, "-13421772:128"},
    };
    TSTR s;
    for (const Case& c : cases) {
        TimeToString(c.t, s);
        EXPECT_EQ(s, c.text) << c.t;
    }
    // Now 250 = 2 * 100 + 50.
    SetTicksPerFrame(100);
    TimeToString(250, s);
    EXPECT_EQ(s, "2:50");
}

} // namespace
