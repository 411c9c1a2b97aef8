// The fixture of the utility plug-ins' end-to-end tests: each test loads the library afresh
// from the plug-in folder (so that what it keeps while loaded starts from its defaults), opens
// its utility in the panel on an empty scene, and closes and unloads it afterwards.
#pragma once

#include "host/hostuser_gtest.h"
#include "host/max.h"
#include "host/plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

inline std::string pluginDir() {
    const char* d = std::getenv("TENDRAL_PLUGIN_DIR");
    return d && *d ? d : TENDRAL_PLUGIN_DIR_DEFAULT;
}

inline Point3 P(double x, double y, double z) {
    return Point3(float(x), float(y), float(z));
}

class UtilityPluginTest : public ::testing::Test {
protected:
    UtilityPluginTest(std::string fileName, Class_ID classId)
        : fileName(std::move(fileName)), classId(classId) {}

    std::unique_ptr<PluginLoader> loader;
    UtilityObj* utility = nullptr;
    HINSTANCE module = nullptr;
    Interface* ip = nullptr;
    HWND rollup = nullptr;

    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetUI();
        ip->ResetScene();
        loader = std::make_unique<PluginLoader>();
        std::string message;
        ASSERT_TRUE(loader->LoadPlugin(pluginDir() + "/" + fileName, message)) << message;
        module = loader->FindLibrary(fileName)->hInstance;
        ClassDesc* cd = ClassDirectory::Instance().Find(UTILITY_CLASS_ID, classId);
        ASSERT_NE(cd, nullptr);
        utility = static_cast<UtilityObj*>(cd->Create());
        ip->OpenUtility(utility);
        ASSERT_EQ(ip->NumRollupPages(), 1);
        rollup = ip->GetRollupPage(0);
    }
    void TearDown() override {
        ip->CloseUtility();
        ip->ResetUI();
        ip->ResetScene();
        loader.reset();
    }

private:
    std::string fileName;
    Class_ID classId;
};
