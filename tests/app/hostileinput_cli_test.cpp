// Inputs a person would not make but a file can hold, through the built program: deep node
// trees, coordinates and times beyond float and tick arithmetic, singular bind matrices, names
// that are long or hold control characters; each gets one line and status 1, or a sound result.
#include "testasset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace apptest;
using namespace testrun;
namespace fs = std::filesystem;

namespace {

// Fixture for tests that run the built program on files they write first. Each test gets its own
// temporary folder, so fixed names such as out or strip.gltf cannot meet between tests, and the
// whole folder goes when the test ends, pass or fail.
class HostileInput : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("hostile"); }
    void TearDown() override { fs::remove_all(dir); }
    Outcome run(const std::vector<std::string>& args) { return runProgram(TENDRAL_EXE, args, dir); }
    // The one line a refused run gives, after "tendral CMD: ".
    static std::string refusal(const Outcome& r) {
        // With any count but one, the text starts with the number of lines and holds the whole
        // error output, so a failing check prints all that the program said.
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
    // Two spaces for the first level printed and two more for each level below: Wrap4999 stands
    // 4998 levels under it, so 2 + 2 * 4998 = 9998 spaces. The newline in front makes the match
    // cover the whole indent.
    EXPECT_NE(r.out.find("\n" + std::string(2 + 2 * 4998, ' ') + "Wrap4999 ("), std::string::npos);
}

TEST_F(HostileInput, ARunRefusesAFolderOfTheUsersUnlessForced) {
    writeSkinnedGltf(dir + "/strip.gltf", twoJointStrip());
    const std::string out = dir + "/mine";
    fs::create_directory(out);
    // A folder that holds something and has no .tendral-out in it. The refused run must leave this
    // file as it is, and only --force lets the next run replace it.
    writeText(out + "/report.txt", "mine\n");
    Outcome r = run({"skin", dir + "/strip.gltf", "--out", out, "--jobs", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(refusal(r).find("--out '" + out + "'"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(out + "/report.txt"), "mine\n");
    r = run({"skin", dir + "/strip.gltf", "--out", out, "--jobs", "1", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(out + "/report.txt"), "mine\n");
    EXPECT_TRUE(fs::exists(out + "/.tendral-out"));
}

TEST_F(HostileInput, NumbersBeyondTheArithmeticAreRefusedNamingWhere) {
    // Matrices are in glTF's column-major order: elements 12 to 14 are the translation, so `top`
    // moves by -1 in y, and elements 3, 7, 11 and 15 form the last row.
    const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        top{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    // Puts `root` as the first joint's inverse bind matrix and a good one as the second's, so that
    // only 'Root' can be at fault. With `both` false the strip's two joints share a single matrix,
    // which is too few.
    auto withBinds = [&](std::vector<float> root, bool both = true) {
        SkinnedGltf a = twoJointStrip();
        a.inverseBindMatrices = root;
        if (both) a.inverseBindMatrices.insert(a.inverseBindMatrices.end(), top.begin(), top.end());
        return a;
    };
    // `says` holds pieces that must all be in the error line: what is wrong, where it is and, for
    // some cases, the number itself.
    struct Case {
        std::string name;
        SkinnedGltf asset;
        std::vector<std::string> says;
    };
    std::vector<Case> cases;
    SkinnedGltf a = twoJointStrip();
    // Three floats to a vertex, so element 3 is the x of vertex 1, the vertex the message has to
    // name.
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
    // The last key's 500000 s lies past the 223696 s that the message must give beside it.
    a.times = {0, 1, 5e5f};
    cases.push_back({"far key", a, {"key of node 'Top'", "500000 s", "223696 s"}});
    cases.push_back({"zero bind matrix",
                     withBinds(std::vector<float>(16, 0.0f)),
                     {"inverse bind matrix of joint 'Root'", "singular"}});
    std::vector<float> flat = identity;
    // Element 10 is the z scale, so the determinant is 1 * 1 * 0 = 0 although the matrix is not
    // all zeros: a check for a zero matrix alone would let it through.
    flat[10] = 0; // z goes to nothing
    cases.push_back({"rank 2", withBinds(flat), {"joint 'Root'", "singular"}});
    std::vector<float> projective = identity;
    // Element 3 is in the last row, which becomes 0.5 0 0 1. A point at x = 2 would get w = 0.5 *
    // 2 + 1 = 2 instead of 1, which no affine transform gives.
    projective[3] = 0.5f;
    cases.push_back({"projective", withBinds(projective), {"joint 'Root'", "projective"}});
    cases.push_back({"fewer than the joints", withBinds(identity, false), {"inverse bind matrix"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSkinnedGltf(dir + "/bad.gltf", c.asset);
        // Both commands must refuse the same file with the same facts, so a file that info accepts
        // is not turned down later by skin for one of these reasons.
        for (const char* cmd : {"skin", "info"}) {
            Outcome r = std::string(cmd) == "skin"
                            ? run({"skin", dir + "/bad.gltf", "--out", dir + "/out"})
                            : run({"info", dir + "/bad.gltf"});
            EXPECT_EQ(r.status, 1) << r.out;
            const std::string line = refusal(r);
            for (const std::string& s : c.says) EXPECT_NE(line.find(s), std::string::npos) << line;
            // The refusal has to come before the output folder is made. The folder is shared by
            // all the cases, so if one case creates it, the later ones fail here too.
            EXPECT_FALSE(fs::exists(dir + "/out"));
        }
    }
}

// A last row a float's rounding off 0 0 0 1 (as OpenClonk's Ogre meshes have) is no projective
// matrix.
TEST_F(HostileInput, ABindMatrixRoundedInFloatIsTaken) {
    SkinnedGltf a = twoJointStrip();
    // The first matrix ends in 0.99999988, about 1.2e-7 short of 1, while the rest of its last row
    // is 0. The check for projective matrices therefore needs a tolerance, not an exact
    // comparison; the 0.5 in the test above is far outside it.
    a.inverseBindMatrices = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 0.99999988f,
                             1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    writeSkinnedGltf(dir + "/rounded.gltf", a);
    const Outcome r = run({"info", dir + "/rounded.gltf"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// The line of report.txt that compares the frames with the asset's own skinning.
std::string againstLine(const std::string& report) {
    const size_t at = report.find("against the asset's own skinning");
    // Without a newline after the match, the count passed to substr runs past the end and is
    // clamped, so the rest of the text is returned. An empty result means that the report has no
    // such line.
    return at == std::string::npos ? "" : report.substr(at, report.find('\n', at) - at);
}

TEST_F(HostileInput, LongNamesAreCutWithALineAndKeepTheirJointsAndKeys) {
    writeSkinnedGltf(dir + "/strip.gltf", twoJointStrip());
    ASSERT_EQ(run({"skin", dir + "/strip.gltf", "--out", dir + "/plain", "--bones", "joints",
                   "--jobs", "1", "--fit", "none"})
                  .status,
              0);
    const std::string plain = againstLine(slurp(dir + "/plain/report.txt"));
    // Two reports that both lack the line would compare equal below, so the reference must not be
    // empty.
    ASSERT_FALSE(plain.empty());
    for (const size_t length : {size_t(301), size_t(10240)}) {
        SCOPED_TRACE(length);
        SkinnedGltf a = twoJointStrip();
        a.names[1] = std::string(length, 'T'); // the animated joint
        writeSkinnedGltf(dir + "/long.gltf", a);
        const std::string out = dir + "/out";
        // The second length would otherwise find the first one's results here; removing them makes
        // sure that report.txt and skin.tnd come from this run.
        fs::remove_all(out);
        Outcome r = run({"skin", dir + "/long.gltf", "--out", out, "--bones", "joints", "--jobs",
                         "1", "--fit", "none"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cut to 247"), std::string::npos) << r.err;
        // Its weights and keys are kept: the frames are those of the short name.
        EXPECT_EQ(againstLine(slurp(out + "/report.txt")), plain);
        // The skin data file of the run binds the same scene again.
        const std::string tnd = dir + "/skin.tnd";
        // The copy lies outside the output folder because the next run writes to that folder while
        // it takes this file as input. On the second length a copy is already there, and copy_file
        // would throw without overwrite_existing.
        fs::copy_file(out + "/skin.tnd", tnd, fs::copy_options::overwrite_existing);
        r = run({"skin", dir + "/long.gltf", "--out", out, "--tnd", tnd, "--bones", "joints",
                 "--jobs", "1", "--fit", "none"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST_F(HostileInput, ControlCharactersInNamesStayOnTheirLines) {
    SkinnedGltf a = twoJointStrip();
    // In a raw string the backslashes stay as they are, so the JSON holds escapes, and its reader
    // turns them into a real CR, LF and byte 0x01 in the name.
    a.names[1] = R"(Top\r\nEvil\u0001)"; // as the file's JSON writes them
    writeSkinnedGltf(dir + "/ctl.gltf", a);
    Outcome r = run({"info", dir + "/ctl.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The doubled backslashes stand for one printed backslash: a control byte comes out as four
    // visible characters, such as \x0D. The newlines at both ends show that the name did not break
    // its line.
    EXPECT_NE(r.out.find("\n    Top\\x0D\\x0AEvil\\x01 (bone)\n"), std::string::npos) << r.out;
    r = run({"skin", dir + "/ctl.gltf", "--out", dir + "/out", "--bones", "joints", "--jobs", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string structure = slurp(dir + "/out/structure.txt");
    EXPECT_NE(structure.find(" <Top\\x0D\\x0AEvil\\x01> \r\n"), std::string::npos);
    for (size_t i = 0; i < structure.size(); ++i) {
        const char c = structure[i];
        if (c == '\r') {
            // If the CR is the last character, i + 1 equals size(), where std::string gives '\0',
            // so the check fails without reading outside the text.
            EXPECT_EQ(structure[i + 1], '\n') << "a CR alone at " << i;
        } else if (c == '\n') {
            EXPECT_EQ(structure[i - 1], '\r') << "an LF alone at " << i;
        }
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast keeps non-ASCII text from failing here. A tab is refused as well.
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') << i;
    }
}

TEST_F(HostileInput, ASkinDataFileThatNamesABoneTwiceIsRefusedWithItsReason) {
    writeSkinnedGltf(dir + "/strip.gltf", twoJointStrip());
    Outcome r = run(
        {"skin", dir + "/strip.gltf", "--out", dir + "/out", "--bones", "joints", "--jobs", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tnd = slurp(dir + "/out/skin.tnd");
    // The 8 bytes before the first record and two records of at least 268 bytes each, 544 in all,
    // must be there before the offsets below are used.
    ASSERT_GE(tnd.size(), 8u + 2 * 268u);
    // The second record's name field becomes the first's.
    const size_t first = 8, states = size_t(uint8_t(tnd[first + 264])) |
                                     size_t(uint8_t(tnd[first + 265])) << 8;
    // 256 bytes replace 256 bytes, so the file keeps its size and later records keep their
    // offsets; the repeated name is the only thing wrong with it.
    tnd.replace(first + 268 + states, 256, tnd.substr(first, 256));
    writeText(dir + "/twice.tnd", tnd);
    r = run({"skin", dir + "/strip.gltf", "--out", dir + "/again", "--bones", "joints", "--tnd",
             dir + "/twice.tnd", "--jobs", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("twice.tnd: bone 2 names '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("' again"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/again"));
}

TEST_F(HostileInput, ASkeletonWithoutAMeshIsNoMeshToSkinButARig) {
    // Six channels for Hips and three for Spine make nine numbers a frame. In the second frame the
    // fourth is 10, the Z rotation of Hips, and the seventh is 20, that of Spine.
    writeText(dir + "/walk.bvh", "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
                                 "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
                                 "Yrotation\n  JOINT Spine\n  {\n    OFFSET 0 1 0\n"
                                 "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
                                 "    End Site\n    {\n      OFFSET 0 1 0\n    }\n  }\n}\n"
                                 "MOTION\nFrames: 2\nFrame Time: 0.5\n0 0 0 0 0 0 0 0 0\n"
                                 "0 0 0 10 0 0 20 0 0\n");
    // Three nodes with neither mesh nor skin: Cam holds the camera, and Spine is a child of Hips.
    // The camera's node must be listed as a dummy and stay out of the bones.
    writeText(dir + "/camera.gltf",
              R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
              R"("nodes":[{"name":"Cam","camera":0},{"name":"Hips","children":[2]},)"
              R"({"name":"Spine","translation":[0,1,0]}],)"
              R"("cameras":[{"type":"perspective","perspective":{"yfov":0.8,"znear":0.1}}]})");
    Outcome r = run({"info", dir + "/walk.bvh"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("meshes: 0"), std::string::npos) << r.out; // no stick figure
    // The End Site has no name in a BVH file, yet it counts as a third bone, named after its
    // parent.
    EXPECT_NE(r.out.find("bones: 3 (Hips, Spine, EndSite_Spine)"), std::string::npos) << r.out;
    r = run({"info", dir + "/camera.gltf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Cam (dummy)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bones: 2 (Hips, Spine)"), std::string::npos) << r.out;
    r = run({"skin", dir + "/walk.bvh", "--out", dir + "/out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(refusal(r).find("holds no mesh"), std::string::npos) << r.err;
    // Two triangles from y = 0.5 to 1.5, beside the Spine joint at y = 1. The skeleton file
    // refused as a mesh just before must serve as the rig for this one.
    writeText(dir + "/near.obj",
              "v 0 0.5 0\nv 0.2 0.5 0\nv 0 1.5 0\nv 0.2 1.5 0\nf 1 2 3\nf 2 4 3\n");
    r = run({"skin", dir + "/near.obj", "--skeleton", dir + "/walk.bvh", "--out", dir + "/out"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(HostileInput, InfoOnAPipeSaysItIsNotAFile) {
    const std::string fifo = dir + "/pipe.glb";
    // Nothing ever writes to this pipe, and opening a FIFO for reading blocks until a writer
    // comes. The program has to look at the file's type before it opens it, or this test would
    // hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Outcome r = run({"info", fifo});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(refusal(r).find("'" + fifo + "' is not a file"), std::string::npos) << r.err;
}

TEST_F(HostileInput, AnOutputFolderTooLongForTheSkinsDialogsIsSaidFirst) {
    writeSkinnedGltf(dir + "/strip.gltf", twoJointStrip());
    // Each step adds 101 characters, so the path ends between 1000 and 1100. Every single folder
    // name stays at 100, within what file systems take, so only the total length can be the reason
    // for the refusal.
    std::string out = dir;
    while (out.size() < 1000) out += "/" + std::string(100, 'd');
    Outcome r = run({"skin", dir + "/strip.gltf", "--out", out, "--jobs", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(refusal(r).find("is too long for the skin's exports"), std::string::npos) << r.err;
    // The first of the nested folders is missing, so the length was checked before any of them was
    // made.
    EXPECT_FALSE(fs::exists(dir + "/" + std::string(100, 'd')));
    // Without the exports the folder serves.
    r = run({"skin", dir + "/strip.gltf", "--out", out, "--jobs", "1", "--frames-format", "none"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(HostileInput, AGltfThatDoesNotParseSaysWhy) {
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // It declares 32 bytes in all, 20 of headers and 12 of JSON; the cut file adds only 10, which
    // makes 30.
    const std::string glbHead("glTF\x02\0\0\0\x20\0\0\0\x0c\0\0\0JSON", 20);
    // In the first case column 50 is the bracket right after the trailing comma. The third file
    // has 8 of the 12 bytes of a GLB header, and the fourth has a whole header whose version field
    // is 1.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"comma.gltf", R"({"asset":{"version":"2.0"},"nodes":[{"name":"a"},]})",
         "its JSON is malformed: parse error at line 1, column 50"},
        // The declared sizes are checked first, before the library reads the file.
        {"cut.glb", glbHead + R"({"asset":1)", "its header declares 32 bytes, but the file has 30"},
        {"short.glb", std::string("glTF\x02\0\0\0", 8), "GLB header is cut short"},
        {"old.glb", std::string("glTF\x01\0\0\0", 8) + std::string(12, '\0'), "version 1"},
    };
    for (const auto& c : cases) {
        writeText(dir + "/" + c.name, c.bytes);
        Outcome r = run({"info", dir + "/" + c.name});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(refusal(r).find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
