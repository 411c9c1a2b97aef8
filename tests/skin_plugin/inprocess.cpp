/*
 * Starts the linked-in plug-in once per process, then gives each test an empty scene at time 0 and
 * takes both scene and windows down afterwards. The helpers build on each other: boundScene
 * applies the modifier, opens its panel, then assigns the bones and binds.
 */
#include "inprocess.h"

#include "host/plugins.h"
#include "host/win.h"
#include "skinplugin/binding.h"
#include "skinplugin/plugin.h"

using namespace engine;
using namespace skinplugin;

namespace skintest {

void SkinTest::SetUpTestSuite() {
    // GoogleTest calls this for every suite built on the fixture, so the flag stops a second start
    // and registration.
    if (skinPlugin.started) return;
    skinLibraryMain(CreateModuleHandle("tendral (linked into the test)"), DLL_PROCESS_ATTACH);
    ClassDirectory::Instance().Register(skinClassDesc());
}

void SkinTest::SetUp() {
    ip = GetCOREInterface();
    ip->ResetScene();
    ip->SetTime(0);
    user = std::make_unique<ScriptedUser>();
    user->onFailure([](const std::string& what) { ADD_FAILURE() << what; });
}

void SkinTest::TearDown() {
    user->finish(); // steps left unused fail through the failure handler
    user.reset();
    ip->ResetScene();
    HostResetWindowManager();
}

SkinModifier* SkinTest::applySkin(INode* node) {
    auto* mod = new SkinModifier();
    ip->AddModifier(*node, *mod);
    return mod;
}

void SkinTest::openPanel(SkinModifier* mod, INode* node) {
    // The node is selected first because validBoundNode depends on the selection.
    ip->SelectNode(node);
    mod->BeginEditParams(ip, 0, nullptr);
}

SkinModifier* SkinTest::boundScene(Scene& scene) {
    scene = buildScene(ip);
    SkinModifier* mod = applySkin(scene.tube);
    openPanel(mod, scene.tube);
    INodeTab nodes;
    for (INode* b : scene.bones) nodes.Append(b);
    EXPECT_TRUE(assignBones(*mod, nodes));
    EXPECT_EQ(bindMesh(*mod), 1);
    return mod;
}

} // namespace skintest
