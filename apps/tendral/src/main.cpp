// tendral: the command-line host that runs the skinning plug-ins on a scene.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void printUsage(FILE* out) {
    std::fputs("usage: tendral <command> [options]\n"
               "\n"
               "commands:\n"
               "  demo [--out DIR]   skin the built-in scene and write its frames\n"
               "\n"
               "Run 'tendral <command> --help' for a command's options.\n",
               out);
}

int runDemo(int argc, char** argv) {
    std::string out = "demo-out";
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::puts("usage: tendral demo [--out DIR]");
            return 0;
        }
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
    }
    // The skinning pipeline is not in this build yet: say so rather than pretend.
    std::printf("tendral demo: the skin plug-in is not built yet; nothing was written to %s\n",
                out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    if (!std::strcmp(argv[1], "demo")) return runDemo(argc - 2, argv + 2);
    std::fprintf(stderr, "tendral: unknown command '%s' (try 'tendral --help')\n", argv[1]);
    return 1;
}
