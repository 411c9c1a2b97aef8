// Command-line plumbing shared by the subcommands: the error that ends a command with one line
// on standard error, option parsing and the frame range syntax.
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

// One option a command accepts. Options take one value, or with `many` every following word
// that does not start with "--"; a flag takes none.
struct OptionSyntax {
    std::string name;      // "--out"
    std::string valueName; // "DIR"; empty for a flag
    std::string help;
    bool many = false;
};

struct CommandSyntax {
    std::string name;       // "skin"
    std::string positional; // "INPUT"; empty when the command takes no operand
    std::string summary;    // one line
    std::vector<OptionSyntax> options;
    std::string details; // more lines for --help, may be empty
};

// What was given on the command line for one command.
class ParsedArgs {
public:
    bool helpAsked = false;
    std::vector<std::string> operands;
    bool has(const std::string& option) const;
    // The value of a one-value option; fallback when it was not given.
    std::string value(const std::string& option, const std::string& fallback = "") const;
    // Every value of a many-value option (empty when not given).
    std::vector<std::string> values(const std::string& option) const;

    struct Given {
        std::string name;
        std::vector<std::string> values;
    };
    std::vector<Given> given;
};

// Parses argv for the command; throws AppError for an unknown option, a
// missing value, an option given twice or a wrong number of operands. "--help" anywhere wins.
ParsedArgs parseArgs(const CommandSyntax& syntax, const std::vector<std::string>& args);
std::string usageText(const CommandSyntax& syntax);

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
