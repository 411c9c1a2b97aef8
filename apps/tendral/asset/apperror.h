// The error that ends a command with one line on standard error, thrown by the commands and the
// libraries under them.
#pragma once

#include <stdexcept>
#include <string>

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

} // namespace tendral
