// The syntax of frame ranges and numbers, as the commands take them and the libraries under them
// state them. Option parsing is the command line's (options.h there).
#pragma once

#include <optional>
#include <string>

namespace tendral {

// A frame range FROM:TO[:STEP] in frames, both ends included.
struct FrameRange {
    int from = 0;
    int to = 0;
    int step = 1;
    int count() const { return to < from ? 0 : (to - from) / step + 1; }
};
// Parses "FROM:TO" or "FROM:TO:STEP" (integers, FROM <= TO, STEP >= 1); none with the reason
// in why otherwise.
std::optional<FrameRange> parseFrameRange(const std::string& text, std::string& why);

// A decimal number with nothing after it; none otherwise.
std::optional<double> parseNumber(const std::string& text);

} // namespace tendral
