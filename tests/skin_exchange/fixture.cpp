/*
 * Runs the skin plug-in linked into the test program and gives each test an empty scene, a
 * scripted user and a folder of its own. The library is started once for the process. A test
 * builds a mesh, has applySkin put the modifier on it and open its panel, and then calls
 * assignAndBind. The open modifier is remembered in `edited`, so that its panel is closed before
 * another is opened or the scene is reset. The remaining helpers build expected bytes and read
 * files back for comparison.
 */
#include "fixture.h"

#include "host/plugins.h"
#include "host/win.h"
#include "skinplugin/binding.h"
#include "skinplugin/plugin.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace engine;
using namespace skinplugin;

namespace exchangetest {

// Vertices 2i and 2i+1 form a pair at y = -1 and y = 1. Three pairs from 0 to 20 stand at x = 0,
// 10 and 20 and carry four faces. At least one pair is needed; a single one sits at x0 without
// faces, and the test on `pairs` avoids dividing by zero.
TriObject* makeStrip(int pairs, float x0, float x1) {
    TriObject* tri = CreateNewTriObject();
    Mesh& mesh = tri->GetMesh();
    mesh.setNumVerts(2 * pairs);
    mesh.setNumFaces(2 * (pairs - 1));
    for (int i = 0; i < pairs; ++i) {
        float x = pairs > 1 ? x0 + (x1 - x0) * float(i) / float(pairs - 1) : x0;
        mesh.setVert(2 * i, x, -1.0f, 0.0f);
        mesh.setVert(2 * i + 1, x, 1.0f, 0.0f);
    }
    for (int i = 0; i + 1 < pairs; ++i) {
        int a = 2 * i;
        // Both triangles of a quad wind the same way, so their normals point to +z: for the first
        // quad, (0, 2, 1) and (1, 2, 3).
        mesh.faces[2 * i].setVerts(a, a + 2, a + 1);
        mesh.faces[2 * i + 1].setVerts(a + 1, a + 2, a + 3);
    }
    return tri;
}

TriObject* makePoints(std::initializer_list<Point3> points) {
    TriObject* tri = CreateNewTriObject();
    Mesh& mesh = tri->GetMesh();
    mesh.setNumVerts(int(points.size()));
    int i = 0;
    for (const Point3& p : points) mesh.setVert(i++, p);
    return tri;
}

// A file that cannot be opened reads as empty, so use fileExists to tell a missing file from an
// empty one.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string readText(const std::string& path) {
    std::vector<uint8_t> b = readFile(path);
    return std::string(b.begin(), b.end());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string goldenText(const std::string& name) {
    return readText(std::string(EXCHANGE_TEST_DATA) + "/" + name);
}

// Each line must end in CR LF, so "a\r\nb\r\n" gives two lines and no empty third. An unterminated
// tail fails the test but is still returned, so that later comparisons can show it.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "text ends without CR LF: " << text.substr(start);
            lines.push_back(text.substr(start));
            break;
        }
        std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

Bytes& Bytes::i32(int32_t v) {
    // Low byte first on any host; -2 becomes FE FF FF FF.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
}
Bytes& Bytes::f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return i32(int32_t(u));
}
// Pads with zeros to the field's width. A longer name is cut and then has no terminating zero.
Bytes& Bytes::name(const std::string& s, size_t field) {
    std::vector<uint8_t> f(field, 0);
    std::memcpy(f.data(), s.data(), std::min(s.size(), field));
    return raw(f);
}
Bytes& Bytes::raw(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
}

void ExchangeTest::SetUpTestSuite() {
    // Runs for every suite that uses the fixture, so later suites must not attach and register
    // again.
    if (skinPlugin.started) return;
    skinLibraryMain(CreateModuleHandle("tendral (linked into the exchange test)"),
                    DLL_PROCESS_ATTACH);
    ClassDirectory::Instance().Register(skinClassDesc());
}

void ExchangeTest::SetUp() {
    ip = GetCOREInterface();
    ip->ResetScene();
    ip->SetTime(0);
    user = std::make_unique<testsupport::TestUser>();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() /
             ("tendral_exchange_" + std::string(info->test_suite_name()) + "_" + info->name());
    // Clears what an interrupted earlier run may have left, since TearDown would not have run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

void ExchangeTest::TearDown() {
    user.reset(); // unused steps fail the test
    resetScene();
    std::filesystem::remove_all(folder);
}

void ExchangeTest::resetScene() {
    // The panel is closed while the modifier is still in the scene, and the pointer is cleared so
    // that nothing uses it after the reset.
    if (edited) edited->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    edited = nullptr;
    ip->ResetScene();
    HostResetWindowManager();
}

SkinModifier* ExchangeTest::applySkin(INode* node) {
    if (edited) edited->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    auto* mod = new SkinModifier();
    edited = mod;
    ip->AddModifier(*node, *mod);
    ip->SelectNode(node);
    mod->BeginEditParams(ip, 0, nullptr);
    return mod;
}

// Bones must be assigned before the mesh can be bound to them. A failed ASSERT leaves only this
// helper; the calling test goes on unless it checks HasFatalFailure.
void ExchangeTest::assignAndBind(SkinModifier* mod, std::initializer_list<INode*> bones) {
    INodeTab nodes;
    for (INode* b : bones) nodes.Append(b);
    ASSERT_TRUE(assignBones(*mod, nodes));
    ASSERT_EQ(bindMesh(*mod), 1);
}

std::string ExchangeTest::path(const std::string& name) const {
    return folder + "/" + name;
}

} // namespace exchangetest
