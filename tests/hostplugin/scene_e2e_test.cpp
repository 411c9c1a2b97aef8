// End to end: the loader opens the test plug-in folder, the test modifier goes on a box through
// the class directory, the scene goes to a file and back, damaged files load nothing, and a
// scene saved with the plug-in survives a load and a save without it byte for byte.
#include "offsetmod.h"

#include "plugin_suite.h"

#include "host/max.h"
#include "host/plugins.h"
#include "host/scenefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The first and last are the modifier's keys, 1600 lies halfway between them.
const TimeValue TIMES[] = {0, 1600, 3200};
constexpr float OFFSET_AT_0 = 1.5f, OFFSET_AT_3200 = 4.0f;
const char* OFFSET_FILE = "hostplugin_offset.dlm";

// Only the start is compared because the rest of a message can vary. The first match decides, and
// it must also be a single line.
bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) return l.find('\n') == std::string::npos;
    return false;
}

// The test plug-in folder, loaded once for the suite.
class HostPluginScene : public testsupport::PluginSuiteTest {
protected:
    static void SetUpTestSuite() { loadFolder(testsupport::testPluginDir()); }

    // A 10 x 20 x 30 box, moving from (1, 2, 3) at 0 to (5, 0, 0) at 4800, with the test
    // modifier keyed at 0 and 3200.
    INode* buildScene() {
        auto* box = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
        // ASSERT macros return void and cannot be used in a function that returns a value, so the
        // checks here are EXPECT followed by an explicit return.
        EXPECT_NE(box, nullptr);
        if (!box) return nullptr;
        IParamArray* boxParams = box->GetParamBlock();
        boxParams->SetValue(BOXOBJ_LENGTH, 0, 10.0f);
        boxParams->SetValue(BOXOBJ_WIDTH, 0, 20.0f);
        boxParams->SetValue(BOXOBJ_HEIGHT, 0, 30.0f);
        INode* node = ip->CreateObjectNode(box);
        node->SetPositionKey(0, Point3(1.0f, 2.0f, 3.0f));
        node->SetPositionKey(4800, Point3(5.0f, 0.0f, 0.0f));

        auto* mod = static_cast<Modifier*>(CreateInstance(OSM_CLASS_ID, OFFSET_CLASS_ID));
        EXPECT_NE(mod, nullptr);
        if (!mod) return node;
        ip->AddModifier(*node, *mod);
        IParamBlock* pb = offsetBlock(node);
        EXPECT_NE(pb, nullptr);
        if (!pb) return node;
        // While animation is on, SetValue makes keys. Without it the second call would overwrite
        // the first and leave a constant offset.
        AnimateOn();
        pb->SetValue(OFFSET_PARAM, 0, OFFSET_AT_0);
        pb->SetValue(OFFSET_PARAM, 3200, OFFSET_AT_3200);
        AnimateOff();
        EXPECT_EQ(pb->NumKeys(OFFSET_PARAM), 2);
        return node;
    }

    // A node without modifiers refers straight to its object, so the cast gives null and so does
    // the function. Index 0 is the top of the stack.
    static Modifier* topModifier(INode* node) {
        auto* stack = dynamic_cast<IDerivedObject*>(node->GetObjectRef());
        return stack && stack->NumModifiers() > 0 ? stack->GetModifier(0) : nullptr;
    }

    // The cast is unchecked and relies on reference 0 being the parameter block, as it is in the
    // offset modifier. Use it only on nodes that carry that modifier on top.
    static IParamBlock* offsetBlock(INode* node) {
        Modifier* mod = topModifier(node);
        return mod ? static_cast<IParamBlock*>(mod->GetReference(0)) : nullptr;
    }

    // World positions of the node's evaluated points at each of TIMES.
    static std::vector<Point3> evaluate(INode* node) {
        // One flat list: the points at the first time, then the second, then the third. Two lists
        // can therefore be compared as a whole.
        std::vector<Point3> out;
        for (TimeValue t : TIMES) {
            const ObjectState& os = node->EvalWorldState(t);
            EXPECT_NE(os.obj, nullptr);
            if (!os.obj) continue;
            // The evaluated points are in object space. This matrix for the same time brings in
            // the node's movement, so the lists cover the position keys as well as the offset.
            Matrix3 tm = node->GetObjTMAfterWSM(t);
            for (int i = 0; i < os.obj->NumPoints(); ++i) out.push_back(os.obj->GetPoint(i) * tm);
        }
        return out;
    }

    // The bytes also serve as a fingerprint of the open scene: tests compare them with an earlier
    // save to show that nothing changed, which needs equal scenes to give equal bytes.
    std::vector<uint8_t> saveBytes() {
        std::vector<uint8_t> bytes;
        SceneFileResult r = SaveSceneBytes(ip, bytes);
        EXPECT_TRUE(r.ok) << r.error;
        return bytes;
    }
};

TEST_F(HostPluginScene, LoaderSkipsTheBadFilesAndRegistersTheModifier) {
    EXPECT_TRUE(hasLineStarting(loadMessages,
                                "hostplugin_notaplugin.dlm: skipped, not a loadable library"));
    EXPECT_TRUE(hasLineStarting(loadMessages, "hostplugin_oldversion.dlm: skipped, plug-in version "
                                              "0x0BB80600 is not this host's 0x0BB80700"));
    const PluginLibrary* lib = loader->FindLibrary(OFFSET_FILE);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->description, "Tendral test plug-in");
    // A refused library must not stay registered.
    EXPECT_EQ(loader->FindLibrary("hostplugin_oldversion.dlm"), nullptr);
    ClassDesc* cd = ClassDirectory::Instance().Find(OSM_CLASS_ID, OFFSET_CLASS_ID);
    ASSERT_NE(cd, nullptr);
    EXPECT_STREQ(cd->ClassName(), OFFSET_CLASS_NAME);
    ASSERT_NE(FindModule(lib->hInstance), nullptr);
    // The module found by handle has to lead back to the same path the loader recorded.
    EXPECT_EQ(FindModule(lib->hInstance)->path, lib->path);
}

TEST_F(HostPluginScene, ModifierMovesThePointsByTheKeyedOffset) {
    INode* node = buildScene();
    ASSERT_NE(topModifier(node), nullptr);
    Mesh box;
    // The same box built directly, as the unmodified reference. Points are compared in object
    // space, so the node's movement plays no part.
    BuildBoxMesh(box, 10.0f, 20.0f, 30.0f);
    // Halfway between the keys the offset is their mean, (1.5 + 4) / 2 = 2.75.
    const float offsets[] = {OFFSET_AT_0, (OFFSET_AT_0 + OFFSET_AT_3200) / 2, OFFSET_AT_3200};
    for (int k = 0; k < 3; ++k) {
        const ObjectState& os = node->EvalWorldState(TIMES[k]);
        ASSERT_NE(os.obj, nullptr);
        ASSERT_EQ(os.obj->NumPoints(), box.getNumVerts());
        for (int i = 0; i < box.getNumVerts(); ++i) {
            Point3 expected = box.getVert(i) + Point3(0.0f, 0.0f, offsets[k]);
            Point3 got = os.obj->GetPoint(i);
            EXPECT_NEAR(got.x, expected.x, 1e-5f);
            EXPECT_NEAR(got.y, expected.y, 1e-5f);
            EXPECT_NEAR(got.z, expected.z, 1e-5f) << "time " << TIMES[k] << " point " << i;
        }
    }
}

TEST_F(HostPluginScene, FileRoundTripGivesIdenticalPositions) {
    INode* node = buildScene();
    // Resetting the scene does away with the node, so it is found again by name and not through
    // the old pointer.
    const std::string name = node->GetName();
    const std::vector<Point3> before = evaluate(node);
    ASSERT_FALSE(before.empty());

    const std::string path = testing::TempDir() + "hostplugin_roundtrip.scene";
    SceneFileResult saved = SaveSceneFile(ip, path);
    ASSERT_TRUE(saved.ok) << saved.error;
    ip->ResetScene();
    // Makes sure that the node found after loading comes from the file.
    ASSERT_EQ(ip->GetINodeByName(name.c_str()), nullptr);

    SceneFileResult loaded = LoadSceneFile(ip, path);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
    INode* again = ip->GetINodeByName(name.c_str());
    ASSERT_NE(again, nullptr);
    Modifier* mod = topModifier(again);
    ASSERT_NE(mod, nullptr);
    EXPECT_FALSE(IsMissingClassObject(mod));
    EXPECT_EQ(mod->ClassID(), OFFSET_CLASS_ID);
    ASSERT_NE(offsetBlock(again), nullptr);
    EXPECT_EQ(offsetBlock(again)->NumKeys(OFFSET_PARAM), 2);
    // Compared without a tolerance: keys and parameters must come back from the file with the very
    // same float values.
    EXPECT_EQ(evaluate(again), before);
    std::remove(path.c_str());
}

TEST_F(HostPluginScene, DamagedFileLoadsNothingAndKeepsTheOpenScene) {
    buildScene();
    const std::vector<uint8_t> good = saveBytes();
    // Keeps the fixed positions below and the subtraction of 10 within the data.
    ASSERT_GT(good.size(), 100u);

    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t(0), size_t(1), size_t(5), size_t(7), good.size() / 3, good.size() / 2,
                       good.size() - 10, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut),
                         std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
    // Length bytes of the scene chunk, the object list (after the 38-byte header chunk) and
    // the first object; then a letter of a saved class name, which only the checksum catches.
    const std::string className = OFFSET_CLASS_NAME;
    // If the name does not occur, the search gives the end of the data, and the assertion below
    // stops the test before anything is indexed.
    const size_t nameAt = size_t(
        std::search(good.begin(), good.end(), className.begin(), className.end()) - good.begin());
    ASSERT_LT(nameAt, good.size());
    // A chunk starts with 2 bytes of id, followed by its length, 6 bytes in all. The length bytes
    // hit are therefore at 2, 6 + 38 + 2 = 46 and 6 + 38 + 6 + 2 = 52.
    for (size_t at : {size_t(2), size_t(6 + 38 + 2), size_t(6 + 38 + 6 + 2), nameAt + 1}) {
        std::vector<uint8_t> bad = good;
        // Flips the lowest bit. In the class name this turns the e of Test into a d, so the chunks
        // stay well formed and only their content is wrong.
        bad[at] ^= 0x01;
        cases.push_back({"byte " + std::to_string(at) + " flipped", bad});
    }
    std::vector<uint8_t> longer = good;
    // Eight bytes after the end of a complete scene, so that reading all the chunks correctly is
    // not enough to be accepted.
    longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    cases.push_back({"bytes appended", longer});

    for (const Case& c : cases) {
        // The scene is not reset between cases, so a load that fails halfway has to leave the open
        // scene exactly as it was. The comparison with good below checks this each time.
        SceneFileResult r = LoadSceneBytes(ip, c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(saveBytes(), good) << c.what << ": the open scene changed";
    }

    const std::string path = testing::TempDir() + "hostplugin_damaged.scene";
    {
        // The surrounding block closes the stream, so the half file is fully written before it is
        // loaded.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(good.data()), long(good.size() / 2));
    }
    SceneFileResult r = LoadSceneFile(ip, path);
    EXPECT_FALSE(r.ok);
    // Errors from a file start with its path, unlike those from bytes in memory.
    EXPECT_EQ(r.error.rfind(path + ": ", 0), 0u) << r.error;
    EXPECT_EQ(saveBytes(), good);
    std::remove(path.c_str());
    // The file has just been removed, so this is the case of a path that does not exist.
    r = LoadSceneFile(ip, path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
}

TEST_F(HostPluginScene, SceneWithoutThePluginKeepsItsModifierAsSaved) {
    INode* node = buildScene();
    const std::string name = node->GetName();
    const std::vector<Point3> withPlugin = evaluate(node);
    const std::vector<uint8_t> saved = saveBytes();

    // Without the plug-in: the modifier is a stand-in and the box evaluates unmodified.
    ip->ResetScene();
    // Comes after the reset because the modifier's code lives in the library and no instance may
    // outlive it.
    ASSERT_TRUE(loader->Unload(OFFSET_FILE));
    ASSERT_EQ(ClassDirectory::Instance().Find(OSM_CLASS_ID, OFFSET_CLASS_ID), nullptr);
    SceneFileResult r = LoadSceneBytes(ip, saved.data(), saved.size());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find(OFFSET_CLASS_NAME), std::string::npos) << r.warnings[0];
    INode* kept = ip->GetINodeByName(name.c_str());
    ASSERT_NE(kept, nullptr);
    TSTR className;
    Modifier* standIn = topModifier(kept);
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(IsMissingClassObject(standIn, &className));
    EXPECT_EQ(className, OFFSET_CLASS_NAME);
    EXPECT_EQ(standIn->ClassID(), OFFSET_CLASS_ID);
    EXPECT_EQ(standIn->SuperClassID(), OSM_CLASS_ID);
    const std::vector<Point3> without = evaluate(kept);
    ASSERT_EQ(without.size(), withPlugin.size());
    EXPECT_NE(without, withPlugin);

    // Saving again writes exactly what was loaded.
    EXPECT_EQ(saveBytes(), saved);

    // With the plug-in back, the same bytes give the modifier back.
    ip->ResetScene();
    std::string message;
    // The loader is shared by the whole suite, so this also puts the plug-in back for tests that
    // run later.
    ASSERT_TRUE(loader->LoadPlugin(testsupport::testPluginDir() + "/" + OFFSET_FILE, message))
        << message;
    r = LoadSceneBytes(ip, saved.data(), saved.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    INode* back = ip->GetINodeByName(name.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(IsMissingClassObject(topModifier(back)));
    // Positions match exactly, so the pass without the plug-in lost nothing of the keys.
    EXPECT_EQ(evaluate(back), withPlugin);
}

} // namespace
