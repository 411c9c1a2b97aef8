/*
 * Refuses a path that is missing or is no regular file, loads it into the host as a scene file or
 * imports it as an asset, and prints the text describeScene makes of the result. The report goes
 * to stdout and a scene file's warnings to stderr.
 */
#include "cmd_info.h"

#include "apperror.h"
#include "commands.h"
#include "importer.h"
#include "progress.h"
#include "sceneinfo.h"

#include "host/plugins.h"
#include "host/scenefile.h"

#include <cstdio>
#include <sys/stat.h>

namespace tendral {

const CommandSyntax& infoCommandSyntax() {
    static const CommandSyntax syntax{
        "info",
        "FILE",
        "Tells what a scene file or an asset holds: nodes, meshes, bones and frames.",
        {},
        ""};
    return syntax;
}

int runInfo(const ParsedArgs& args) {
    const std::string file = args.operands[0];
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) throw AppError("'" + file + "' does not exist");
    // A pipe or a device would be waited on for ever.
    if (!S_ISREG(st.st_mode)) throw AppError("'" + file + "' is not a file");
    Progress progress;
    PluginLoader loader;
    // Locals are destroyed in reverse order, so reset goes while loader still stands; keep it
    // declared after loader.
    SceneReset reset;
    loadPlugins(loader, progress);
    Interface& ip = *GetCOREInterface();
    std::string text;
    if (isSceneFile(file)) {
        SceneFileResult r = LoadSceneFile(&ip, file);
        if (!r) throw AppError("'" + file + "' cannot be read: " + r.error);
        for (const std::string& w : r.warnings)
            std::fprintf(stderr, "tendral: warning: %s\n", w.c_str());
        // A scene file has no ImportedScene to describe, hence the null.
        text = file + ": scene file\n" + describeScene(ip, nullptr);
    } else {
        ImportedScene scene = importAsset(ip, file);
        warnAbout(scene);
        text = file + ": asset\n" + describeScene(ip, &scene);
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

} // namespace tendral
