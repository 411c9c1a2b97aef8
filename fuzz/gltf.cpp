// The asset importer on a glTF file: the bytes are written to a file named .glb when they start
// like a binary glTF and .gltf otherwise, imported as `tendral skin` imports an asset, and the
// scene emptied. A refused file is one AppError line.
#include "apperror.h"
#include "host/interface.h"
#include "importer.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string scratch(const char* ext) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/fuzz_gltf." + std::to_string(getpid()) + ext;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const std::string path = scratch(binary ? ".glb" : ".gltf");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    Interface& ip = *GetCOREInterface();
    try {
        tendral::ImportedScene scene = tendral::importAsset(ip, path);
        (void)scene;
    } catch (const tendral::AppError& e) {
        if (std::strchr(e.what(), '\n')) std::abort(); // one line
    }
    ip.ResetScene();
    std::remove(path.c_str());
    return 0;
}
