// The skin plug-in linked into the test program, an empty scene per test with a scripted person
// whose failures fail the test, and a small fixed scene: a strip mesh along x and box bones 10
// long in x and 4 across, so that bone i spans x 10 i .. 10 i + 10.
#pragma once

#include "host/interface.h"
#include "hostuser_gtest.h"
#include "scene_builders.h"
#include "skinplugin/skinmod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace engine;
using namespace skinplugin;

namespace exchangetest {

// Strip mesh: `pairs` pairs of vertices (x, -1, 0) and (x, 1, 0) for x evenly from x0 to x1,
// with two triangles between neighbouring pairs.
TriObject* makeStrip(int pairs, float x0, float x1);
// A mesh of the given points and no faces.
TriObject* makePoints(std::initializer_list<Point3> points);
using testsupport::makeBoxBone;

std::vector<uint8_t> readFile(const std::string& path);
std::string readText(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);
// A golden file of the data folder.
std::string goldenText(const std::string& name);
// Lines of a text without their CR LF ends (a line without CR LF is reported as a failure).
std::vector<std::string> crlfLines(const std::string& text);

// Little-endian file bytes.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& i32(int32_t v);
    Bytes& f32(float v);
    Bytes& name(const std::string& s, size_t field = 256); // zero-padded
    Bytes& raw(const std::vector<uint8_t>& bytes);
};

class ExchangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new modifier on node with its panel open, as the host opens it for the selected node
    // (closing the panel open before, as the host does).
    SkinModifier* applySkin(INode* node);
    // Closes the open panel, then empties the scene.
    void resetScene();
    // Assigns the nodes as bones (answering nothing: the skin must not be bound yet) and binds.
    void assignAndBind(SkinModifier* mod, std::initializer_list<INode*> bones);
    // A path in this test's own folder.
    std::string path(const std::string& name) const;

    Interface* ip = nullptr;
    std::unique_ptr<testsupport::TestUser> user;
    std::string folder;
    SkinModifier* edited = nullptr;
};

} // namespace exchangetest
