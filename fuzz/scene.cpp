// The scene file loader as `tendral info` runs it on a file: the plug-ins loaded once, then per
// input the bytes loaded as the scene and, when they load, the scene described. The scene is
// emptied after each input.
//
// The loader checks the file's checksum before it makes anything of the records, and nearly
// every mutation fails it: each input gets the checksum of its own bytes first, so that the
// mutations reach the chunk parser, every class's loader, the reference checks and the
// description.
#include "checksum.h"
#include "host/interface.h"
#include "host/plugins.h"
#include "host/scenefile.h"
#include "sceneinfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Never unloaded: the plug-ins stay for the whole run.
    static PluginLoader* loader = new PluginLoader();
    const char* dir = std::getenv("TENDRAL_PLUGIN_DIR");
    std::vector<std::string> messages;
    if (loader->LoadFolder(dir ? dir : FUZZ_PLUGIN_DIR, messages) == 0) {
        std::fprintf(stderr, "fuzz_scene: no plug-ins in %s\n", dir ? dir : FUZZ_PLUGIN_DIR);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Interface& ip = *GetCOREInterface();
    const std::vector<uint8_t> bytes = withChecksum(data, size);
    SceneFileResult r = LoadSceneBytes(&ip, bytes.data(), bytes.size());
    if (r.ok) {
        std::string text = tendral::describeScene(ip, nullptr);
        if (text.empty()) std::abort();
    } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
        std::abort(); // a refusal is one line
    }
    ip.ResetScene();
    return 0;
}
