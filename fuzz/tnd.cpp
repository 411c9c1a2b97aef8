// The skin data file's parse: the import reads the whole file and parses it before it changes
// the modifier. A parse that succeeds hands over only what the import can apply.
#include "engine/skindata.h"
#include "exchange/skinfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace exchange;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<SkinFileBone> bones;
    SkinFileParse r = ParseSkinDataFile(data, size, bones);
    if (r != SkinFileParse::OK) {
        if (!bones.empty()) std::abort();
        return 0;
    }
    if (bones.empty()) std::abort();
    for (const SkinFileBone& b : bones) {
        if (b.name.size() > 255 || !std::isfinite(b.falloff) || !std::isfinite(b.strength))
            std::abort();
        for (uint8_t s : b.vertexStates)
            if ((s & engine::FORCED_WEIGHT_MASK) > SKIN_FILE_MAX_FORCED_WEIGHT) std::abort();
    }
    return 0;
}
