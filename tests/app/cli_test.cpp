// The built tendral program, run as a person runs it: help, bad input (one line on standard
// error naming the problem and the file, exit status 1, nothing left in the output folder),
// `info` on the rigged glTF the test writes itself (testasset.h), and the skinning runs.
#include "importer.h"
#include "objfile.h"
#include "testasset.h"

#include "host/scenefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace apptest;
using namespace testrun;
namespace fs = std::filesystem;

namespace {

class TendralRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempFolder("cli");
        rig = dir + "/rig.gltf";
        writeRiggedGltf(rig);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program, in the folder cwd when given.
    Outcome run(const std::vector<std::string>& args, const std::string& cwd = "") {
        return runProgram(TENDRAL_EXE, args, dir, cwd);
    }
    std::string dir, rig;
};

TEST_F(TendralRun, HelpForEveryCommand) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: tendral <command>"), std::string::npos) << r.out;
    for (const char* cmd : {"demo", "skin", "skeleton", "info"}) {
        r = run({cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_EQ(r.out.rfind(std::string("usage: tendral ") + cmd, 0), 0u) << r.out;
    }
    r = run({"skin", "--help"});
    for (const char* opt : {"--out DIR", "--frames FROM:TO[:STEP]", "--bones boxes|joints|NAME...",
                            "--box-width W", "--snapshot", "--falloff PERCENT", "--strength S"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: tendral"), std::string::npos);
}

// The strip with a last key far out: 10 000 s, 300 000 frames.
SkinnedGltf farKeyStrip() {
    SkinnedGltf a = twoJointStrip();
    a.times.back() = 10000.0f;
    return a;
}

TEST_F(TendralRun, BadInputGivesOneLineAndStatusOne) {
    const std::string junk = dir + "/junk.glb", meshless = dir + "/empty.gltf",
                      plain = dir + "/plain.obj", notFolder = dir + "/a-file";
    writeText(junk, "not a model, just some words\n");
    writeMeshlessGltf(meshless);
    writePlainObj(plain);
    writeText(notFolder, "x\n");
    // One joint at the centre of the square it weights: no link, no tip, so no box.
    const std::string lone = dir + "/lone.gltf";
    SkinnedGltf square;
    square.positions = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    square.triangles = {0, 1, 3, 0, 3, 2};
    square.joints.assign(16, 0);
    square.weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    square.names = {"Only"};
    square.chain = {{0, 0, 0}};
    square.times = {0.0f, 1.0f};
    square.rotations = {{0, 0, 0, 1}, {0, 0, 0.38268343f, 0.92387953f}};
    writeSkinnedGltf(lone, square);
    const std::string far = dir + "/far.gltf";
    writeSkinnedGltf(far, farKeyStrip());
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
        {{"skin", rig, "--out", notFolder + "/sub"}, {"a-file/sub", "cannot make --out"}},
        {{"skin", rig, "--out", out, "--frames", "5:2"},
         {"bad frame range '5:2'", "before the first"}},
        {{"skin", rig, "--out", out, "--frames", "0:10:0"}, {"bad frame range", "step"}},
        {{"skin", rig, "--out", out, "--frames", "a:b"}, {"bad frame range 'a:b'"}},
        {{"skin", rig, "--out", out, "--frames", "0:500"},
         {"bad frame range '0:500'", "rig.gltf", "0 to 60"}},
        {{"skin", rig, "--out", out, "--bones", "Nobody"}, {"rig.gltf", "no joint named 'Nobody'"}},
        {{"skin", lone, "--out", out},
         {"lone.gltf", "has no joint that can be a bone of its meshes"}},
        {{"skin", far, "--out", out},
         {"far.gltf' has 300001 frames (0 to 300000, to the key of node 'Top' at 10000 s)",
          "--frames"}},
        {{"skin", rig, "--out", out, "--bones", "J0"}, {"'J0'", "cannot be a bone"}},
        {{"skin", rig, "--out", out, "--falloff", "-3"}, {"bad --falloff '-3'"}},
        // What the plug-in's message box says, as it says it, and nothing of the batch user's
        // answer to it.
        {{"skin", rig, "--out", out, "--box-width", "1e-13"},
         {"\"Generate Boxes\" failed: Invalid witdh value: Width = 1e-13\n"}},
        {{"skin", rig, "--out", out, "--animation", "skeleton"},
         {"bad --animation 'skeleton'", "mesh, bones or bones-cs"}},
        {{"skin", rig, "--out", out, "--transform", "local"}, {"bad --transform 'local'"}},
        {{"skin", rig, "--out", out, "--rotation", "quat"}, {"bad --rotation 'quat'"}},
        {{"skin", rig, "--out", out, "--euler-order", "XXY"}, {"bad --euler-order 'XXY'", "ZXZ"}},
        {{"skin", rig, "--out", out, "--angles", "grad"}, {"bad --angles 'grad'"}},
        {{"skin", rig, "--out", out, "--blend", "101"}, {"bad --blend '101'", "0 to 100"}},
        {{"skin", rig, "--out", out, "--blend", "soft"}, {"bad --blend 'soft'"}},
        {{"skin", rig, "--out", out, "--tnd", dir + "/none.tnd"}, {"none.tnd", "does not exist"}},
        {{"skin", rig, "--out", out, "--jobs", "0"}, {"bad --jobs '0'", "1 to 1024"}},
        {{"demo", "--out", out, "--jobs", "2.5"}, {"bad --jobs '2.5'"}},
        {{"demo", "--out", out, "--vertices", "10"}, {"bad --vertices '10'", "34"}},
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
            EXPECT_NE((lines[0] + "\n").find(s), std::string::npos) << lines[0];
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

// A scene file the host saved (here the imported rig) is read back for `info`.
TEST_F(TendralRun, InfoOnASceneFile) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    tendral::importAsset(*ip, rig);
    const std::string file = dir + "/rig.tdscene";
    SceneFileResult saved = SaveSceneFile(ip, file);
    ip->ResetScene();
    ASSERT_TRUE(saved.ok) << saved.error;
    Outcome r = run({"info", file});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* s : {": scene file", "nodes: 5", "Tube: 156 vertices, 288 faces",
                          "bones: 3 (J0, J1, J2)", "frames: 0 to 60"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    // A damaged scene file is refused in one line.
    std::string bytes = slurp(file);
    bytes[bytes.size() / 2] ^= 0x5A;
    writeText(file, bytes);
    r = run({"info", file});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = r.errorLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("rig.tdscene' cannot be read"), std::string::npos) << lines[0];
}

// What a skin run wrote, read back.
struct SkinOutputs {
    std::string dir;
    tendral::ObjMesh read(const std::string& name) const {
        std::vector<tendral::ObjMesh> m;
        std::string why;
        EXPECT_TRUE(tendral::readObj(dir + "/" + name, m, why)) << why;
        EXPECT_EQ(m.size(), 1u) << name;
        return m.empty() ? tendral::ObjMesh() : m[0];
    }
    // Largest distance of a frame's vertices from the bind pose, per band of bind heights.
    void displacement(const std::string& frame, float& low, float& high) const {
        tendral::ObjMesh bind = read("bind.obj"), f = read(frame);
        low = high = 0.0f;
        ASSERT_EQ(f.verts.size(), bind.verts.size());
        for (size_t i = 0; i < bind.verts.size(); ++i) {
            float d = (f.verts[i] - bind.verts[i]).Length();
            if (bind.verts[i].y <= TUBE_BOTTOM + 0.5f) low = std::max(low, d);
            if (bind.verts[i].y >= TUBE_TOP - 0.5f) high = std::max(high, d);
        }
    }
};

// The rig skinned end to end: every output, the bind frame equal to the input, the part of the
// tube by the joint that never moves (J0, and the link J0 -> J1) nearly still and the part
// past the bending joint J1 swung away; with the joints themselves as bones and with the boxes
// Skeleton makes along them (the default), linked to the joints that carry them.
struct BonesCase {
    std::vector<std::string> option;
    const char* reported;
    const char* skinnedTo;
    const char* infoBones; // what info says of the bones, none to skip
};
class SkinsTheRig : public TendralRun, public ::testing::WithParamInterface<BonesCase> {};

INSTANTIATE_TEST_SUITE_P(Bones, SkinsTheRig,
                         ::testing::Values(BonesCase{{"--bones", "joints"},
                                                     "bones: 3 (J1, J2, J2_tip)",
                                                     "skinned to J1, J2, J2_tip",
                                                     "bones: 4 (J0, J1, J2, J2_tip)"},
                                           BonesCase{{},
                                                     "bones: 3 (SkinBox, SkinBox01, SkinBox02)",
                                                     "skinned to SkinBox, SkinBox01, SkinBox02",
                                                     nullptr}));

TEST_P(SkinsTheRig, EndToEnd) {
    const std::string out = dir + "/out";
    std::vector<std::string> args{"skin", rig, "--out", out};
    args.insert(args.end(), GetParam().option.begin(), GetParam().option.end());
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(out), std::string::npos) << r.out;
    for (int f = 0; f <= 60; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.obj", f);
        EXPECT_TRUE(fs::exists(out + name)) << name;
    }
    EXPECT_TRUE(fs::exists(out + "/scene.tdscene"));
    std::string report = slurp(out + "/report.txt");
    for (const char* s :
         {GetParam().reported, "vertices: 156", "frames: 0 to 60 step 1 (61 frames)",
          "bind pose: the skin's inverse bind matrices, at frame -1", "time taken: "})
        EXPECT_NE(report.find(s), std::string::npos) << s << "\n" << report;

    SkinOutputs o{out};
    tendral::ObjMesh bind = o.read("bind.obj");
    ASSERT_EQ(bind.verts.size(), size_t(RINGS * SEGMENTS));
    for (int i = 0; i < RINGS * SEGMENTS; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        EXPECT_NEAR(bind.verts[size_t(i)].x, x, 1e-4f);
        EXPECT_NEAR(bind.verts[size_t(i)].y, y, 1e-4f);
        EXPECT_NEAR(bind.verts[size_t(i)].z, z, 1e-4f);
    }
    float low0, high0, low60, high60;
    o.displacement("frame_0000.obj", low0, high0);
    o.displacement("frame_0060.obj", low60, high60);
    EXPECT_GT(high0, 0.3f);        // 30 degrees at J1
    EXPECT_GT(high60, high0);      // 60 degrees
    EXPECT_LT(low0, 0.1f * high0); // the default falloff lets a little of J2 reach down
    EXPECT_LT(low60, 0.1f * high60);

    Outcome info = run({"info", out + "/scene.tdscene"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(GetParam().skinnedTo), std::string::npos) << info.out;
    if (GetParam().infoBones) {
        EXPECT_NE(info.out.find(GetParam().infoBones), std::string::npos) << info.out;
    }
}

// --bones and --frames choose what is assigned and what is written.
TEST_F(TendralRun, NamedBonesAndAFrameRange) {
    const std::string out = dir + "/out";
    Outcome r = run({"skin", rig, "--bones", "J2", "J2_tip", "--frames", "0:10:5", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string report = slurp(out + "/report.txt");
    for (const char* s : {"bones: 2 (J2, J2_tip)", "frames: 0 to 10 step 5 (3 frames)"})
        EXPECT_NE(report.find(s), std::string::npos) << s << "\n" << report;
    std::vector<std::string> objs;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".obj") objs.push_back(e.path().filename().string());
    std::sort(objs.begin(), objs.end());
    EXPECT_EQ(objs, (std::vector<std::string>{"bind.obj", "frame_0000.obj", "frame_0005.obj",
                                              "frame_0010.obj"}));
}

// With a falloff of 20 % (and a strength of 1.5) no bone reaches past its neighbour: what
// J1's still link holds stays exactly, the rest follows the bend.
TEST_F(TendralRun, FramesAskedForGoPastAFarKey) {
    const std::string far = dir + "/far.gltf";
    writeSkinnedGltf(far, farKeyStrip());
    Outcome r =
        run({"skin", far, "--out", dir + "/out", "--frames", "0:2", "--no-gltf", "--jobs", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/out/frame_0002.obj")) << r.err;
}

TEST_F(TendralRun, ShortFalloffKeepsStillPartsStill) {
    const std::string out = dir + "/out";
    Outcome r = run({"skin", rig, "--out", out, "--falloff", "20", "--strength", "1.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string report = slurp(out + "/report.txt");
    for (const char* s : {"falloff, %: 20 (every bone)", "strength: 1.5 (every bone)"})
        EXPECT_NE(report.find(s), std::string::npos) << s << "\n" << report;
    SkinOutputs o{out};
    for (const char* frame : {"frame_0000.obj", "frame_0030.obj", "frame_0060.obj"}) {
        float low, high;
        o.displacement(frame, low, high);
        EXPECT_LT(low, 1e-4f) << frame;
        EXPECT_GT(high, 0.5f) << frame;
    }
}

TEST_F(TendralRun, DemoWritesItsFrames) {
    const std::string out = dir + "/demo";
    Outcome r = run({"demo", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(out), std::string::npos) << "says where the results are: " << r.out;
    for (int f = 0; f <= 90; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.obj", f);
        EXPECT_TRUE(fs::exists(out + name)) << name;
    }
    std::vector<tendral::ObjMesh> bind, first, mid;
    std::string why;
    ASSERT_TRUE(tendral::readObj(out + "/bind.obj", bind, why)) << why;
    ASSERT_TRUE(tendral::readObj(out + "/frame_0000.obj", first, why)) << why;
    ASSERT_TRUE(tendral::readObj(out + "/frame_0045.obj", mid, why)) << why;
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_GE(bind[0].verts.size(), 5000u);
    ASSERT_EQ(first[0].verts.size(), bind[0].verts.size());
    // Frame 0 is the bind pose (the wobble is at rest there); the middle frame is not.
    float far = 0.0f;
    for (size_t i = 0; i < bind[0].verts.size(); ++i) {
        EXPECT_LT((first[0].verts[i] - bind[0].verts[i]).Length(), 1e-3f) << i;
        far = std::max(far, (mid[0].verts[i] - bind[0].verts[i]).Length());
    }
    EXPECT_GT(far, 10.0f);

    // The saved scene holds the skinned arm, its box bones and the Quivra modifier.
    Outcome info = run({"info", out + "/scene.tdscene"});
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* s :
         {"Arm (mesh, 5762 vertices, 11520 faces, Tendral 2 WSM)", "Forearm (box, Quivra)",
          "bones: 3 (UpperArm, Forearm, Hand)", "frames: 0 to 90"})
        EXPECT_NE(info.out.find(s), std::string::npos) << s << "\n" << info.out;
}

// Every file of a folder with its bytes; report.txt without its time line.
std::map<std::string, std::string> folderBytes(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string bytes = slurp(e.path().string());
        if (e.path().filename() == "report.txt") bytes = bytes.substr(0, bytes.find("time taken"));
        files[e.path().filename().string()] = bytes;
    }
    return files;
}

// Worker processes write what one process writes, byte for byte: frames of shares that start
// anywhere in the jiggle's motion (the demo's forearm lags and wobbles), the bind pose, the saved
// scene, the skin's exports; a larger arm with --vertices. The frames go in chunks of snapshots
// (32 frames of a small mesh) unless --snapshot keeps every snapshot: both give the same frames.
TEST_F(TendralRun, FramesInWorkerProcessesAreTheFramesOfOneProcess) {
    struct Case {
        std::vector<std::string> args;
        size_t files;
    } cases[] = {
        {{"demo", "--frames", "5:44:3", "--vertices", "3000"}, 14 + 5},
        {{"skin", rig, "--frames", "0:40"}, 41 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::map<std::string, std::string> one;
        for (const char* jobs : {"1", "3", "8"}) {
            const std::string out = dir + "/out-" + c.args[0] + "-" + jobs;
            std::vector<std::string> args = c.args;
            for (const char* a : {"--out", out.c_str(), "--jobs", jobs}) args.push_back(a);
            Outcome r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            if (std::string(jobs) != "1") {
                EXPECT_NE(r.err.find(std::string("in ") + jobs + " worker processes"),
                          std::string::npos)
                    << r.err;
            }
            const std::map<std::string, std::string> files = folderBytes(out);
            EXPECT_EQ(files.size(), c.files);
            if (one.empty()) {
                one = files;
                continue;
            }
            for (const auto& [name, bytes] : one) {
                ASSERT_TRUE(files.count(name)) << jobs << " jobs: no " << name;
                EXPECT_TRUE(files.at(name) == bytes) << jobs << " jobs: " << name << " differs";
            }
        }
        if (c.args[0] != "skin") continue; // --snapshot is the skin command's
        const std::string out = dir + "/out-snapshot";
        std::vector<std::string> args = c.args;
        for (const char* a : {"--out", out.c_str(), "--jobs", "1", "--snapshot"}) args.push_back(a);
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::map<std::string, std::string> kept = folderBytes(out);
        for (const auto& [name, bytes] : one) {
            if (name.rfind("frame_", 0) != 0) continue;
            EXPECT_TRUE(kept.count(name) && kept.at(name) == bytes) << "--snapshot: " << name;
        }
    }
    Outcome big = run({"demo", "--out", dir + "/big", "--frames", "0:1", "--vertices", "20000"});
    ASSERT_EQ(big.status, 0) << big.err;
    const size_t at = big.out.find("2 frames of ");
    ASSERT_NE(at, std::string::npos) << big.out;
    const int vertices = std::atoi(big.out.c_str() + at + 12);
    EXPECT_GT(vertices, 19800) << big.out;
    EXPECT_LT(vertices, 20200) << big.out;
}

// A child process of `parent`, waited for up to 20 s; -1 when none appears.
pid_t childOf(pid_t parent) {
    for (int tries = 0; tries < 2000; ++tries) {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::istringstream stat(slurp(e.path().string() + "/stat"));
            std::string pid, comm, state;
            long ppid = 0;
            stat >> pid >> comm >> state >> ppid;
            if (ppid == parent) return pid_t(std::stol(pid));
        }
        usleep(10000);
    }
    return -1;
}

// A worker that dies (killed, say by the system when memory runs out) fails the run with a line
// that says so, the other workers stop, and nothing of the run is left: no output folder, no
// temporary folder.
TEST_F(TendralRun, ADyingWorkerFailsTheRunAndLeavesNothing) {
    const std::string out = dir + "/out", err = dir + "/worker-stderr";
    const pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout))
            _exit(127);
        execl(TENDRAL_EXE, TENDRAL_EXE, "demo", "--out", out.c_str(), "--jobs", "4", "--vertices",
              "100000", "--frames", "0:39", static_cast<char*>(nullptr));
        _exit(127);
    }
    const pid_t worker = childOf(run);
    EXPECT_GT(worker, 0) << "no worker process seen";
    if (worker > 0) kill(worker, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    Outcome o;
    o.err = slurp(err);
    const std::vector<std::string> lines = o.errorLines();
    ASSERT_EQ(lines.size(), 1u) << o.err;
    EXPECT_EQ(lines[0].rfind("tendral demo: frame worker ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("was stopped by signal 9"), std::string::npos) << lines[0];
    EXPECT_FALSE(fs::exists(out));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("tendral-run"), std::string::npos) << e.path();
}

// The lines of the body of one frame of animation.txt (between its frame header and the next).
std::vector<std::string> frameBody(const std::string& text, int frame) {
    const std::string header = "// Frame # " + std::to_string(frame) + " ";
    size_t at = text.find(header);
    std::vector<std::string> lines;
    if (at == std::string::npos) return lines;
    at = text.find("\r\n", at) + 2;
    const size_t end = text.find("// Frame # ", at);
    std::istringstream in(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    std::string line;
    while (std::getline(in, line))
        if (line != " \r") lines.push_back(line);
    return lines;
}

// The panel's exports beside the frames: all three written whole, with CR LF line ends, listed
// in the report, no temporary file left, beside the frames of a folder named relative to the
// working folder; the animation's options change what it holds.
TEST_F(TendralRun, SkinWritesTheSkinsExports) {
    const std::string out = dir + "/out";
    Outcome r = run({"skin", "rig.gltf", "--out", "out", "--frames", "0:10:5"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tnd = slurp(out + "/skin.tnd"), structure = slurp(out + "/structure.txt"),
                      animation = slurp(out + "/animation.txt");
    // Three box bones and the tube's vertex states.
    EXPECT_EQ(tnd.size(), 8u + 3u * (268u + 156u));
    EXPECT_EQ(tnd.substr(0, 4), std::string("\x50\xE1\x30\x01", 4));
    EXPECT_EQ(structure.rfind(" 3                  // number of bones in the skeleton \r\n"
                              " 156                // number of vertices",
                              0),
              0u)
        << structure.substr(0, 200);
    for (const std::string* text : {&structure, &animation}) {
        ASSERT_FALSE(text->empty());
        EXPECT_EQ(text->substr(text->size() - 2), "\r\n");
        for (size_t i = text->find('\n'); i != std::string::npos; i = text->find('\n', i + 1))
            ASSERT_TRUE(i > 0 && (*text)[i - 1] == '\r') << "a bare LF at byte " << i;
    }
    // The frames asked for, the mesh (the default) a vertex a line.
    EXPECT_EQ(frameBody(animation, 0).size(), 156u);
    EXPECT_EQ(frameBody(animation, 10).size(), 156u);
    EXPECT_TRUE(frameBody(animation, 1).empty());
    EXPECT_NE(animation.find(" 3                  "), std::string::npos);
    const std::string report = slurp(out + "/report.txt");
    for (const char* s : {"skin data of Tube: skin.tnd", "structure of Tube: structure.txt",
                          "animation of Tube: animation.txt (mesh)"})
        EXPECT_NE(report.find(s), std::string::npos) << s << "\n" << report;
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_NE(e.path().extension(), ".partial") << e.path();

    // The bones as matrices (a size line, box and node transforms of four rows each) and as
    // Euler angles (one angle row and one translation row each).
    r = run({"skin", rig, "--out", out, "--frames", "0:10:5", "--animation", "bones"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> matrix = frameBody(slurp(out + "/animation.txt"), 5);
    r = run({"skin", rig, "--out", out, "--frames", "0:10:5", "--animation", "bones", "--rotation",
             "euler", "--angles", "degrees", "--euler-order", "ZYX"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string euler = slurp(out + "/animation.txt");
    EXPECT_EQ(matrix.size(), 3u * 9u);
    EXPECT_EQ(frameBody(euler, 5).size(), 3u * 5u);
    for (const char* s : {"Euler angles", "ZYX", "Degrees"})
        EXPECT_NE(euler.find(s), std::string::npos) << s;
    EXPECT_NE(slurp(out + "/report.txt").find("animation.txt (bones)"), std::string::npos);
}

// --tnd binds a second run with the skin data file of the first: the same bones, the same
// frames; a file whose bones the scene lacks is refused in one line.
TEST_F(TendralRun, SkinDataFileBindsAgain) {
    const std::string first = dir + "/first", second = dir + "/second";
    Outcome r = run({"skin", rig, "--out", first, "--frames", "0:60:30", "--falloff", "40"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"skin", rig, "--out", second, "--frames", "0:60:30", "--tnd", first + "/skin.tnd"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = slurp(second + "/report.txt");
    for (const char* s : {"bones: 3 (SkinBox, SkinBox01, SkinBox02)", "bones from: "})
        EXPECT_NE(report.find(s), std::string::npos) << s << "\n" << report;
    // The falloff came with the file: the frames match.
    SkinOutputs a{first}, b{second};
    for (const char* frame : {"frame_0030.obj", "frame_0060.obj"}) {
        tendral::ObjMesh fa = a.read(frame), fb = b.read(frame);
        ASSERT_EQ(fa.verts.size(), fb.verts.size());
        for (size_t i = 0; i < fa.verts.size(); ++i)
            ASSERT_LT((fa.verts[i] - fb.verts[i]).Length(), 1e-4f) << frame << " vertex " << i;
    }
    EXPECT_EQ(slurp(first + "/skin.tnd"), slurp(second + "/skin.tnd"));

    const std::string third = dir + "/third";
    r = run({"skin", rig, "--out", third, "--bones", "joints", "--tnd", first + "/skin.tnd"});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = r.errorLines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("skin.tnd' to 'Tube'"), std::string::npos) << lines[0];
    EXPECT_FALSE(fs::exists(third));
}

// --blend smooths every frame written: the same vertices, moved.
TEST_F(TendralRun, BlendAboveTheSkinSmoothsTheFrames) {
    const std::string plain = dir + "/plain", blended = dir + "/blended";
    Outcome r = run({"skin", rig, "--out", plain, "--frames", "30:30"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"skin", rig, "--out", blended, "--frames", "30:30", "--blend", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(blended + "/report.txt").find("blend: tension 1 above the skin"),
              std::string::npos);
    SkinOutputs a{plain}, b{blended};
    tendral::ObjMesh fa = a.read("frame_0030.obj"), fb = b.read("frame_0030.obj");
    ASSERT_EQ(fa.verts.size(), fb.verts.size());
    float moved = 0.0f;
    for (size_t i = 0; i < fa.verts.size(); ++i)
        moved = std::max(moved, (fa.verts[i] - fb.verts[i]).Length());
    EXPECT_GT(moved, 1e-3f);
    EXPECT_LT(moved, TUBE_RADIUS);
}

// The vertices of an OBJ line "v x y z" as the file gives them.
std::vector<Point3> tubeCopy(std::string& obj) {
    std::vector<Point3> verts;
    for (int i = 0; i < RINGS * SEGMENTS; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
        verts.emplace_back(std::stof(std::to_string(x)), std::stof(std::to_string(y)),
                           std::stof(std::to_string(z)));
    }
    return verts;
}

void expectSameVertices(const tendral::ObjMesh& got, const std::vector<Point3>& want,
                        float tolerance) {
    ASSERT_EQ(got.verts.size(), want.size()) << got.name;
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_LT(Length(got.verts[i] - want[i]), tolerance) << got.name << " vertex " << i;
}

// Vertices the input keeps apart at one place stay apart, none is dropped, and each comes out
// where the input has it: an OBJ of two copies of the tube (each "o" block half of its faces,
// all of its vertices) bound to the rig, and a glTF strip whose rows 2 and 3 are in it twice.
TEST_F(TendralRun, FramesKeepTheInputsVerticesInItsOrder) {
    std::string obj;
    std::vector<Point3> halves[2];
    const int n = RINGS * SEGMENTS;
    for (int half = 0; half < 2; ++half) {
        obj += half == 0 ? "o Front\n" : "o Back\n";
        halves[half] = tubeCopy(obj);
        for (int ring = 0; ring + 1 < RINGS; ++ring)
            for (int s = half * SEGMENTS / 2; s < (half + 1) * SEGMENTS / 2; ++s) {
                const int p = half * n + ring * SEGMENTS + s + 1,
                          q = half * n + ring * SEGMENTS + (s + 1) % SEGMENTS + 1;
                obj += "f " + std::to_string(p) + " " + std::to_string(q + SEGMENTS) + " " +
                       std::to_string(q) + "\n";
            }
    }
    const std::string mesh = dir + "/halves.obj";
    writeText(mesh, obj);
    Outcome r = run({"skin", mesh, "--skeleton", rig, "--out", dir + "/obj", "--frames", "0:0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<tendral::ObjMesh> got;
    std::string why;
    ASSERT_TRUE(tendral::readObj(dir + "/obj/bind.obj", got, why)) << why;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "Front");
    EXPECT_EQ(got[1].name, "Back");
    expectSameVertices(got[0], halves[0], 1e-4f);
    expectSameVertices(got[1], halves[1], 1e-4f);
    ASSERT_TRUE(tendral::readObj(dir + "/obj/frame_0000.obj", got, why)) << why;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].verts.size(), size_t(n));

    SkinnedGltf strip = twoJointStrip();
    for (size_t k = 12; k < 30; ++k) strip.positions.push_back(strip.positions[k]);
    for (size_t k = 16; k < 40; ++k) {
        strip.joints.push_back(strip.joints[k]);
        strip.weights.push_back(strip.weights[k]);
    }
    for (size_t k = 12; k < strip.triangles.size(); ++k) strip.triangles[k] += 6; // rows 2, 3
    const std::string gltf = dir + "/strip.gltf";
    writeSkinnedGltf(gltf, strip);
    r = run({"skin", gltf, "--out", dir + "/gltf", "--frames", "0:0", "--no-gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(tendral::readObj(dir + "/gltf/bind.obj", got, why)) << why;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "Strip");
    std::vector<Point3> want;
    for (size_t k = 0; k < strip.positions.size(); k += 3)
        want.emplace_back(strip.positions[k], strip.positions[k + 1], strip.positions[k + 2]);
    expectSameVertices(got[0], want, 1e-5f);
}

// frames.pc2 holds the OBJ frames (the demo's forearm jiggling) point for point, with the
// header a point cache reader needs; worker processes write their shares into the one file.
TEST_F(TendralRun, PointCacheHoldsTheFrames) {
    const std::vector<std::string> common = {"--frames", "4:20:8", "--vertices", "400"};
    auto runDemo = [&](const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> args = {"demo", "--out", out};
        args.insert(args.end(), common.begin(), common.end());
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    };
    Outcome r = runDemo(dir + "/obj", {"--jobs", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = runDemo(dir + "/pc2", {"--jobs", "2", "--frames-format", "pc2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/pc2/frame_0004.obj"));
    EXPECT_NE(slurp(dir + "/pc2/report.txt").find("frames format: pc2 (frames.pc2: "),
              std::string::npos);
    const std::string cache = slurp(dir + "/pc2/frames.pc2");
    ASSERT_GE(cache.size(), 32u);
    EXPECT_EQ(cache.substr(0, 12), std::string("POINTCACHE2\0", 12));
    int32_t version, points, samples;
    float start, rate;
    std::memcpy(&version, &cache[12], 4);
    std::memcpy(&points, &cache[16], 4);
    std::memcpy(&start, &cache[20], 4);
    std::memcpy(&rate, &cache[24], 4);
    std::memcpy(&samples, &cache[28], 4);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(start, 4.0f);
    EXPECT_EQ(rate, 8.0f);
    ASSERT_EQ(samples, 3);
    ASSERT_EQ(cache.size(), 32u + size_t(points) * 12u * 3u);
    for (int k = 0; k < samples; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/obj/frame_%04d.obj", 4 + 8 * k);
        std::vector<tendral::ObjMesh> frame;
        std::string why;
        ASSERT_TRUE(tendral::readObj(dir + name, frame, why)) << why;
        ASSERT_EQ(frame.size(), 1u);
        ASSERT_EQ(frame[0].verts.size(), size_t(points));
        for (int v = 0; v < points; ++v) {
            float xyz[3];
            std::memcpy(xyz, &cache[32 + (size_t(k) * size_t(points) + size_t(v)) * 12], 12);
            const Point3& p = frame[0].verts[size_t(v)];
            ASSERT_EQ(Point3(xyz[0], xyz[1], xyz[2]), p) << name << " vertex " << v;
        }
    }
}

} // namespace
