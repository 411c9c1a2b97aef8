// What the commands and the libraries under them share: the error that ends a command with one
// line on standard error, and the syntax of frame ranges and numbers. Option parsing is the
// command line's (options.h there).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tendral {

// A failure the user has to see: one line (no trailing newline, no "tendral CMD:" in front,
// the command adds it) and exit status 1. Control characters a file's names bring into it are
// shown as '?', so that it stays one line.
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& line) : std::runtime_error(printable(line)) {}

private:
    static std::string printable(std::string line) {
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        return line;
    }
};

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
