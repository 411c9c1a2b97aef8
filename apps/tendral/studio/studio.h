// `tendral studio`: the host on a real screen. One desktop window (SDL2) shows the host's main
// window: its menu bar, one viewport, the time slider and the command panel; the host's own
// window manager and GDI draw everything inside it, and the person's mouse and keys reach the
// windows as desktop messages.
#pragma once

#include "cli.h"

#include <functional>
#include <string>

namespace tendral {

const CommandSyntax& studioCommandSyntax();
int runStudio(const ParsedArgs& args);

namespace studio {

// The studio's windows, scene and person without the desktop window, as the tests drive them
// in process (the plug-ins loaded by the caller).
struct StudioStart {
    bool demo = false; // the demo scene
    std::string file;  // else an asset or a saved scene to open; empty: an empty scene
    int width = 1280, height = 800;
};
// input brings the person's next input (HostInput... calls), waiting at most the milliseconds
// it is given (-1: until there is some); false when the person closes the program. show puts
// the composed screen on the desktop (none: the screen is not composed). false, with the
// reason, when the file cannot be opened.
bool openStudio(const StudioStart& start, std::function<bool(int)> input,
                std::function<void()> show, std::string& error);
// One round of the studio: input, time, painting; false once the person has left it.
bool studioFrame();
void closeStudio();
// Whether the scene has changes that were not saved.
bool studioModified();

} // namespace studio

} // namespace tendral
