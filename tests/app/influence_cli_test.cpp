// `tendral skin ... --influence`: the built program opens the influence viewer on the rig the
// tests write (testasset.h) as a person would and writes the viewer's picture to PNG.
#include "testasset.h"

#include "host/gdi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace apptest;
using namespace testrun;
namespace fs = std::filesystem;

namespace {

constexpr COLORREF BACKGROUND = 0xAFAFAF; // the viewer's background by default

struct Picture {
    int w = 0, h = 0;
    std::vector<COLORREF> px;
    COLORREF at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // How many pixels show each colour.
    std::map<COLORREF, int> counts() const {
        std::map<COLORREF, int> c;
        for (COLORREF p : px) ++c[p];
        return c;
    }
};

class InfluenceRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempFolder("influence");
        rig = dir + "/rig.gltf";
        writeRiggedGltf(rig);
    }
    void TearDown() override {
        if (!std::getenv("TENDRAL_KEEP_INFLUENCE")) fs::remove_all(dir);
    }
    int run(const std::vector<std::string>& args) {
        const Outcome r = runProgram(TENDRAL_EXE, args, dir);
        err = r.err;
        return r.status;
    }
    Picture read(const std::string& path) {
        Picture p;
        EXPECT_TRUE(HostReadPng(path.c_str(), &p.w, &p.h, p.px)) << path;
        return p;
    }
    std::string dir, rig, err;
};

TEST_F(InfluenceRun, AllBonesThenOneBoneFromTheFront) {
    const std::string out = dir + "/out";
    ASSERT_EQ(run({"skin", rig, "--frames", "0:10:10", "--out", out, "--influence", "all"}), 0)
        << err;
    const std::string report = slurp(out + "/report.txt");
    EXPECT_NE(report.find("influence: influence-all.png"), std::string::npos) << report;
    const Picture all = read(out + "/influence-all.png");
    ASSERT_GT(all.w, 100);
    ASSERT_GT(all.h, 100);
    // Mostly background, the mesh in the middle; every bone of the rig in a colour of its own
    // (the rig's bones share one wire colour, so they were given colours apart), shaded, and
    // the wireframes on top: many colours besides the background.
    std::map<COLORREF, int> counts = all.counts();
    EXPECT_GT(counts[BACKGROUND], all.w * all.h / 3);
    EXPECT_NE(all.at(all.w / 2, all.h / 2), BACKGROUND);
    EXPECT_GT(counts.size(), 6u);
    EXPECT_EQ(all.at(2, 2), BACKGROUND); // no legend and nothing at the corners
    EXPECT_EQ(all.at(10, all.h - 10), BACKGROUND);

    // One bone by name, seen from the front: its weights with the legend's black shadow at the
    // lower left.
    const size_t at = report.find("bones: ");
    ASSERT_NE(at, std::string::npos);
    const size_t open = report.find('(', at), end = report.find_first_of(",)", open);
    const std::string bone = report.substr(open + 1, end - open - 1);
    const std::string out2 = dir + "/out2";
    ASSERT_EQ(run({"skin", rig, "--frames", "0:10:10", "--out", out2, "--influence", bone, "--view",
                   "front"}),
              0)
        << err;
    const Picture one = read(out2 + "/influence-" + bone + ".png");
    ASSERT_EQ(one.w, all.w);
    EXPECT_EQ(one.at(46, one.h - 7), 0u) << bone;
    EXPECT_NE(one.at(one.w / 2, one.h / 2), BACKGROUND);
    EXPECT_FALSE(fs::exists(out2 + "/influence-all.png"));
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderBytes(const std::string& d) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(d))
        all[e.path().filename().string()] = slurp(e.path().string());
    return all;
}

TEST_F(InfluenceRun, AFailedRunLeavesTheEarlierOutputsByteForByte) {
    const std::string out = dir + "/out";
    ASSERT_EQ(run({"skin", rig, "--frames", "0:20:10", "--out", out, "--influence", "all"}), 0)
        << err;
    writeText(out + "/notes.txt", "the user's own\n");
    const auto before = folderBytes(out);
    ASSERT_GT(before.size(), 6u);
    // The bone is looked for only after the frames and exports are written.
    EXPECT_EQ(run({"skin", rig, "--frames", "0:10:10", "--out", out, "--influence", "NoSuchBone"}),
              1);
    EXPECT_NE(err.find("NoSuchBone"), std::string::npos) << err;
    EXPECT_TRUE(folderBytes(out) == before);
    // Nothing is left beside the folder either.
    auto besides = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().rfind(".out", 0) == 0;
        return n;
    };
    EXPECT_EQ(besides(), 0);

    // A run that finishes replaces the earlier outputs and leaves the user's file.
    ASSERT_EQ(run({"skin", rig, "--frames", "0:10:10", "--out", out}), 0) << err;
    const auto after = folderBytes(out);
    EXPECT_EQ(after.count("frame_0020.obj"), 0u);
    EXPECT_EQ(after.count("influence-all.png"), 0u);
    EXPECT_EQ(after.at("notes.txt"), "the user's own\n");
    EXPECT_NE(after.at("report.txt"), before.at("report.txt"));
    EXPECT_EQ(besides(), 0);
}

TEST_F(InfluenceRun, BadBoneOrViewSaysSoInOneLine) {
    EXPECT_EQ(run({"skin", rig, "--frames", "0:10:10", "--out", dir + "/o1", "--influence",
                   "NoSuchBone"}),
              1);
    EXPECT_NE(err.find("'NoSuchBone' is no bone of the skin of"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir + "/o1/influence-NoSuchBone.png"));
    EXPECT_EQ(run({"skin", rig, "--out", dir + "/o2", "--influence", "all", "--view", "under"}), 1);
    EXPECT_NE(err.find("bad --view 'under'"), std::string::npos) << err;
    EXPECT_EQ(run({"skin", rig, "--out", dir + "/o3", "--view", "top"}), 1);
    EXPECT_NE(err.find("--view goes with --influence"), std::string::npos) << err;
}

} // namespace
