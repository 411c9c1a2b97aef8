// Option parsing of the commands: what each command accepts, what was given, and its --help.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tendral {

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

// The value of option `name` as a number above 0 and at most 1000000; throws AppError otherwise.
float positiveOption(const ParsedArgs& args, const std::string& name);

// The value of a choice option as the options dialog names it (choices: what the command line
// takes, what the dialog says); the first choice's when not given. Throws AppError naming the
// choices for any other value.
std::string choiceOption(const ParsedArgs& args, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& choices);

} // namespace tendral
