// The asset importer on a rigged glTF the test writes itself (testasset.h), and on the same
// scene converted by assimp's own exporters to the other formats tendral reads.
#include "importer.h"

#include "apperror.h"
#include "assetskin.h"
#include "objfile.h"
#include "testasset.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/SceneCombiner.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

using namespace tendral;
using namespace apptest;

namespace {

constexpr float PI = 3.14159265f;
constexpr float EPS = 1e-4f;

// Each component is compared on its own with an absolute tolerance. The checks are non-fatal, so a
// loop over vertices goes on and reports every point that is off.
void expectNear(const Point3& a, const Point3& b, float eps = EPS) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// J1's rotation about +Z at a key, as the X axis row it gives.
Point3 xAxisAt(float degrees) {
    // Matrices here keep their axes as rows, so a turn about +Z takes the X axis to (cos, sin, 0):
    // 0 degrees gives (1, 0, 0) and 90 degrees gives (0, 1, 0).
    float a = degrees * PI / 180.0f;
    return Point3(std::cos(a), std::sin(a), 0.0f);
}

// Gives each test a temporary folder with a freshly written rig and an emptied host scene. The
// tests import through the shared host interface and then check both sides: the returned
// ImportedScene and the nodes that appeared in the host.
class ImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempFolder("import");
        path = dir + "/rig.gltf";
        writeRiggedGltf(path);
        ip = GetCOREInterface();
        // Nodes are looked up by name and one test counts them all, so leftovers from an earlier
        // test would be taken for imported ones.
        ip->ResetScene();
    }
    void TearDown() override {
        ip->ResetScene();
        std::filesystem::remove_all(dir);
    }
    // A missing node is reported without stopping the test, and null is still returned. A caller
    // that needs the pointer afterwards has to assert on it.
    INode* node(const char* name) {
        INode* n = ip->GetINodeByName(name);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }
    std::string dir, path;
    Interface* ip = nullptr;
};

TEST_F(ImporterTest, NodesKeepNamesHierarchyAndObjects) {
    ImportedScene scene = importAsset(*ip, path);
    INode* armature = node("Armature");
    INode* j0 = node("J0");
    INode* j1 = node("J1");
    INode* j2 = node("J2");
    INode* tube = node("Tube");
    ASSERT_TRUE(armature && j0 && j1 && j2 && tube);
    EXPECT_TRUE(armature->GetParentNode()->IsRootNode());
    EXPECT_EQ(j0->GetParentNode(), armature);
    EXPECT_EQ(j1->GetParentNode(), j0);
    EXPECT_EQ(j2->GetParentNode(), j1);
    EXPECT_TRUE(tube->GetParentNode()->IsRootNode());
    // Armature, the three joints and the tube: the file's root nodes hang directly under the
    // host's root, with no extra node for the scene itself.
    EXPECT_EQ(scene.nodes.size(), 5u);

    // The object class tells the roles apart: a joint becomes a bone, a node with neither mesh nor
    // joint a dummy, and a mesh a triangle object.
    EXPECT_EQ(j1->GetObjectRef()->ClassID(), boneObjectClassID);
    EXPECT_EQ(armature->GetObjectRef()->ClassID(), dummyObjectClassID);
    EXPECT_EQ(tube->GetObjectRef()->ClassID(), triObjectClassID);

    ASSERT_EQ(scene.joints.size(), 3u);
    EXPECT_EQ(scene.joints[0].name, "J0");
    EXPECT_EQ(scene.joints[1].name, "J1");
    EXPECT_EQ(scene.joints[2].name, "J2");
    // The parent is an index into scene.joints, not a node: 0 is J0.
    EXPECT_EQ(scene.joints[1].parent, 0);
    EXPECT_FALSE(canBeBone(scene, 0)); // its parent is no joint
    EXPECT_TRUE(canBeBone(scene, 1));
    EXPECT_TRUE(canBeBone(scene, 2));

    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.meshes[0].vertexCount, RINGS * SEGMENTS);
    // Each of the RINGS - 1 bands between rings has SEGMENTS quads of two triangles, and the ends
    // are open. With 3 rings of 4 segments that would be 2 * 4 * 2 = 16 faces.
    EXPECT_EQ(scene.meshes[0].faceCount, (RINGS - 1) * SEGMENTS * 2);
    // J0 is counted here although canBeBone refuses it: the mesh keeps every joint of its skin,
    // and the choice of usable bones comes later.
    EXPECT_EQ(scene.meshes[0].joints.size(), 3u);
}

TEST_F(ImporterTest, MeshStandsInWorldSpaceInTheBindPose) {
    ImportedScene scene = importAsset(*ip, path);
    ObjMesh m;
    std::string why;
    ASSERT_TRUE(evaluateWorldMesh(scene.meshes[0].node, 0, m, why)) << why;
    // Guards the indexing below, which also requires that the import keeps the vertices in the
    // file's order.
    ASSERT_EQ(m.verts.size(), size_t(RINGS * SEGMENTS));
    for (int i = 0; i < RINGS * SEGMENTS; ++i) {
        float x, y, z;
        tubeVertex(i, x, y, z);
        expectNear(m.verts[size_t(i)], Point3(x, y, z));
    }
}

// The asset's own skinning is the imported asset's: it comes from what the import read, so a
// file rewritten (or gone) after the import changes nothing, and the file is not read again.
TEST_F(ImporterTest, AssetSkinningComesFromTheImportNotFromTheFileAgain) {
    std::vector<std::string> warnings;
    Assimp::Importer before;
    const ReferenceSkin reference(readAsset(before, path, warnings));
    ImportedScene scene = importAsset(*ip, path);
    std::filesystem::remove(path);
    const AssetSkin asset(scene);
    ASSERT_TRUE(asset.weighted());
    ASSERT_EQ(asset.weights(0).size(), size_t(RINGS * SEGMENTS));
    const TimeValue t = TIME_TICKSPERSEC / 2;
    const std::vector<Point3> skinned = asset.skinned(0, t);
    const std::vector<Point3> expected = reference.skinned(0, 0.5);
    ASSERT_EQ(skinned.size(), expected.size());
    for (size_t v = 0; v < skinned.size(); ++v) expectNear(skinned[v], expected[v]);
}

TEST_F(ImporterTest, AnimationKeysBecomeNodeKeysAtHostTicks) {
    ImportedScene scene = importAsset(*ip, path);
    EXPECT_TRUE(scene.animated);
    EXPECT_EQ(scene.animationName, "Bend");
    EXPECT_EQ(scene.animStart, 0);
    EXPECT_EQ(scene.animEnd, 2 * TIME_TICKSPERSEC);
    EXPECT_EQ(scene.firstFrame(), 0);
    // The clip lasts two seconds and covers frames 0 to 60, so this expects a host rate of 30
    // frames per second.
    EXPECT_EQ(scene.lastFrame(), 60);
    INode* j1 = node("J1");
    INode* j2 = node("J2");
    EXPECT_EQ(j1->NumRotationKeys(), 3);
    // J0 has no animation in the asset and must not be given keys just because its child moves.
    EXPECT_FALSE(node("J0")->HasTMKeys());
    for (int k = 0; k < 3; ++k) {
        Matrix3 local = j1->GetLocalTM(k * TIME_TICKSPERSEC);
        expectNear(local.GetRow(0), xAxisAt(BEND_DEGREES[k]));
        // The keys turn J1 only, so its offset of one unit from J0 has to survive at each of them.
        expectNear(local.GetTrans(), Point3(0.0f, 1.0f, 0.0f));
    }
    // Between keys the host interpolates as the asset does.
    expectNear(j1->GetLocalTM(TIME_TICKSPERSEC / 2).GetRow(0), xAxisAt(37.5f));
    // Children follow: J2 sits one unit along J1's rotated Y axis.
    float a = BEND_DEGREES[1] * PI / 180.0f;
    // J1 stands at TUBE_BOTTOM + 1, and its Y axis turned by a is (-sin a, cos a, 0). At 0 degrees
    // J2 would be at height TUBE_BOTTOM + 2; at 90 degrees it would be at x = -1, level with J1.
    expectNear(j2->GetNodeTM(TIME_TICKSPERSEC).GetTrans(),
               Point3(-std::sin(a), TUBE_BOTTOM + 1.0f + std::cos(a), 0.0f));
}

TEST_F(ImporterTest, BindPoseIsKeyedBeforeTheAnimationAndLeavesItAlone) {
    ImportedScene scene = importAsset(*ip, path);
    // One frame before the clip's start at 0, so the bind key lands on a time of its own and does
    // not replace the first animation key.
    const TimeValue bind = -GetTicksPerFrame();
    // Besides setting keys this adds a tip joint to the host and to scene.joints, so the lookups
    // of J2_tip below work only after it.
    keyBindPose(*ip, scene, bind);
    INode* j0 = node("J0");
    INode* j1 = node("J1");
    INode* j2 = node("J2");
    // The pose the inverse bind matrices give: the straight chain.
    expectNear(j0->GetNodeTM(bind).GetTrans(), Point3(0.0f, TUBE_BOTTOM, 0.0f));
    expectNear(j1->GetNodeTM(bind).GetTrans(), Point3(0.0f, TUBE_BOTTOM + 1.0f, 0.0f));
    expectNear(j1->GetNodeTM(bind).GetRow(0), Point3(1.0f, 0.0f, 0.0f));
    expectNear(j2->GetNodeTM(bind).GetTrans(), Point3(0.0f, TUBE_BOTTOM + 2.0f, 0.0f));
    // The animation is as it was, and J0 (no keys of its own) keeps its pose at every time.
    for (int k = 0; k < 3; ++k)
        expectNear(j1->GetLocalTM(k * TIME_TICKSPERSEC).GetRow(0), xAxisAt(BEND_DEGREES[k]));
    expectNear(j0->GetNodeTM(TIME_TICKSPERSEC).GetTrans(), Point3(0.0f, TUBE_BOTTOM, 0.0f));

    // The leaf J2 got a tip one link further along, riding on it.
    INode* tip = node("J2_tip");
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->GetParentNode(), j2);
    EXPECT_EQ(tip->GetObjectRef()->ClassID(), boneObjectClassID);
    // J2 is at TUBE_BOTTOM + 2 and the link from J1 to J2 is one unit long, so the tip continues
    // the line to + 3.
    expectNear(tip->GetNodeTM(bind).GetTrans(), Point3(0.0f, TUBE_BOTTOM + 3.0f, 0.0f));
    float a = BEND_DEGREES[0] * PI / 180.0f;
    Point3 j2At0 = j2->GetNodeTM(0).GetTrans();
    // J2 has no turn of its own and takes over J1's bend, so the link to the tip points along the
    // same turned Y axis. A tip left standing in world space would fail here.
    expectNear(tip->GetNodeTM(0).GetTrans(), j2At0 + Point3(-std::sin(a), std::cos(a), 0.0f));

    std::vector<std::string> names;
    // The candidates are indices into scene.joints. J0 drops out because its parent is no joint,
    // while the added tip counts as a bone.
    for (int j : boneCandidates(scene, scene.meshes[0]))
        names.push_back(scene.joints[size_t(j)].name);
    EXPECT_EQ(names, (std::vector<std::string>{"J1", "J2", "J2_tip"}));
}

TEST_F(ImporterTest, PlainObjIsAMeshWithoutBones) {
    std::string obj = dir + "/plain.obj";
    writePlainObj(obj);
    ImportedScene scene = importAsset(*ip, obj);
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.meshes[0].vertexCount, 3);
    EXPECT_EQ(scene.meshes[0].faceCount, 1);
    EXPECT_FALSE(scene.meshes[0].skinned());
    EXPECT_TRUE(scene.joints.empty());
    EXPECT_FALSE(scene.animated);
}

TEST_F(ImporterTest, FilesThatCannotBeImportedSayWhyAndName) {
    struct Case {
        std::string file, content, says;
    } cases[] = {
        {dir + "/missing.glb", "", "does not exist"},
        {dir + "/junk.glb", "this is not a model at all\n", "cannot be read"},
        {dir, "", "is not a file"},
    };
    for (const Case& c : cases) {
        // Empty content means that nothing is written: the first file must stay missing, and the
        // last case is the folder itself.
        if (!c.content.empty()) writeText(c.file, c.content);
        try {
            importAsset(*ip, c.file);
            ADD_FAILURE() << c.file << " was imported";
        } catch (const AppError& e) {
            std::string line = e.what();
            EXPECT_NE(line.find(c.says), std::string::npos) << line;
            EXPECT_NE(line.find(c.file), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
    }
    INodeTab all;
    ip->GetAllNodes(all);
    // The scene is not reset between the cases, so this shows that none of the refused imports
    // left a node behind.
    EXPECT_EQ(all.Count(), 0);
}

// Damaged but readable files: a number that is not finite where the skinning reads it, and a
// file that makes assimp itself crash (a skin without inverse bind matrices).
TEST_F(ImporterTest, NonFiniteNumbersAndFilesThatCrashTheReaderAreRefusedInOneLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The indices pick one number each: positions has three per vertex, so 3 * 3 + 1 = 10 is the y
    // of vertex 3; weights has four per vertex, so 4 * 6 + 1 = 25 is the second weight of vertex
    // 6. The messages must name exactly that vertex, joint or key.
    struct Case {
        const char* what;
        std::function<void(SkinnedGltf&)> damage;
        std::string says;
    } cases[] = {
        {"a coordinate", [&](SkinnedGltf& a) { a.positions[3 * 3 + 1] = nan; },
         "vertex 3 of mesh 'Strip' is not a finite number"},
        {"a weight", [&](SkinnedGltf& a) { a.weights[4 * 6 + 1] = inf; },
         "the weight of joint 'Top' on vertex 6 of mesh 'Strip' is not a finite number"},
        {"a key", [&](SkinnedGltf& a) { a.rotations[1][2] = nan; },
         "a key of node 'Top' in animation 'Bend' is not a finite number"},
    };
    for (const Case& c : cases) {
        // A new strip for each case keeps the damages from adding up, so each message can come
        // only from its own bad number.
        SkinnedGltf asset = twoJointStrip();
        c.damage(asset);
        const std::string file = dir + "/damaged.gltf";
        writeSkinnedGltf(file, asset);
        try {
            importAsset(*ip, file);
            ADD_FAILURE() << c.what << ": imported";
        } catch (const AppError& e) {
            const std::string line = e.what();
            EXPECT_NE(line.find(c.says), std::string::npos) << c.what << ": " << line;
            EXPECT_NE(line.find(file), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
        ip->ResetScene();
    }
    // Found by the glTF fuzz target: assimp follows the inverse bind matrices a skin leaves out.
    const std::string file = dir + "/noibm.gltf";
    writeSkinnedGltf(file, twoJointStrip());
    std::string text = testrun::slurp(file);
    const size_t at = text.find("\"inverseBindMatrices\":");
    ASSERT_NE(at, std::string::npos);
    // Cuts from the key through the comma after its value, so that
    // "inverseBindMatrices":4,"joints":[0,1] would become "joints":[0,1]. Another member has to
    // follow the key for the rest to stay valid JSON.
    text.erase(at, text.find_first_of(",}", at) + 1 - at);
    writeText(file, text);
    try {
        // The crash has to come back as an AppError in this process; otherwise it would take the
        // whole test program down.
        importAsset(*ip, file);
        ADD_FAILURE() << "imported";
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("the asset library crashed on it"), std::string::npos)
            << e.what();
    }
}

// Found by the glTF fuzz target: a damaged file on which assimp, in the program, never finishes
// (it reads on past what the file holds, so what it meets depends on the process). However the
// read ends, the file is refused in one line within the time given.
TEST_F(ImporterTest, AFileTheReaderMayNeverFinishIsRefusedWithinItsTime) {
    const std::string file = APP_TEST_DATA "/assimp-endless.gltf";
    setAssetReadTimeLimit(1.0, 0.0);
    const auto started = std::chrono::steady_clock::now();
    try {
        importAsset(*ip, file);
        ADD_FAILURE() << "imported";
    } catch (const AppError& e) {
        const std::string line = e.what();
        EXPECT_NE(line.find("cannot be read"), std::string::npos) << line;
        EXPECT_NE(line.find(file), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
              30.0);
    setAssetReadTimeLimit(60.0, 10.0);
}

// A binary glTF: the 12-byte header, the JSON chunk (declaring `jsonLength` bytes, its own
// length when 0) and the binary chunk when there is one.
std::string glb(const std::string& json, const std::string& bin, uint32_t jsonLength = 0) {
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
        return s;
    };
    std::string body = le32(jsonLength ? jsonLength : uint32_t(json.size())) + "JSON" + json;
    if (!bin.empty()) body += le32(uint32_t(bin.size())) + std::string("BIN", 4) + bin;
    return "glTF" + le32(2) + le32(uint32_t(12 + body.size())) + body;
}

// Sizes that a file declares and does not hold are refused before the asset library
// allocates them (it would take 4 GB for the first file).
TEST_F(ImporterTest, DeclaredSizesBeyondTheFileAreRefusedBeforeTheRead) {
    const std::string asset = "{\"asset\":{\"version\":\"2.0\"},";
    std::string headerTooLong = glb(asset + "\"buffers\":[]}", "");
    headerTooLong[8] = char(0xff);
    struct Case {
        std::string name, content, says;
    } cases[] = {
        {"huge-json.glb", glb(std::string(28, ' '), "", 0xfffffff0u),
         "its JSON chunk declares 4294967280 bytes, but the file holds 28 bytes after the "
         "chunk's header"},
        {"long-header.glb", headerTooLong,
         "its header declares 255 bytes, but the file has 60 bytes"},
        {"huge-bin.glb",
         glb(asset + "\"buffers\":[{\"byteLength\":1000000000}]}", std::string(16, 'x')),
         "buffer 0 declares 1000000000 bytes, but the file's binary chunk holds 16 bytes"},
        {"huge-data.gltf",
         asset + "\"buffers\":[{\"byteLength\":4e9,\"uri\":"
                 "\"data:application/octet-stream;base64,AAAAAAAAAAA=\"}]}",
         "buffer 0 declares 4000000000 bytes, but its data uri holds 8 bytes"},
        {"huge-file.gltf",
         asset + "\"buffers\":[{\"byteLength\":100,\"uri\":\"three%20bytes.bin\"}]}",
         "buffer 0 declares 100 bytes, but 'three%20bytes.bin' holds 3 bytes"},
    };
    writeText(dir + "/three bytes.bin", "abc");
    for (const Case& c : cases) {
        const std::string file = dir + "/" + c.name;
        writeText(file, c.content);
        try {
            importAsset(*ip, file);
            ADD_FAILURE() << c.name << " was imported";
        } catch (const AppError& e) {
            const std::string line = e.what();
            EXPECT_EQ(line, "'" + file + "' cannot be read: " + c.says);
        }
    }
}

// The read in the child may take memory in proportion to the file: here none beyond what the
// program holds, so the reader's first large allocation (the file's 48 MB of text) ends it.
TEST_F(ImporterTest, AReadPastItsMemoryIsRefusedInOneLine) {
#ifdef TENDRAL_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's own reservations leave no address space to limit";
#endif
    const std::string file = dir + "/padded.gltf";
    writeText(file, testrun::slurp(path) + std::string(48 << 20, ' '));
    setAssetReadMemoryLimit(0.0, 0.0);
    try {
        importAsset(*ip, file);
        ADD_FAILURE() << "imported";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'" + file + "' cannot be read: the asset library needed more than 0 MB for it");
    }
    setAssetReadMemoryLimit(1024.0, 64.0);
    EXPECT_NO_THROW(importAsset(*ip, file));
}

// The same rig through assimp's exporters (binary glTF, FBX, Collada): every format keeps the
// joints, the mesh and the bind pose.
TEST_F(ImporterTest, OtherFormatsGiveTheSameRig) {
    Assimp::Importer reader;
    // No post-processing flags, so the exporters get the scene as read. The reader owns it and has
    // to outlive the loop.
    const aiScene* source = reader.ReadFile(path, 0);
    ASSERT_NE(source, nullptr) << reader.GetErrorString();
    // assimp's Collada exporter writes animations it cannot read back: that one goes without.
    aiScene* still = nullptr;
    // A deep copy that belongs to the test, since source is const and the other two formats still
    // need its animations.
    Assimp::SceneCombiner::CopyScene(&still, source);
    for (unsigned i = 0; i < still->mNumAnimations; ++i) delete still->mAnimations[i];
    // The scene's destructor deletes as many animations as this count says, so without the zero
    // they would be deleted twice. It still frees the array that held them.
    still->mNumAnimations = 0;
    Assimp::Exporter exporter;
    const struct {
        const char* format;
        const char* ext;
        const aiScene* scene;
    } formats[] = {{"glb2", "glb", source}, {"fbxa", "fbx", source}, {"collada", "dae", still}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        std::string out = dir + "/rig." + f.ext;
        ASSERT_EQ(exporter.Export(f.scene, f.format, out), aiReturn_SUCCESS)
            << exporter.GetErrorString();
        // Without this, the lookup of J1 could find the node of the format before.
        ip->ResetScene();
        ImportedScene scene = importAsset(*ip, out);
        ASSERT_EQ(scene.meshes.size(), 1u);
        EXPECT_EQ(scene.meshes[0].vertexCount, RINGS * SEGMENTS);
        EXPECT_TRUE(scene.meshes[0].skinned());
        INode* j1 = ip->GetINodeByName("J1");
        ASSERT_NE(j1, nullptr);
        EXPECT_EQ(j1->GetObjectRef()->ClassID(), boneObjectClassID);
        // Compares pointers: the formats written from source must come back animated, the one
        // written from still must not.
        EXPECT_EQ(scene.animated, f.scene == source);
        // Counted from the scene's own start, so the bind key stays ahead of the clip even if a
        // format does not start it at 0.
        keyBindPose(*ip, scene, scene.animStart - GetTicksPerFrame());
        expectNear(j1->GetNodeTM(scene.animStart - GetTicksPerFrame()).GetTrans(),
                   Point3(0.0f, TUBE_BOTTOM + 1.0f, 0.0f), 1e-3f);
        ObjMesh m;
        std::string why;
        ASSERT_TRUE(evaluateWorldMesh(scene.meshes[0].node, 0, m, why)) << why;
        // Starts empty and grows with each vertex. Comparing the extents rather than single
        // vertices leaves a format free to reorder them.
        Box3 box;
        for (const Point3& p : m.verts) box += p;
        expectNear(box.pmin, Point3(-TUBE_RADIUS, TUBE_BOTTOM, -TUBE_RADIUS), 1e-3f);
        expectNear(box.pmax, Point3(TUBE_RADIUS, TUBE_TOP, TUBE_RADIUS), 1e-3f);
    }
    delete still;
}

} // namespace
