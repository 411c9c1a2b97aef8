// Modifier stacks: the evaluation order, world space, caching and validity, dependents.
#include "scenefixture.h"

namespace {

// Builds nodes with modifier stacks, evaluates them through EvalWorldState and checks both the
// resulting points and how often each modifier ran. Points start in the base object, pass the
// object-space modifiers from bottom to top, then the world-space ones, and come out in world
// space. The call counters and recorded fields of the fixture's modifiers are filled during
// evaluation, so they mean something only after one. Results stay cached until a notification or
// the end of their validity, which is why tests that change a modifier's fields also send a change
// message.
class PipelineTest : public SceneTest {};

class NodeCounter : public DependentEnumProc {
public:
    std::vector<INode*> nodes;
    // The super class check makes the cast valid. Returning 0 lets the enumeration go on, so a
    // modifier shared by two nodes yields both.
    int proc(ReferenceMaker* m) override {
        if (m->SuperClassID() == BASENODE_CLASS_ID) nodes.push_back(static_cast<INode*>(m));
        return 0;
    }
};

TEST_F(PipelineTest, ObjectSpaceModifiersApplyBottomToTopOnACopy) {
    INode* n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    Object* base = n->GetObjectRef();
    auto* doubler = new AffineOSM(2.0f, Point3());
    auto* lifter = new AffineOSM(1.0f, Point3(0.0f, 0.0f, 1.0f));
    ip->AddModifier(*n, *doubler); // first applied: the bottom
    ip->AddModifier(*n, *lifter);  // on top of it

    Object* ob = n->GetObjectRef();
    ASSERT_EQ(ob->SuperClassID(), GEN_DERIVOB_CLASS_ID);
    auto* stack = static_cast<IDerivedObject*>(ob);
    ASSERT_EQ(stack->NumModifiers(), 2);
    // Index 0 is the top of the stack, the modifier added last, so the indices run against the
    // order of evaluation.
    EXPECT_EQ(stack->GetModifier(0), lifter);
    EXPECT_EQ(stack->GetModifier(1), doubler);
    EXPECT_EQ(stack->GetObjRef(), base);
    ASSERT_NE(stack->GetModContext(0), nullptr);
    ASSERT_NE(stack->GetModContext(0)->box, nullptr);

    std::vector<Point3> p = evalPoints(n, 0);
    ASSERT_EQ(p.size(), 3u);
    // The order shows in z: (1, 0, 0) * 2 + (0, 0, 1) gives z = 1, while lifting first would give
    // (1, 0, 1) * 2 with z = 2.
    expectNear(p[0], Point3(2.0f, 0.0f, 1.0f));    // doubled, then lifted
    EXPECT_EQ(base->GetPoint(0), Point3(1, 0, 0)); // the base object is untouched
    EXPECT_NE(n->EvalWorldState(0).obj, base);
    EXPECT_EQ(lifter->lastNode, n);
    EXPECT_FALSE(lifter->sawTM); // object space: no transform attached

    // Part of the stack: only the bottom modifier.
    ObjectState part = stack->Eval(0, 1);
    // Starting at index 1 skips the lifter at index 0, so z stays 0.
    expectNear(part.obj->GetPoint(0), Point3(2.0f, 0.0f, 0.0f));
}

TEST_F(PipelineTest, ParametricBaseIsConvertedForATriangleMeshModifier) {
    INode* n = makeBoxNode(10, 20, 30);
    auto* lifter = new AffineOSM(1.0f, Point3(0.0f, 0.0f, 5.0f));
    ip->AddModifier(*n, *lifter);
    const ObjectState& os = n->EvalWorldState(0);
    ASSERT_NE(os.obj, nullptr);
    // The modifier asks for a triangle mesh, so the box must be converted before it runs.
    EXPECT_EQ(lifter->inputClass, triObjectClassID);
    Box3 b;
    os.obj->GetDeformBBox(0, b);
    // The box stands on its base from z = 0 to its height 30; the lift of 5 moves that to 5 and
    // 35.
    EXPECT_FLOAT_EQ(b.pmin.z, 5.0f);
    EXPECT_FLOAT_EQ(b.pmax.z, 35.0f);
    Box3 base;
    // Once a modifier is on the node, its object reference is the stack, and the box is found
    // below it. Its bounds must still start at 0.
    static_cast<IDerivedObject*>(n->GetObjectRef())->GetObjRef()->GetDeformBBox(0, base);
    EXPECT_FLOAT_EQ(base.pmin.z, 0.0f);
}

TEST_F(PipelineTest, WorldSpaceModifiersSeeTheObjectTransformAndEndInWorldSpace) {
    INode* n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    Matrix3 tm = translation(100, 0, 0);
    n->SetNodeTM(0, tm);
    n->SetObjOffsetPos(Point3(0.0f, 0.0f, 10.0f));
    auto* osm = new AffineOSM(2.0f, Point3());
    auto* wsm = new WorldWSM();
    // The world-space modifier is added first on purpose: the kind of modifier decides the order,
    // not the time of adding.
    ip->AddModifier(*n, *wsm);
    ip->AddModifier(*n, *osm);

    // This evaluation fills hadTM and seenTM, so it must come before the checks on them.
    std::vector<Point3> p = evalPoints(n, 0);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_TRUE(wsm->hadTM);
    expectMatrixNear(wsm->seenTM, n->GetObjectTM(0));
    // (1, 0, 0) doubled is (2, 0, 0), then moved by the node's 100 in x and the object offset's 10
    // in z. The other order would double the translation as well.
    expectNear(p[0], Point3(102.0f, 0.0f, 10.0f)); // object space doubled, then world
    // The points already contain the transform; anything but the identity here would make a user
    // of the result apply it twice.
    EXPECT_TRUE(n->GetObjTMAfterWSM(0).IsIdentity());
    EXPECT_EQ(n->EvalWorldState(0).GetTM(), nullptr);

    // The node's object stays the object-space stack; the world-space one is on top.
    ASSERT_NE(n->GetWSMDerivedObject(), nullptr);
    EXPECT_EQ(n->GetObjOrWSMRef(), n->GetWSMDerivedObject());
    ASSERT_EQ(n->GetObjectRef()->SuperClassID(), GEN_DERIVOB_CLASS_ID);
    auto* os = static_cast<IDerivedObject*>(n->GetObjectRef());
    EXPECT_FALSE(os->IsWSMDerivedObject());
    EXPECT_EQ(os->GetModifier(0), osm);
}

TEST_F(PipelineTest, TransformLeftAttachedByAWorldSpaceModifierIsApplied) {
    INode* n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    Matrix3 tm = translation(0, 50, 0);
    n->SetNodeTM(0, tm);
    auto* wsm = new WorldWSM();
    // The modifier now keeps the points in object space and the transform attached, so the host
    // has to apply it once at the end.
    wsm->toWorld = false;
    ip->AddModifier(*n, *wsm);
    std::vector<Point3> p = evalPoints(n, 0);
    expectNear(p[0], Point3(1.0f, 50.0f, 0.0f));
    EXPECT_EQ(n->EvalWorldState(0).GetTM(), nullptr);
}

TEST_F(PipelineTest, ResultIsCachedWithinItsValidityUntilAReferenceChanges) {
    INode* n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    auto* osm = new AffineOSM(1.0f, Point3(0.0f, 0.0f, 1.0f));
    ip->AddModifier(*n, *osm);
    // Counting starts here, so an evaluation made while adding the modifier would not matter.
    osm->calls = 0;
    n->EvalWorldState(0);
    n->EvalWorldState(0);
    n->EvalWorldState(4800); // valid forever
    EXPECT_EQ(osm->calls, 1);

    // Nothing in the modifier changed; the message alone must make the cached result stale.
    osm->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    n->EvalWorldState(0);
    EXPECT_EQ(osm->calls, 2);

    // A node move does not touch an object-space result.
    Matrix3 tm = translation(3, 0, 0);
    n->SetNodeTM(0, tm);
    n->EvalWorldState(0);
    EXPECT_EQ(osm->calls, 2);

    // A modifier valid for one instant runs again at every other time.
    osm->instant = true;
    // The flag is a plain field, so without this message the result cached as valid forever would
    // still be used.
    osm->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    n->EvalWorldState(0);
    n->EvalWorldState(0);
    // The two evaluations at time 0 share one run, since the instant 0 is still covered by the
    // cache.
    EXPECT_EQ(osm->calls, 3);
    EXPECT_EQ(n->EvalWorldState(0).Validity(0), Interval(0, 0));
    n->EvalWorldState(1);
    EXPECT_EQ(osm->calls, 4);
}

TEST_F(PipelineTest, WorldSpaceResultFollowsTheNodeAndTheNodesItReads) {
    INode* n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    INode* bone = makeBoxNode();
    auto* wsm = new WorldWSM();
    // From here the modifier adds the bone's position to each point, and the bone's messages reach
    // it as a dependent.
    wsm->MakeRefByID(FOREVER, 0, bone);
    ip->AddModifier(*n, *wsm);
    n->EvalWorldState(0);
    EXPECT_EQ(wsm->calls, 1);

    Matrix3 tm = translation(0, 0, 5);
    n->SetNodeTM(0, tm); // the node moves: the world-space stack runs again
    expectNear(evalPoints(n, 0)[0], Point3(1.0f, 0.0f, 5.0f));
    EXPECT_EQ(wsm->calls, 2);

    Matrix3 btm = translation(0, 7, 0);
    bone->SetNodeTM(0, btm); // the node the modifier reads moves
    // The node gives z = 5 and the bone y = 7.
    expectNear(evalPoints(n, 0)[0], Point3(1.0f, 7.0f, 5.0f));
    EXPECT_EQ(wsm->calls, 3);

    // A change the modifier announces while it runs does not undo that evaluation.
    wsm->notifyWhileEvaluating = true;
    wsm->instant = true;
    // The transform is the same as before, but setting it still announces a change, which forces
    // one new run under the two flags.
    bone->SetNodeTM(0, btm);
    n->EvalWorldState(0);
    n->EvalWorldState(0);
    // One run for two evaluations. If the modifier's own message discarded the result, the second
    // call would raise the count to 5.
    EXPECT_EQ(wsm->calls, 4);

    ip->DeleteNode(bone);
    EXPECT_TRUE(wsm->driverDeleted);
    EXPECT_EQ(wsm->driver, nullptr);
    // The cached result holds for time 0 only, so time 1 runs the modifier with no driver. A
    // pointer left to the deleted node would be read here.
    n->EvalWorldState(1);
    EXPECT_EQ(wsm->calls, 5);
}

TEST_F(PipelineTest, DependentsOfAModifierReachItsNodesThroughTheStacks) {
    // The counter is shared by all tests in the process, so only differences from this baseline
    // are checked.
    int before = AffineOSM::alive;
    INode* a = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    INode* b = makeTriNode({Point3(2, 0, 0), Point3(0, 2, 0), Point3(0, 0, 2)});
    auto* shared = new AffineOSM(1.0f, Point3());
    ip->AddModifier(*a, *shared);
    NodeCounter one;
    shared->DoEnumDependents(&one);
    EXPECT_EQ(one.nodes, std::vector<INode*>{a});

    ip->AddModifier(*b, *shared);
    NodeCounter two;
    shared->DoEnumDependents(&two);
    EXPECT_EQ(two.nodes.size(), 2u);
    ModContextList mcs;
    INodeTab nodes;
    shared->GetModContexts(mcs, nodes);
    ASSERT_EQ(nodes.Count(), 2);
    // Both nodes share the modifier, but each stack keeps its own context for it.
    EXPECT_NE(mcs[0], mcs[1]); // one application per stack

    // A world-space modifier reaches its node the same way.
    auto* wsm = new WorldWSM();
    ip->AddModifier(*a, *wsm);
    NodeCounter w;
    wsm->DoEnumDependents(&w);
    EXPECT_EQ(w.nodes, std::vector<INode*>{a});

    ip->DeleteNode(a);
    NodeCounter left;
    shared->DoEnumDependents(&left);
    EXPECT_EQ(left.nodes, std::vector<INode*>{b});
    // Node b still uses the modifier, so deleting a must not free it.
    EXPECT_EQ(AffineOSM::alive, before + 1);
    ip->DeleteNode(b); // the last use goes: the modifier frees itself
    EXPECT_EQ(AffineOSM::alive, before);
}

TEST_F(PipelineTest, ModifiersComeOffTheStack) {
    int before = AffineOSM::alive;
    INode* n = makeTriNode({Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)});
    auto* m = new AffineOSM(3.0f, Point3());
    ip->AddModifier(*n, *m);
    expectNear(evalPoints(n, 0)[0], Point3(3.0f, 0.0f, 0.0f));
    // A disabled modifier keeps its place in the stack but lets the points pass unchanged.
    m->DisableMod();
    expectNear(evalPoints(n, 0)[0], Point3(1.0f, 0.0f, 0.0f));
    m->EnableMod();
    // The stack held the last reference, so m is freed here and must not be used afterwards.
    EXPECT_TRUE(ip->DeleteModifier(*n, *m));
    EXPECT_EQ(AffineOSM::alive, before);
    expectNear(evalPoints(n, 0)[0], Point3(1.0f, 0.0f, 0.0f));
    // The emptied stack stays on the node and passes the base object through.
    EXPECT_EQ(static_cast<IDerivedObject*>(n->GetObjectRef())->NumModifiers(), 0);
}

} // namespace
