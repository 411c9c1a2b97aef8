// The scene file loader as `tendral info` runs it on a file: the plug-ins loaded once, then per
// input the bytes loaded as the scene and, when they load, the scene described. The scene is
// emptied after each input.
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
    SceneFileResult r = LoadSceneBytes(&ip, data, size);
    if (r.ok) {
        std::string text = tendral::describeScene(ip, nullptr);
        if (text.empty()) std::abort();
    } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
        std::abort(); // a refusal is one line
    }
    ip.ResetScene();
    return 0;
}
