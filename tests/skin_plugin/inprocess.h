// The skin plug-in linked into the test program: started once under a module handle of its
// own, its class registered with the host; each test gets an empty scene and a scripted person
// whose failures fail the test.
#pragma once

#include "host/interface.h"
#include "host/scripteduser.h"
#include "skinplugin/skinmod.h"
#include "skinscene.h"

#include <gtest/gtest.h>

#include <memory>

using namespace engine;
using namespace skinplugin;

namespace skintest {

class SkinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new modifier applied to node.
    SkinModifier* applySkin(INode* node);
    // Opens the panel of mod on its node (selected alone), as the host does.
    void openPanel(SkinModifier* mod, INode* node);
    // The test scene with a skin on the tube, its panel open, the three bones assigned and
    // bound at the current time.
    SkinModifier* boundScene(Scene& scene);

    Interface* ip = nullptr;
    std::unique_ptr<ScriptedUser> user;
};

} // namespace skintest
