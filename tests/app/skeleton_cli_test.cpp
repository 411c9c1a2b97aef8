// `tendral skeleton` and the snapshot nodes of `tendral skin`, run as a person runs the built
// program on the rigged glTF of testasset.h: the saved scene holds Skeleton's boxes linked under
// the joints that carry them and spanning their bones, as `tendral info` and a scene load show;
// a skeleton with no bone for a box and a bad box width are refused with one line, status 1 and
// no file; --snapshot alone keeps the "Tube+[f]" nodes in the saved scene.
#include "objfile.h"
#include "testasset.h"

#include "host/max.h"
#include "host/scenefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace apptest;
using namespace testrun;
namespace fs = std::filesystem;

namespace {

std::string base64(const std::vector<uint8_t>& data) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t n = std::min<size_t>(3, data.size() - i);
        uint32_t v = uint32_t(data[i]) << 16;
        if (n > 1) v |= uint32_t(data[i + 1]) << 8;
        if (n > 2) v |= data[i + 2];
        for (size_t k = 0; k < 4; ++k) out += k <= n ? abc[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A glTF whose one triangle is skinned to one joint "Solo" at the top of the hierarchy: a
// joint without a parent joint spans no bone.
void writeSingleJointGltf(const std::string& path) {
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint8_t joints[12] = {};
    const float weights[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const uint16_t index[4] = {0, 1, 2, 0}; // padded to 4 bytes
    const float ibm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        const size_t at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, p, n);
        return at;
    };
    const size_t oP = put(pos, sizeof pos), oJ = put(joints, sizeof joints),
                 oW = put(weights, sizeof weights), oI = put(index, sizeof index),
                 oM = put(ibm, sizeof ibm);
    auto view = [](size_t off, size_t len) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(off) +
               ",\"byteLength\":" + std::to_string(len) + "}";
    };
    writeText(
        path,
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],"
        "\"nodes\":[{\"name\":\"Tri\",\"mesh\":0,\"skin\":0},{\"name\":\"Solo\"}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"JOINTS_0\":1,"
        "\"WEIGHTS_0\":2},\"indices\":3}]}],"
        "\"skins\":[{\"joints\":[1],\"inverseBindMatrices\":4}],"
        "\"accessors\":["
        "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],"
        "\"max\":[1,1,0]},"
        "{\"bufferView\":1,\"componentType\":5121,\"count\":3,\"type\":\"VEC4\"},"
        "{\"bufferView\":2,\"componentType\":5126,\"count\":3,\"type\":\"VEC4\"},"
        "{\"bufferView\":3,\"componentType\":5123,\"count\":3,\"type\":\"SCALAR\"},"
        "{\"bufferView\":4,\"componentType\":5126,\"count\":1,\"type\":\"MAT4\"}],"
        "\"bufferViews\":[" +
            view(oP, sizeof pos) + "," + view(oJ, sizeof joints) + "," + view(oW, sizeof weights) +
            "," + view(oI, 6) + "," + view(oM, sizeof ibm) +
            "],\"buffers\":[{\"byteLength\":" + std::to_string(bytes.size()) +
            ",\"uri\":\"data:application/octet-stream;base64," + base64(bytes) + "\"}]}");
}

// The node tree `tendral info` prints: each node's parent by name ("" at the top), and its
// kind (the text in the brackets).
struct InfoTree {
    std::map<std::string, std::string> parent, kind;
};
InfoTree parseTree(const std::string& info) {
    InfoTree t;
    std::istringstream in(info);
    std::string line;
    std::vector<std::string> stack; // the names along the current branch, by depth
    bool inTree = false;
    while (std::getline(in, line)) {
        if (line.rfind("nodes: ", 0) == 0) {
            inTree = true;
            continue;
        }
        if (!inTree) continue;
        if (line.rfind("  ", 0) != 0) break;
        const size_t indent = line.find_first_not_of(' ');
        const size_t open = line.find(" (");
        if (open == std::string::npos) break;
        const size_t depth = indent / 2 - 1;
        const std::string name = line.substr(indent, open - indent);
        stack.resize(depth);
        t.parent[name] = depth == 0 ? "" : stack[depth - 1];
        t.kind[name] = line.substr(open + 2, line.size() - open - 3);
        stack.push_back(name);
    }
    return t;
}

Object* baseObject(INode* n) {
    Object* o = n->GetObjectRef();
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID)
        o = static_cast<IDerivedObject*>(o)->GetObjRef();
    return o;
}

class SkeletonRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempFolder("skeleton");
        rig = dir + "/rig.gltf";
        writeRiggedGltf(rig);
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        fs::remove_all(dir);
    }
    Outcome run(const std::vector<std::string>& args) {
        Outcome r = runProgram(TENDRAL_EXE, args, dir);
        fs::remove(dir + "/stdout");
        fs::remove(dir + "/stderr");
        return r;
    }
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir, rig;
};

// With the width Skeleton proposes, and with --box-width (a square section of that side).
class SkeletonBoxes : public SkeletonRun, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Width, SkeletonBoxes, ::testing::Values("", "0.37"));

TEST_P(SkeletonBoxes, AreSavedLinkedUnderTheirJointsAndSpanTheirBones) {
    const std::string file = dir + "/boxes.tdscene";
    const std::string width = GetParam();
    std::vector<std::string> args = {"skeleton", rig, "--out", file};
    if (!width.empty()) args.insert(args.end(), {"--box-width", width});
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 boxes"), std::string::npos) << r.out;
    ASSERT_TRUE(fs::exists(file));

    // Box k spans bone k (J1, J2, J2's tip) and hangs under the joint the bone starts from.
    const char* const boxNames[3] = {"SkinBox", "SkinBox01", "SkinBox02"};
    const char* const fromJoint[3] = {"J0", "J1", "J2"};
    const char* const toJoint[3] = {"J1", "J2", "J2_tip"};
    Outcome info = run({"info", file});
    ASSERT_EQ(info.status, 0) << info.err;
    InfoTree tree = parseTree(info.out);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(boxNames[k]);
        EXPECT_EQ(tree.kind[boxNames[k]], "box") << info.out;
        EXPECT_EQ(tree.parent[boxNames[k]], fromJoint[k]) << info.out;
        EXPECT_EQ(tree.parent[toJoint[k]], fromJoint[k]) << info.out;
    }
    EXPECT_EQ(tree.kind.count("SkinBox03"), 0u) << info.out;

    // Loaded here: box objects whose corners lie along their bone, from its start to its end,
    // in the bind pose (frame -1) and bent 60 degrees at frame 60, which the link carries them
    // through.
    Interface* ip = GetCOREInterface();
    SceneFileResult loaded = LoadSceneFile(ip, file);
    ASSERT_TRUE(loaded) << loaded.error;
    const int tpf = GetTicksPerFrame();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(boxNames[k]);
        INode* box = ip->GetINodeByName(boxNames[k]);
        INode* a = ip->GetINodeByName(fromJoint[k]);
        INode* b = ip->GetINodeByName(toJoint[k]);
        ASSERT_TRUE(box && a && b);
        ASSERT_NE(baseObject(box), nullptr);
        EXPECT_EQ(baseObject(box)->ClassID(), Class_ID(0x10, 0));
        EXPECT_EQ(box->GetParentNode(), a);
        for (int frame : {-1, 60}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const TimeValue t = frame * tpf;
            const Point3 p = a->GetNodeTM(t).GetTrans(), q = b->GetNodeTM(t).GetTrans();
            const float length = Length(q - p);
            ASSERT_GT(length, 0.5f);
            const Point3 axis = (q - p) / length;
            tendral::ObjMesh m;
            std::string why;
            ASSERT_TRUE(tendral::evaluateWorldMesh(box, t, m, why)) << why;
            ASSERT_EQ(m.verts.size(), 8u);
            float lo = 1e30f, hi = -1e30f, off = 0.0f;
            for (const Point3& v : m.verts) {
                const float along = DotProd(v - p, axis);
                lo = std::min(lo, along);
                hi = std::max(hi, along);
                off = std::max(off, Length(v - p - axis * along));
            }
            EXPECT_NEAR(lo, 0.0f, 1e-3f);
            EXPECT_NEAR(hi, length, 1e-3f);
            EXPECT_GT(off, 0.0f);
            EXPECT_LT(off, 0.5f * length) << "the box is thin around its bone";
            if (!width.empty()) {
                EXPECT_NEAR(off, std::stof(width) / std::sqrt(2.0f), 1e-4f);
            }
        }
    }
}

TEST_F(SkeletonRun, RefusalsSayOneLineAndWriteNothing) {
    const std::string file = dir + "/out.tdscene";
    const std::vector<std::string> before = filesInDir();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> says;
    } cases[] = {
        {{"skeleton", rig, "--out", file, "--box-width", "0"}, {"bad --box-width '0'"}},
        {{"skeleton", rig, "--out", file, "--box-width", "-0.2"}, {"bad --box-width '-0.2'"}},
        {{"skeleton", rig, "--out", file, "--box-width", "wide"}, {"bad --box-width 'wide'"}},
        {{"skeleton", rig, "--out", file, "--box-width", "0.3cm"}, {"bad --box-width '0.3cm'"}},
        {{"skin", rig, "--out", dir + "/skinout", "--box-width", "0"}, {"bad --box-width '0'"}},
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
        EXPECT_EQ(filesInDir(), before) << "something was written";
    }
}

// A lone joint has no link of its own: its tip, towards the vertices it weights, carries the
// one box.
TEST_F(SkeletonRun, ALoneJointIsCarriedByItsTip) {
    const std::string solo = dir + "/solo.gltf", file = dir + "/out.tdscene";
    writeSingleJointGltf(solo);
    Outcome r = run({"skeleton", solo, "--out", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 boxes"), std::string::npos) << r.out;
    Outcome info = run({"info", file});
    EXPECT_EQ(parseTree(info.out).kind.count("Solo_tip"), 1u) << info.out;
}

TEST_F(SkeletonRun, SnapshotKeepsTheFrameNodesInTheSavedScene) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "--snapshot" : "without --snapshot");
        const std::string out = dir + (keep ? "/kept" : "/gone");
        std::vector<std::string> args = {"skin", rig, "--out", out, "--frames", "0:10:5"};
        if (keep) args.push_back("--snapshot");
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Outcome info = run({"info", out + "/scene.tdscene"});
        ASSERT_EQ(info.status, 0) << info.err;
        InfoTree tree = parseTree(info.out);
        int snapshots = 0;
        for (const auto& [name, kind] : tree.kind)
            if (name.find("+[") != std::string::npos) ++snapshots;
        EXPECT_EQ(snapshots, keep ? 3 : 0) << info.out;
        for (const char* name : {"Tube+[0]", "Tube+[5]", "Tube+[10]"}) {
            EXPECT_EQ(tree.kind.count(name), keep ? 1u : 0u) << name;
            if (keep) {
                EXPECT_EQ(tree.kind[name].rfind("mesh, 156 vertices", 0), 0u) << tree.kind[name];
                EXPECT_EQ(tree.parent[name], "") << name;
            }
        }
        // The skinned mesh itself stays either way.
        EXPECT_NE(tree.kind["Tube"].find("Tendral 2 WSM"), std::string::npos) << info.out;
    }
}

} // namespace
