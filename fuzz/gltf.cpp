// The asset importer on a glTF file: the bytes are written to a file named .glb when they start
// like a binary glTF and .gltf otherwise, imported as `tendral skin` imports an asset, and the
// scene emptied. A refused file is one AppError line.
//
// The import reads each file with the asset library in a child process first, so that the
// library's crashes are refused instead of taking the program down. A child forked for each
// input (what the import does by default) holds the fuzzer to some 40 inputs a second: here
// one child reads file after file, sent over a pipe, and is forked again only when a read
// takes it down. The library stays apart from the fuzzer, at the speed of a read in process.
#include "apperror.h"
#include "host/interface.h"
#include "importer.h"

#include <fcntl.h>
#include <poll.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

// A read that takes longer than this is refused as the import's processor-time limit refuses
// it (the child's limit cannot be used: it would add up over all its reads).
constexpr int READ_MILLISECONDS = 20000;

bool writeAll(int fd, const void* p, size_t n) {
    const char* at = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t k = write(fd, at, n);
        if (k <= 0) return false;
        at += k, n -= size_t(k);
    }
    return true;
}

bool readAll(int fd, void* p, size_t n) {
    char* at = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t k = read(fd, at, n);
        if (k <= 0) return false;
        at += k, n -= size_t(k);
    }
    return true;
}

// The child: for each path it is sent, the library's read and its status back.
[[noreturn]] void serve(int in, int out) {
    // A crash ends the child by its signal, with no report of the fuzzer's or the sanitizers'.
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO), dup2(quiet, STDOUT_FILENO);
    for (;;) {
        uint32_t length = 0;
        if (!readAll(in, &length, 4)) _exit(0);
        std::string path(length, '\0');
        if (!readAll(in, path.data(), length)) _exit(0);
        const int32_t status = tendral::libraryReadStatus(path);
        if (!writeAll(out, &status, 4)) _exit(0);
    }
}

class Reader {
public:
    // Throws AppError as the import's own child does.
    void read(const std::string& path) {
        if (pid <= 0) start();
        const uint32_t length = uint32_t(path.size());
        int32_t exited = 0;
        if (writeAll(toChild, &length, 4) && writeAll(toChild, path.data(), length) && answered() &&
            readAll(fromChild, &exited, 4)) {
            tendral::refuseLibraryRead(path, W_EXITCODE(exited, 0), READ_MILLISECONDS / 1000, 0);
            return;
        }
        const int status = stop();
        tendral::refuseLibraryRead(path, status, READ_MILLISECONDS / 1000, 0);
    }

private:
    void start() {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) std::abort();
        std::fflush(nullptr);
        pid = fork();
        if (pid < 0) std::abort();
        if (pid == 0) {
            close(down[1]), close(up[0]);
            serve(down[0], up[1]);
        }
        close(down[0]), close(up[1]);
        toChild = down[1], fromChild = up[0];
    }
    bool answered() {
        pollfd p{fromChild, POLLIN, 0};
        return poll(&p, 1, READ_MILLISECONDS) == 1;
    }
    // Ends the child (a read that did not finish) or collects it (one that took it down).
    int stop() {
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        close(toChild), close(fromChild);
        pid = 0;
        // A child that ended by itself keeps its own status; else it did not finish.
        return status;
    }

    pid_t pid = 0;
    int toChild = -1, fromChild = -1;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Writes to a child that is gone fail instead of ending the fuzzer.
    std::signal(SIGPIPE, SIG_IGN);
    static Reader* reader = new Reader(); // never destroyed: the child ends with the fuzzer
    tendral::setLibraryReadGuard([](const std::string& path) { reader->read(path); });
    return 0;
}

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
