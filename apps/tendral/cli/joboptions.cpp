/*
 * Turns the output, worker and frame options shared by two commands into job fields or plain
 * values, and throws AppError quoting the text that does not fit. parseOutputOptions writes
 * straight into the job; jobsOption and framesOption return their result and leave storing it to
 * the caller.
 */
#include "joboptions.h"

#include "workers.h"

#include <cmath>

namespace tendral {

const char* const FORCE_HELP = "write into a folder that holds files no tendral run wrote (a "
                               "run's outputs replace files of the same names)";

void parseOutputOptions(const ParsedArgs& args, Job& job) {
    if (args.has("--gltf") && args.has("--no-gltf"))
        throw AppError("--gltf and --no-gltf exclude each other");
    if (args.has("--no-gltf")) job.gltfName.clear();
    if (args.has("--gltf")) {
        const std::string name = args.value("--gltf");
        // The length test comes first so that size() - 4 cannot wrap around. It also demands a
        // character before the suffix: "a.glb" passes, ".glb" does not.
        if (name.size() < 5 || name.find('/') != std::string::npos ||
            name.compare(name.size() - 4, 4, ".glb") != 0)
            throw AppError("bad --gltf '" + name +
                           "': expected a file name ending in .glb (it is written in the output "
                           "folder)");
        job.gltfName = name;
    }
    const std::string format = args.value("--frames-format", "obj");
    if (format != "obj" && format != "pc2" && format != "none")
        throw AppError("bad --frames-format '" + format + "': expected obj, pc2 or none");
    if (args.has("--fps")) {
        const std::optional<double> fps = parseNumber(args.value("--fps"));
        // Stated as a negated range so that a NaN, which fails both comparisons, is refused too.
        if (!fps || !(*fps >= 1.0 && *fps <= 1000.0))
            throw AppError("bad --fps '" + args.value("--fps") +
                           "': expected a number of samples a second from 1 to 1000");
        job.gltfAnimation.rate = *fps;
        job.gltfAnimation.rateSays = "--fps";
    } else {
        job.gltfAnimation.rateSays = "30: the input states no rate";
    }
    job.objFrames = format != "none";
    job.pointCache = format == "pc2";
    // Can only be judged here, once both the frame format and gltfName are settled.
    if (!job.objFrames && job.gltfName.empty())
        throw AppError("--frames-format none with --no-gltf writes nothing");
}

int jobsOption(const ParsedArgs& args) {
    if (!args.has("--jobs")) return processorCount();
    std::optional<double> v = parseNumber(args.value("--jobs"));
    // The floor comparison refuses fractions such as 2.5, and the upper bound keeps the cast to
    // int in range.
    if (!v || *v < 1.0 || *v > 1024.0 || *v != std::floor(*v))
        throw AppError("bad --jobs '" + args.value("--jobs") +
                       "': expected a whole number from 1 to 1024");
    return int(*v);
}

std::optional<FrameRange> framesOption(const ParsedArgs& args) {
    // nullopt means only that the option was not given; a malformed range throws instead, so
    // callers need not tell the two apart.
    if (!args.has("--frames")) return std::nullopt;
    std::string why;
    std::optional<FrameRange> frames = parseFrameRange(args.value("--frames"), why);
    if (!frames) throw AppError("bad frame range '" + args.value("--frames") + "': " + why);
    return frames;
}

} // namespace tendral
