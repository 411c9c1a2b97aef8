// tendral: the command-line host that runs the skinning plug-ins on a scene.
#include "commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return tendral::runTendral(std::vector<std::string>(argv + 1, argv + argc));
}
