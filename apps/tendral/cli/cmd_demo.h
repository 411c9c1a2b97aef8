// `tendral demo`: skins the built-in scene (demoscene.h) and writes its frames as a run of
// `tendral skin` does.
#pragma once

#include "options.h"

namespace tendral {

const CommandSyntax& demoCommandSyntax();
// Runs the command; throws AppError (one line) on bad input or a failed step.
int runDemo(const ParsedArgs& args);

} // namespace tendral
