// `tendral info` on a scene the program saved (a skin with Blend above it) with one field
// damaged: the loader refuses the file in one line naming it, and nothing the plug-ins or the
// description read is left to chance.
#include "../hoststorage/sceneedit.h"
#include "testasset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace apptest;
using namespace testrun;
using sceneedit::SceneEdit;

namespace {

// The program itself makes the scene once, then each case damages its own copy of the saved bytes,
// so no damage carries over to the next case.
TEST(DamagedSceneInfo, EachDamageIsOneLineAndStatusOne) {
    const std::string dir = makeTempFolder("damaged-scene");
    const std::string rig = dir + "/rig.gltf";
    writeRiggedGltf(rig);
    Outcome made = runProgram(TENDRAL_EXE,
                              {"skin", rig, "--bones", "joints", "--frames", "0:10:10", "--blend",
                               "1", "--out", dir + "/out"},
                              dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string text = slurp(dir + "/out/scene.tdscene");
    const std::vector<uint8_t> saved(text.begin(), text.end());
    // Object indexes are looked up in the untouched scene and captured by the damage functions;
    // they hold for the copies too, since each copy starts from the same bytes.
    const SceneEdit e(saved);
    const int stack = e.object("WSM Derived Object"), mesh = e.object("Editable Mesh");
    const int blend = e.object("Blend"), skin = e.object("Tendral 2 WSM");
    // Pins the layout that the first case needs: the stack's reference 2 is the skin, so setting
    // it to -1 empties the skin's slot.
    ASSERT_EQ(e.ref(stack, 2), skin);
    int deformed = 0; // the node whose object is the stack
    while (e.ref(deformed, 0) != stack) ++deformed;
    struct Case {
        const char* what;
        std::function<void(SceneEdit&)> damage;
        // A fragment of the expected message, searched for inside the error line, so the words
        // around it are free to change.
        const char* says;
    } cases[] = {
        {"the skin's slot of the stack saved as none",
         [&](SceneEdit& s) { s.setRef(stack, 2, -1); }, "has no modifier in slot 1"},
        {"Blend's parameter block is the mesh", [&](SceneEdit& s) { s.setRef(blend, 0, mesh); },
         "cannot point at"},
        {"the skin's parameter block is the mesh", [&](SceneEdit& s) { s.setRef(skin, 0, mesh); },
         "cannot point at"},
        {"the skin's bone is the node it deforms",
         [&](SceneEdit& s) { s.setRef(skin, 1, deformed); }, "closes a loop"},
        {"ticks per frame that overflow", [&](SceneEdit& s) { s.setHeader(0, 33554592); },
         "bad ticks per frame"},
    };
    for (const Case& c : cases) {
        SceneEdit damaged(saved);
        c.damage(damaged);
        const std::vector<uint8_t> bytes = damaged.bytes();
        const std::string file = dir + "/damaged.tdscene";
        // The stream is a temporary, closed at the end of this statement, so the bytes are flushed
        // before info opens the file. Opening it truncates what the previous case left under the
        // same name.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Outcome r = runProgram(TENDRAL_EXE, {"info", file}, dir);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        // Must be an ASSERT: errorLines()[0] below would read past the end if the program had
        // printed nothing.
        ASSERT_EQ(r.errorLines().size(), 1u) << c.what << ": " << r.err;
        EXPECT_NE(r.errorLines()[0].find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.errorLines()[0].find(file), std::string::npos) << r.err;
    }
    std::filesystem::remove_all(dir);
}

// The demo's forearm carries a Quivra modifier: its parameter block given the mesh is refused.
TEST(DamagedSceneInfo, QuivraTakesOnlyAParameterBlock) {
    const std::string dir = makeTempFolder("damaged-demo");
    Outcome made = runProgram(TENDRAL_EXE, {"demo", "--frames", "0:0", "--out", dir + "/out"}, dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string text = slurp(dir + "/out/scene.tdscene");
    SceneEdit e(std::vector<uint8_t>(text.begin(), text.end()));
    // One damage only, so the loaded scene is edited in place. The new target is a real object of
    // the scene, so the refusal concerns its kind and not a missing index.
    e.setRef(e.object("Quivra"), 0, e.object("Editable Mesh"));
    const std::vector<uint8_t> bytes = e.bytes();
    const std::string file = dir + "/damaged.tdscene";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Outcome r = runProgram(TENDRAL_EXE, {"info", file}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_EQ(r.errorLines().size(), 1u) << r.err;
    EXPECT_NE(r.errorLines()[0].find("cannot point at"), std::string::npos) << r.err;
    std::filesystem::remove_all(dir);
}

} // namespace
