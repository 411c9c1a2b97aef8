// A run of `tendral demo` or `tendral skin`: what it skins and writes (Job), and the stages that
// do it, in order (runJob). Each stage is one function of job.cpp taking the run's shared state
// (JobRun); a new output is a new stage called from runJob.
#pragma once

#include "cmd_blend.h"
#include "framerange.h"
#include "gltfsteps.h"
#include "influence.h"
#include "outputs.h"
#include "progress.h"
#include "rigfit.h"
#include "skinsteps.h"

#include "host/max.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tendral {

class AssetSkin;

// What a run skins and writes.
struct Job {
    std::string command;
    std::string input; // the asset, or "built-in demo scene"
    std::vector<SkinTarget> targets;
    TimeValue bindTime = 0;
    std::string bindPose; // which pose is keyed at bindTime, for the report; empty: that frame's
    FrameRange frames;
    SkinSettings settings;
    bool keepSnapshots = false;
    std::optional<BlendSettings> blend; // above each skin
    bool exports = false;               // skin.tnd, structure.txt, animation.txt
    AnimationOptions animation;         // frames from `frames`
    std::string animationName;          // --animation's value, for the report
    std::string influence;              // --influence: "all" or a bone's name; empty: none
    ViewDirection influenceView = ViewDirection::PERSP;
    // The imported asset's own skinning, when it has one: the frames are measured against it.
    std::shared_ptr<const AssetSkin> asset;
    bool fitBody =
        true; // --fit body or mesh: boxes sized to the parts they move, then falloff, strength
    bool fitMesh =
        false; // --fit mesh: by the mesh and the skeleton alone, the asset's weights unread
    bool assetWeights = false; // --weights asset: the asset's weights as forced weights
    std::string skeleton;      // --skeleton: the rig whose joints the mesh is bound to
    bool foreignMesh = false;  // the meshes come from another file than the skeleton
    // Falloff and strength per bone chosen by the fitting, set through the "Bones" rollup
    // after binding (not when --falloff or --strength set every bone).
    std::vector<BoneEnvelope> envelopes;
    std::string fitLine; // the report's lines on the fitting
    // The boxes the fitting sized, and for each skinned mesh, per vertex, the boxes whose reach
    // over the surface holds it (indices into fitBoxes): every other box is excluded for it.
    std::vector<INode*> fitBoxes;
    struct Reach {
        INode* mesh = nullptr;
        std::vector<std::vector<int>> boxes;
    };
    std::vector<Reach> reaches;
    // Each bone of the skins and the joint (index into the imported scene's joints) whose
    // motion it follows, for --weights asset.
    std::vector<INode*> carriedBones;
    std::vector<int> carriers;
    std::string gltfName = "skinned.glb"; // the glTF file; empty: none
    GltfAnimation gltfAnimation;          // its animation's name, rate and the asset's keys
    // frame_NNNN.obj, bind.obj, the exports and scene.tdscene; off: only the glTF and the
    // report (and pictures asked for).
    bool objFrames = true;
    // --frames-format pc2: the frames as one point cache, frames.pc2, instead of frame_NNNN.obj.
    bool pointCache = false;
    // Processes that evaluate and write the frames (--jobs); 1: this one alone.
    int jobs = 1;
};

// What the stages of one run share.
struct JobRun {
    Interface& ip;
    Job& job;
    OutputFolder& out;
    Progress& progress;
    std::chrono::steady_clock::time_point started;
    std::vector<std::vector<INode*>> snapshots; // per target, one a frame
    std::string frameText;      // a frame file's text, its storage reused from frame to frame
    std::string outputLines;    // the report's lines for the files written
    std::string deviationLines; // the report's lines on how far the frames are from the asset
    std::string weightsLine;    // the report's line on forced weights
};

// Skins, evaluates and writes everything of the job; the report last.
void runJob(Interface& ip, Job& job, OutputFolder& out, Progress& progress,
            std::chrono::steady_clock::time_point started);

} // namespace tendral
