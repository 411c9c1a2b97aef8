/*
 * Reads the window size, the demo switch and the optional file into a StudioStart and hands it to
 * runStudio, whose return value becomes the command's own.
 */
#include "cmd_studio.h"

#include "apperror.h"
#include "studio.h"

#include <cstdio>

namespace tendral {

const CommandSyntax& studioCommandSyntax() {
    static const CommandSyntax syntax{
        "studio",
        "[FILE]",
        "Opens the studio: the host on the screen, with its menus, a viewport, the time slider\n"
        "and the command panel, for a person with a mouse. FILE is an asset or a saved scene;\n"
        "without one the scene is empty.",
        {{"--demo", "", "open the built-in demo scene (the arm with its bones, skinned)"},
         {"--size", "WxH", "the window's size (default 1280x800)"}},
        "Needs a display (an X server or Wayland); without one it says so and exits with 1.\n"};
    return syntax;
}

int runStudioCommand(const ParsedArgs& args) {
    studio::StudioStart start;
    if (args.has("--size")) {
        // "800x600" fills both numbers, while "800" fills one and is refused. Without --size the
        // defaults of StudioStart stay.
        int w = 0, h = 0;
        if (std::sscanf(args.value("--size").c_str(), "%dx%d", &w, &h) != 2 || w < 320 || h < 240)
            throw AppError("--size wants WIDTHxHEIGHT, at least 320x240");
        start.width = w, start.height = h;
    }
    start.demo = args.has("--demo");
    // --demo wins over FILE: given both, the file is left unopened and start.file stays as it was.
    if (!start.demo && !args.operands.empty()) start.file = args.operands[0];
    return runStudio(start);
}

} // namespace tendral
