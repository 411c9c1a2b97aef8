// `tendral studio`: the host on a real screen. One desktop window (SDL2) shows the host's main
// window: its menu bar, one viewport, the time slider and the command panel; the host's own
// window manager and GDI draw everything inside it, and the person's mouse and keys reach the
// windows as desktop messages.
#pragma once

#include "cli.h"

namespace tendral {

const CommandSyntax& studioCommandSyntax();
int runStudio(const ParsedArgs& args);

} // namespace tendral
