/*
 * Derives the plug-in folder from the running program's own path, falling back to a relative
 * "plugins" when that cannot be read.
 */
#include "pluginfolder.h"

#include <unistd.h>

namespace tendral {

std::string pluginFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "plugins";
    std::string exe(buf, size_t(n));
    size_t slash = exe.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/plugins";
}

} // namespace tendral
