/*
 * Turns the text of a frame range or a decimal number into values, or into nothing when any part
 * of the text does not fit. A range is cut at its colons, each part goes through parseInt, and the
 * order of the ends and the step are checked last, so why names the first problem met.
 */
#include "framerange.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tendral {

namespace {

std::optional<long> parseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused. Limiting values to half the int range keeps to - from
    // within an int.
    if (errno || *end || v < INT_MIN / 2 || v > INT_MAX / 2) return std::nullopt;
    return v;
}

} // namespace

std::optional<FrameRange> parseFrameRange(const std::string& text, std::string& why) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 3) {
        why = "expected FROM:TO or FROM:TO:STEP";
        return std::nullopt;
    }
    std::optional<long> values[3];
    for (size_t i = 0; i < parts.size(); ++i) {
        values[i] = parseInt(parts[i]);
        if (!values[i]) {
            why = "'" + parts[i] + "' is not a whole number of frames";
            return std::nullopt;
        }
    }
    FrameRange r;
    r.from = int(*values[0]);
    r.to = int(*values[1]);
    // "0:10" gets step 1; "0:10:5" gets step 5 and covers frames 0, 5 and 10.
    r.step = parts.size() == 3 ? int(*values[2]) : 1;
    if (r.to < r.from) {
        why = "the last frame comes before the first";
        return std::nullopt;
    }
    if (r.step < 1) {
        why = "the step must be at least 1";
        return std::nullopt;
    }
    return r;
}

std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    // errno is cleared first because strtod sets it on a range error but does not reset it on
    // success.
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno || *end || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace tendral
