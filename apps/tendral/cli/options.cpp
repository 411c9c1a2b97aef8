/*
 * Matches a command's words against its CommandSyntax table and renders the same table as help
 * text, so what is accepted and what is shown come from one description. parseArgs sorts the words
 * into options and operands and checks names and the presence of values, but not what the values
 * say. positiveOption and choiceOption interpret a value later, when a command asks for it.
 */
#include "options.h"

#include "apperror.h"
#include "framerange.h"

namespace tendral {

bool ParsedArgs::has(const std::string& option) const {
    for (const Given& g : given)
        if (g.name == option) return true;
    return false;
}

// A flag also yields the fallback, because its entry holds no values; has() is the way to ask
// whether a flag was given.
std::string ParsedArgs::value(const std::string& option, const std::string& fallback) const {
    for (const Given& g : given)
        if (g.name == option && !g.values.empty()) return g.values.front();
    return fallback;
}

std::vector<std::string> ParsedArgs::values(const std::string& option) const {
    for (const Given& g : given)
        if (g.name == option) return g.values;
    return {};
}

ParsedArgs parseArgs(const CommandSyntax& syntax, const std::vector<std::string>& args) {
    const std::string who;
    ParsedArgs out;
    // A pass of its own, so that a faulty word before --help does not throw first. The result then
    // has no options or operands, so helpAsked must be looked at before them.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out.helpAsked = true;
            return out;
        }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A bare "--" and single-dash words such as "-x" fail this test and become operands.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a, inlineValue;
            bool hasInline = false;
            // Splits at the first '=' only: "--out=a=b" gives the name "--out" and the value
            // "a=b".
            if (size_t eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                inlineValue = a.substr(eq + 1);
                hasInline = true;
            }
            const OptionSyntax* opt = nullptr;
            for (const OptionSyntax& o : syntax.options)
                if (o.name == name) opt = &o;
            if (!opt)
                throw AppError(who + "unknown option '" + name + "' (try 'tendral " + syntax.name +
                               " --help')");
            // Refusing repeats is what lets has(), value() and values() stop at the first match.
            if (out.has(name)) throw AppError(who + "option '" + name + "' given twice");
            ParsedArgs::Given g{name, {}};
            if (opt->valueName.empty()) {
                if (hasInline) throw AppError(who + "option '" + name + "' takes no value");
            } else if (hasInline) {
                // An inline value is the only one taken, even for a `many` option: the words after
                // it are parsed on their own.
                if (inlineValue.empty())
                    throw AppError(who + "option '" + name + "' needs a value " + opt->valueName);
                g.values.push_back(inlineValue);
            } else {
                // A value that itself starts with "--" has to be given inline, while "-5" is
                // accepted as a separate word. A `many` option also swallows an operand that
                // follows it, so the operand has to come before it.
                while (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
                    g.values.push_back(args[++i]);
                    if (!opt->many) break;
                }
                if (g.values.empty())
                    throw AppError(who + "option '" + name + "' needs a value " + opt->valueName);
            }
            out.given.push_back(std::move(g));
        } else {
            out.operands.push_back(a);
        }
    }
    // A command takes at most one operand, whatever the text of positional says.
    const size_t wanted = syntax.positional.empty() ? 0 : 1;
    if (out.operands.size() > wanted)
        throw AppError(who + "unexpected argument '" + out.operands[wanted] + "'");
    // An operand in brackets ("[FILE]") may be left out.
    bool optional = !syntax.positional.empty() && syntax.positional.front() == '[';
    if (out.operands.size() < wanted && !optional)
        throw AppError(who + "missing " + syntax.positional);
    return out;
}

std::string usageText(const CommandSyntax& syntax) {
    std::string s = "usage: tendral " + syntax.name;
    if (!syntax.positional.empty()) s += " " + syntax.positional;
    for (const OptionSyntax& o : syntax.options) {
        s += " [" + o.name;
        if (!o.valueName.empty()) s += " " + o.valueName + (o.many ? "..." : "");
        s += "]";
    }
    s += "\n\n" + syntax.summary + "\n";
    if (!syntax.options.empty()) {
        s += "\noptions:\n";
        for (const OptionSyntax& o : syntax.options) {
            std::string left = "  " + o.name;
            if (!o.valueName.empty()) left += " " + o.valueName + (o.many ? "..." : "");
            // Help starts at column 28. A left part of 27 characters still gets one space after
            // it; one of 28 or more pushes its help onto the next line, indented to the same
            // column.
            if (left.size() < 28)
                left.resize(28, ' ');
            else
                left += "\n" + std::string(28, ' ');
            s += left + o.help + "\n";
        }
        s += "  --help                    show this text\n";
    }
    if (!syntax.details.empty()) s += "\n" + syntax.details;
    return s;
}

float positiveOption(const ParsedArgs& args, const std::string& name) {
    std::optional<double> v = parseNumber(args.value(name));
    if (!v || *v <= 0.0 || *v > 1000000.0)
        throw AppError("bad " + name + " '" + args.value(name) +
                       "': expected a number above 0 and at most 1000000");
    return float(*v);
}

// choices must hold at least one entry, since the first one serves as the default.
std::string choiceOption(const ParsedArgs& args, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& choices) {
    if (!args.has(name)) return choices[0].second;
    const std::string v = args.value(name);
    std::string expected;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].first == v) return choices[i].second;
        // Builds the list for the error message while searching: three choices read "a, b or c",
        // two read "a or b". It is complete only when no choice matched.
        expected += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].first;
    }
    throw AppError("bad " + name + " '" + v + "': expected " + expected);
}

} // namespace tendral
