// Object-space modifiers applied above world-space ones: they work on the world-space result,
// cache and revalidate with the rest of the stack, keep their place through a save and a load
// (also with their classes missing) and come off the stack as any other entry.
#include "scenefixture.h"

#include "host/scenefile.h"

namespace {

const Class_ID SCALE_OSM_ID(0x7E571001, 1);
const Class_ID SHIFT_WSM_ID(0x7E571002, 1);
constexpr USHORT SCALE_CHUNK = 0x0100;

// The fixture's modifiers with what a load needs: a default constructor and a saved value.
class ScaleOSM : public AffineOSM {
public:
    ScaleOSM() : AffineOSM(1.0f, Point3()) {}
    Class_ID ClassID() override { return SCALE_OSM_ID; }
    IOResult Save(ISave* isave) override {
        isave->BeginChunk(SCALE_CHUNK);
        ULONG n = 0;
        IOResult r = isave->Write(&scale, sizeof scale, &n);
        isave->EndChunk();
        return r;
    }
    IOResult Load(ILoad* iload) override {
        IOResult r;
        while ((r = iload->OpenChunk()) == IO_OK) {
            ULONG n = 0;
            if (iload->CurChunkID() == SCALE_CHUNK) r = iload->Read(&scale, sizeof scale, &n);
            iload->CloseChunk();
            if (r != IO_OK) return IO_ERROR;
        }
        return r == IO_END ? IO_OK : IO_ERROR;
    }
};

class ShiftWSM : public WorldWSM {
public:
    Class_ID ClassID() override { return SHIFT_WSM_ID; }
};

template <class T> class TestDesc : public ClassDesc {
public:
    TestDesc(const char* className, SClass_ID superClass, Class_ID classId)
        : name(className), sid(superClass), cid(classId) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new T(); }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return sid; }
    Class_ID ClassID() override { return cid; }
    const TCHAR* Category() override { return "Tests"; }

private:
    const char* name;
    SClass_ID sid;
    Class_ID cid;
};

TestDesc<ScaleOSM> scaleDesc("Scale OSM", OSM_CLASS_ID, SCALE_OSM_ID);
TestDesc<ShiftWSM> shiftDesc("Shift WSM", WSM_CLASS_ID, SHIFT_WSM_ID);

class NodeCounter : public DependentEnumProc {
public:
    std::vector<INode*> nodes;
    int proc(ReferenceMaker* m) override {
        if (m->SuperClassID() == BASENODE_CLASS_ID) nodes.push_back(static_cast<INode*>(m));
        return 0;
    }
};

// A triangle on a node at (10, 0, 0), a world-space modifier that moves it by the position of
// a driver node at (0, 5, 0), and an object-space modifier that doubles the points above it:
// world space first gives ((1, 0, 0) + (10, 0, 0) + (0, 5, 0)) * 2.
class WsmStackTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ClassDirectory::Instance().Register(&scaleDesc);
        ClassDirectory::Instance().Register(&shiftDesc);
        build();
    }
    void build() {
        n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
        n->SetName("Body");
        Matrix3 tm = translation(10, 0, 0);
        n->SetNodeTM(0, tm);
        driver = makeBoxNode();
        driver->SetName("Driver");
        Matrix3 dtm = translation(0, 5, 0);
        driver->SetNodeTM(0, dtm);
        wsm = new ShiftWSM();
        wsm->MakeRefByID(FOREVER, 0, driver);
        ip->AddModifier(*n, *wsm);
        osm = new ScaleOSM();
        osm->scale = 2.0f;
    }
    void TearDown() override {
        SceneTest::TearDown();
        ClassDirectory::Instance().Unregister(&scaleDesc);
        ClassDirectory::Instance().Unregister(&shiftDesc);
    }
    IDerivedObject* wsStack() { return n->GetWSMDerivedObject(); }

    INode* n = nullptr;
    INode* driver = nullptr;
    ShiftWSM* wsm = nullptr;
    ScaleOSM* osm = nullptr;
};

TEST_F(WsmStackTest, ObjectSpaceModifierAboveWorksOnTheWorldSpaceResult) {
    // Whether the world-space modifier takes the points to world space itself or leaves the
    // transform attached, the modifier above gets them in world space.
    for (bool wsmToWorld : {true, false}) {
        SCOPED_TRACE(wsmToWorld);
        wsm->toWorld = wsmToWorld;
        wsm->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
        if (wsStack()->NumModifiers() == 1) ip->AddModifierAboveWSM(*n, *osm);

        ASSERT_EQ(wsStack()->NumModifiers(), 2);
        EXPECT_EQ(wsStack()->GetModifier(0), osm);
        EXPECT_EQ(wsStack()->GetModifier(1), wsm);
        EXPECT_EQ(n->GetObjectRef()->ClassID(), triObjectClassID); // no object-space stack

        std::vector<Point3> p = evalPoints(n, 0);
        ASSERT_EQ(p.size(), 3u);
        expectNear(p[0], Point3(22.0f, 10.0f, 0.0f));
        expectNear(p[2], Point3(20.0f, 10.0f, 2.0f));
        EXPECT_FALSE(osm->sawTM);
        EXPECT_EQ(osm->lastNode, n);
        EXPECT_EQ(n->EvalWorldState(0).GetTM(), nullptr);
        EXPECT_TRUE(n->GetObjTMAfterWSM(0).IsIdentity());
    }

    // Its context: the identity and the world-space box of what it gets.
    ModContext* mc = wsStack()->GetModContext(0);
    ASSERT_NE(mc, nullptr);
    ASSERT_TRUE(mc->tm && mc->box);
    EXPECT_TRUE(mc->tm->IsIdentity());
    expectNear(mc->box->pmin, Point3(10.0f, 5.0f, 0.0f));
    expectNear(mc->box->pmax, Point3(11.0f, 6.0f, 1.0f));

    // Part of the stack: the world-space modifier alone, in world space.
    ObjectState part = wsStack()->Eval(0, 1);
    ASSERT_NE(part.obj, nullptr);
    expectNear(part.obj->GetPoint(0), Point3(11.0f, 5.0f, 0.0f));

    // The same modifier applied the ordinary way goes below, in object space.
    auto* below = new AffineOSM(2.0f, Point3());
    ip->AddModifier(*n, *below);
    EXPECT_EQ(wsStack()->NumModifiers(), 2);
    expectNear(evalPoints(n, 0)[0], Point3(24.0f, 10.0f, 0.0f)); // (2 + 10, 5) doubled
    EXPECT_FALSE(below->sawTM);

    // The modifier still reaches its node through the stack.
    NodeCounter c;
    osm->DoEnumDependents(&c);
    EXPECT_EQ(c.nodes, std::vector<INode*>{n});
    ModContextList mcs;
    INodeTab nodes;
    osm->GetModContexts(mcs, nodes);
    ASSERT_EQ(nodes.Count(), 1);
    EXPECT_EQ(nodes[0], n);
    EXPECT_EQ(mcs[0], mc);
}

TEST_F(WsmStackTest, WithoutWorldSpaceModifiersItIsAnOrdinaryApplication) {
    // The fixture's modifier for the skin's stack is not used on this node.
    osm->DeleteThis();
    osm = nullptr;
    INode* plain = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    Matrix3 tm = translation(10, 0, 0);
    plain->SetNodeTM(0, tm);
    auto* m = new AffineOSM(2.0f, Point3());
    ip->AddModifierAboveWSM(*plain, *m);
    EXPECT_EQ(plain->GetWSMDerivedObject(), nullptr);
    ASSERT_EQ(plain->GetObjectRef()->SuperClassID(), GEN_DERIVOB_CLASS_ID);
    EXPECT_EQ(static_cast<IDerivedObject*>(plain->GetObjectRef())->GetModifier(0), m);
    expectNear(evalPoints(plain, 0)[0], Point3(2.0f, 0.0f, 0.0f)); // object space
    EXPECT_FALSE(plain->GetObjTMAfterWSM(0).IsIdentity());

    // A world-space modifier given to it goes where AddModifier puts it.
    auto* w = new WorldWSM();
    ip->AddModifierAboveWSM(*plain, *w);
    ASSERT_NE(plain->GetWSMDerivedObject(), nullptr);
    EXPECT_EQ(plain->GetWSMDerivedObject()->GetModifier(0), w);
}

TEST_F(WsmStackTest, CachedUntilTheWorldSpaceInputOrItsOwnValidityChanges) {
    ip->AddModifierAboveWSM(*n, *osm);
    osm->calls = 0;
    wsm->calls = 0;
    n->EvalWorldState(0);
    n->EvalWorldState(0);
    n->EvalWorldState(4800);
    EXPECT_EQ(osm->calls, 1);
    EXPECT_EQ(wsm->calls, 1);
    EXPECT_EQ(n->EvalWorldState(0).Validity(0), FOREVER);

    // The node moves: both run again, the one above on the new world-space points.
    Matrix3 tm = translation(20, 0, 0);
    n->SetNodeTM(0, tm);
    expectNear(evalPoints(n, 0)[0], Point3(42.0f, 10.0f, 0.0f));
    EXPECT_EQ(osm->calls, 2);

    // The node the world-space modifier reads moves.
    Matrix3 dtm = translation(0, 7, 0);
    driver->SetNodeTM(0, dtm);
    expectNear(evalPoints(n, 0)[0], Point3(42.0f, 14.0f, 0.0f));
    EXPECT_EQ(osm->calls, 3);

    // A world-space result valid for one instant makes the whole result so.
    wsm->instant = true;
    wsm->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    n->EvalWorldState(0);
    n->EvalWorldState(0);
    EXPECT_EQ(osm->calls, 4);
    EXPECT_EQ(n->EvalWorldState(0).Validity(0), Interval(0, 0));
    n->EvalWorldState(1);
    EXPECT_EQ(osm->calls, 5);

    // So does the modifier above when only it is valid for an instant.
    wsm->instant = false;
    osm->instant = true;
    osm->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    n->EvalWorldState(3);
    EXPECT_EQ(n->EvalWorldState(3).Validity(3), Interval(3, 3));
    EXPECT_EQ(osm->calls, 6);
}

TEST_F(WsmStackTest, SaveAndLoadKeepTheOrderAlsoWithTheClassesMissing) {
    ip->AddModifierAboveWSM(*n, *osm);
    auto* objectSpace = new ScaleOSM();
    objectSpace->scale = 3.0f;
    ip->AddModifier(*n, *objectSpace);
    const std::vector<Point3> before = evalPoints(n, 0);
    ASSERT_EQ(before.size(), 3u);
    expectNear(before[0], Point3(26.0f, 10.0f, 0.0f)); // (3 + 10, 5) doubled

    std::vector<uint8_t> saved;
    SceneFileResult r = SaveSceneBytes(ip, saved);
    ASSERT_TRUE(r.ok) << r.error;

    auto checkOrder = [&](INode* body, bool classesLoaded) {
        IDerivedObject* w = body->GetWSMDerivedObject();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->NumModifiers(), 2);
        EXPECT_EQ(w->GetModifier(0)->SuperClassID(), OSM_CLASS_ID);
        EXPECT_EQ(w->GetModifier(0)->ClassID(), SCALE_OSM_ID);
        EXPECT_EQ(w->GetModifier(1)->SuperClassID(), WSM_CLASS_ID);
        EXPECT_EQ(w->GetModifier(1)->ClassID(), SHIFT_WSM_ID);
        EXPECT_EQ(w->GetModifier(1)->GetReference(0), ip->GetINodeByName("Driver"));
        EXPECT_EQ(IsMissingClassObject(w->GetModifier(0)), !classesLoaded);
        ModContext* mc = w->GetModContext(0);
        ASSERT_TRUE(mc && mc->tm && mc->box);
        EXPECT_TRUE(mc->tm->IsIdentity());
        ASSERT_EQ(body->GetObjectRef()->SuperClassID(), GEN_DERIVOB_CLASS_ID);
        auto* os = static_cast<IDerivedObject*>(body->GetObjectRef());
        ASSERT_EQ(os->NumModifiers(), 1);
        EXPECT_EQ(os->GetModifier(0)->ClassID(), SCALE_OSM_ID);
    };

    ip->ResetScene();
    r = LoadSceneBytes(ip, saved.data(), saved.size());
    ASSERT_TRUE(r.ok) << r.error;
    INode* body = ip->GetINodeByName("Body");
    ASSERT_NE(body, nullptr);
    checkOrder(body, true);
    std::vector<Point3> after = evalPoints(body, 0);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) expectNear(after[i], before[i]);

    // Without the classes the stack keeps both entries in place and saves back unchanged.
    ip->ResetScene();
    ClassDirectory::Instance().Unregister(&scaleDesc);
    ClassDirectory::Instance().Unregister(&shiftDesc);
    r = LoadSceneBytes(ip, saved.data(), saved.size());
    ASSERT_TRUE(r.ok) << r.error;
    body = ip->GetINodeByName("Body");
    ASSERT_NE(body, nullptr);
    checkOrder(body, false);
    EXPECT_NE(body->EvalWorldState(0).obj, nullptr);
    std::vector<uint8_t> again;
    r = SaveSceneBytes(ip, again);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(again, saved);

    // And with them back, the same scene again.
    ip->ResetScene();
    ClassDirectory::Instance().Register(&scaleDesc);
    ClassDirectory::Instance().Register(&shiftDesc);
    r = LoadSceneBytes(ip, again.data(), again.size());
    ASSERT_TRUE(r.ok) << r.error;
    body = ip->GetINodeByName("Body");
    ASSERT_NE(body, nullptr);
    checkOrder(body, true);
    expectNear(evalPoints(body, 0)[0], before[0]);
}

TEST_F(WsmStackTest, EitherModifierComesOff) {
    struct Case {
        bool deleteWSM;
        Point3 expected;
    };
    // Without the world-space modifier, the one above still works in world space.
    const Case cases[] = {{true, Point3(22.0f, 0.0f, 0.0f)}, {false, Point3(11.0f, 5.0f, 0.0f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleteWSM);
        if (&c != cases) {
            ip->ResetScene();
            build();
        }
        int osmAlive = AffineOSM::alive, wsmAlive = WorldWSM::alive;
        ip->AddModifierAboveWSM(*n, *osm);
        expectNear(evalPoints(n, 0)[0], Point3(22.0f, 10.0f, 0.0f));
        Modifier* gone = c.deleteWSM ? static_cast<Modifier*>(wsm) : osm;
        Modifier* kept = c.deleteWSM ? static_cast<Modifier*>(osm) : wsm;
        EXPECT_TRUE(ip->DeleteModifier(*n, *gone));
        EXPECT_FALSE(ip->DeleteModifier(*n, *gone));
        ASSERT_EQ(wsStack()->NumModifiers(), 1);
        EXPECT_EQ(wsStack()->GetModifier(0), kept);
        EXPECT_EQ(AffineOSM::alive, osmAlive - (c.deleteWSM ? 0 : 1));
        EXPECT_EQ(WorldWSM::alive, wsmAlive - (c.deleteWSM ? 1 : 0));
        expectNear(evalPoints(n, 0)[0], c.expected);
    }
}

} // namespace
