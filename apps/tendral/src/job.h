// A run of `tendral demo` or `tendral skin`: what it skins and writes (Job), and the stages that
// do it, in order (runJob). Each stage is one function of job.cpp taking the run's shared state
// (JobRun); a new output is a new stage called from runJob.
#pragma once

#include "cli.h"
#include "cmd_blend.h"
#include "influence.h"
#include "outputs.h"
#include "progress.h"
#include "skinsteps.h"

#include "host/max.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tendral {

// What a run skins and writes.
struct Job {
    std::string command;
    std::string input; // the asset, or "built-in demo scene"
    std::vector<SkinTarget> targets;
    TimeValue bindTime = 0;
    FrameRange frames;
    SkinSettings settings;
    bool keepSnapshots = false;
    std::optional<BlendSettings> blend; // above each skin
    bool exports = false;               // skin.tnd, structure.txt, animation.txt
    AnimationOptions animation;         // frames from `frames`
    std::string animationName;          // --animation's value, for the report
    std::string influence;              // --influence: "all" or a bone's name; empty: none
    InfluenceView influenceView = InfluenceView::PERSP;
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
    std::string outputLines;                    // the report's lines for the files written
};

// Skins, evaluates and writes everything of the job; the report last.
void runJob(Interface& ip, Job& job, OutputFolder& out, Progress& progress,
            std::chrono::steady_clock::time_point started);

} // namespace tendral
