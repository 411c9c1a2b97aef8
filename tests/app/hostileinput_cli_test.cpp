// Inputs a person would not make but a file can hold, through the built program: deep node
// trees, coordinates and times beyond float and tick arithmetic, singular bind matrices, names
// that are long or hold control characters; each gets one line and status 1, or a sound result.
#include "testasset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;
using namespace testrun;
namespace fs = std::filesystem;

namespace {

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("hostile"); }
    void TearDown() override { fs::remove_all(dir); }
    Outcome run(const std::vector<std::string>& args) { return runProgram(TENDRAL_EXE, args, dir); }
    // The one line a refused run gives, after "tendral CMD: ".
    static std::string refusal(const Outcome& r) {
        const std::vector<std::string> lines = r.errorLines();
        return lines.size() == 1 ? lines[0]
                                 : "(" + std::to_string(lines.size()) + " lines) " + r.err;
    }
    std::string dir;
};

TEST_F(HostileInput, ASkinUnderThousandsOfNestedNodesIsSkinned) {
    SkinnedGltf deep = twoJointStrip();
    deep.wrappers = 5000; // the top one is the file's root, which the tree leaves out
    writeSkinnedGltf(dir + "/deep.gltf", deep);
    Outcome r = run({"skin", dir + "/deep.gltf", "--out", dir + "/out", "--frames", "0:1", "--jobs",
                     "1", "--fit", "none"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/out/skinned.glb"));
    r = run({"info", dir + "/deep.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + std::string(2 + 2 * 4998, ' ') + "Wrap4999 ("), std::string::npos);
}

TEST_F(HostileInput, ErrorLinesNameTheOutputFolderAndARunRefusesTheUsersFolder) {
    writeSkinnedGltf(dir + "/strip.gltf", twoJointStrip());
    const std::string out = dir + "/mine";
    fs::create_directory(out);
    writeText(out + "/report.txt", "mine\n");
    Outcome r = run({"skin", dir + "/strip.gltf", "--out", out, "--jobs", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(refusal(r).find("--out '" + out + "'"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(out + "/report.txt"), "mine\n");
    r = run({"skin", dir + "/strip.gltf", "--out", out, "--jobs", "1", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(out + "/report.txt"), "mine\n");
    EXPECT_TRUE(fs::exists(out + "/.tendral-out"));
    // A file the run cannot write is named in the output folder, not the hidden one.
    r = run({"skin", dir + "/strip.gltf", "--out", out, "--jobs", "1", "--gltf", "no/such.glb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find(".tendral-run"), std::string::npos) << r.err;
}

} // namespace
