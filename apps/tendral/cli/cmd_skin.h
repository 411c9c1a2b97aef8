// `tendral skin INPUT`: imports a rigged asset, skins each of its skinned meshes with
// "Tendral 2 WSM" in the asset's bind pose (its boxes sized and fitted to the body unless asked
// otherwise) and writes the frames and the skin's exports (job.h runs it).
#pragma once

#include "options.h"

namespace tendral {

const CommandSyntax& skinCommandSyntax();
// Runs the command; throws AppError (one line) on bad input or a failed step.
int runSkin(const ParsedArgs& args);

} // namespace tendral
