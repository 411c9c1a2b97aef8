// `tendral blend`: smooths the meshes of an OBJ file (or of any asset the importer reads) with
// the Blend modifier and writes them as OBJ. The modifier is applied as a person at the host
// would apply it: created through the class directory, put on the node's stack, set through
// its parameter block, and the node evaluated.
#pragma once

#include "apperror.h"
#include "options.h"

#include "blendcontract/contract.h"
#include "host/max.h"

namespace tendral {

using blendcontract::BLEND_CLASS_ID;

// The Blend modifier's settings, as its parameter block holds them.
struct BlendSettings {
    float tension = 0.0f;
    bool concaveOnly = true; // "Concave zones only"; off: neighbour averaging
    bool freezeBoundary = false;
    bool flipNormals = false;
    bool selectedOnly = false;
};

// Puts a Blend modifier with these settings on top of the node's stacks (above its world-space
// modifiers, such as a skin, when it has any). Throws
// AppError when the Blend plug-in is not loaded or its block is not what this program knows.
Modifier* applyBlend(Interface& ip, INode* node, const BlendSettings& settings);

const CommandSyntax& blendCommandSyntax();
// Runs the command; throws AppError (one line) on bad input or a failed step.
int runBlend(const ParsedArgs& args);

} // namespace tendral
