// `tendral info FILE`: what a scene file or an asset holds (sceneinfo.h).
#pragma once

#include "options.h"

namespace tendral {

const CommandSyntax& infoCommandSyntax();
int runInfo(const ParsedArgs& args);

} // namespace tendral
