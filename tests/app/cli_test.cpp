// The built tendral program, run as a person runs it: help, bad input (one line on standard
// error naming the problem and the file, exit status 1, nothing left in the output folder),
// `info` on the rigged glTF the test writes itself (testasset.h), and the skinning runs.
#include "objfile.h"
#include "testasset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
    // The lines of standard error that are not progress lines.
    std::vector<std::string> errorLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("tendral: ", 0) != 0) lines.push_back(line);
        return lines;
    }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class TendralRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempFolder("cli");
        rig = dir + "/rig.gltf";
        writeRiggedGltf(rig);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::vector<std::string>& args) {
        std::string cmd = quote(TENDRAL_EXE);
        for (const std::string& a : args) cmd += " " + quote(a);
        cmd += " >" + quote(dir + "/stdout") + " 2>" + quote(dir + "/stderr") + " </dev/null";
        Outcome r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir + "/stdout");
        r.err = slurp(dir + "/stderr");
        return r;
    }
    std::string dir, rig;
};

TEST_F(TendralRun, HelpForEveryCommand) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: tendral <command>"), std::string::npos) << r.out;
    for (const char* cmd : {"demo", "skin", "info"}) {
        r = run({cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_EQ(r.out.rfind(std::string("usage: tendral ") + cmd, 0), 0u) << r.out;
    }
    r = run({"skin", "--help"});
    for (const char* opt : {"--out DIR", "--frames FROM:TO[:STEP]", "--bones NAME...",
                            "--falloff PERCENT", "--strength S"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: tendral"), std::string::npos);
}

TEST_F(TendralRun, BadInputGivesOneLineAndStatusOne) {
    const std::string junk = dir + "/junk.glb", meshless = dir + "/empty.gltf",
                      plain = dir + "/plain.obj", notFolder = dir + "/a-file";
    writeText(junk, "not a model, just some words\n");
    writeMeshlessGltf(meshless);
    writePlainObj(plain);
    writeText(notFolder, "x\n");
    const std::string out = dir + "/out";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> says; // all in the one error line
    } cases[] = {
        {{"skin", dir + "/missing.glb", "--out", out},
         {"tendral skin: ", "missing.glb", "does not exist"}},
        {{"skin", junk, "--out", out}, {"junk.glb", "cannot be read"}},
        {{"skin", meshless, "--out", out}, {"empty.gltf", "holds no mesh"}},
        {{"skin", plain, "--out", out}, {"plain.obj", "holds no bones"}},
        {{"skin", rig, "--out", notFolder + "/sub"}, {"a-file/sub", "cannot make output folder"}},
        {{"skin", rig, "--out", out, "--frames", "5:2"},
         {"bad frame range '5:2'", "before the first"}},
        {{"skin", rig, "--out", out, "--frames", "0:10:0"}, {"bad frame range", "step"}},
        {{"skin", rig, "--out", out, "--frames", "a:b"}, {"bad frame range 'a:b'"}},
        {{"skin", rig, "--out", out, "--frames", "0:500"},
         {"bad frame range '0:500'", "rig.gltf", "0 to 60"}},
        {{"skin", rig, "--out", out, "--bones", "Nobody"}, {"rig.gltf", "no joint named 'Nobody'"}},
        {{"skin", rig, "--out", out, "--bones", "J0"}, {"'J0'", "cannot be a bone"}},
        {{"skin", rig, "--out", out, "--falloff", "-3"}, {"bad --falloff '-3'"}},
        {{"skin", rig, "--bogus"}, {"unknown option '--bogus'"}},
        {{"skin"}, {"missing INPUT"}},
        {{"info", dir + "/missing.fbx"}, {"tendral info: ", "missing.fbx", "does not exist"}},
        {{"info", junk}, {"junk.glb", "cannot be read"}},
        {{"frobnicate"}, {"tendral frobnicate: unknown command"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> lines = r.errorLines();
        ASSERT_EQ(lines.size(), 1u) << r.err;
        for (const std::string& s : c.says)
            EXPECT_NE(lines[0].find(s), std::string::npos) << lines[0];
        EXPECT_FALSE(fs::exists(out)) << "an output folder was left behind";
        EXPECT_FALSE(fs::exists(notFolder + "/sub"));
    }
}

TEST_F(TendralRun, InfoOnAnAssetTellsNodesMeshesBonesAndFrames) {
    Outcome r = run({"info", rig});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* s :
         {"nodes: 5", "Armature (dummy)", "J1 (bone)", "Tube: 156 vertices, 288 faces",
          "weighted by J0, J1, J2", "bones: 3 (J0, J1, J2)", "joints that can be bones: J1, J2",
          "frames: 0 to 60 (animation \"Bend\""})
        EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    // The tree shows the hierarchy by indentation.
    EXPECT_NE(r.out.find("    J0 (bone)\n      J1 (bone)\n        J2 (bone)"), std::string::npos)
        << r.out;
}

} // namespace
