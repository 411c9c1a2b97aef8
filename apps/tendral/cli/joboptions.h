// The options `tendral demo` and `tendral skin` share: the outputs (--gltf, --no-gltf,
// --frames-format, --fps), --jobs, --frames, and what --force says in --help.
#pragma once

#include "framerange.h"
#include "job.h"
#include "options.h"

#include <optional>

namespace tendral {

extern const char* const FORCE_HELP;

// --gltf, --no-gltf, --frames-format and --fps, into the job.
void parseOutputOptions(const ParsedArgs& args, Job& job);

// --jobs N: 1 to 1024 worker processes; the number of processors when not given.
int jobsOption(const ParsedArgs& args);

// The frame range option, parsed (none when not given).
std::optional<FrameRange> framesOption(const ParsedArgs& args);

} // namespace tendral
