/*
 * Turns the command line and an imported asset into a Job, which runJob then carries out. Options
 * that need no scene are parsed first, then the asset is imported, setFrames picks the frames and
 * keys the bind pose, and chooseTargets makes or picks the bones and pairs them with the meshes.
 * fitToBody runs inside chooseTargets, once the boxes exist. The steps share the Job and must keep
 * this order, as the later ones read job.bindTime, job.asset and job.foreignMesh. With --skeleton
 * the meshes come from one file, and the joints and frames from another.
 */
#include "cmd_skin.h"

#include "apperror.h"
#include "assetskin.h"
#include "cmd_skeleton.h"
#include "commands.h"
#include "framerange.h"
#include "importer.h"
#include "job.h"
#include "joboptions.h"
#include "outputs.h"
#include "progress.h"
#include "rigfit.h"
#include "skinsteps.h"
#include "viewframe.h"

#include "host/plugins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace tendral {

// Built on the first call and kept for the rest of the run. --bones is the one entry with a fourth
// value, true, and the one option chooseTargets reads as a list with args.values.
const CommandSyntax& skinCommandSyntax() {
    static const CommandSyntax syntax{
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
         {"--fps", "N",
          "glTF samples a second where the input has no keys (default: its rate, or 30)"},
         {"--jobs", "N",
          "worker processes for the frames (default: the number of processors; with --snapshot "
          "the frames are made in one, as the saved scene holds every snapshot)"}},
        "The bind pose (the pose the asset's inverse bind matrices give) is keyed one frame "
        "before\n"
        "the animation and the mesh is bound there. The frames are made by Stillmesh (one "
        "snapshot\n"
        "of the skinned mesh a frame). Outputs in DIR as for 'tendral demo', and the skin's "
        "exports\n"
        "through its panel's \"Export\" menu: skin.tnd (the skin data file), structure.txt (bones\n"
        "and weights at the bind pose) and animation.txt (the frames written); a second skinned\n"
        "mesh's are skin_2.tnd, structure_2.txt, animation_2.txt, and so on.\n"};
    return syntax;
}

namespace {

// Each pair holds the word typed on the command line and the text stored in the job for it. The
// first pair of each list is the default the help names, so their order matters: radians stands
// before degrees here although the help lists degrees first.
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
    // Everything down to the return is checked without the host, so a bad option ends the run
    // before plugins are loaded or an asset is imported. job.input must be set already, as it is
    // tested below.
    std::optional<FrameRange> frames = framesOption(args);
    job.jobs = jobsOption(args);
    const std::string fit =
        choiceOption(args, "--fit", {{"body", "body"}, {"mesh", "mesh"}, {"none", "none"}});
    // The mesh fit is a kind of body fit: "mesh" sets both flags, "body" only fitBody, and "none"
    // neither. fitToBody runs on fitBody and looks at fitMesh to decide whether the asset's
    // weights may be read.
    job.fitBody = fit != "none";
    job.fitMesh = fit == "mesh";
    job.assetWeights = choiceOption(args, "--weights",
                                    {{"envelopes", "envelopes"}, {"asset", "asset"}}) == "asset";
    if (job.assetWeights && job.fitMesh)
        throw AppError("--weights asset and --fit mesh: the mesh fit leaves the asset's weights "
                       "unread; choose one");
    // A skin data file brings vertex states with its bones, so it would compete with the forced
    // weights for the same vertices.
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
        // job.blend is optional and stays empty without --blend; a tension of 0 still makes a
        // Blend modifier.
        job.blend = BlendSettings{};
        job.blend->tension = float(*tension);
    }
    if (args.has("--influence")) job.influence = args.value("--influence");
    if (args.has("--view")) {
        std::optional<ViewDirection> view = parseViewDirection(args.value("--view"));
        if (!view)
            throw AppError("bad --view '" + args.value("--view") +
                           "': expected front, side, top or persp");
        // Needs job.influence, so --influence has to be read before --view.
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
    // Counted in double, as the difference of two far apart int frames could overflow. Both ends
    // count: frames 0 to 99999 make exactly 100000 and pass, while 0 to 100000 are refused.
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
    // Both ends are inclusive: with frames 0 to 40, 0:40 passes and 0:41 is refused. The message
    // quotes the option as it was typed.
    if (frames && (frames->from < first || frames->to > last))
        throw AppError("bad frame range '" + args.value("--frames") + "': '" + job.input +
                       "' has frames " + std::to_string(first) + " to " + std::to_string(last));
    // A range given with --frames has been held to the asset's frames above and may be as long as
    // the user likes.
    if (!frames) refuseEndlessRange(scene, job);
    job.frames = frames ? *frames : FrameRange{first, last, 1};
    // Counted from the asset's first frame, not from the first frame asked for: with frames 0 to
    // 40 and --frames 10:20 the bind pose is still at frame -1. There it overwrites none of the
    // animation's frames.
    job.bindTime = (first - 1) * GetTicksPerFrame();
    // The glTF file's animation: the asset's name (the file's when it gives none), its keys
    // (before the bind pose adds its own), its rate unless --fps gives one.
    GltfAnimation& animation = job.gltfAnimation;
    animation.name = scene.animationName;
    if (animation.name.empty()) {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // taken. Only the last extension is cut: "models/walk.v2.fbx" becomes "walk.v2".
        const std::string file = scene.path.substr(scene.path.find_last_of('/') + 1);
        animation.name = file.substr(0, file.find_last_of('.'));
    }
    // Has to come before keyBindPose below, or the bind pose's key could end up among the
    // animation's key times.
    animation.keyTimes = scene.keyTimes;
    animation.otherAnimations = scene.otherAnimations;
    animation.restLocal = scene.restLocal;
    // rateSays tells where the rate came from: a rate from --fps stands, and an asset without a
    // rate of its own leaves the earlier value.
    if (animation.rateSays != "--fps" && scene.animationRate > 0) {
        animation.rate = scene.animationRate;
        animation.rateSays = "the asset's rate";
    }
    job.bindPose = keyBindPose(ip, scene, job.bindTime);
    // Asked only after the bind pose is keyed, since one of the two times looked at is the bind
    // time; the other is the asset's first frame.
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
    // made is boxOf without its gaps, and spans[i] is the joint of made[i]: boxes at joints 0, 2
    // and 3 give spans {0, 2, 3}. The fitting calls below take both and rely on their matching
    // order.
    std::vector<INode*> made;
    std::vector<int> spans;
    for (size_t j = 0; j < boxOf.size(); ++j)
        if (boxOf[j]) {
            made.push_back(boxOf[j]);
            spans.push_back(int(j));
        }
    if (made.empty()) return;
    // One surface per mesh, taken at the bind time; bind[m] holds just the points of surfaces[m].
    const std::vector<SurfaceMesh> surfaces = bindSurfaces(scene, job.bindTime);
    std::vector<std::vector<Point3>> bind;
    for (const SurfaceMesh& m : surfaces) bind.push_back(m.points);
    // The asset's weights must stay unread for a mesh bound to another file's skeleton and for
    // --fit mesh. asset is also null when the file gives no weights, and every choice below hangs
    // on that one pointer.
    const bool blind = job.foreignMesh || job.fitMesh;
    const AssetSkin* asset =
        !blind && job.asset && job.asset->weighted() ? job.asset.get() : nullptr;
    SurfaceFit surface = analyseSurfaces(scene, spans, surfaces, job.bindTime);
    if (asset) addAssetReach(surface, *asset);
    // With weights to read, each box is sized to the part of the body that boxParts finds for it.
    // Without them homeParts takes the parts from the surface analysis alone, and fitBoxes gets an
    // extra 0.9.
    if (asset)
        fitBoxes(ip, made, boxParts(scene, spans, bind, asset, job.bindTime), bind);
    else
        fitBoxes(ip, made, homeParts(surface), bind, 0.9f);
    // Forced weights leave the envelopes only the vertices the asset does not weight.
    if (job.assetWeights) return;
    // A run with --weights asset has returned by now, with its boxes sized but job.fitLine,
    // job.fitBoxes and job.reaches left as they were.
    progress.stage(asset ? "fitting the envelopes to the asset's skinning"
                         : "fitting the envelopes to the mesh");
    // A box lies between a joint and its parent, and the parent is what moves it. So the carrier
    // is the parent's index, in the same order as made and spans.
    std::vector<int> carriers;
    for (int j : spans) carriers.push_back(scene.joints[size_t(j)].parent);
    const FitGoal goal{asset, &surface, &surfaces};
    // before is the distance predicted with falloff 100 % and strength 1, after the one with the
    // fitted values. Both are fractions of the diagonal, so 0.012 is printed as 1.20 %.
    const auto [before, after] =
        fitToGoal(ip, scene, made, carriers, bind, goal, job.bindTime, job.envelopes);
    int pieces = 0, rigid = 0;
    // Totals over all meshes for the report: the pieces found, and those of them that one bone
    // holds whole.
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
    // surface.mesh runs parallel to scene.meshes, so the index m joins each mesh's node to its own
    // reach.
    for (size_t m = 0; m < scene.meshes.size(); ++m)
        job.reaches.push_back({scene.meshes[m].node, surface.mesh[m].reach});
}

// The skinned meshes with their bones: boxes Skeleton makes along the joints, the joints
// themselves, or only the joints --bones names.
void chooseTargets(Interface& ip, const ImportedScene& scene, const ParsedArgs& args, Job& job,
                   Progress& progress) {
    std::vector<std::string> named = args.values("--bones");
    // "joints" and "boxes" are keywords only when they are the single value given. Beside other
    // values they are looked up as joint names, so "joints" together with "arm" asks for two
    // joints.
    const bool joints = named.size() == 1 && named[0] == "joints";
    const bool boxes = named.empty() || (named.size() == 1 && named[0] == "boxes");
    // From here on an empty list means that every joint is wanted; the loop over the groups relies
    // on it.
    if (joints || boxes) named.clear();
    for (const std::string& name : named) {
        int j = -1;
        for (int k = 0; k < int(scene.joints.size()); ++k)
            if (scene.joints[size_t(k)].name == name) j = k;
        if (j < 0) throw AppError("'" + job.input + "' has no joint named '" + name + "'");
        // Refused here by name; otherwise a joint that cannot be a bone would only show up later
        // as a missing one.
        if (!canBeBone(scene, j))
            throw AppError("joint '" + name + "' of '" + job.input +
                           "' cannot be a bone (its parent is no joint)");
    }
    std::optional<float> boxWidth;
    if (args.has("--box-width")) boxWidth = positiveOption(args, "--box-width");
    // Joints used directly as bones have no width to set, so the option is refused instead of
    // being ignored.
    if (boxWidth && !boxes) throw AppError("--box-width goes with --bones boxes");
    std::vector<INode*> boxOf(scene.joints.size(), nullptr);
    if (boxes) {
        // makeBoxes works at the scene's current time, and the boxes must fit the pose in which
        // the mesh is bound.
        ip.SetTime(job.bindTime);
        progress.stage("Skeleton: generating boxes along the joints");
        // A mesh from another file names no joints of the rig as its candidates, so foreignMesh
        // asks for boxes along every joint that can be a bone.
        boxOf = makeBoxes(ip, scene, boxWidth, job.foreignMesh);
        // No joint can carry a box: there is nothing to fit, nor to skin with.
        if (std::find_if(boxOf.begin(), boxOf.end(), [](INode* b) { return b; }) == boxOf.end())
            throw AppError(noBoneLine(job));
        if (job.fitBody) fitToBody(ip, scene, job, boxOf, progress);
    }
    // Every mesh of one skeleton gets the same bones in the same order; a mesh from another
    // file gets every joint of the rig.
    std::vector<SkeletonGroup> groups = skeletonGroups(scene);
    // Replaces the groups found in the scene by a single one: all the meshes, with every joint of
    // the rig that can be a bone.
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
            // Null for a joint that makeBoxes left out, such as one on its parent's place; the
            // test below drops it from the bones.
            INode* bone = boxes ? boxOf[size_t(j)] : joint.node;
            if (!wanted || !bone) continue;
            bones.push_back(bone);
            // carriedBones and carriers grow together, so that entry i of one belongs to entry i
            // of the other. Joints without a bone must be skipped before both.
            job.carriedBones.push_back(bone);
            job.carriers.push_back(joint.parent);
        }
        // With --bones NAME a group may hold none of the named joints. Its meshes then get no
        // skin, and it is an error only when no group is left with a target.
        if (bones.empty()) continue;
        for (size_t m : group.meshes)
            job.targets.push_back(
                {scene.meshes[m].node, bones, scene.meshes[m].parts, scene.meshes[m].surface});
    }
    if (job.targets.empty()) throw AppError(noBoneLine(job));
}

} // namespace

int runSkin(const ParsedArgs& args) {
    auto started = std::chrono::steady_clock::now();
    const std::string input = args.operands[0];
    Job job;
    job.command = "skin";
    job.input = input;
    parseOutputOptions(args, job);
    // Takes job.input from above, and comes before the output folder is opened and the plugins are
    // loaded, so a mistyped option is reported at once.
    const std::optional<FrameRange> frames = parseSkinOptions(args, job);

    Progress progress;
    OutputFolder out(args.value("--out", "tendral-out"), args.has("--force"));
    // Said now rather than after the frames: the exports go through the skin's file dialogs.
    try {
        // Tries the longest kind of export name: "structure" and "animation" have nine letters and
        // "skin" four, with room for a two-digit mesh number and the ".partial" ending.
        if (job.exports && job.objFrames) dialogPath(out.path("structure_99.txt.partial"));
    } catch (const AppError&) {
        throw AppError("--out '" + out.dir() +
                       "' is too long for the skin's exports, which go through its file dialogs "
                       "(paths of at most 1023 bytes): choose a shorter folder");
    }
    PluginLoader loader;
    // Declared after loader so that it is destroyed before it.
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
        // One skinned mesh is enough to refuse the file, as --skeleton is meant for meshes that
        // have no bones yet.
        for (const ImportedMesh& m : mesh.meshes)
            if (m.skinned())
                throw AppError("'" + input + "' is skinned already (mesh '" + m.name +
                               "'): skin it without --skeleton");
        progress.stage("importing the skeleton " + rig);
        // Imported into the same host scene as the mesh, whose nodes must live on: they become the
        // targets below.
        ImportedScene scene = importAsset(ip, rig);
        warnAbout(scene);
        if (scene.joints.empty()) throw AppError("'" + rig + "' holds no joints");
        job.skeleton = rig;
        job.foreignMesh = true;
        // Runs while scene still holds only the rig's data, so the frames, the keys and the bind
        // pose are the rig's. job.foreignMesh is set before chooseTargets, which reads it to bind
        // every mesh to all the joints and to keep the fit off the asset's weights.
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
        // Made before chooseTargets, as fitToBody reads the weights through it. The --skeleton
        // branch leaves job.asset null.
        job.asset = std::make_shared<AssetSkin>(scene);
        // The meshes can be skinned and still give no weights, so passing the check above does not
        // settle this one.
        if (job.assetWeights && !job.asset->weighted())
            throw AppError("--weights asset: '" + input + "' gives no weights of its own");
        setFrames(ip, scene, args, frames, job);
        chooseTargets(ip, scene, args, job, progress);
    }
    job.keepSnapshots = args.has("--snapshot");
    // Set for both branches; no option turns them off.
    job.settings.inertia = job.settings.oscillation = true;
    // The ImportedScene of either branch is gone by now, so whatever the frames and exports need
    // from it must have been put into job.
    runJob(ip, job, out, progress, started);
    return 0;
}

} // namespace tendral
