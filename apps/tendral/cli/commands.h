// The command line of tendral: runTendral picks the command (demo, skin, skeleton, info, blend,
// studio, view) from a table of each one's syntax and what runs it; demo, skin, skeleton and info
// are here. Each returns the exit status (0, or 1 after one line on standard error).
#pragma once

#include "pluginfolder.h"

#include <string>
#include <vector>

namespace tendral {

// Runs the command named by args[0] (the words after the program name); prints the general
// usage for none or --help.
int runTendral(const std::vector<std::string>& args);

} // namespace tendral
