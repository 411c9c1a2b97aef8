#include "commands.h"

#include "assetskin.h"
#include "cli.h"
#include "cmd_blend.h"
#include "cmd_studio.h"
#include "cmd_view.h"
#include "demoscene.h"
#include "importer.h"
#include "influence.h"
#include "job.h"
#include "objfile.h"
#include "options.h"
#include "outputs.h"
#include "progress.h"
#include "rigfit.h"
#include "sceneinfo.h"
#include "skinsteps.h"
#include "utilitysteps.h"
#include "workers.h"

#include "host/plugins.h"
#include "host/scenefile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tendral {

namespace {

const char* const FORCE_HELP = "write into a folder that holds files no tendral run wrote (a "
                               "run's outputs replace files of the same names)";

const CommandSyntax DEMO_SYNTAX{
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
     {"--fps", "N", "glTF samples a second where the input has no keys (default: its rate, or 30)"},
     {"--frames", "FROM:TO[:STEP]",
      "frames to write (default 0:90; the motion repeats every 90 frames)"},
     {"--vertices", "N", "an arm of about N vertices (at least 34, default 5762)"},
     {"--jobs", "N", "worker processes for the frames (default: the number of processors)"}},
    "Outputs in DIR: frame_NNNN.obj per frame (the deformed mesh in world space), bind.obj\n"
    "(the bind pose), scene.tdscene (the scene saved by the host), skinned.glb (the skinned\n"
    "mesh, its bones and their animation as a glTF 2.0 skin; jiggle left out) and report.txt.\n"};

const CommandSyntax SKIN_SYNTAX{
    "skin",
    "INPUT",
    "Imports a rigged asset (glTF 2.0 .gltf/.glb, FBX, Collada .dae, DirectX .x, and whatever\n"
    "else assimp reads), applies \"Tendral 2 WSM\" to each skinned mesh, binds it in the\n"
    "asset's bind pose and writes the frames.",
    {{"--out", "DIR", "output folder (default tendral-out)"},
     {"--force", "", FORCE_HELP},
     {"--frames", "FROM:TO[:STEP]", "frames to evaluate (default: the animation's frames)"},
     {"--bones", "boxes|joints|NAME",
      "the skin's bones: boxes Skeleton makes along the joints (default), the joints "
      "themselves, or only the joints named",
      true},
     {"--box-width", "W", "width of the boxes (default: the one Skeleton proposes)"},
     {"--fit", "body|mesh|none",
      "body (default): size each box to the part of the body it moves and set falloff and "
      "strength so that the skin moves it as the asset's own weights do; mesh: the same from "
      "the mesh and the skeleton alone, the asset's weights unread (what --skeleton does); "
      "none: the boxes as Skeleton makes them"},
     {"--skeleton", "RIG",
      "bind the mesh of INPUT (unskinned: OBJ, a glTF without skin) to the skeleton and "
      "animation of RIG, by envelopes alone"},
     {"--weights", "envelopes|asset",
      "envelopes (default): weights the skin computes from its bones' boxes; asset: the "
      "asset's own weights, as forced weights in whole percents"},
     {"--snapshot", "", "keep Stillmesh's snapshot nodes (one a frame) in the saved scene"},
     {"--falloff", "PERCENT", "\"Falloff, %\" of every bone (above 0)"},
     {"--strength", "S", "\"Strength\" of every bone (above 0)"},
     {"--tnd", "FILE",
      "bind with the bones of a skin data file (its bones found by name, with their falloff, "
      "strength and vertex states) through the panel's \"Import\" instead of \"Assign\""},
     {"--blend", "T",
      "a Blend modifier of tension T (0 to 100) above the skin: every frame written is "
      "smoothed"},
     {"--animation", "mesh|bones|bones-cs",
      "what animation.txt holds per frame: the mesh in world space (default), the bones' "
      "boxes and transforms, or the mesh in the coordinates of its bones' boxes"},
     {"--transform", "absolute|relative",
      "bone transforms absolute (default) or relative to "
      "the parent bone"},
     {"--rotation", "matrix|euler", "bone rotations as matrices (default) or Euler angles"},
     {"--euler-order", "XYZ|XZY|YZX|YXZ|ZXY|ZYX|XYX|YZY|ZXZ",
      "the order of the Euler angles (default XYZ)"},
     {"--angles", "degrees|radians", "the unit of the Euler angles (default radians)"},
     {"--influence", "all|BONE-NAME",
      "influence-all.png (every bone's part of the mesh in that bone's colour) or "
      "influence-BONE-NAME.png (that bone's weights, with the legend): the influence viewer's "
      "picture with the bones' wireframes"},
     {"--view", "front|side|top|persp",
      "the viewport's view of the mesh for --influence (default persp)"},
     {"--gltf", "FILE", "name of the glTF file written in DIR (default skinned.glb)"},
     {"--no-gltf", "", "write no glTF file"},
     {"--frames-format", "obj|pc2|none",
      "frame_NNNN.obj per frame (default), pc2: one point cache, frames.pc2, or none"},
     {"--fps", "N", "glTF samples a second where the input has no keys (default: its rate, or 30)"},
     {"--jobs", "N",
      "worker processes for the frames (default: the number of processors; with --snapshot "
      "the frames are made in one, as the saved scene holds every snapshot)"}},
    "The bind pose (the pose the asset's inverse bind matrices give) is keyed one frame before\n"
    "the animation and the mesh is bound there. The frames are made by Stillmesh (one snapshot\n"
    "of the skinned mesh a frame). Outputs in DIR as for 'tendral demo', and the skin's exports\n"
    "through its panel's \"Export\" menu: skin.tnd (the skin data file), structure.txt (bones\n"
    "and weights at the bind pose) and animation.txt (the frames written); a second skinned\n"
    "mesh's are skin_2.tnd, structure_2.txt, animation_2.txt, and so on.\n"};

const CommandSyntax SKELETON_SYNTAX{
    "skeleton",
    "INPUT",
    "Imports a rigged asset and makes boxes along its joints with Skeleton's \"Generate\n"
    "Boxes\", each linked to the joint that carries it; saves the scene.",
    {{"--out", "FILE", "the scene file to write (default skeleton.tdscene)"},
     {"--box-width", "W", "width of the boxes (default: the one Skeleton proposes)"}},
    ""};

const CommandSyntax INFO_SYNTAX{"info",
                                "FILE",
                                "Tells what a scene file or an asset holds: nodes, meshes, bones "
                                "and frames.",
                                {},
                                ""};

void printUsage(FILE* out) {
    std::fputs("usage: tendral <command> [options]\n"
               "\n"
               "commands:\n"
               "  demo [--out DIR]          skin the built-in scene and write its frames\n"
               "  skin INPUT [options]      skin a rigged asset and write its frames\n"
               "  skeleton INPUT [--out F]  make boxes along an asset's joints and save the scene\n"
               "  info FILE                 what a scene file or an asset holds\n"
               "  blend INPUT --tension T   smooth the meshes of an OBJ file with Blend\n"
               "  studio [FILE] [--demo]    the host on the screen, for a person with a mouse\n"
               "  view FILE [--frame F]     a PNG of an asset (a glTF, say) at a frame\n"
               "\n"
               "Run 'tendral <command> --help' for a command's options.\n",
               out);
}

void warnAbout(const ImportedScene& scene) {
    for (const std::string& w : scene.warnings)
        std::fprintf(stderr, "tendral: warning: '%s': %s\n", scene.path.c_str(), w.c_str());
}

// --gltf, --no-gltf and --frames-format.
void parseOutputOptions(const ParsedArgs& args, Job& job) {
    if (args.has("--gltf") && args.has("--no-gltf"))
        throw AppError("--gltf and --no-gltf exclude each other");
    if (args.has("--no-gltf")) job.gltfName.clear();
    if (args.has("--gltf")) {
        const std::string name = args.value("--gltf");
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
    if (!job.objFrames && job.gltfName.empty())
        throw AppError("--frames-format none with --no-gltf writes nothing");
}

// --jobs N: 1 to 1024 worker processes; the number of processors when not given.
int jobsOption(const ParsedArgs& args) {
    if (!args.has("--jobs")) return processorCount();
    std::optional<double> v = parseNumber(args.value("--jobs"));
    if (!v || *v < 1.0 || *v > 1024.0 || *v != std::floor(*v))
        throw AppError("bad --jobs '" + args.value("--jobs") +
                       "': expected a whole number from 1 to 1024");
    return int(*v);
}

// The frame range option, parsed (none when not given).
std::optional<FrameRange> framesOption(const ParsedArgs& args) {
    if (!args.has("--frames")) return std::nullopt;
    std::string why;
    std::optional<FrameRange> frames = parseFrameRange(args.value("--frames"), why);
    if (!frames) throw AppError("bad frame range '" + args.value("--frames") + "': " + why);
    return frames;
}

int runDemo(const ParsedArgs& args) {
    auto started = std::chrono::steady_clock::now();
    Job job;
    parseOutputOptions(args, job);
    DemoOptions options;
    if (args.has("--vertices")) {
        std::optional<double> v = parseNumber(args.value("--vertices"));
        if (!v || *v < 34.0 || *v > 50000000.0 || *v != std::floor(*v))
            throw AppError("bad --vertices '" + args.value("--vertices") +
                           "': expected a whole number from 34 to 50000000");
        options.vertices = int(*v);
    }
    const std::optional<FrameRange> frames = framesOption(args);
    if (frames && frames->from < 0)
        throw AppError("bad frame range '" + args.value("--frames") +
                       "': the demo's frames start at 0");
    if (frames) options.lastFrame = std::max(frames->to, 1);
    job.jobs = jobsOption(args);
    Progress progress;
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
    if (job.gltfAnimation.rateSays != "--fps")
        job.gltfAnimation.rateSays = "30: the demo scene's frame rate";
    job.targets.push_back({demo.mesh, demo.bones});
    job.bindTime = demo.bindTime;
    job.frames = frames ? *frames : FrameRange{demo.firstFrame, demo.lastFrame, 1};
    job.settings.inertia = job.settings.oscillation = true;
    runJob(ip, job, out, progress, started);
    return 0;
}

// Boxes along every joint that can be a bone of a mesh, at the scene's current time; indexed
// like scene.joints (none for the others). A joint on its parent's place spans no link: it is
// left out, with a line saying so.
std::vector<INode*> makeBoxes(Interface& ip, const ImportedScene& scene, std::optional<float> width,
                              bool everyJoint = false) {
    const std::string missing =
        utilityMissing(SKELETON_CLASS_ID, "Skeleton (skeleton.dlu)", pluginFolder());
    if (!missing.empty()) throw AppError(missing);
    std::vector<bool> wanted(scene.joints.size(), false);
    for (const ImportedMesh& m : scene.meshes)
        for (int j : boneCandidates(scene, m)) wanted[size_t(j)] = true;
    if (everyJoint)
        for (size_t j = 0; j < wanted.size(); ++j) wanted[j] = canBeBone(scene, int(j));
    std::vector<INode*> bones;
    std::vector<int> jointOf;
    for (size_t j = 0; j < scene.joints.size(); ++j) {
        if (!wanted[j]) continue;
        if (sitsOnParent(scene, int(j), ip.GetTime())) {
            std::fprintf(stderr,
                         "tendral: joint '%s' sits on its parent '%s': it spans no bone, so "
                         "\"Generate Boxes\" leaves it out\n",
                         scene.joints[j].name.c_str(),
                         scene.joints[size_t(scene.joints[j].parent)].name.c_str());
            continue;
        }
        bones.push_back(scene.joints[j].node);
        jointOf.push_back(int(j));
    }
    std::vector<INode*> out(scene.joints.size(), nullptr);
    if (bones.empty()) return out;
    std::vector<INode*> made = generateBoxes(ip, bones, width, unusedPrefix(ip, "SkinBox"));
    for (size_t k = 0; k < made.size(); ++k) out[size_t(jointOf[k])] = made[k];
    return out;
}

float positiveOption(const ParsedArgs& args, const std::string& name) {
    std::optional<double> v = parseNumber(args.value(name));
    if (!v || *v <= 0.0 || *v > 1000000.0)
        throw AppError("bad " + name + " '" + args.value(name) +
                       "': expected a number above 0 and at most 1000000");
    return float(*v);
}

// The value of a choice option as the options dialog names it; the default when not given.
std::string choiceOption(const ParsedArgs& args, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& choices) {
    if (!args.has(name)) return choices[0].second;
    const std::string v = args.value(name);
    std::string expected;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].first == v) return choices[i].second;
        expected += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i].first;
    }
    throw AppError("bad " + name + " '" + v + "': expected " + expected);
}

void parseExportOptions(const ParsedArgs& args, Job& job) {
    job.exports = true;
    AnimationOptions& a = job.animation;
    a.output = choiceOption(
        args, "--animation",
        {{"mesh", "Mesh (absolute)"}, {"bones", "Bones"}, {"bones-cs", "Mesh (bones c.s.)"}});
    job.animationName = args.value("--animation", "mesh");
    a.transform = choiceOption(args, "--transform",
                               {{"absolute", "Absolute"}, {"relative", "Relative to parent"}});
    a.rotation =
        choiceOption(args, "--rotation", {{"matrix", "Matrix"}, {"euler", "Euler angles"}});
    std::vector<std::pair<std::string, std::string>> orders;
    for (const char* o : {"XYZ", "XZY", "YZX", "YXZ", "ZXY", "ZYX", "XYX", "YZY", "ZXZ"})
        orders.push_back({o, o});
    a.eulerOrder = choiceOption(args, "--euler-order", orders);
    a.angles = choiceOption(args, "--angles", {{"radians", "Radians"}, {"degrees", "Degrees"}});
}

// The options of `tendral skin` that need no scene, into the job; the frame range asked for.
std::optional<FrameRange> parseSkinOptions(const ParsedArgs& args, Job& job) {
    std::optional<FrameRange> frames = framesOption(args);
    job.jobs = jobsOption(args);
    const std::string fit =
        choiceOption(args, "--fit", {{"body", "body"}, {"mesh", "mesh"}, {"none", "none"}});
    job.fitBody = fit != "none";
    job.fitMesh = fit == "mesh";
    job.assetWeights = choiceOption(args, "--weights",
                                    {{"envelopes", "envelopes"}, {"asset", "asset"}}) == "asset";
    if (job.assetWeights && job.fitMesh)
        throw AppError("--weights asset and --fit mesh: the mesh fit leaves the asset's weights "
                       "unread; choose one");
    if (job.assetWeights && args.has("--tnd"))
        throw AppError("--weights asset and --tnd both give the vertices' weights: choose one");
    if (args.has("--falloff")) job.settings.falloffPercent = positiveOption(args, "--falloff");
    if (args.has("--strength")) job.settings.strength = positiveOption(args, "--strength");
    parseExportOptions(args, job);
    if (args.has("--blend")) {
        std::optional<double> tension = parseNumber(args.value("--blend"));
        if (!tension || *tension < 0.0 || *tension > 100.0)
            throw AppError("bad --blend '" + args.value("--blend") +
                           "': expected a tension from 0 to 100");
        job.blend = BlendSettings{};
        job.blend->tension = float(*tension);
    }
    if (args.has("--influence")) job.influence = args.value("--influence");
    if (args.has("--view")) {
        std::optional<ViewDirection> view = parseViewDirection(args.value("--view"));
        if (!view)
            throw AppError("bad --view '" + args.value("--view") +
                           "': expected front, side, top or persp");
        if (job.influence.empty()) throw AppError("--view goes with --influence");
        job.influenceView = *view;
    }
    if (access(job.input.c_str(), F_OK) != 0) throw AppError("'" + job.input + "' does not exist");
    if (args.has("--tnd")) {
        job.settings.tndFile = args.value("--tnd");
        if (access(job.settings.tndFile.c_str(), R_OK) != 0)
            throw AppError("'" + job.settings.tndFile + "' does not exist");
    }
    return frames;
}

// Frames beyond what anyone means to watch come from a stray key far out: they are made only
// when --frames asks for them.
void refuseEndlessRange(const ImportedScene& scene, const Job& job) {
    constexpr int MOST_FRAMES_UNASKED = 100000;
    const int first = scene.firstFrame(), last = scene.lastFrame();
    if (double(last) - double(first) + 1.0 <= MOST_FRAMES_UNASKED) return;
    // The key furthest from frame 0 is the one that stretched the range.
    const bool late = std::abs(double(scene.animEnd)) >= std::abs(double(scene.animStart));
    char at[48];
    std::snprintf(at, sizeof at, "%g s",
                  double(late ? scene.animEnd : scene.animStart) / TIME_TICKSPERSEC);
    throw AppError("'" + job.input + "' has " + std::to_string(last - first + 1) + " frames (" +
                   std::to_string(first) + " to " + std::to_string(last) +
                   ", to the key of node '" + (late ? scene.lastKeyNode : scene.firstKeyNode) +
                   "' at " + at + "), more than " + std::to_string(MOST_FRAMES_UNASKED) +
                   ": choose the frames to make with --frames FROM:TO[:STEP]");
}

// The imported asset's frames to evaluate (the range asked for must lie within them) and its
// bind pose, keyed one frame before them.
void setFrames(Interface& ip, ImportedScene& scene, const ParsedArgs& args,
               const std::optional<FrameRange>& frames, Job& job) {
    const int first = scene.firstFrame(), last = scene.lastFrame();
    if (frames && (frames->from < first || frames->to > last))
        throw AppError("bad frame range '" + args.value("--frames") + "': '" + job.input +
                       "' has frames " + std::to_string(first) + " to " + std::to_string(last));
    if (!frames) refuseEndlessRange(scene, job);
    job.frames = frames ? *frames : FrameRange{first, last, 1};
    job.bindTime = (first - 1) * GetTicksPerFrame();
    // The glTF file's animation: the asset's name (the file's when it gives none), its keys
    // (before the bind pose adds its own), its rate unless --fps gives one.
    GltfAnimation& animation = job.gltfAnimation;
    animation.name = scene.animationName;
    if (animation.name.empty()) {
        const std::string file = scene.path.substr(scene.path.find_last_of('/') + 1);
        animation.name = file.substr(0, file.find_last_of('.'));
    }
    animation.keyTimes = scene.keyTimes;
    animation.otherAnimations = scene.otherAnimations;
    animation.restLocal = scene.restLocal;
    if (animation.rateSays != "--fps" && scene.animationRate > 0) {
        animation.rate = scene.animationRate;
        animation.rateSays = "the asset's rate";
    }
    job.bindPose = keyBindPose(ip, scene, job.bindTime);
    const std::string scaled = scaleProblem(scene, {job.bindTime, first * GetTicksPerFrame()});
    if (!scaled.empty()) throw AppError("'" + job.input + "': " + scaled);
}

std::string noBoneLine(const Job& job) {
    return "'" + job.input + "' has no joint that can be a bone of its meshes";
}

// Sizes the boxes to the body, then fits falloff, strength and size per box: to the asset's own
// skinning when its weights may be read, else to the geometric weights of the mesh; each box
// reaches only its own part of the surface.
void fitToBody(Interface& ip, const ImportedScene& scene, Job& job,
               const std::vector<INode*>& boxOf, Progress& progress) {
    progress.stage("sizing the boxes to the body");
    std::vector<INode*> made;
    std::vector<int> spans;
    for (size_t j = 0; j < boxOf.size(); ++j)
        if (boxOf[j]) {
            made.push_back(boxOf[j]);
            spans.push_back(int(j));
        }
    if (made.empty()) return;
    const std::vector<SurfaceMesh> surfaces = bindSurfaces(scene, job.bindTime);
    std::vector<std::vector<Point3>> bind;
    for (const SurfaceMesh& m : surfaces) bind.push_back(m.points);
    const bool blind = job.foreignMesh || job.fitMesh;
    const AssetSkin* asset =
        !blind && job.asset && job.asset->weighted() ? job.asset.get() : nullptr;
    SurfaceFit surface = analyseSurfaces(scene, spans, surfaces, job.bindTime);
    if (asset) addAssetReach(surface, *asset);
    if (asset)
        fitBoxes(ip, made, boxParts(scene, spans, bind, asset, job.bindTime), bind);
    else
        fitBoxes(ip, made, homeParts(surface), bind, 0.9f);
    // Forced weights leave the envelopes only the vertices the asset does not weight.
    if (job.assetWeights) return;
    progress.stage(asset ? "fitting the envelopes to the asset's skinning"
                         : "fitting the envelopes to the mesh");
    std::vector<int> carriers;
    for (int j : spans) carriers.push_back(scene.joints[size_t(j)].parent);
    const FitGoal goal{asset, &surface, &surfaces};
    const auto [before, after] =
        fitToGoal(ip, scene, made, carriers, bind, goal, job.bindTime, job.envelopes);
    int pieces = 0, rigid = 0;
    for (const SurfaceReach& r : surface.mesh) {
        pieces += r.pieces;
        rigid += r.rigidPieces;
    }
    char line[320];
    std::snprintf(line, sizeof line,
                  "fit: boxes sized to the %s, falloff and strength per bone (predicted 95th "
                  "percentile of the distance from %s %.2f %% of the diagonal; %.2f %% with "
                  "falloff 100 %%, strength 1); %d pieces of mesh, %d held whole by one bone\n",
                  asset ? "body" : "mesh",
                  asset ? "the asset's skinning" : "the mesh's geometric weights", after * 100.0,
                  before * 100.0, pieces, rigid);
    job.fitLine = line + fitBoneLines(scene, made, spans, surface, job.envelopes);
    job.fitBoxes = made;
    for (size_t m = 0; m < scene.meshes.size(); ++m)
        job.reaches.push_back({scene.meshes[m].node, surface.mesh[m].reach});
}

// The skinned meshes with their bones: boxes Skeleton makes along the joints, the joints
// themselves, or only the joints --bones names.
void chooseTargets(Interface& ip, const ImportedScene& scene, const ParsedArgs& args, Job& job,
                   Progress& progress) {
    std::vector<std::string> named = args.values("--bones");
    const bool joints = named.size() == 1 && named[0] == "joints";
    const bool boxes = named.empty() || (named.size() == 1 && named[0] == "boxes");
    if (joints || boxes) named.clear();
    for (const std::string& name : named) {
        int j = -1;
        for (int k = 0; k < int(scene.joints.size()); ++k)
            if (scene.joints[size_t(k)].name == name) j = k;
        if (j < 0) throw AppError("'" + job.input + "' has no joint named '" + name + "'");
        if (!canBeBone(scene, j))
            throw AppError("joint '" + name + "' of '" + job.input +
                           "' cannot be a bone (its parent is no joint)");
    }
    std::optional<float> boxWidth;
    if (args.has("--box-width")) boxWidth = positiveOption(args, "--box-width");
    if (boxWidth && !boxes) throw AppError("--box-width goes with --bones boxes");
    std::vector<INode*> boxOf(scene.joints.size(), nullptr);
    if (boxes) {
        ip.SetTime(job.bindTime);
        progress.stage("Skeleton: generating boxes along the joints");
        boxOf = makeBoxes(ip, scene, boxWidth, job.foreignMesh);
        // No joint can carry a box: there is nothing to fit, nor to skin with.
        if (std::find_if(boxOf.begin(), boxOf.end(), [](INode* b) { return b; }) == boxOf.end())
            throw AppError(noBoneLine(job));
        if (job.fitBody) fitToBody(ip, scene, job, boxOf, progress);
    }
    // Every mesh of one skeleton gets the same bones in the same order; a mesh from another
    // file gets every joint of the rig.
    std::vector<SkeletonGroup> groups = skeletonGroups(scene);
    if (job.foreignMesh) {
        groups.assign(1, SkeletonGroup{});
        for (size_t m = 0; m < scene.meshes.size(); ++m) groups[0].meshes.push_back(m);
        for (int j = 0; j < int(scene.joints.size()); ++j)
            if (canBeBone(scene, j)) groups[0].bones.push_back(j);
    }
    for (const SkeletonGroup& group : groups) {
        std::vector<INode*> bones;
        for (int j : group.bones) {
            const ImportedJoint& joint = scene.joints[size_t(j)];
            bool wanted = named.empty();
            for (const std::string& n : named) wanted = wanted || n == joint.name;
            INode* bone = boxes ? boxOf[size_t(j)] : joint.node;
            if (!wanted || !bone) continue;
            bones.push_back(bone);
            job.carriedBones.push_back(bone);
            job.carriers.push_back(joint.parent);
        }
        if (bones.empty()) continue;
        for (size_t m : group.meshes)
            job.targets.push_back(
                {scene.meshes[m].node, bones, scene.meshes[m].parts, scene.meshes[m].surface});
    }
    if (job.targets.empty()) throw AppError(noBoneLine(job));
}

int runSkin(const ParsedArgs& args) {
    auto started = std::chrono::steady_clock::now();
    const std::string input = args.operands[0];
    Job job;
    job.command = "skin";
    job.input = input;
    parseOutputOptions(args, job);
    const std::optional<FrameRange> frames = parseSkinOptions(args, job);

    Progress progress;
    OutputFolder out(args.value("--out", "tendral-out"), args.has("--force"));
    // Said now rather than after the frames: the exports go through the skin's file dialogs.
    try {
        if (job.exports && job.objFrames) dialogPath(out.path("structure_99.txt.partial"));
    } catch (const AppError&) {
        throw AppError("--out '" + out.dir() +
                       "' is too long for the skin's exports, which go through its file dialogs "
                       "(paths of at most 1023 bytes): choose a shorter folder");
    }
    PluginLoader loader;
    SceneReset reset;
    loadPlugins(loader, progress);
    Interface& ip = *GetCOREInterface();
    if (args.has("--skeleton")) {
        // The mesh alone, bound by envelopes to the skeleton and animation of another file.
        const std::string rig = args.value("--skeleton");
        if (access(rig.c_str(), F_OK) != 0) throw AppError("'" + rig + "' does not exist");
        if (job.assetWeights)
            throw AppError("--weights asset: a mesh bound with --skeleton has no weights of its "
                           "own");
        if (args.has("--tnd"))
            throw AppError("--skeleton and --tnd both give the bones: choose one");
        progress.stage("importing " + input);
        ImportedScene mesh = importAsset(ip, input);
        warnAbout(mesh);
        if (mesh.meshes.empty()) throw AppError("'" + input + "' holds no mesh");
        for (const ImportedMesh& m : mesh.meshes)
            if (m.skinned())
                throw AppError("'" + input + "' is skinned already (mesh '" + m.name +
                               "'): skin it without --skeleton");
        progress.stage("importing the skeleton " + rig);
        ImportedScene scene = importAsset(ip, rig);
        warnAbout(scene);
        if (scene.joints.empty()) throw AppError("'" + rig + "' holds no joints");
        job.skeleton = rig;
        job.foreignMesh = true;
        setFrames(ip, scene, args, frames, job);
        scene.meshes = mesh.meshes; // the meshes to skin; the rig's own stay as they are
        chooseTargets(ip, scene, args, job, progress);
    } else {
        progress.stage("importing " + input);
        ImportedScene scene = importAsset(ip, input);
        warnAbout(scene);
        if (scene.meshes.empty()) throw AppError("'" + input + "' holds no mesh");
        bool anySkinned = false;
        for (const ImportedMesh& m : scene.meshes) anySkinned = anySkinned || m.skinned();
        if (!anySkinned)
            throw AppError("'" + input +
                           "' holds no bones (no mesh is skinned); bind it to a "
                           "skeleton with --skeleton RIG");
        job.asset = std::make_shared<AssetSkin>(scene);
        if (job.assetWeights && !job.asset->weighted())
            throw AppError("--weights asset: '" + input + "' gives no weights of its own");
        setFrames(ip, scene, args, frames, job);
        chooseTargets(ip, scene, args, job, progress);
    }
    job.keepSnapshots = args.has("--snapshot");
    job.settings.inertia = job.settings.oscillation = true;
    runJob(ip, job, out, progress, started);
    return 0;
}

int runSkeleton(const ParsedArgs& args) {
    const std::string input = args.operands[0];
    if (access(input.c_str(), F_OK) != 0) throw AppError("'" + input + "' does not exist");
    std::optional<float> width;
    if (args.has("--box-width")) width = positiveOption(args, "--box-width");
    const std::string file = args.value("--out", "skeleton.tdscene");
    Progress progress;
    PluginLoader loader;
    SceneReset reset;
    loadPlugins(loader, progress);
    Interface& ip = *GetCOREInterface();
    progress.stage("importing " + input);
    ImportedScene scene = importAsset(ip, input);
    warnAbout(scene);
    if (scene.joints.empty()) throw AppError("'" + input + "' holds no joints");
    const int first = scene.firstFrame();
    const TimeValue bindTime = (first - 1) * GetTicksPerFrame();
    keyBindPose(ip, scene, bindTime);
    ip.SetTime(bindTime);
    progress.stage("Skeleton: generating boxes along the joints");
    std::vector<INode*> boxes = makeBoxes(ip, scene, width);
    int count = 0;
    for (INode* b : boxes) count += b != nullptr;
    if (count == 0) throw AppError("'" + input + "' has no joint that can carry a box");
    progress.stage("saving the scene");
    SceneFileResult saved = SaveSceneFile(&ip, file);
    if (!saved) throw AppError("cannot save the scene to '" + file + "': " + saved.error);
    for (const std::string& w : saved.warnings)
        std::fprintf(stderr, "tendral: warning: %s\n", w.c_str());
    std::printf("tendral skeleton: %d boxes along the joints of %s written to %s\n", count,
                input.c_str(), file.c_str());
    return 0;
}

int runInfo(const ParsedArgs& args) {
    const std::string file = args.operands[0];
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) throw AppError("'" + file + "' does not exist");
    // A pipe or a device would be waited on for ever.
    if (!S_ISREG(st.st_mode)) throw AppError("'" + file + "' is not a file");
    Progress progress;
    PluginLoader loader;
    SceneReset reset;
    loadPlugins(loader, progress);
    Interface& ip = *GetCOREInterface();
    std::string text;
    if (isSceneFile(file)) {
        SceneFileResult r = LoadSceneFile(&ip, file);
        if (!r) throw AppError("'" + file + "' cannot be read: " + r.error);
        for (const std::string& w : r.warnings)
            std::fprintf(stderr, "tendral: warning: %s\n", w.c_str());
        text = file + ": scene file\n" + describeScene(ip, nullptr);
    } else {
        ImportedScene scene = importAsset(ip, file);
        warnAbout(scene);
        text = file + ": asset\n" + describeScene(ip, &scene);
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Every command: its syntax (its name among them) and what runs it.
struct Command {
    const CommandSyntax& syntax;
    int (*run)(const ParsedArgs& args);
};

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {DEMO_SYNTAX, runDemo},           {SKIN_SYNTAX, runSkin},
        {SKELETON_SYNTAX, runSkeleton},   {INFO_SYNTAX, runInfo},
        {blendCommandSyntax(), runBlend}, {studioCommandSyntax(), runStudioCommand},
        {viewCommandSyntax(), runView}};
    return table;
}

} // namespace

int runTendral(const std::vector<std::string>& args) {
    if (args.empty()) {
        printUsage(stderr);
        return 1;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printUsage(stdout);
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& c : commands())
        if (c.syntax.name == args[0]) command = &c;
    if (!command) {
        std::fprintf(stderr, "tendral %s: unknown command (try 'tendral --help')\n",
                     args[0].c_str());
        return 1;
    }
    // The host's default person is the batch user: message boxes of the plug-ins go to
    // standard error and nothing waits for a person.
    int status = 1;
    try {
        ParsedArgs parsed =
            parseArgs(command->syntax, std::vector<std::string>(args.begin() + 1, args.end()));
        if (parsed.helpAsked) {
            std::fputs(usageText(command->syntax).c_str(), stdout);
            status = 0;
        } else {
            status = command->run(parsed);
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "tendral %s: %s\n", command->syntax.name.c_str(),
                     OutputFolder::shown(e.what()).c_str());
        status = 1;
    }
    return status;
}

void loadPlugins(PluginLoader& loader, Progress& progress) {
    std::vector<std::string> messages;
    const std::string folder = pluginFolder();
    int n = loader.LoadFolder(folder, messages);
    progress.stage("loaded " + std::to_string(n) + " plug-in" + (n == 1 ? "" : "s") + " from " +
                   folder);
    for (const std::string& m : messages) std::fprintf(stderr, "tendral: warning: %s\n", m.c_str());
}

SceneReset::~SceneReset() {
    GetCOREInterface()->ResetScene();
}

} // namespace tendral
