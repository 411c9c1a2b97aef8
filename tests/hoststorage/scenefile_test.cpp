// The scene file with the host's own classes and with classes defined here (registered and
// unregistered at will, standing in for plug-ins): what a node keeps, instancing, stand-ins for
// every family of class that is not loaded, and save and load failures.
#include "host/max.h"
#include "host/scenefile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// ---- Classes standing in for plug-ins ---------------------------------------------------------

constexpr USHORT VALUE_CHUNK = 0x0100;
constexpr int FAIL_LOAD = -1; // a saved value that makes Load fail

// The value goes out as the raw bytes of an int in a single chunk. EndChunk runs even when Write
// fails, so the chunk nesting stays balanced, and the caller gets Write's own result.
IOResult saveValue(ISave* isave, int value) {
    isave->BeginChunk(VALUE_CHUNK);
    ULONG n = 0;
    IOResult r = isave->Write(&value, sizeof value, &n);
    isave->EndChunk();
    return r;
}

// Walks the chunks until OpenChunk stops returning IO_OK. Chunks with another id are opened and
// closed unread. If no VALUE_CHUNK turns up, value keeps what the caller put in it and the load
// still succeeds, unless that was FAIL_LOAD.
IOResult loadValue(ILoad* iload, int& value) {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        ULONG n = 0;
        // For a chunk with another id, r is still the IO_OK from OpenChunk, so the check below
        // stops the loop just for a failed read. The chunk is closed before that check, which
        // keeps opens and closes paired on the error path too.
        if (iload->CurChunkID() == VALUE_CHUNK) r = iload->Read(&value, sizeof value, &n);
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    // IO_END is the one good way out of the loop; another result from OpenChunk is an error. A
    // value of -1 is saved like other values and refused here, which gives the tests a file that
    // is intact but whose object cannot load.
    return r == IO_END && value != FAIL_LOAD ? IO_OK : IO_ERROR;
}

const Class_ID PROBE_OBJECT_ID(0x7E570001, 1);
const Class_ID PROBE_MODIFIER_ID(0x7E570002, 1);
const Class_ID PROBE_MTL_ID(0x7E570003, 1);

// An object with a value of its own; its mesh is a box.
class ProbeObject : public TriObject {
public:
    ProbeObject() { BuildBoxMesh(mesh, 2.0f, 2.0f, 2.0f); }
    Class_ID ClassID() override { return PROBE_OBJECT_ID; }
    // With failSave set, the error comes back before a chunk is begun. The flag itself is not
    // saved, so a loaded object starts with it false.
    IOResult Save(ISave* isave) override { return failSave ? IO_ERROR : saveValue(isave, value); }
    IOResult Load(ILoad* iload) override { return loadValue(iload, value); }
    int value = 0;
    bool failSave = false;
};

// Stored in a ModContext's localData, so it belongs to one application of the modifier and not to
// the modifier itself. ProbeModifier's SaveLocalData and LoadLocalData carry its value through the
// file.
class ProbeLocalData : public LocalModData {
public:
    explicit ProbeLocalData(int v) : value(v) {}
    LocalModData* Clone() override { return new ProbeLocalData(value); }
    int value;
};

// A modifier with a value, local data per application and a reference to a node.
class ProbeModifier : public OSModifier {
public:
    // The references are dropped here and not left to a base destructor, because by then virtual
    // calls would no longer reach this class's GetReference and SetReference and watched could not
    // be cleared through them.
    ~ProbeModifier() override { DeleteAllRefsFromMe(); }
    Class_ID ClassID() override { return PROBE_MODIFIER_ID; }
    ChannelMask ChannelsUsed() override { return 0; }
    ChannelMask ChannelsChanged() override { return 0; }
    Class_ID InputType() override { return defObjectClassID; }
    // Does nothing, in line with the empty channel masks above: the modifier is there to be saved
    // and loaded, and does not change the shape of the object below it.
    void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? watched : nullptr; }
    // Stores the pointer and nothing more. Callers go through ReplaceReference, as the test does
    // for the bone, instead of calling this or assigning watched. The cast is unchecked, so the
    // target in slot 0 must be a node or null.
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) watched = static_cast<INode*>(t);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Save(ISave* isave) override { return saveValue(isave, value); }
    IOResult Load(ILoad* iload) override { return loadValue(iload, value); }
    // Uses the same chunk id as Save, so it relies on the host keeping local data apart from the
    // modifier's own data. ld must be a non-null ProbeLocalData, since the cast is not checked.
    IOResult SaveLocalData(ISave* isave, LocalModData* ld) override {
        return saveValue(isave, static_cast<ProbeLocalData*>(ld)->value);
    }
    // *pld is written only after a good read, and the new object is then the caller's. On failure
    // it is left untouched and nothing has been allocated.
    IOResult LoadLocalData(ILoad* iload, LocalModData** pld) override {
        int v = 0;
        IOResult r = loadValue(iload, v);
        if (r == IO_OK) *pld = new ProbeLocalData(v);
        return r;
    }
    int value = 0;
    INode* watched = nullptr;
};

class ProbeMtl : public Mtl {
public:
    Class_ID ClassID() override { return PROBE_MTL_ID; }
    IOResult Save(ISave* isave) override { return saveValue(isave, value); }
    IOResult Load(ILoad* iload) override { return loadValue(iload, value); }
    int value = 0;
};

// One descriptor class serves the three probes: T decides what Create builds, and the constructor
// arguments are what the class directory sees. The class id passed in must equal the one T's
// ClassID returns. The name is kept as a pointer, so it has to outlive the descriptor, as the
// string literals below do.
template <class T> class ProbeDesc : public ClassDesc {
public:
    ProbeDesc(const char* className, SClass_ID superClass, Class_ID classId)
        : name(className), sid(superClass), cid(classId) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new T(); }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return sid; }
    Class_ID ClassID() override { return cid; }
    const TCHAR* Category() override { return "Probes"; }

private:
    const char* name;
    SClass_ID sid;
    Class_ID cid;
};

ProbeDesc<ProbeObject> probeObjectDesc("Probe Object", GEOMOBJECT_CLASS_ID, PROBE_OBJECT_ID);
ProbeDesc<ProbeModifier> probeModifierDesc("Probe Modifier", OSM_CLASS_ID, PROBE_MODIFIER_ID);
ProbeDesc<ProbeMtl> probeMtlDesc("Probe Material", MATERIAL_CLASS_ID, PROBE_MTL_ID);
// The fixture and the test for missing classes both loop over this list, so a probe added here is
// registered and unregistered with the rest. The count of 3 warnings in that test depends on it.
ClassDesc* const PROBES[] = {&probeObjectDesc, &probeModifierDesc, &probeMtlDesc};

// ---- Fixture ----------------------------------------------------------------------------------

class SceneFile : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
        for (ClassDesc* cd : PROBES) ClassDirectory::Instance().Register(cd);
    }
    // The scene is emptied first, so that no probe object is still in it when its class leaves the
    // directory.
    void TearDown() override {
        ip->ResetScene();
        for (ClassDesc* cd : PROBES) ClassDirectory::Instance().Unregister(cd);
    }

    std::vector<uint8_t> save() {
        std::vector<uint8_t> bytes;
        SceneFileResult r = SaveSceneBytes(ip, bytes);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.warnings.empty());
        return bytes;
    }

    SceneFileResult load(const std::vector<uint8_t>& bytes) {
        return LoadSceneBytes(ip, bytes.data(), bytes.size());
    }

    // A missing node is reported here, but the null is still returned, so callers check the result
    // with an ASSERT before using it.
    INode* node(const char* name) {
        INode* n = ip->GetINodeByName(name);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }

    // Null when the node's object is not a modifier stack, or when the stack is empty.
    static Modifier* topModifier(INode* n) {
        auto* stack = dynamic_cast<IDerivedObject*>(n->GetObjectRef());
        return stack && stack->NumModifiers() > 0 ? stack->GetModifier(0) : nullptr;
    }

    Interface* ip = nullptr;
};

// Arm (box, keyed, offset, material) with children Hand (mesh, hidden, frozen, a multi
// material) and Elbow (dummy); Finger under Hand; Twin, top level, shares Hand's mesh. Twin
// and Arm are selected, the range is 0 to 9600 and the time 1234.
void buildHierarchy(Interface* ip) {
    auto* box = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    INode* arm = ip->CreateObjectNode(box);
    arm->SetName("Arm");
    // The position keys lie at 0 and 4800 and the rotation key at 2400. The test samples these
    // same three times, so 2400 also checks a position interpolated halfway between two keys.
    arm->SetPositionKey(0, Point3(1.0f, 2.0f, 3.0f));
    arm->SetPositionKey(4800, Point3(-4.0f, 0.5f, 9.0f));
    arm->SetRotationKey(2400, QFromAngAxis(0.7f, Point3(0.0f, 0.0f, 1.0f)));
    arm->SetObjOffsetPos(Point3(0.5f, 0.0f, 0.0f));
    arm->SetWireColor(RGB(10, 20, 30));
    StdMat* skin = NewDefaultStdMat();
    skin->SetName("Skin");
    skin->SetDiffuse(Color(0.2f, 0.4f, 0.6f));
    arm->SetMtl(skin);

    TriObject* handMesh = CreateNewTriObject();
    BuildBoxMesh(handMesh->GetMesh(), 1.0f, 1.0f, 1.0f);
    INode* hand = ip->CreateObjectNode(handMesh);
    hand->SetName("Hand");
    arm->AttachChild(hand, 1);
    hand->Hide(TRUE);
    hand->Freeze(TRUE);
    MultiMtl* multi = NewDefaultMultiMtl();
    // Slot 0 is left empty and slot 1 filled, so that a null reference has to survive the file
    // without the later slot moving down.
    multi->SetNumSubMtls(2);
    StdMat* a = NewDefaultStdMat();
    a->SetName("A");
    multi->SetSubMtl(1, a);
    hand->SetMtl(multi);

    INode* elbow = ip->CreateObjectNode(new DummyObject());
    elbow->SetName("Elbow");
    arm->AttachChild(elbow, 1);
    INode* finger = ip->CreateObjectNode(new DummyObject());
    finger->SetName("Finger");
    hand->AttachChild(finger, 1);
    // Passing the mesh that Hand already holds makes the two nodes instances of one object. Twin
    // is never attached to a parent, so it stays under the root.
    INode* twin = ip->CreateObjectNode(handMesh);
    twin->SetName("Twin");

    // Twin is selected before Arm, the reverse of their creation, so a loader that rebuilt the
    // selection in node order would be caught. The 0 adds Arm to the selection instead of
    // replacing Twin.
    ip->SelectNode(twin);
    ip->SelectNode(arm, 0);
    ip->SetAnimRange(Interval(0, 9600));
    ip->SetTime(1234, FALSE);
}

TEST_F(SceneFile, NodesKeepHierarchyTransformsStateMaterialsAndInstances) {
    buildHierarchy(ip);
    INodeTab before;
    ip->GetAllNodes(before);
    // Names, handles and matrices are copied out because the node pointers in before are of no use
    // once the scene is reset.
    std::vector<std::string> names;
    std::vector<ULONG> handles;
    std::vector<Matrix3> worldTMs;
    for (int i = 0; i < before.Count(); ++i) {
        names.push_back(before[i]->GetName());
        handles.push_back(before[i]->GetHandle());
        // Three matrices per node go into one flat list: node i at the kth time is entry i * 3 +
        // k. Node 2 at 2400, for example, is entry 7.
        for (TimeValue t : {0, 2400, 4800}) worldTMs.push_back(before[i]->GetNodeTM(t));
    }
    const std::vector<uint8_t> saved = save();

    ip->ResetScene();
    SceneFileResult r = load(saved);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    // Everything comes back as it was: saving again writes the same bytes.
    EXPECT_EQ(save(), saved);
    // The last chunk (6 bytes of header, 4 of value) is zlib's CRC-32 of all the bytes before.
    ASSERT_GT(saved.size(), 10u);
    const uint8_t* check = saved.data() + saved.size() - 4;
    // The stored value is put together low byte first: bytes 78 56 34 12 in hex give 0x12345678.
    // The top byte is widened to unsigned before its shift, as shifting it as an int could run
    // into the sign bit. The sum covers size - 10 bytes, leaving out the whole last chunk, its
    // header included.
    EXPECT_EQ(uint32_t(check[0] | check[1] << 8 | check[2] << 16 | uint32_t(check[3]) << 24),
              uint32_t(crc32(0, saved.data(), uInt(saved.size() - 10))));

    INodeTab after;
    ip->GetAllNodes(after);
    ASSERT_EQ(after.Count(), int(names.size()));
    for (int i = 0; i < after.Count(); ++i) {
        EXPECT_EQ(after[i]->GetName(), names[size_t(i)]);
        EXPECT_EQ(after[i]->GetHandle(), handles[size_t(i)]) << names[size_t(i)];
        // k * 2400 gives 0, 2400 and 4800, the times sampled before the save; the two loops must
        // keep the same times in the same order.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(after[i]->GetNodeTM(k * 2400) == worldTMs[size_t(i * 3 + k)])
                << names[size_t(i)] << " at " << k * 2400;
    }
    INode *arm = node("Arm"), *hand = node("Hand"), *elbow = node("Elbow"),
          *finger = node("Finger"), *twin = node("Twin");
    ASSERT_TRUE(arm && hand && elbow && finger && twin);
    EXPECT_EQ(hand->GetParentNode(), arm);
    EXPECT_EQ(elbow->GetParentNode(), arm);
    EXPECT_EQ(finger->GetParentNode(), hand);
    EXPECT_TRUE(twin->GetParentNode()->IsRootNode());
    EXPECT_EQ(arm->GetChildNode(0), hand);
    EXPECT_EQ(arm->GetChildNode(1), elbow);
    EXPECT_EQ(arm->GetWireColor(), DWORD(RGB(10, 20, 30)));
    EXPECT_TRUE(hand->IsHidden() && hand->IsFrozen());
    EXPECT_FALSE(arm->IsHidden() || arm->IsFrozen());
    EXPECT_EQ(arm->GetObjOffsetPos(), Point3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(arm->NumPositionKeys(), 2);
    EXPECT_EQ(arm->NumRotationKeys(), 1);
    ASSERT_EQ(ip->GetSelNodeCount(), 2);
    // The order of selection is kept, not just the set of selected nodes.
    EXPECT_EQ(ip->GetSelNode(0), twin);
    EXPECT_EQ(ip->GetSelNode(1), arm);
    EXPECT_TRUE(arm->Selected() && twin->Selected() && !hand->Selected());
    EXPECT_EQ(ip->GetAnimRange(), Interval(0, 9600));
    EXPECT_EQ(ip->GetTime(), 1234);

    auto* armMtl = dynamic_cast<StdMat*>(arm->GetMtl());
    ASSERT_NE(armMtl, nullptr);
    EXPECT_EQ(armMtl->GetName(), "Skin");
    EXPECT_TRUE(armMtl->GetDiffuse() == Color(0.2f, 0.4f, 0.6f));
    auto* handMtl = dynamic_cast<MultiMtl*>(hand->GetMtl());
    ASSERT_NE(handMtl, nullptr);
    ASSERT_EQ(handMtl->NumSubMtls(), 2);
    EXPECT_EQ(handMtl->GetSubMtl(0), nullptr);
    ASSERT_NE(handMtl->GetSubMtl(1), nullptr);
    EXPECT_EQ(handMtl->GetSubMtl(1)->GetName(), "A");
    // The shared mesh is still one object.
    EXPECT_EQ(hand->GetObjectRef(), twin->GetObjectRef());
    EXPECT_EQ(hand->GetObjectRef()->NumPoints(), 8);

    // A node made after the load gets a handle no loaded node has.
    INode* fresh = ip->CreateObjectNode(CreateNewTriObject());
    for (ULONG h : handles) EXPECT_NE(fresh->GetHandle(), h);
}

TEST_F(SceneFile, ClassesNotLoadedAreKeptAsSavedAndComeBack) {
    auto* obj = new ProbeObject();
    obj->value = 11;
    INode* body = ip->CreateObjectNode(obj);
    body->SetName("Body");
    INode* bone = ip->CreateObjectNode(new DummyObject());
    bone->SetName("Bone");
    auto* mtl = new ProbeMtl();
    mtl->value = 33;
    body->SetMtl(mtl);
    auto* mod = new ProbeModifier();
    mod->value = 22;
    mod->ReplaceReference(0, bone);
    ip->AddModifier(*body, *mod);
    // AddModifier has put a modifier stack between Body and its object, so the node's object
    // reference is now an IDerivedObject, and context 0 belongs to the modifier just added.
    ModContext* mc = dynamic_cast<IDerivedObject*>(body->GetObjectRef())->GetModContext(0);
    ASSERT_NE(mc, nullptr);
    // Set by hand because ModifyObject never creates local data. The test does not delete it; the
    // context holds it from here on.
    mc->localData = new ProbeLocalData(44);
    const std::vector<uint8_t> saved = save();

    // Without the three classes: stand-ins, one warning per class, the scene still evaluates.
    ip->ResetScene();
    for (ClassDesc* cd : PROBES) ClassDirectory::Instance().Unregister(cd);
    SceneFileResult r = load(saved);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.warnings.size(), 3u);
    for (const char* cls : {"Probe Object", "Probe Modifier", "Probe Material"}) {
        bool named = false;
        // Each class name is looked for in all the warnings, so the test does not depend on their
        // order.
        for (const std::string& w : r.warnings) named = named || w.find(cls) != std::string::npos;
        EXPECT_TRUE(named) << cls;
    }
    body = node("Body");
    ASSERT_NE(body, nullptr);
    auto* stack = dynamic_cast<IDerivedObject*>(body->GetObjectRef());
    ASSERT_NE(stack, nullptr);
    TSTR cls;
    EXPECT_TRUE(IsMissingClassObject(stack->GetObjRef(), &cls));
    EXPECT_EQ(cls, "Probe Object");
    EXPECT_EQ(stack->GetObjRef()->ClassID(), PROBE_OBJECT_ID);
    EXPECT_TRUE(IsMissingClassObject(topModifier(body)));
    EXPECT_EQ(topModifier(body)->GetReference(0), node("Bone"));
    EXPECT_TRUE(IsMissingClassObject(body->GetMtl()));
    EXPECT_EQ(body->GetMtl()->SuperClassID(), MATERIAL_CLASS_ID);
    const ObjectState& os = body->EvalWorldState(0);
    ASSERT_NE(os.obj, nullptr);
    EXPECT_EQ(os.obj->NumPoints(), 0);

    const std::vector<uint8_t> again = save();
    EXPECT_EQ(again, saved);

    // With the classes back, everything is there again.
    ip->ResetScene();
    for (ClassDesc* cd : PROBES) ClassDirectory::Instance().Register(cd);
    r = load(again);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    body = node("Body");
    ASSERT_NE(body, nullptr);
    stack = dynamic_cast<IDerivedObject*>(body->GetObjectRef());
    ASSERT_NE(stack, nullptr);
    auto* obj2 = dynamic_cast<ProbeObject*>(stack->GetObjRef());
    auto* mod2 = dynamic_cast<ProbeModifier*>(stack->GetModifier(0));
    auto* mtl2 = dynamic_cast<ProbeMtl*>(body->GetMtl());
    ASSERT_TRUE(obj2 && mod2 && mtl2);
    EXPECT_EQ(obj2->value, 11);
    EXPECT_EQ(mod2->value, 22);
    EXPECT_EQ(mtl2->value, 33);
    EXPECT_EQ(mod2->watched, node("Bone"));
    auto* local = dynamic_cast<ProbeLocalData*>(stack->GetModContext(0)->localData);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->value, 44);
}

TEST_F(SceneFile, ObjectThatCannotLoadLeavesTheOpenSceneAsItWas) {
    auto* bad = new ProbeMtl();
    // Saving writes -1 without complaint; the failure appears when loadValue reads it back.
    bad->value = FAIL_LOAD;
    INode* n = ip->CreateObjectNode(CreateNewTriObject());
    n->SetMtl(bad);
    const std::vector<uint8_t> damaged = save();

    ip->ResetScene();
    INode* open = ip->CreateObjectNode(new DummyObject());
    open->SetName("Open");
    ip->SelectNode(open);
    // The open scene is compared through its saved bytes, which hold its node's name, handle and
    // selection. The failed loads below must leave all of that as it is.
    const std::vector<uint8_t> openScene = save();

    SceneFileResult r = load(damaged);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("\"Probe Material\""), std::string::npos) << r.error;
    EXPECT_EQ(save(), openScene);

    // A well-formed chunk that is not a scene: a 2-byte id, a 4-byte length of 10 counting the
    // 6-byte header, then 4 bytes of content.
    const std::vector<uint8_t> notAScene = {0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 1, 2, 3, 4};
    r = load(notAScene);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not a Tendral scene file"), std::string::npos) << r.error;
    EXPECT_EQ(save(), openScene);
}

TEST_F(SceneFile, FailedSaveReportsAndKeepsTheOldFile) {
    // The scene holds the object, while the test keeps the pointer to switch its value and
    // failSave between saves. It stays usable because the scene is not reset before the end of the
    // test.
    auto* obj = new ProbeObject();
    ip->CreateObjectNode(obj);
    const std::string path = testing::TempDir() + "hoststorage_save.scene";
    SceneFileResult r = SaveSceneFile(ip, path);
    ASSERT_TRUE(r.ok) << r.error;
    // Opens the file afresh on each call, so it sees what is on disk at that moment. Binary mode
    // keeps the bytes unchanged, and the empty braces stand for the end-of-stream iterator.
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> first = read();

    obj->value = 5; // the file would change...
    obj->failSave = true;
    r = SaveSceneFile(ip, path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("\"Probe Object\""), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
    EXPECT_EQ(read(), first); // ...but the failed save left it alone
    // A failed save must not leave its partly written file beside the target either.
    EXPECT_FALSE(std::ifstream(path + ".saving").good());

    // Cleared so that the missing folder is the one cause left for the next failure, and the error
    // has to name the path instead of the object.
    obj->failSave = false;
    r = SaveSceneFile(ip, testing::TempDir() + "no-such-folder/x.scene");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no-such-folder"), std::string::npos) << r.error;
    std::remove(path.c_str());
}

} // namespace
