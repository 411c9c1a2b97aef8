/*
 * Turns the demo command's arguments into a Job, builds the built-in scene in the host and hands
 * both to runJob, which gets the output folder, the progress display and the start time as well.
 * Options are checked before the output folder is claimed, and the folder before the plug-ins are
 * loaded, so the cheap failures come first. The scene supplies the mesh, bones, bind time and
 * default frames that the job needs.
 */
#include "cmd_demo.h"

#include "apperror.h"
#include "commands.h"
#include "demoscene.h"
#include "framerange.h"
#include "job.h"
#include "joboptions.h"
#include "outputs.h"
#include "progress.h"

#include "host/plugins.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tendral {

// The static local is built on the first call and lives until the program ends, so callers may
// keep the reference.
const CommandSyntax& demoCommandSyntax() {
    static const CommandSyntax syntax{
        "demo",
        "",
        "Skins the built-in scene (an arm of 5 762 vertices and three animated box bones, the\n"
        "forearm jiggling) with \"Tendral 2 WSM\" and writes frames 0 to 90.",
        {{"--out", "DIR", "output folder (default demo-out)"},
         {"--force", "", FORCE_HELP},
         {"--gltf", "FILE", "name of the glTF file written in DIR (default skinned.glb)"},
         {"--no-gltf", "", "write no glTF file"},
         {"--frames-format", "obj|pc2|none",
          "frame_NNNN.obj per frame (default), pc2: one point cache, frames.pc2, or none"},
         {"--fps", "N",
          "glTF samples a second where the input has no keys (default: its rate, or 30)"},
         {"--frames", "FROM:TO[:STEP]",
          "frames to write (default 0:90; the motion repeats every 90 frames)"},
         {"--vertices", "N", "an arm of about N vertices (at least 34, default 5762)"},
         {"--jobs", "N", "worker processes for the frames (default: the number of processors)"}},
        "Outputs in DIR: frame_NNNN.obj per frame (the deformed mesh in world space), bind.obj\n"
        "(the bind pose), scene.tdscene (the scene saved by the host), skinned.glb (the skinned\n"
        "mesh, its bones and their animation as a glTF 2.0 skin; jiggle left out) and "
        "report.txt.\n"};
    return syntax;
}

int runDemo(const ParsedArgs& args) {
    // Taken before anything else, so that the time given to runJob includes loading and scene
    // building.
    auto started = std::chrono::steady_clock::now();
    Job job;
    parseOutputOptions(args, job);
    DemoOptions options;
    if (args.has("--vertices")) {
        std::optional<double> v = parseNumber(args.value("--vertices"));
        // The range test comes before the cast below, so the value fits an int. Comparing with
        // floor refuses 5762.5, and NaN too, since it equals nothing.
        if (!v || *v < 34.0 || *v > 50000000.0 || *v != std::floor(*v))
            throw AppError("bad --vertices '" + args.value("--vertices") +
                           "': expected a whole number from 34 to 50000000");
        options.vertices = int(*v);
    }
    const std::optional<FrameRange> frames = framesOption(args);
    if (frames && frames->from < 0)
        throw AppError("bad frame range '" + args.value("--frames") +
                       "': the demo's frames start at 0");
    // The scene spans at least frames 0 to 1: for "0:0" it is built up to frame 1, while
    // job.frames still asks for frame 0 alone.
    if (frames) options.lastFrame = std::max(frames->to, 1);
    job.jobs = jobsOption(args);
    Progress progress;
    // Declared before loader and reset, so it outlives both; if something below throws before
    // keep(), its destructor clears the temporary folder.
    OutputFolder out(args.value("--out", "demo-out"), args.has("--force"));
    PluginLoader loader;
    SceneReset reset;
    loadPlugins(loader, progress);
    Interface& ip = *GetCOREInterface();
    progress.stage("building the demo scene");
    DemoScene demo = buildDemoScene(ip, options);
    if (!demo.quivraApplied)
        throw AppError("the Quivra modifier (quivra.dlm) is not in the plug-in folder '" +
                       pluginFolder() + "'; the demo needs it for its jiggling forearm");
    job.command = "demo";
    job.input = "built-in demo scene";
    job.gltfAnimation.name = "demo";
    // A rate the user chose with --fps keeps its label; otherwise the text names the scene's own
    // rate.
    if (job.gltfAnimation.rateSays != "--fps")
        job.gltfAnimation.rateSays = "30: the demo scene's frame rate";
    job.targets.push_back({demo.mesh, demo.bones});
    job.bindTime = demo.bindTime;
    // The user's range is used as given, step included; without one, every frame the built scene
    // reports.
    job.frames = frames ? *frames : FrameRange{demo.firstFrame, demo.lastFrame, 1};
    job.settings.inertia = job.settings.oscillation = true;
    runJob(ip, job, out, progress, started);
    return 0;
}

} // namespace tendral
