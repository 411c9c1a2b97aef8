// Where the program finds the plug-ins it loads.
#pragma once

#include <string>

namespace tendral {

// The plug-in folder: "plugins" next to the running program.
std::string pluginFolder();

} // namespace tendral
