// The folders the tests load plug-ins from: the run's (ctest names them in the environment)
// or the ones this build put them in.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

// The plug-in folder: bin/plugins of the build, unless $TENDRAL_PLUGIN_DIR names another.
inline std::string pluginDir() {
    const char* d = std::getenv("TENDRAL_PLUGIN_DIR");
    return d && *d ? d : TENDRAL_PLUGIN_DIR_DEFAULT;
}

// The test plug-ins' folder: test-plugins of the build, unless $TENDRAL_TEST_PLUGIN_DIR names
// another.
inline std::string testPluginDir() {
    const char* d = std::getenv("TENDRAL_TEST_PLUGIN_DIR");
    return d && *d ? d : TENDRAL_TEST_PLUGIN_DIR_DEFAULT;
}

} // namespace testsupport
