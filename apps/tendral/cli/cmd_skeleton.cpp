/*
 * Imports an asset, keys its bind pose one frame before its first frame, moves the scene to that
 * time and makes one box for each joint that can carry one, then saves the scene. makeBoxes also
 * serves the skin command, so it reads the scene's current time instead of setting it: the caller
 * must call SetTime first. Its result stays indexed by joint, with null where no box was made.
 */
#include "cmd_skeleton.h"

#include "apperror.h"
#include "commands.h"
#include "pluginfolder.h"
#include "progress.h"
#include "rigfit.h"
#include "utilitysteps.h"

#include "host/plugins.h"
#include "host/scenefile.h"

#include <cstdio>
#include <unistd.h>

namespace tendral {

const CommandSyntax& skeletonCommandSyntax() {
    static const CommandSyntax syntax{
        "skeleton",
        "INPUT",
        "Imports a rigged asset and makes boxes along its joints with Skeleton's \"Generate\n"
        "Boxes\", each linked to the joint that carries it; saves the scene.",
        {{"--out", "FILE", "the scene file to write (default skeleton.tdscene)"},
         {"--box-width", "W", "width of the boxes (default: the one Skeleton proposes)"}},
        ""};
    return syntax;
}

std::vector<INode*> makeBoxes(Interface& ip, const ImportedScene& scene, std::optional<float> width,
                              bool everyJoint) {
    const std::string missing =
        utilityMissing(SKELETON_CLASS_ID, "Skeleton (skeleton.dlu)", pluginFolder());
    if (!missing.empty()) throw AppError(missing);
    // One flag per joint. Meshes that share a joint set the same flag, so the joint still gets a
    // single box.
    std::vector<bool> wanted(scene.joints.size(), false);
    for (const ImportedMesh& m : scene.meshes)
        for (int j : boneCandidates(scene, m)) wanted[size_t(j)] = true;
    // This overwrites the flags from the meshes instead of adding to them. It serves meshes that
    // come without a skin of their own.
    if (everyJoint)
        for (size_t j = 0; j < wanted.size(); ++j) wanted[j] = canBeBone(scene, int(j));
    std::vector<INode*> bones;
    std::vector<int> jointOf;
    for (size_t j = 0; j < scene.joints.size(); ++j) {
        if (!wanted[j]) continue;
        // Measured at the current time, which is why callers move to the bind pose first.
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
    // generateBoxes answers in the order of bones, and jointOf leads back to the joints: with
    // boxes for joints 1 and 3, made[0] goes to out[1] and made[1] to out[3].
    for (size_t k = 0; k < made.size(); ++k) out[size_t(jointOf[k])] = made[k];
    return out;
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
    // An animation that starts at frame 0 gets its bind pose at frame -1, clear of its own frames.
    const TimeValue bindTime = (first - 1) * GetTicksPerFrame();
    keyBindPose(ip, scene, bindTime);
    ip.SetTime(bindTime);
    progress.stage("Skeleton: generating boxes along the joints");
    std::vector<INode*> boxes = makeBoxes(ip, scene, width);
    int count = 0;
    for (INode* b : boxes) count += b != nullptr;
    // Checked before saving, so an asset without usable joints leaves no scene file behind.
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

} // namespace tendral
