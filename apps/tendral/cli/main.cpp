// tendral: the command-line host that runs the skinning plug-ins on a scene.
#include "commands.h"

#include <malloc.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A run allocates and frees the same large blocks frame after frame (snapshot meshes, frame
    // text). Kept in the heap rather than mapped and unmapped each time, they are not faulted in
    // afresh for every frame; the memory stays what one chunk of frames needs.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return tendral::runTendral(std::vector<std::string>(argv + 1, argv + argc));
}
