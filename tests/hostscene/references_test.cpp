// References, dependents and notification.
#include "scenefixture.h"

namespace {

// Links Recorder objects into small graphs and checks how references, lists of dependents and
// messages stay in step. Making a reference enters the maker among the target's dependents, and
// notifications climb from target to maker as long as the answers allow it. Lifetime hangs on the
// same links: an auto-deleting target goes with its last reference, and a deleted target is
// removed from the makers that held it. Recorders on the stack therefore switch autoDelete off,
// and their order of declaration matters because makers must be destroyed before their targets.
class ReferencesTest : public SceneTest {};

TEST_F(ReferencesTest, DependentsFollowMakeReplaceAndDelete) {
    Recorder a, b;
    a.autoDelete = b.autoDelete = false;
    Recorder m(3);
    // A local object must not be auto-deleting, or dropping its last reference would delete memory
    // that is not on the heap.
    m.autoDelete = false;
    ASSERT_EQ(m.MakeRefByID(FOREVER, 0, &a), REF_SUCCEED);
    ASSERT_EQ(m.MakeRefByID(FOREVER, 1, &a), REF_SUCCEED);
    EXPECT_EQ(a.Dependents(), std::vector<ReferenceMaker*>{&m}); // once, though held twice
    m.ReplaceReference(0, &b);
    EXPECT_EQ(m.GetReference(0), &b);
    EXPECT_TRUE(a.HasDependents()); // reference 1 still holds it
    m.DeleteReference(1);
    EXPECT_FALSE(a.HasDependents());
    EXPECT_EQ(b.Dependents(), std::vector<ReferenceMaker*>{&m});
    // The index has to be refused before SetReference is reached, because Recorder does not check
    // it against its three slots.
    EXPECT_EQ(m.MakeRefByID(FOREVER, 7, &a), REF_FAIL); // no such reference
    m.DeleteAllRefsFromMe();
    EXPECT_FALSE(b.HasDependents());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.GetReference(i), nullptr);
}

TEST_F(ReferencesTest, AutoDeletingTargetGoesWithItsLastReference) {
    int before = Recorder::alive;
    auto* target = new Recorder(0);
    Recorder m1, m2;
    m1.autoDelete = m2.autoDelete = false;
    m1.MakeRefByID(FOREVER, 0, target);
    m2.MakeRefByID(FOREVER, 0, target);
    m1.DeleteReference(0);
    // The target, m1 and m2 are alive; m2 still holds the target.
    EXPECT_EQ(Recorder::alive, before + 3);
    m2.ReplaceReference(0, nullptr);
    EXPECT_EQ(Recorder::alive, before + 2); // freed with the last reference

    // A target that is not auto-deleting stays.
    Recorder keep(0);
    keep.autoDelete = false;
    m1.MakeRefByID(FOREVER, 0, &keep);
    m1.DeleteReference(0);
    // The three are now m1, m2 and keep, which has lost its only reference and still exists.
    EXPECT_EQ(Recorder::alive, before + 3);
}

TEST_F(ReferencesTest, ReferenceClosingALoopIsRefused) {
    Recorder c, b, a; // makers go before the targets they hold
    a.autoDelete = b.autoDelete = c.autoDelete = false;
    a.MakeRefByID(FOREVER, 0, &b);
    b.MakeRefByID(FOREVER, 0, &c);
    // a holds b and b holds c, so c holding a would send messages round in a circle.
    EXPECT_EQ(c.MakeRefByID(FOREVER, 0, &a), REF_FAIL);
    // A refused reference must leave the slot as it was.
    EXPECT_EQ(c.GetReference(0), nullptr);
    EXPECT_EQ(a.MakeRefByID(FOREVER, 1, &a), REF_FAIL);
    EXPECT_EQ(a.MakeRefByID(FOREVER, 1, &c), REF_SUCCEED); // a diamond is fine
}

TEST_F(ReferencesTest, NotificationPropagatesOnSucceedAndStopsOnStop) {
    // target <- mid <- top, and target <- side
    Recorder target(0), mid, top, side;
    // All four are locals. They are destroyed in reverse order, so target outlives its makers.
    for (Recorder* r : {&target, &mid, &top, &side}) r->autoDelete = false;
    mid.MakeRefByID(FOREVER, 0, &target);
    side.MakeRefByID(FOREVER, 0, &target);
    top.MakeRefByID(FOREVER, 0, &mid);

    target.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    ASSERT_EQ(top.count(REFMSG_CHANGE), 1);
    EXPECT_EQ(top.heard.back().from, &mid); // each level reports itself
    EXPECT_EQ(top.heard.back().part, PART_GEOM);
    EXPECT_EQ(side.count(REFMSG_CHANGE), 1);

    // The answer of one dependent blocks only the path above it, which is why top stays at 1 while
    // side goes to 2.
    mid.answer = REF_STOP;
    target.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
    EXPECT_EQ(top.count(REFMSG_CHANGE), 1);  // stopped at mid
    EXPECT_EQ(side.count(REFMSG_CHANGE), 2); // the other dependent still hears it

    mid.answer = REF_SUCCEED;
    // The last argument turns propagation off: the direct dependents mid and side hear it, top
    // does not. That makes side's third message.
    target.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE, NOTIFY_ALL, FALSE);
    EXPECT_EQ(top.count(REFMSG_CHANGE), 1); // no propagation asked for
    target.NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE, 0x1234);
    EXPECT_EQ(side.count(REFMSG_CHANGE), 3); // no dependent of that super class
}

TEST_F(ReferencesTest, DependentMayDropItsReferenceOrAnotherDependentWhileTold) {
    int before = Recorder::alive;
    Recorder target(0);
    target.autoDelete = false;
    auto* first = new Recorder();
    auto* second = new Recorder();
    first->autoDelete = second->autoDelete = false;
    first->MakeRefByID(FOREVER, 0, &target);
    second->MakeRefByID(FOREVER, 0, &target);
    // The first dependent, when told, deletes the second one.
    static Recorder* victim;
    // The callback is a plain function pointer and cannot capture locals, so the victim is passed
    // through a static variable.
    victim = second;
    first->onMessage = [](Recorder* self, RefTargetHandle, RefMessage) {
        // Both the caller's own entry and another one leave the target's list while the host is
        // going through it.
        self->DeleteReference(0);
        if (victim) victim->DeleteMe();
        victim = nullptr;
    };
    target.NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(first->count(REFMSG_CHANGE), 1);
    EXPECT_FALSE(target.HasDependents());
    // The target and first remain; second went during the notification.
    EXPECT_EQ(Recorder::alive, before + 2);
    first->DeleteMe();
    EXPECT_EQ(Recorder::alive, before + 1);
}

TEST_F(ReferencesTest, DeletedTargetTellsDependentsThenClearsTheirReferences) {
    Recorder m;
    m.autoDelete = false;
    auto* target = new Recorder(0);
    m.MakeRefByID(FOREVER, 1, target);
    target->DeleteMe();
    ASSERT_EQ(m.count(REFMSG_TARGET_DELETED), 1);
    // The target is already freed; its address is only compared.
    EXPECT_EQ(m.heard.back().from, target);
    EXPECT_EQ(m.GetReference(1), nullptr); // m ignored the message; the host cleared it
}

TEST_F(ReferencesTest, DependentDroppingADeletedAutoTargetFreesItOnce) {
    int before = Recorder::alive;
    auto* target = new Recorder(0);
    auto* m = new Recorder();
    m->autoDelete = false;
    m->MakeRefByID(FOREVER, 0, target);
    m->onMessage = [](Recorder* self, RefTargetHandle, RefMessage msg) {
        // This removes the last reference to an auto-deleting target whose deletion is already
        // under way.
        if (msg == REFMSG_TARGET_DELETED) self->DeleteReference(0);
    };
    target->DeleteMe(); // the dependent's drop must not free it a second time
    EXPECT_EQ(Recorder::alive, before + 1);
    m->DeleteMe();
    EXPECT_EQ(Recorder::alive, before);
}

TEST_F(ReferencesTest, DeletingANodeTellsItsDependentsAndFreesItsObject) {
    INode* node = makeBoxNode();
    // The handle is taken now because the node cannot be asked once it is deleted.
    ULONG handle = node->GetHandle();
    Recorder watcher;
    watcher.autoDelete = false;
    watcher.MakeRefByID(FOREVER, 0, node);
    node->SetName("Renamed");
    EXPECT_EQ(watcher.count(REFMSG_NODE_NAMECHANGE), 1);

    int boxes = 0;
    // Each comparison adds 0 or 1, so the sum shows that the node is listed exactly once among its
    // object's dependents.
    for (ReferenceMaker* d : node->GetObjectRef()->Dependents()) boxes += d == node;
    EXPECT_EQ(boxes, 1);
    ip->DeleteNode(node);
    EXPECT_EQ(watcher.count(REFMSG_TARGET_DELETED), 1);
    EXPECT_EQ(watcher.GetReference(0), nullptr);
    EXPECT_EQ(ip->GetINodeByHandle(handle), nullptr);
    EXPECT_EQ(ip->GetINodeByName("Renamed"), nullptr);
    // The scene starts empty and this was its only node, so the root is left without children.
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
}

TEST_F(ReferencesTest, NodeTransformChangeReachesDependentsOfDescendants) {
    INode* parent = makeBoxNode();
    INode* child = makeBoxNode();
    parent->AttachChild(child);
    Recorder onChild;
    onChild.autoDelete = false;
    // The recorder hangs on the child, while only the parent is moved. A message can arrive only
    // if the change is passed down to descendants.
    onChild.MakeRefByID(FOREVER, 0, child);
    Matrix3 tm = translation(5, 0, 0);
    parent->SetNodeTM(0, tm);
    // How many messages one move causes is left open; at least one must come.
    ASSERT_GE(onChild.count(REFMSG_CHANGE), 1);
    // Masking lets other part bits be set, but requires the whole of PART_TM.
    EXPECT_EQ(onChild.heard.back().part & PART_TM, PART_TM);
}

} // namespace
