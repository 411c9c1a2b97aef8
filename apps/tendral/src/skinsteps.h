// The skinning steps, done as a person at the host would do them: apply "Tendral 2 WSM" (by
// its class) to the mesh node, open its command panel, press "Assign" and answer the
// select-by-name dialog with the bones' names (the batch user answers it), which binds the
// mesh at the current time; set falloff and strength through the "Bones" rollup when asked;
// switch "Inertia" and "Oscillation" on through the parameter block; close the panel. The
// frames are then evaluated by the caller, moving the scene's time.
//
// Everything here goes through the host's calls and the plug-in's own panel, so the program
// drives the same code a person's clicks would. What the steps need and is missing (the
// plug-in, or a part of its panel) is said plainly, and the steps stop there.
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

// Empty when the skin plug-in is loaded; otherwise one line saying it is missing. A plug-in
// whose panel lacks what the steps need is found out by skinMesh.
std::string unavailableReason(const std::string& pluginFolder);

// The "Tendral 2 WSM" on the node's world-space stack, none when there is none.
Modifier* findSkinModifier(INode* mesh);
// Sets "Inertia" and "Oscillation" of the node's skin through its parameter block; false when
// the node has no skin.
bool setJiggle(INode* mesh, TimeValue t, bool inertia, bool oscillation);

// Applies and binds the skin of target at bindTime (the scene's time is set to it) with the
// settings. Throws AppError naming the mesh when a step fails; a step the plug-in or the host
// cannot do yet says "skinning is not available yet".
void skinMesh(Interface& ip, const SkinTarget& target, TimeValue bindTime,
              const SkinSettings& settings);

} // namespace tendral
