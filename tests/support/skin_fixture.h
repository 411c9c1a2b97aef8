// The base of the skin modifier's end-to-end fixtures: the plug-in folder (tendral.dlm with
// it) loaded once per suite, a fresh host (UI, scene, time 0) and a scripted person for each test,
// and the rollups found by title. It knows the plug-in only through the host's headers.
#pragma once

#include "hostuser_gtest.h"
#include "plugin_suite.h"

#include "host/max.h"
#include "host/plugins.h"
#include "skincontract/contract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace skintest {

using skincontract::SKIN_CLASS_ID;

class LoadedSkinTest : public testsupport::PluginSuiteTest {
protected:
    // A fresh host with the plug-in loaded; a fatal failure when it did not load.
    void startHost() {
        ASSERT_TRUE(loaded("tendral.dlm")) << "tendral.dlm did not load";
        resetHost();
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

    std::unique_ptr<testsupport::TestUser> user;
};

} // namespace skintest
