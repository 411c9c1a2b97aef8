// End to end through the plug-in loader: tendral.dlm from the plug-in folder, its "Export" and
// "Import" buttons of the "Parameters" rollup pressed as a person would, the menu and the file
// dialogs scripted. The test knows the plug-in only by its class ID and its resources.
#include "scene_builders.h"
#include "skin_fixture.h"
#include "skinres/resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using testsupport::makeBoxBone;

class ExchangeEndToEnd : public skintest::LoadedSkinTest {
protected:
    void SetUp() override {
        startHost();
        if (HasFatalFailure()) return;
        user = std::make_unique<testsupport::TestUser>();
        folder = std::filesystem::temp_directory_path() / "tendral_exchange_e2e";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        LoadedSkinTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    void press(const std::string& title, int id) {
        HWND r = rollup(title);
        ASSERT_NE(r, nullptr) << title;
        ip->SetRollupPanelOpen(r, TRUE); // the person opens it first
        ASSERT_TRUE(person::click(r, id)) << person::lastError();
    }

    std::string folder;
};

TEST_F(ExchangeEndToEnd, ThePanelsButtonsExportAndImportTheSkin) {
    TriObject* tri = CreateNewTriObject();
    Mesh& mesh = tri->GetMesh();
    mesh.setNumVerts(6);
    for (int i = 0; i < 3; ++i) {
        mesh.setVert(2 * i, 10.0f * float(i), -1.0f, 0.0f);
        mesh.setVert(2 * i + 1, 10.0f * float(i), 1.0f, 0.0f);
    }
    INode* strip = ip->CreateObjectNode(tri);
    strip->SetName("Strip");
    makeBoxBone(ip, "BoneA", 5.0f);
    makeBoxBone(ip, "BoneB", 15.0f);
    auto* mod = static_cast<Modifier*>(ip->CreateInstance(WSM_CLASS_ID, skintest::SKIN_CLASS_ID));
    ASSERT_NE(mod, nullptr);
    ip->AddModifier(*strip, *mod);
    ip->SelectNode(strip);
    ip->EditObjectParams(mod);
    user->expectSelectByName("Assign/Reassign Bones").choose({"BoneA", "BoneB"});
    press("Tendral 2", IDC_ASSIGN);

    const std::string tnd = folder + "/skin.tnd";
    user->expectMenu({"TND file", "Structure", "Animation", "-", "Cancel"}).choose("TND file");
    user->expectSaveFile().title("Select file to save").answer(tnd);
    press("Parameters", IDC_P_EXPORT);
    const std::string bytes = readText(tnd);
    ASSERT_EQ(bytes.size(), 8u + 2u * (268u + 6u));
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x50\xE1\x30\x01", 4));
    EXPECT_EQ(bytes.substr(8, 6), std::string("BoneA\0", 6));

    const std::string structure = folder + "/structure.txt";
    user->expectMenu().choose("Structure");
    user->expectSaveFile().answer(structure);
    press("Parameters", IDC_P_EXPORT);
    EXPECT_EQ(readText(structure).rfind(" 2                  // number of bones in the skeleton "
                                        "\r\n 6                  // number of vertices",
                                        0),
              0u);

    // The file's bones come back in the order of the file: B was renamed A and A B.
    ip->GetINodeByName("BoneA")->SetName("Tmp");
    ip->GetINodeByName("BoneB")->SetName("BoneA");
    ip->GetINodeByName("Tmp")->SetName("BoneB");
    user->expectOpenFile().title("Select file to read").answer(tnd);
    press("Parameters", IDC_P_IMPORT);
    EXPECT_EQ(mod->GetReference(1), ip->GetINodeByName("BoneA"));
    EXPECT_EQ(mod->GetReference(2), ip->GetINodeByName("BoneB"));
    EXPECT_EQ(mod->NumRefs(), 3);
}

} // namespace
