// The skin modifier's scene chunk: a new modifier loads the bytes as the scene loader gives
// them to it, its post-load callbacks run, and what loaded is saved again.
#include "host/iosave.h"
#include "host/plugins.h"
#include "skinplugin/plugin.h"
#include "skinplugin/skinmod.h"

#include <cstdint>

using namespace skinplugin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    skinLibraryMain(CreateModuleHandle("tendral (linked into fuzz_skinchunk)"), DLL_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* mod = new SkinModifier();
    ChunkLoader load(data, size);
    if (mod->Load(&load) == IO_OK) {
        load.RunPostLoad();
        ChunkSaver save;
        mod->Save(&save);
    }
    mod->DeleteMe();
    return 0;
}
