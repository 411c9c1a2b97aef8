// The built-in demo scene: an arm-like tube ("Arm", 120 rings of 48 vertices and two cap
// centres, 5 762 vertices) along +X and a chain of three box bones ("UpperArm", "Forearm",
// "Hand") animated over frames 0 to 90: the shoulder swings, the elbow bends and straightens,
// the hand waves. Larger arms and longer animations are made on request (DemoOptions). Frame 0 is
// the straight bind pose. The forearm carries a Quivra modifier whose settings make it lag
// (inertia) and wobble (oscillation); its phase puts the wobble at rest at frame 0, so that the
// bind frame shows the mesh as built.
#pragma once

#include "host/max.h"
#include "quivracontract/contract.h"

#include <string>
#include <vector>

namespace tendral {

using quivracontract::QUIVRA_CLASS_ID;

// Quivra settings, one for each parameter of its block.
struct QuivraSettings {
    int delay = 0;           // ticks
    int skid = 0;            // %
    int amplitude = 0;       // %
    int period = 0;          // ticks
    int shift = 0;           // degrees
    int x = 0, y = 0, z = 0; // %
    int throbbing = 0;       // %
};

struct DemoScene {
    INode* mesh = nullptr;
    std::vector<INode*> bones; // shoulder to hand
    INode* jiggleBone = nullptr;
    QuivraSettings jiggle;
    bool quivraApplied = false; // false when the Quivra class is not loaded
    TimeValue bindTime = 0;
    int firstFrame = 0;
    int lastFrame = 90;
};

// The arm's size and the animation's length, for larger runs than the built-in one.
struct DemoOptions {
    // About this many vertices: rings and segments in the built-in proportion (at least 4
    // rings of 8), plus the two cap centres; the built-in 5 762 give 120 rings of 48.
    int vertices = 5762;
    // The animation's last frame; its motion repeats every 90 frames.
    int lastFrame = 90;
};

// Builds the scene in ip (which should be empty). The Quivra modifier is applied when its class
// is registered; quivraApplied tells.
DemoScene buildDemoScene(Interface& ip, const DemoOptions& options = {});

// Applies a Quivra modifier with these settings on top of node's stack; false when the class is
// not registered or has no parameters.
bool applyQuivra(Interface& ip, INode* node, const QuivraSettings& settings);

} // namespace tendral
