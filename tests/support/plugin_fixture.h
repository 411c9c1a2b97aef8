// The fixture of the utility plug-ins' end-to-end tests: each test loads the library afresh
// from the plug-in folder (so that what it keeps while loaded starts from its defaults), opens
// its utility in the panel on an empty scene, and closes and unloads it afterwards.
#pragma once

#include "hostuser_gtest.h"
#include "plugin_dir.h"

#include "host/max.h"
#include "host/plugins.h"
#include "host/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace testsupport {

inline Point3 P(double x, double y, double z) {
    return Point3(float(x), float(y), float(z));
}

class UtilityPluginTest : public ::testing::Test {
protected:
    UtilityPluginTest(std::string pluginFile, Class_ID utilityClass)
        : fileName(std::move(pluginFile)), classId(utilityClass) {}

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
    // The rollup's About button opens dialog 106 with the build date in control 1009, closed by
    // Enter; the dialog shows the library's own picture, and its link cursor is 6009.
    void checkAboutBox(int aboutButton) {
        TestUser user;
        user.expectDialog(106).expectText(1009, "10/05/1999").key(VK_RETURN);
        ASSERT_TRUE(person::click(rollup, aboutButton));

        const DialogResource* about = FindDialogResource(module, 106);
        ASSERT_NE(about, nullptr);
        ASSERT_FALSE(about->items.empty());
        const BitmapResource* picture =
            FindBitmapResource(module, std::atoi(about->items[0].text.c_str() + 1));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, 547);
        EXPECT_EQ(picture->height, 256);
        std::set<COLORREF> colours(picture->pixels.begin(), picture->pixels.end());
        EXPECT_LE(colours.size(), 256u);
        EXPECT_GT(colours.size(), 8u);
        const CursorResource* link = FindCursorResource(module, 6009);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->hotX, 3);
        EXPECT_EQ(link->hotY, 0);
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

} // namespace testsupport
