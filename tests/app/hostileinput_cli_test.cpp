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

TEST_F(HostileInput, NumbersBeyondTheArithmeticAreRefusedNamingWhere) {
    const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        top{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    auto withBinds = [&](std::vector<float> root, bool both = true) {
        SkinnedGltf a = twoJointStrip();
        a.inverseBindMatrices = root;
        if (both) a.inverseBindMatrices.insert(a.inverseBindMatrices.end(), top.begin(), top.end());
        return a;
    };
    struct Case {
        std::string name;
        SkinnedGltf asset;
        std::vector<std::string> says;
    };
    std::vector<Case> cases;
    SkinnedGltf a = twoJointStrip();
    a.positions[3] = 1e20f;
    cases.push_back({"far vertex", a, {"vertex 1 of mesh 'Strip'", "1e+20"}});
    a = twoJointStrip();
    a.armature = true;
    a.armatureAt = {0, 1e30f, 0};
    cases.push_back({"far node", a, {"node 'Armature'", "1e+30"}});
    a = twoJointStrip();
    a.scales = {{1e20f, 1e20f, 1e20f}};
    cases.push_back({"huge scale", a, {"node 'Root'", "scales by 1e+20"}});
    a = twoJointStrip();
    a.times = {0, 1, 5e5f};
    cases.push_back({"far key", a, {"key of node 'Top'", "500000 s", "223696 s"}});
    cases.push_back({"zero bind matrix", withBinds(std::vector<float>(16, 0.0f)),
                     {"inverse bind matrix of joint 'Root'", "singular"}});
    std::vector<float> flat = identity;
    flat[10] = 0; // z goes to nothing
    cases.push_back({"rank 2", withBinds(flat), {"joint 'Root'", "singular"}});
    std::vector<float> projective = identity;
    projective[3] = 0.5f;
    cases.push_back({"projective", withBinds(projective), {"joint 'Root'", "projective"}});
    cases.push_back({"fewer than the joints", withBinds(identity, false), {"inverse bind matrix"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSkinnedGltf(dir + "/bad.gltf", c.asset);
        for (const char* cmd : {"skin", "info"}) {
            Outcome r = std::string(cmd) == "skin"
                            ? run({"skin", dir + "/bad.gltf", "--out", dir + "/out"})
                            : run({"info", dir + "/bad.gltf"});
            EXPECT_EQ(r.status, 1) << r.out;
            const std::string line = refusal(r);
            for (const std::string& s : c.says) EXPECT_NE(line.find(s), std::string::npos) << line;
            EXPECT_FALSE(fs::exists(dir + "/out"));
        }
    }
}

} // namespace
