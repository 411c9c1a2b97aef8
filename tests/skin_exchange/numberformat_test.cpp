// The text exports' own number formatting against printf: "%g", "%-18g", "%d" and "%-18d" give
// the same bytes for every kind of value, and a line longer than its buffer is written whole.
#include "exchange/textexport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace skinplugin;
using namespace exchange;

namespace {

// The count that formatReal returns sets the length of the string, so no terminator is needed in
// buf and a wrong count shows up as a difference.
std::string ours(double v, int width) {
    char buf[FORMAT_MAX_CHARS + 20];
    return std::string(buf, formatReal(buf, v, width));
}

// Here width is a switch and not a number: whatever is not 0 gives an 18-wide column, so callers
// must pass 0 or 18.
std::string printfs(double v, int width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, width ? "%-18g" : "%g", v);
    return buf;
}

void expectSame(double v) {
    // ASSERT_EQ returns from this helper and not from the test, so after a failure the caller goes
    // on to its next value. The value is shown in hexadecimal because neighbouring doubles can
    // look the same in decimal.
    for (int width : {0, 18}) ASSERT_EQ(ours(v, width), printfs(v, width)) << std::hexfloat << v;
}

TEST(NumberFormat, RealsAsPrintfWritesThem) {
    // %g keeps six digits and rounds before it chooses the notation: 999999.4 gives 999999, but
    // 999999.5 rounds up to 1e+06. At the lower end 0.0001 is still written out, while 9.99999e-05
    // takes an exponent.
    const double special[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              1e-8,
                              -1e-8,
                              1e7,
                              -1e7,
                              1e-4,
                              9.99999e-5,
                              0.0001,
                              0.00009999995,
                              999999.5,
                              999999.4,
                              1e6,
                              123456.5,
                              1234565.0, // a tie in the 7th digit: printf rounds to even
                              1234575.0,
                              0.5,
                              2.5e-5,
                              1.5,
                              100.0,
                              1e15,
                              1e16,
                              1e100,
                              1e-100,
                              DBL_MAX,
                              -DBL_MAX,
                              DBL_MIN,
                              DBL_MIN / 2, // denormals
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min(),
                              double(FLT_MAX),
                              double(FLT_MIN),
                              double(std::numeric_limits<float>::denorm_min()),
                              double(0.1f),
                              double(1.0f / 3.0f),
                              57.29577951308232,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (double v : special) expectSame(v);
    // Every power of ten and its neighbours, where the notation changes.
    for (int e = -320; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        // 9.999995 p lies at the edge where six digits round up into the next power of ten, and
        // 9.9999949999 p just under it. For p = 1e308 both products overflow, so infinity is
        // compared there too.
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 9.999995 * p,
                         9.9999949999 * p, -p})
            expectSame(v);
    }
}

TEST(NumberFormat, RandomRealsOfEveryMagnitude) {
    // The fixed seed gives the same sequence in each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937_64 rng(18);
    for (int i = 0; i < 250000; ++i) {
        // Random bits: every exponent, denormals, both signs (NaNs left to their own test).
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v)) continue;
        expectSame(v);
        // Floats widened to double, as the exports write them.
        uint32_t fbits = uint32_t(rng());
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (!std::isnan(f)) expectSame(double(f));
        // Values of a mesh's size, with 6 or 7 digits that round either way.
        expectSame(std::uniform_real_distribution<double>(-1000, 1000)(rng));
        expectSame(double(float(std::uniform_real_distribution<double>(-2, 2)(rng))));
    }
}

TEST(NumberFormat, NotANumberAsPrintfWritesIt) {
    for (double v :
         {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()})
        expectSame(v);
}

TEST(NumberFormat, IntegersAsPrintfWritesThem) {
    // The digit count changes at 9/10 and 99/100, and the magnitude of INT_MIN does not fit an
    // int, so plain negation cannot produce it.
    for (int v : {0, 1, -1, 9, 10, 99, 100, 123456789, -123456789, INT_MAX, INT_MIN}) {
        char buf[FORMAT_MAX_CHARS + 20], want[64];
        for (int width : {0, 18}) {
            std::snprintf(want, sizeof want, width ? "%-18d" : "%d", v);
            EXPECT_EQ(std::string(buf, formatInteger(buf, v, width)), want);
        }
    }
}

TEST(NumberFormat, ALineLongerThanItsBufferIsWrittenWhole) {
    FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    const std::string name(1000, 'n');
    TextLine line(f);
    // A single piece of 1000 characters comes first, then 80 short cells add 1440 more, so a long
    // piece and a long sum are both covered. With the line end the whole is 2446 bytes.
    line.text(" <").text(name.c_str()).text("> ");
    for (int i = 0; i < 40; ++i) line.real(1.0 / 3.0, 18).text(name.substr(0, 7).c_str(), 18);
    line.end();
    std::string want = " <" + name + "> ";
    char cell[64];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(cell, sizeof cell, "%-18g%-18s", 1.0 / 3.0, name.substr(0, 7).c_str());
        want += cell;
    }
    want += "\r\n";
    std::rewind(f);
    // The ten spare bytes let surplus output show up as a longer string; a buffer of the exact
    // size would cut it off.
    std::string got(want.size() + 10, '\0');
    got.resize(std::fread(got.data(), 1, got.size(), f));
    std::fclose(f);
    EXPECT_EQ(got, want);
}

} // namespace
