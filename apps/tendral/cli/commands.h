// The command line of tendral: runTendral picks the command (demo, skin, skeleton, info, blend,
// studio, view) from a table of each one's syntax and what runs it; demo, skin, skeleton and info
// are here. Each returns the exit status (0, or 1 after one line on standard error).
#pragma once

#include "pluginfolder.h"
#include "progress.h"

#include "host/plugins.h"

#include <string>
#include <vector>

namespace tendral {

// Runs the command named by args[0] (the words after the program name); prints the general
// usage for none or --help.
int runTendral(const std::vector<std::string>& args);

// Loads the plug-ins of the plug-in folder, as a stage line; each file skipped is worth a
// warning line.
void loadPlugins(PluginLoader& loader, Progress& progress);

// Empties the scene before the plug-ins go: objects of a plug-in's classes must not outlive
// its library. Declared after the loader, so it runs first.
struct SceneReset {
    ~SceneReset();
};

} // namespace tendral
