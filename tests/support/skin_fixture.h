// The base of the skin modifier's end-to-end fixtures: tendral.dlm loaded once per suite from
// the plug-in folder, a fresh host (UI, scene, time 0) and a scripted person for each test, and
// the rollups found by title. It knows the plug-in only through the host's headers.
#pragma once

#include "host/hostuser_gtest.h"
#include "host/max.h"
#include "host/plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace skintest {

inline const Class_ID SKIN_CLASS_ID(0x37e26e45, 0x543b6a2a);

inline std::string skinPluginDir() {
    const char* d = std::getenv("TENDRAL_PLUGIN_DIR");
    return d && *d ? d : TENDRAL_PLUGIN_DIR_DEFAULT;
}

class LoadedSkinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        loader = new PluginLoader();
        std::vector<std::string> messages;
        loader->LoadFolder(skinPluginDir(), messages);
    }
    static void TearDownTestSuite() {
        GetCOREInterface()->ResetUI();
        GetCOREInterface()->ResetScene();
        delete loader;
        loader = nullptr;
    }

    // A fresh host with the plug-in loaded; a fatal failure when it did not load.
    void startHost() {
        ASSERT_NE(loader->FindLibrary("tendral.dlm"), nullptr) << "tendral.dlm did not load";
        ip = GetCOREInterface();
        ip->ResetUI();
        ip->ResetScene();
        ip->SetTime(0);
    }
    void TearDown() override {
        ip->EditObjectParams(nullptr);
        user.reset();
        afterPanelClosed();
        ip->ResetUI();
        ip->ResetScene();
    }
    // What a fixture puts back once the panel is closed, before the host is reset.
    virtual void afterPanelClosed() {}

    HWND rollup(const std::string& title) {
        for (int i = 0; i < ip->NumRollupPages(); ++i)
            if (ip->GetRollupTitle(ip->GetRollupPage(i)) == title) return ip->GetRollupPage(i);
        return nullptr;
    }

    static inline PluginLoader* loader = nullptr;
    Interface* ip = nullptr;
    std::unique_ptr<TestUser> user;
};

} // namespace skintest
