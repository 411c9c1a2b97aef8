// The command line of tendral: runTendral picks the command (demo, skin, skeleton, info, blend,
// studio, view) from a table of each one's syntax and what runs it (cmd_NAME.h, one file a
// command). Each returns the exit status (0, or 1 after one line on standard error). Below, the
// steps the commands share.
#pragma once

#include "pluginfolder.h"
#include "progress.h"

#include "host/plugins.h"

#include <string>
#include <vector>

namespace tendral {

struct ImportedScene;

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

// The import's warnings about the file, one line each on standard error.
void warnAbout(const ImportedScene& scene);

} // namespace tendral
