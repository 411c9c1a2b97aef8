// `tendral studio [FILE] [--demo] [--size WxH]`: the command that opens the studio.
#pragma once

#include "options.h"

namespace tendral {

const CommandSyntax& studioCommandSyntax();
// Runs the studio; throws AppError (one line) for a bad --size.
int runStudioCommand(const ParsedArgs& args);

} // namespace tendral
