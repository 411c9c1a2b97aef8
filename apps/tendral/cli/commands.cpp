/*
 * Turns the words after the program name into one command's run and an exit status. runTendral
 * looks the first word up in a table that pairs each command's syntax with its function, parses
 * the remaining words by that syntax, then prints the command's help or runs it. An AppError
 * thrown while parsing or running ends here as one line on standard error and status 1. The other
 * functions are steps for the commands: loading plug-ins, emptying the scene and printing import
 * warnings.
 */
#include "commands.h"

#include "apperror.h"
#include "cmd_blend.h"
#include "cmd_demo.h"
#include "cmd_info.h"
#include "cmd_skeleton.h"
#include "cmd_skin.h"
#include "cmd_studio.h"
#include "cmd_view.h"
#include "importer.h"
#include "options.h"
#include "outputs.h"

#include "host/plugins.h"

#include <cstdio>

namespace tendral {

namespace {

// This list is written by hand, apart from the table in commands(), so a new command needs an
// entry in both.
void printUsage(FILE* out) {
    std::fputs("usage: tendral <command> [options]\n"
               "\n"
               "commands:\n"
               "  demo [--out DIR]          skin the built-in scene and write its frames\n"
               "  skin INPUT [options]      skin a rigged asset and write its frames\n"
               "  skeleton INPUT [--out F]  make boxes along an asset's joints and save the scene\n"
               "  info FILE                 what a scene file or an asset holds\n"
               "  blend INPUT --tension T   smooth the meshes of an OBJ file with Blend\n"
               "  studio [FILE] [--demo]    the host on the screen, for a person with a mouse\n"
               "  view FILE [--frame F]     a PNG of an asset (a glTF, say) at a frame\n"
               "\n"
               "Run 'tendral <command> --help' for a command's options.\n",
               out);
}

// Every command: its syntax (its name among them) and what runs it.
struct Command {
    // A reference, not a copy: the object that a syntax function returns must live as long as the
    // table.
    const CommandSyntax& syntax;
    int (*run)(const ParsedArgs& args);
};

const std::vector<Command>& commands() {
    // Built at the first call and kept until exit, so runTendral can hold a pointer to an entry.
    static const std::vector<Command> table = {
        {demoCommandSyntax(), runDemo},         {skinCommandSyntax(), runSkin},
        {skeletonCommandSyntax(), runSkeleton}, {infoCommandSyntax(), runInfo},
        {blendCommandSyntax(), runBlend},       {studioCommandSyntax(), runStudioCommand},
        {viewCommandSyntax(), runView}};
    return table;
}

} // namespace

int runTendral(const std::vector<std::string>& args) {
    if (args.empty()) {
        printUsage(stderr);
        return 1;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printUsage(stdout);
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& c : commands())
        if (c.syntax.name == args[0]) command = &c;
    if (!command) {
        std::fprintf(stderr, "tendral %s: unknown command (try 'tendral --help')\n",
                     args[0].c_str());
        return 1;
    }
    // The host's default person is the batch user: message boxes of the plug-ins go to
    // standard error and nothing waits for a person.
    int status = 1;
    try {
        // args is not empty here, so begin() + 1 is valid: "skin a.glb" passes one word on, and
        // "demo" alone passes an empty list.
        ParsedArgs parsed =
            parseArgs(command->syntax, std::vector<std::string>(args.begin() + 1, args.end()));
        if (parsed.helpAsked) {
            std::fputs(usageText(command->syntax).c_str(), stdout);
            status = 0;
        } else {
            status = command->run(parsed);
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "tendral %s: %s\n", command->syntax.name.c_str(),
                     OutputFolder::shown(e.what()).c_str());
        status = 1;
    }
    return status;
}

void loadPlugins(PluginLoader& loader, Progress& progress) {
    std::vector<std::string> messages;
    const std::string folder = pluginFolder();
    int n = loader.LoadFolder(folder, messages);
    progress.stage("loaded " + std::to_string(n) + " plug-in" + (n == 1 ? "" : "s") + " from " +
                   folder);
    for (const std::string& m : messages) std::fprintf(stderr, "tendral: warning: %s\n", m.c_str());
}

// Runs on an AppError too: runTendral catches it, so the stack unwinds through the command's
// locals first.
SceneReset::~SceneReset() {
    GetCOREInterface()->ResetScene();
}

void warnAbout(const ImportedScene& scene) {
    for (const std::string& w : scene.warnings)
        std::fprintf(stderr, "tendral: warning: '%s': %s\n", scene.path.c_str(), w.c_str());
}

} // namespace tendral
