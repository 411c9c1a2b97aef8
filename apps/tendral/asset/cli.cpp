/*
 * Reads a command's arguments against its CommandSyntax and writes the usage text from that same
 * description, so the two agree on names and values. parseArgs collects options with their values
 * and the operands into a ParsedArgs, which the command then queries by option name; a mistake in
 * the arguments ends in an AppError. Frame ranges and numbers are parsed separately from the text
 * of a value, and those functions return nothing on bad input instead of throwing, which leaves
 * the wording of the error to the caller.
 */
#include "cli.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tendral {

bool ParsedArgs::has(const std::string& option) const {
    for (const Given& g : given)
        if (g.name == option) return true;
    return false;
}

// An option that was given without a value yields the fallback too, so has() is the way to tell
// whether it was there.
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
    // Help is looked for before anything else, so it wins even when other arguments are wrong or
    // an operand is missing. The result then holds no options or operands, and the caller has to
    // test helpAsked first.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out.helpAsked = true;
            return out;
        }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "--" and words with a single dash, such as "-5", are not options and end up among
        // the operands.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a, inlineValue;
            bool hasInline = false;
            // Only the first '=' splits, so "--set=a=b" gives the name "--set" and the value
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
            if (out.has(name)) throw AppError(who + "option '" + name + "' given twice");
            ParsedArgs::Given g{name, {}};
            if (opt->valueName.empty()) {
                if (hasInline) throw AppError(who + "option '" + name + "' takes no value");
            } else if (hasInline) {
                if (inlineValue.empty())
                    throw AppError(who + "option '" + name + "' needs a value " + opt->valueName);
                g.values.push_back(inlineValue);
            } else {
                // Values run up to the next word that starts with "--", so "-5" can be a value. An
                // option with many set takes every word until then, an operand included: FILE has
                // to stand before it or after a later option.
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
    // At most one operand is accepted, so operands[wanted] below is the first one too many.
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
            // Help texts start at column 28. A left part of 28 characters or more keeps its own
            // line, and its help goes on the next one, indented to the same column.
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

namespace {

std::optional<long> parseInt(const std::string& text) {
    // strtol leaves end at the terminator for an empty text, which would pass as 0 below.
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Trailing characters, overflow and values beyond half the int range are refused. The halving
    // lets to - from be computed in int for any range accepted.
    if (errno || *end || v < INT_MIN / 2 || v > INT_MAX / 2) return std::nullopt;
    return v;
}

} // namespace

std::optional<FrameRange> parseFrameRange(const std::string& text, std::string& why) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        // For the last part colon is npos, and substr cuts the huge length to the end of the text.
        // "1::2" gives an empty middle part, which parseInt refuses.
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
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which isfinite turns away; "1e999" is caught by errno.
    if (errno || *end || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace tendral
