// The skinning steps, done as a person at the host would do them: apply "Tendral 2 WSM" (by
// its class) to the mesh node, open its command panel, press "Assign" and answer the
// select-by-name dialog with the bones' names (the batch user answers it), which binds the
// mesh at the current time; set falloff and strength through the "Bones" rollup when asked;
// switch "Inertia" and "Oscillation" on through the parameter block; close the panel. The
// frames are then evaluated by the caller, moving the scene's time.
//
// Everything here goes through the host's calls and the plug-in's own panel, so the program
// drives the same code a person's clicks would. What the steps need and is missing (the
// plug-in, or a part of the host) is told by unavailableReason(), and the steps refuse to run.
#pragma once

#include "host/max.h"

#include <optional>
#include <string>
#include <vector>

namespace tendral {

const Class_ID SKIN_CLASS_ID(0x37e26e45, 0x543b6a2a);

struct SkinSettings {
    bool inertia = false;
    bool oscillation = false;
    std::optional<float> falloffPercent; // for every bone, when given
    std::optional<float> strength;
};

struct SkinTarget {
    INode* mesh = nullptr;
    std::vector<INode*> bones;
};

// Empty when skinning can run; otherwise one line saying what is missing.
std::string unavailableReason(const std::string& pluginFolder);

// Applies and binds the skin of target at bindTime (the scene's time is set to it) with the
// settings. Throws AppError naming the mesh when a step fails.
void skinMesh(Interface& ip, const SkinTarget& target, TimeValue bindTime,
              const SkinSettings& settings);

} // namespace tendral
