// The fixture of the tests that load built plug-ins once per suite: the loader opens the
// plug-in folder (or one library of it) before the suite's first test, and the host's panel and
// scene are emptied before its last library goes, since a plug-in's objects must not outlive
// its code. Each test starts from an empty panel and scene at time 0.
#pragma once

#include "plugin_dir.h"

#include "host/max.h"
#include "host/plugins.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class PluginSuiteTest : public ::testing::Test {
protected:
    // Every library of the plug-in folder; a suite that wants one library alone hides this with
    // its own SetUpTestSuite calling loadPlugin.
    static void SetUpTestSuite() { loadFolder(pluginDir()); }
    static void TearDownTestSuite() {
        GetCOREInterface()->ResetUI();
        GetCOREInterface()->ResetScene();
        loader.reset();
    }

    // The libraries loaded before go first (a fresh start of the plug-ins).
    static void loadFolder(const std::string& dir) {
        loader.reset();
        loader = std::make_unique<PluginLoader>();
        loadMessages.clear();
        loader->LoadFolder(dir, loadMessages);
    }
    // One library of the plug-in folder; false (and the loader's reason in loadMessages) when
    // it does not load.
    static bool loadPlugin(const std::string& file) {
        loader.reset();
        loader = std::make_unique<PluginLoader>();
        loadMessages.assign(1, std::string());
        return loader->LoadPlugin(pluginDir() + "/" + file, loadMessages[0]);
    }
    // Whether the library of that file name is loaded.
    static bool loaded(const std::string& file) {
        return loader && loader->FindLibrary(file) != nullptr;
    }

    void SetUp() override { resetHost(); }
    void TearDown() override { resetHost(); }
    void resetHost() {
        ip = GetCOREInterface();
        ip->ResetUI();
        ip->ResetScene();
        ip->SetTime(0);
    }

    inline static std::unique_ptr<PluginLoader> loader;
    inline static std::vector<std::string> loadMessages;
    Interface* ip = nullptr;
};

} // namespace testsupport
