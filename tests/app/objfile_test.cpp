// OBJ files: the world-space mesh of a node, the text written and read back, and the file
// written whole or not at all.
#include "objfile.h"

#include "apperror.h"
#include "outputs.h"
#include "testasset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string_view>

using namespace tendral;
using namespace apptest;

namespace {

// Each test gets its own temporary folder and an empty scene. The interface behind ip is shared by
// the whole process, so the scene is reset before a test as well as after it: nodes left by
// whatever ran earlier can't leak in, and nodes made here don't outlive the test.
class ObjFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempFolder("obj");
        ip = GetCOREInterface();
        ip->ResetScene();
    }
    void TearDown() override {
        ip->ResetScene();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    Interface* ip = nullptr;
};

TEST_F(ObjFileTest, NodeMeshIsWrittenInWorldSpaceAndReadsBack) {
    TriObject* tri = CreateNewTriObject();
    Mesh& mesh = tri->GetMesh();
    mesh.setNumVerts(4);
    mesh.setNumFaces(2);
    mesh.setVert(0, 0.0f, 0.0f, 0.0f);
    mesh.setVert(1, 1.0f, 0.0f, 0.0f);
    mesh.setVert(2, 1.0f, 1.0f, 0.0f);
    mesh.setVert(3, 0.0f, 1.0f, 0.0f);
    mesh.faces[0].setVerts(0, 1, 2);
    mesh.faces[1].setVerts(0, 2, 3);
    INode* node = ip->CreateObjectNode(tri);
    node->SetName("Quad");
    // A quarter turn in radians, then a move. Vertex 0 sits at the origin, so it lands on (10, 20,
    // 30) and shows the move alone; the other three vertices show the turn.
    Matrix3 tm = RotateZMatrix(1.5707963f);
    tm.SetTrans(Point3(10.0f, 20.0f, 30.0f));
    node->SetNodeTM(0, tm);

    ObjMesh m;
    std::string why;
    ASSERT_TRUE(evaluateWorldMesh(node, 0, m, why)) << why;
    ASSERT_EQ(m.verts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The expected place comes from the object's own vertex times the node's matrix, in that
        // order: points are row vectors here, so the matrix stands on the right.
        Point3 want = mesh.getVert(i) * tm;
        EXPECT_NEAR(m.verts[size_t(i)].x, want.x, 1e-5f);
        EXPECT_NEAR(m.verts[size_t(i)].y, want.y, 1e-5f);
        EXPECT_NEAR(m.verts[size_t(i)].z, want.z, 1e-5f);
    }
    // Faces in an ObjMesh count from 0 and are not touched by the transform; only the text of an
    // OBJ file counts from 1.
    EXPECT_EQ(m.faces[1], (std::array<int, 3>{0, 2, 3}));

    // Two meshes in one file: the second one's indices count on.
    ObjMesh second = m;
    second.name = "Copy";
    const std::string file = dir + "/two.obj";
    // OBJ indices run through the whole file. The second quad's face {0, 2, 3} follows four
    // earlier vertices, so it means vertices 5, 7 and 8 of the file.
    ASSERT_TRUE(writeFileAtomically(file, objText({m, second}, {"two quads"}), why)) << why;
    std::vector<ObjMesh> back;
    ASSERT_TRUE(readObj(file, back, why)) << why;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "Quad");
    EXPECT_EQ(back[1].name, "Copy");
    for (const ObjMesh& b : back) {
        ASSERT_EQ(b.verts.size(), 4u);
        // The reader has to take that offset off again: both meshes come back with the same faces,
        // counted from 0 within each mesh.
        EXPECT_EQ(b.faces, m.faces);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b.verts[i], m.verts[i]); // 9 digits round trip
    }
}

// The text byte for byte: coordinates in the fewest digits that read back (fixed or exponent,
// whichever is shorter), indices counting on across meshes through every width.
TEST(ObjText, WritesTheShortestCoordinatesAndIndicesOfEveryWidth) {
    ObjMesh a, b;
    a.name = "Arm";
    a.verts.assign(100, Point3(0.0f, 0.0f, 0.0f));
    a.verts[0] = Point3(0.1f, 1e-5f, -2.5f);
    a.verts[1] = Point3(123456.78f, 1e10f, -0.0f);
    a.faces = {{0, 8, 9}, {98, 99, 0}};
    b.name = "Hand Left";
    b.verts = {Point3(1.0f, 2.0f, 3.0f), Point3(4.25f, 5.0f, 6.0f)};
    b.faces = {{0, 1, 0}};
    std::string want = "# frame 7\n# second\no Arm\nv 0.1 1e-05 -2.5\nv 123456.78 1e+10 -0\n";
    for (int i = 2; i < 100; ++i) want += "v 0 0 0\n";
    want += "f 1 9 10\nf 99 100 1\no Hand Left\nv 1 2 3\nv 4.25 5 6\nf 101 102 101\n";
    EXPECT_EQ(objText({a, b}, {"frame 7", "second"}), want);
    EXPECT_EQ(objText({}, {}), "");
}

// writeShortestFloat against std::to_chars, which it stands in for, on float bit patterns: how
// many differ, and the first few of them.
struct FloatTextCheck {
    uint64_t checked = 0, differing = 0;
    std::string first;
    void operator()(uint32_t bits) {
        float c;
        std::memcpy(&c, &bits, sizeof c);
        char want[32], got[32 + FLOAT_TEXT_ROOM];
        const std::string_view w(want, size_t(std::to_chars(want, want + 32, c).ptr - want));
        const std::string_view g(got, size_t(writeShortestFloat(got, c) - got));
        ++checked;
        if (w == g || ++differing > 5) return;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", bits);
        first += std::string(hex) + ": " + std::string(w) + " written " + std::string(g) + "\n";
    }
};

uint32_t floatBits(float c) {
    uint32_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    return bits;
}

// Every float of the binades that hold the fast range's edges and 1 (whose exact values include
// ties at the last digit kept); a few thousand floats either side of each power of ten, where
// digits round up to a new one, and of the range's edges; powers of two; zeros, infinities, NaN,
// subnormals; and random bit patterns of every magnitude.
TEST(ObjText, CoordinatesAreWrittenAsStdToCharsWritesThem) {
    FloatTextCheck check;
    for (float low : {0.0009765625f, 1.0f, 65536.0f})
        for (uint32_t b = floatBits(low); b < floatBits(2 * low); ++b) check(b);
    for (int k = -5; k <= 7; ++k) {
        const uint32_t b = floatBits(float(std::pow(10.0, k)));
        for (uint32_t d = b - 4096; d < b + 4096; ++d) check(d), check(d | 0x80000000u);
    }
    for (float edge : {0.001f, 100000.0f})
        for (uint32_t d = floatBits(edge) - 4096; d < floatBits(edge) + 4096; ++d) check(d);
    for (uint32_t e = 0; e < 256; ++e) check(e << 23), check(e << 23 | 0x80000000u);
    for (uint32_t b : {0x00000001u, 0x007FFFFFu, 0x7F7FFFFFu, 0x7FC00000u, 0xFF800000u}) check(b);
    std::mt19937 rng(28);
    for (int i = 0; i < 2000000; ++i) check(uint32_t(rng()));
    std::uniform_real_distribution<float> mesh(-200.0f, 200.0f);
    for (int i = 0; i < 1000000; ++i) check(floatBits(mesh(rng)));
    EXPECT_EQ(check.differing, 0u) << check.first;
    EXPECT_GT(check.checked, 28000000u);
}

// All 2^32 bit patterns (a few minutes; run by hand with --gtest_also_run_disabled_tests).
TEST(ObjText, DISABLED_EveryFloatIsWrittenAsStdToCharsWritesIt) {
    FloatTextCheck check;
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; ++b) check(uint32_t(b));
    EXPECT_EQ(check.differing, 0u) << check.first;
}

TEST_F(ObjFileTest, NodeWithoutMeshIsRefused) {
    INode* node = ip->CreateObjectNode(new DummyObject());
    node->SetName("Helper");
    ObjMesh m;
    std::string why;
    EXPECT_FALSE(evaluateWorldMesh(node, 0, m, why));
    // The refusal has to name the node in quotes, so that a user with many nodes can find the one
    // at fault.
    EXPECT_NE(why.find("'Helper'"), std::string::npos) << why;
}

TEST_F(ObjFileTest, ReaderFansPolygonsAndCountsNegativeIndicesBack) {
    const std::string file = dir + "/poly.obj";
    // The quad 1 2 3 4 becomes a fan around its first corner: {0, 1, 2} and {0, 2, 3}. Negative
    // indices count back from the last vertex read: with four vertices, -4 -2 -1 are 4-4, 4-2 and
    // 4-1, that is {0, 2, 3}.
    writeText(file, "# comment\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf -4 -2 -1\n");
    std::vector<ObjMesh> back;
    std::string why;
    ASSERT_TRUE(readObj(file, back, why)) << why;
    // With no "o" or "g" line in the text, the faces still end up in one mesh.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].faces, (std::vector<std::array<int, 3>>{{0, 1, 2}, {0, 2, 3}, {0, 2, 3}}));
    // Only one vertex exists, so corners 2 and 3 point past the end. The message must give the
    // line of the face, the second one.
    writeText(file, "v 0 0 0\nf 1 2 3\n");
    EXPECT_FALSE(readObj(file, back, why));
    EXPECT_NE(why.find("line 2"), std::string::npos) << why;
}

TEST_F(ObjFileTest, LinesMayEndInACarriageReturnAloneAndFacesInAComment) {
    const std::string file = dir + "/old.obj";
    for (const char* end : {"\r", "\r\n", "\n"}) {
        SCOPED_TRACE(end == std::string("\r") ? "CR" : end == std::string("\n") ? "LF" : "CR LF");
        std::string text;
        for (const char* l : {"v 0 0 0", "v 1 0 0 # a corner", "v 1 1 0", "f 1 2 3 # the face"})
            text += std::string(l) + end;
        writeText(file, text);
        std::vector<ObjMesh> back;
        std::string why;
        ASSERT_TRUE(readObj(file, back, why)) << why;
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].verts.size(), 3u);
        EXPECT_EQ(back[0].faces, (std::vector<std::array<int, 3>>{{0, 1, 2}}));
        writeText(file, text + "f 1 2 9" + end);
        EXPECT_FALSE(readObj(file, back, why));
        EXPECT_NE(why.find("line 5"), std::string::npos) << why;
    }
}

// The usual layout: every vertex first (with texture coordinates and normals), then the groups
// of faces with v/vt/vn corners. Each group is a mesh of the vertices its faces use.
TEST_F(ObjFileTest, VerticesAreTheFilesAndEachGroupTakesThoseItsFacesUse) {
    const std::string file = dir + "/groups.obj";
    writeText(file, "mtllib x.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 9 9 9\n"
                    "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
                    "g Left\nusemtl skin\nf 1/1/1 2/2/1 3/3/1 4/1/1\n"
                    "g Right\nf 2//1 5//1 6//1\nf -5/1 -3/2 -2/3\n");
    std::vector<ObjMesh> got;
    std::string why;
    ASSERT_TRUE(readObj(file, got, why)) << why;
    // The unused vertex 7 was read before any group: it stays in an unnamed mesh of its own.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "");
    EXPECT_EQ(got[0].verts, (std::vector<Point3>{Point3(9, 9, 9)}));
    EXPECT_EQ(got[1].name, "Left");
    EXPECT_EQ(got[1].verts, (std::vector<Point3>{Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0),
                                                 Point3(0, 1, 0)}));
    EXPECT_EQ(got[1].faces, (std::vector<std::array<int, 3>>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(got[2].name, "Right");
    // Vertices keep the file's order, not the order of use: (1, 1, 0) is first used by the second
    // face, yet comes second. It and (1, 0, 0) are in Left too, since groups may share vertices.
    EXPECT_EQ(got[2].verts, (std::vector<Point3>{Point3(1, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0),
                                                 Point3(2, 1, 0)}));
    // Counted from 0 in the file, the faces are {1, 4, 5} and, from -5 -3 -2 with seven vertices,
    // {2, 4, 5}. The group uses vertices 1, 2, 4, 5, which become 0, 1, 2, 3, giving {0, 2, 3} and
    // {1, 2, 3}.
    EXPECT_EQ(got[2].faces, (std::vector<std::array<int, 3>>{{0, 2, 3}, {1, 2, 3}}));

    // Besides bad corners, coordinates that are not finite are refused: common number parsers
    // accept "nan" and "inf", so a successful parse is not enough.
    for (const char* bad : {"v 0 0 0\nf 1 2 x\n", "v 0 0 0\nv 1 0 0\nv 1 1 1\nf 1 2 4/1\n",
                            "v 0 0 nan\n", "v 0 inf 0\n"}) {
        writeText(file, bad);
        EXPECT_FALSE(readObj(file, got, why)) << bad;
        EXPECT_NE(why.find("line"), std::string::npos) << why;
    }
}

TEST_F(ObjFileTest, AtomicWriteLeavesNothingWhenItCannotWrite) {
    std::string why;
    const std::string file = dir + "/missing-folder/frame.obj";
    EXPECT_FALSE(writeFileAtomically(file, "v 0 0 0\n", why));
    EXPECT_NE(why.find(file), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
    const std::string ok = dir + "/frame.obj";
    ASSERT_TRUE(writeFileAtomically(ok, "v 0 0 0\n", why)) << why;
    EXPECT_TRUE(std::filesystem::exists(ok));
    EXPECT_FALSE(std::filesystem::exists(ok + ".partial"));
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contents(const std::string& dir) {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        all[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    all.erase(OutputFolder::MARKER);
    return all;
}

int entryCount(const std::string& dir) {
    int n = 0;
    // Files and folders count alike, so a temporary folder left beside the output would raise the
    // count to 2.
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().empty() ? 0 : 1;
    return n;
}

TEST_F(ObjFileTest, AFinishedRunReplacesTheEarlierOutputsAndAnUnfinishedOneLeavesThem) {
    const std::string out = dir + "/made/by/run";
    std::string why;
    {
        // The inner blocks matter: the folder's fate is settled when it goes out of scope, and
        // without keep() its files are dropped.
        OutputFolder folder(out);
        ASSERT_TRUE(writeFileAtomically(folder.path("frame_0000.obj"), "v 0 0 0\n", why));
        // Marking a file as completed does not stand in for keep(): the folder still disappears
        // below.
        folder.completed("frame_0000.obj");
        EXPECT_FALSE(std::filesystem::exists(out));       // written beside, not yet in place
    }                                                     // never kept
    EXPECT_FALSE(std::filesystem::exists(dir + "/made")); // with the parents it made
    {
        OutputFolder folder(out);
        ASSERT_TRUE(writeFileAtomically(folder.path("report.txt"), "done\n", why));
        folder.keep();
        // Before keep() path() leads into the temporary folder, afterwards to the final place.
        EXPECT_EQ(folder.path("report.txt"), out + "/report.txt");
    }
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>{{"report.txt", "done\n"}}));
    EXPECT_EQ(entryCount(dir + "/made/by"), 1); // no temporary folder beside it

    // The folder holds an earlier run's outputs and files of the user's.
    for (const char* n : {"mine.txt", "frame_0003.obj", "frame_12.obj", "skin_2.tnd",
                          "influence-all.png", "structure_x.txt"})
        writeText(out + "/" + n, std::string("earlier ") + n);
    const auto before = contents(out);
    {
        OutputFolder folder(out);
        ASSERT_TRUE(writeFileAtomically(folder.path("report.txt"), "half\n", why));
        ASSERT_TRUE(writeFileAtomically(folder.path("frame_0001.obj"), "v 1 1 1\n", why));
    } // a run that fails
    EXPECT_EQ(contents(out), before);
    EXPECT_EQ(entryCount(dir + "/made/by"), 1);
    {
        OutputFolder folder(out);
        ASSERT_TRUE(writeFileAtomically(folder.path("frame_0001.obj"), "v 1 1 1\n", why));
        ASSERT_TRUE(writeFileAtomically(folder.path("report.txt"), "second\n", why));
        folder.keep();
    }
    // Of the earlier files, frame_0003.obj, skin_2.tnd and influence-all.png are gone although
    // this run wrote nothing by those names: stale outputs must not mix with new ones. Names that
    // only resemble outputs stay, such as frame_12.obj with its two digits.
    EXPECT_EQ(contents(out),
              (std::map<std::string, std::string>{{"frame_0001.obj", "v 1 1 1\n"},
                                                  {"frame_12.obj", "earlier frame_12.obj"},
                                                  {"mine.txt", "earlier mine.txt"},
                                                  {"report.txt", "second\n"},
                                                  {"structure_x.txt", "earlier structure_x.txt"}}));
    EXPECT_EQ(entryCount(dir + "/made/by"), 1);
}

TEST_F(ObjFileTest, AnOutputFolderThatCannotBeUsedIsRefusedInOneLine) {
    writeText(dir + "/plain", "a file\n");
    // One path is itself a file, the other would need that file as its parent folder.
    for (const std::string& bad : {dir + "/plain", dir + "/plain/sub"}) {
        try {
            OutputFolder folder(bad);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << bad;
        } catch (const AppError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

} // namespace
