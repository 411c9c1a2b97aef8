// Damaged scene files: a small saved scene with one field changed (a reference, a class, a
// handle, a header value), its checksum made right again so that only the loader's own checks
// stand between the damage and the scene. Every damage is refused in one line with the open
// scene left as it was, or loaded into a well-formed scene.
#include "host/max.h"
#include "host/scenefile.h"
#include "sceneedit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using sceneedit::SceneEdit;

namespace {

// ---- A world-space modifier with a parameter block and a bone node ---------------------------

const Class_ID PROBE_WSM_ID(0x7E570011, 1);
ParamBlockDescID probeParams[] = {{TYPE_FLOAT, nullptr, TRUE, 0}};
ParamVersionDesc probeVersion(probeParams, 1, 1);

// Like the skin modifier: reference 0 its parameter block, 1 a bone node; its Load registers a
// parameter-block callback that holds a pointer to it until the callbacks run.
class ProbeWSM : public WSModifier {
public:
    ProbeWSM() { ReplaceReference(0, CreateParameterBlock(probeParams, 1, 1)); }
    ~ProbeWSM() override { DeleteAllRefsFromMe(); }
    Class_ID ClassID() override { return PROBE_WSM_ID; }
    ChannelMask ChannelsUsed() override { return 0; }
    ChannelMask ChannelsChanged() override { return 0; }
    Class_ID InputType() override { return defObjectClassID; }
    void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override {
        return i == 0 ? static_cast<RefTargetHandle>(pblock) : i == 1 ? bone : nullptr;
    }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) pblock = dynamic_cast<IParamBlock*>(t);
        if (i == 1) bone = dynamic_cast<INode*>(t);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Load(ILoad* iload) override {
        iload->RegisterPostLoadCallback(
            new ParamBlockPLCB(&probeVersion, 1, &probeVersion, this, 0));
        return IO_OK;
    }
    IParamBlock* pblock = nullptr;
    INode* bone = nullptr;
};

class ProbeWSMDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new ProbeWSM(); }
    const TCHAR* ClassName() override { return "Probe WSM"; }
    SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
    Class_ID ClassID() override { return PROBE_WSM_ID; }
    const TCHAR* Category() override { return "Probes"; }
} probeWSMDesc;

// ---- Fixture: Body (a box under a world-space stack with the probe, a multi material holding
// another one) and Bone (a dummy, the probe's bone) --------------------------------------------

class DamagedScene : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
        ClassDirectory::Instance().Register(&probeWSMDesc);
        auto* box = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
        INode* body = ip->CreateObjectNode(box);
        body->SetName("Body");
        INode* bone = ip->CreateObjectNode(new DummyObject());
        bone->SetName("Bone");
        auto* wsm = new ProbeWSM();
        wsm->ReplaceReference(1, bone);
        ip->AddModifier(*body, *wsm);
        MultiMtl* outer = NewDefaultMultiMtl();
        outer->SetNumSubMtls(1);
        MultiMtl* inner = NewDefaultMultiMtl();
        inner->SetNumSubMtls(1);
        outer->SetSubMtl(0, inner);
        body->SetMtl(outer);
        saved = save();

        // The scene open when a damaged file is loaded.
        ip->ResetScene();
        ip->CreateObjectNode(new DummyObject())->SetName("Open");
        openScene = save();
    }
    void TearDown() override {
        ip->ResetScene();
        ClassDirectory::Instance().Unregister(&probeWSMDesc);
    }

    std::vector<uint8_t> save() {
        std::vector<uint8_t> bytes;
        SceneFileResult r = SaveSceneBytes(ip, bytes);
        EXPECT_TRUE(r.ok) << r.error;
        return bytes;
    }
    SceneFileResult load(const std::vector<uint8_t>& bytes) {
        return LoadSceneBytes(ip, bytes.data(), bytes.size());
    }

    Interface* ip = nullptr;
    std::vector<uint8_t> saved, openScene;
};

TEST_F(DamagedScene, TheSceneAsSavedLoads) {
    SceneFileResult r = load(saved);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(save(), saved);
}

TEST_F(DamagedScene, DamageIsRefusedInOneLineAndTheOpenSceneStays) {
    const SceneEdit e(saved);
    const int body = e.object("Node", 0), bone = e.object("Node", 1);
    const int box = e.object("Box"), stack = e.object("WSM Derived Object");
    const int wsm = e.object("Probe WSM"), outer = e.object("Multi/Sub-Object", 0);
    const int inner = e.object("Multi/Sub-Object", 1), boxBlock = e.ref(box, 0);
    ASSERT_EQ(e.ref(stack, 1), wsm);
    ASSERT_EQ(e.ref(outer, 0), inner);
    struct Case {
        const char* what;
        std::function<void(SceneEdit&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"the stack's modifier saved as none", [&](SceneEdit& s) { s.setRef(stack, 1, -1); },
         "has no modifier in slot 0"},
        {"the stack's object saved as none", [&](SceneEdit& s) { s.setRef(stack, 0, -1); },
         "has no object"},
        {"the stack's object is a material", [&](SceneEdit& s) { s.setRef(stack, 0, outer); },
         "cannot point at"},
        {"the stack's modifier is a parameter block",
         [&](SceneEdit& s) { s.setRef(stack, 1, boxBlock); }, "cannot point at"},
        {"the box's parameter block is the modifier that deforms it",
         [&](SceneEdit& s) { s.setRef(box, 0, wsm); }, "cannot point at"},
        {"the box's parameter block is of a class not loaded",
         [&](SceneEdit& s) { s.setClassA(boxBlock, 0x7E57FFFF); }, "cannot point at"},
        {"the modifier's bone is the node it deforms",
         [&](SceneEdit& s) { s.setRef(wsm, 1, body); }, "closes a loop"},
        {"two materials hold each other", [&](SceneEdit& s) { s.setRef(inner, 0, outer); },
         "closes a loop"},
        {"a node's object is a node", [&](SceneEdit& s) { s.setRef(body, 0, bone); },
         "cannot point at"},
        {"a node's material is an object", [&](SceneEdit& s) { s.setRef(body, 1, box); },
         "cannot point at"},
        {"the modifier's bone is a material", [&](SceneEdit& s) { s.setRef(wsm, 1, inner); },
         "cannot point at"},
        {"two nodes share a handle", [&](SceneEdit& s) { s.setHandle(bone, s.handle(body)); },
         "another node's"},
        {"a node has the root's handle", [&](SceneEdit& s) { s.setHandle(bone, 0); }, "the root's"},
        {"a node's handle differs from its data's",
         [&](SceneEdit& s) { s.setHandle(bone, s.handle(bone) + 1000); }, "saved handle"},
        {"ticks per frame that overflow the animation range",
         [&](SceneEdit& s) { s.setHeader(0, 33554592); }, "bad ticks per frame"},
        {"no ticks per frame", [&](SceneEdit& s) { s.setHeader(0, 0); }, "bad ticks per frame"},
        {"a range that ends before it starts", [&](SceneEdit& s) { s.setHeader(1, 1 << 20); },
         "bad animation range"},
        {"a range at the end of time", [&](SceneEdit& s) { s.setHeader(2, 0x7FFFFFFF); },
         "bad animation range"},
        {"a time at the start of time", [&](SceneEdit& s) { s.setHeader(3, INT32_MIN); },
         "bad current time"},
    };
    for (const Case& c : cases) {
        SceneEdit damaged(saved);
        c.damage(damaged);
        SceneFileResult r = load(damaged.bytes());
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(save() == openScene) << c.what;
        if (r.ok) {
            ASSERT_TRUE(load(openScene).ok);
        }
    }
}

TEST_F(DamagedScene, ObjectsNothingReferencesAreLeftOut) {
    // Body's object is the box itself: the stack, the probe (whose load would register a
    // callback on itself) and the probe's block are no longer part of the scene.
    SceneEdit e(saved);
    const int body = e.object("Node", 0), box = e.object("Box");
    e.setRef(body, 0, box);
    SceneFileResult r = load(e.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("3 objects that nothing references were left out"),
              std::string::npos)
        << r.warnings[0];
    INode* n = ip->GetINodeByName("Body");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetObjectRef()->ClassID(), boxObjectClassID);
    EXPECT_EQ(n->EvalWorldState(0).obj->NumPoints(), 8);
    ip->ResetScene();
}

TEST_F(DamagedScene, StandInsOfClassesNotLoadedGoWithTheScene) {
    // Loaded without the probe's class, and loaded again over itself: the stand-in and what it
    // holds are freed with the scene they belong to (the leak check of the sanitizer build).
    ClassDirectory::Instance().Unregister(&probeWSMDesc);
    for (int round = 0; round < 2; ++round) {
        SceneFileResult r = load(saved);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_NE(r.warnings[0].find("Probe WSM"), std::string::npos);
    }
    EXPECT_EQ(save(), saved);
    SceneEdit e(saved);
    e.setRef(e.object("WSM Derived Object"), 1, -1);
    EXPECT_FALSE(load(e.bytes()).ok);
}

} // namespace
