// Nodes: hierarchy, keyed transforms, object offset, names and handles, the stored form.
#include "scenefixture.h"

#include <cmath>

namespace {

// Checks that a node's world transform, name, handle and stored form stay right while the scene
// around it changes. The tests make box nodes through the fixture, pose them with SetNodeTM or
// with keys, relink or delete them, and compare the world transforms with products or positions
// worked out separately. Matrices act on row vectors, so a child's local transform stands to the
// left of its parent's. A pointer to a deleted node must not be used again, so what a test needs
// from it is read beforehand.
constexpr float HALF_PI = 1.5707964f;

class NodeTest : public SceneTest {};

// Turns about z and then sets the translation outright, so the node stands at the given point
// whatever the angle.
Matrix3 rotZ(float a, Point3 at) {
    Matrix3 m = RotateZMatrix(a);
    m.SetTrans(at);
    return m;
}

TEST_F(NodeTest, AttachChildKeepsTheWorldTransformAndThenFollowsTheParent) {
    INode* parent = makeBoxNode();
    INode* child = makeBoxNode();
    Matrix3 ptm = rotZ(HALF_PI, Point3(10.0f, 0.0f, 0.0f));
    parent->SetNodeTM(0, ptm);
    Matrix3 ctm = translation(0, 5, 0);
    child->SetNodeTM(0, ctm);
    EXPECT_EQ(child->GetParentNode(), ip->GetRootNode());
    EXPECT_TRUE(ip->GetRootNode()->IsRootNode());

    parent->AttachChild(child);
    EXPECT_EQ(child->GetParentNode(), parent);
    ASSERT_EQ(parent->NumberOfChildren(), 1);
    EXPECT_EQ(parent->GetChildNode(0), child);
    expectMatrixNear(child->GetNodeTM(0), ctm);

    Matrix3 moved = translation(20, 0, 0);
    parent->SetNodeTM(0, moved); // the parent loses its rotation and moves
    // child's local: world(0,5,0) under parent(rot 90, at 10,0,0) = (5,10,0) rotated back
    expectNear(child->GetNodeTM(0).GetTrans(), Point3(25.0f, 10.0f, 0.0f));

    // Detaching hands the child to the root and, like attaching, keeps its world position: its
    // local transform is rewritten for the new parent.
    child->Detach(0);
    EXPECT_EQ(child->GetParentNode(), ip->GetRootNode());
    EXPECT_EQ(parent->NumberOfChildren(), 0);
    expectNear(child->GetNodeTM(0).GetTrans(), Point3(25.0f, 10.0f, 0.0f));

    // No node becomes a child of itself or of its own descendant.
    parent->AttachChild(child);
    child->AttachChild(parent);
    parent->AttachChild(parent);
    EXPECT_EQ(parent->GetParentNode(), ip->GetRootNode());
    EXPECT_EQ(child->GetParentNode(), parent);
    EXPECT_TRUE(parent->IsAncestorOf(child));
}

TEST_F(NodeTest, KeysInterpolateAndHoldAndSetNodeTMFollowsTheAnimateRule) {
    INode* n = makeBoxNode();
    const TimeValue t1 = 100 * 160;
    // Without keys and animate mode the pose changes for all times.
    Matrix3 a = translation(1, 2, 3);
    n->SetNodeTM(500, a);
    EXPECT_FALSE(n->HasTMKeys());
    expectNear(n->GetNodeTM(-9999).GetTrans(), Point3(1.0f, 2.0f, 3.0f));

    AnimateOn();
    Matrix3 k0 = rotZ(0.0f, Point3(0.0f, 0.0f, 0.0f));
    Matrix3 k1 = rotZ(HALF_PI, Point3(10.0f, 20.0f, 0.0f));
    // FALSE leaves the translation unscaled, so this key stays at (10, 20, 0) and the midpoint
    // below is (5, 10, 0).
    k1.Scale(Point3(2.0f, 2.0f, 2.0f), FALSE);
    n->SetNodeTM(0, k0);
    n->SetNodeTM(t1, k1);
    AnimateOff();
    EXPECT_EQ(n->NumPositionKeys(), 2);

    Interval iv = FOREVER;
    Matrix3 mid = n->GetNodeTM(t1 / 2, &iv);
    EXPECT_EQ(iv, Interval(t1 / 2, t1 / 2));
    expectNear(mid.GetTrans(), Point3(5.0f, 10.0f, 0.0f)); // linear position
    // The rows carry the scale, so their length goes from 1 to 2 and is 1.5 halfway. Dividing by
    // it leaves the rotation alone, here 45 degrees.
    float len = mid.GetRow(0).Length();
    EXPECT_NEAR(len, 1.5f, 1e-4f); // linear scale
    Point3 x = mid.GetRow(0) / len;
    expectNear(x, Point3(std::cos(HALF_PI / 2), std::sin(HALF_PI / 2), 0.0f)); // spherical

    // Set back because iv still holds the single instant from the call above.
    iv = FOREVER;
    expectMatrixNear(n->GetNodeTM(-500, &iv), k0); // holds before the first key
    EXPECT_EQ(iv, Interval(TIME_NegInfinity, 0));
    expectMatrixNear(n->GetNodeTM(t1 + 999), k1); // and after the last

    // With keys, SetNodeTM keys even with animate mode off.
    Matrix3 k2 = translation(0, 0, 50);
    n->SetNodeTM(t1 * 2, k2);
    EXPECT_EQ(n->NumPositionKeys(), 3);
    expectMatrixNear(n->GetNodeTM(t1), k1);
    // Deleting the keys freezes the pose of the time given: k2 was keyed at t1 * 2, and afterwards
    // it is the pose at time 0 too.
    n->DeleteTMKeys(t1 * 2);
    EXPECT_FALSE(n->HasTMKeys());
    expectMatrixNear(n->GetNodeTM(0), k2);
}

TEST_F(NodeTest, AnimatedChildKeepsItsWorldTransformAtEveryKey) {
    INode* parent = makeBoxNode();
    INode* child = makeBoxNode();
    Matrix3 ptm = rotZ(HALF_PI, Point3(3.0f, 0.0f, 0.0f));
    parent->SetNodeTM(0, ptm);
    // These keys are made under the root, where local and world agree. Attaching has to rewrite
    // both for the turned parent at (3, 0, 0): (1, 0, 0) becomes (0, 2, 0) and (1, 8, 0) becomes
    // (8, 2, 0). Converting just the pose at one time would leave the other key wrong.
    child->SetPositionKey(0, Point3(1.0f, 0.0f, 0.0f));
    child->SetPositionKey(1000, Point3(1.0f, 8.0f, 0.0f));
    Matrix3 w0 = child->GetNodeTM(0), w1 = child->GetNodeTM(1000);
    parent->AttachChild(child);
    expectMatrixNear(child->GetNodeTM(0), w0);
    expectMatrixNear(child->GetNodeTM(1000), w1);
}

// World transforms are remembered (a chain asks its parent's, not every ancestor's): whatever
// moves above a node, and at whichever times it is asked, its world is its locals' product.
TEST_F(NodeTest, WorldTransformsFollowEveryChangeAboveAtEveryTime) {
    INode* top = makeBoxNode();
    INode* mid = makeBoxNode();
    INode* leaf = makeBoxNode();
    INode* other = makeBoxNode();
    Matrix3 at = translation(0, 1, 0);
    mid->SetNodeTM(0, at);
    leaf->SetNodeTM(0, at);
    top->AttachChild(mid, 0);
    mid->AttachChild(leaf, 0);
    top->SetRotationKey(0, QFromAngAxis(0.0f, Point3(0, 0, 1)));
    top->SetRotationKey(100, QFromAngAxis(HALF_PI, Point3(0, 0, 1)));
    auto expectProducts = [&](const char* after) {
        SCOPED_TRACE(after);
        // Times 0 and 50 come up twice with others in between, so a remembered transform returned
        // for the wrong time would show.
        for (TimeValue t : {0, 50, 100, 25, 50, 0}) { // more times than are remembered
            // Rebuilds the world transform from the local ones, leaf first and up to the root,
            // without asking for a world transform on the way, so a stale remembered one cannot
            // hide in the expected value.
            Matrix3 product(1);
            for (INode* n = leaf; !n->IsRootNode(); n = n->GetParentNode())
                product = product * n->GetLocalTM(t);
            expectMatrixNear(leaf->GetNodeTM(t), product);
            expectMatrixNear(leaf->GetNodeTM(t), leaf->GetLocalTM(t) * mid->GetNodeTM(t));
        }
    };
    expectProducts("keys");
    // Turns the interpolated 45 degrees at 50 into -90 and also changes time 25, which has no key
    // of its own.
    top->SetRotationKey(50, QFromAngAxis(-HALF_PI, Point3(0, 0, 1)));
    expectProducts("a new key above");
    Matrix3 moved = translation(5, 0, 0);
    mid->SetNodeTM(0, moved);
    expectProducts("the parent moved");
    Matrix3 away = translation(0, 0, 7);
    other->SetNodeTM(0, away);
    other->AttachChild(mid, 0);
    expectProducts("the parent relinked");
    other->SetScaleKey(0, ScaleValue(Point3(2, 2, 2)));
    expectProducts("the new grandparent scaled");
    ip->DeleteNode(other);
    expectProducts("the grandparent deleted");
    top->DeleteTMKeys(50);
    expectProducts("keys deleted above");
}

TEST_F(NodeTest, ObjectTransformsApplyTheOffsetBeforeTheNode) {
    INode* n = makeBoxNode();
    Matrix3 tm = rotZ(HALF_PI, Point3(10.0f, 0.0f, 0.0f));
    n->SetNodeTM(0, tm);
    n->SetObjOffsetPos(Point3(5.0f, 0.0f, 0.0f));
    n->SetObjOffsetScale(ScaleValue(Point3(2.0f, 2.0f, 2.0f)));
    Matrix3 otm = n->GetObjectTM(0);
    // The offset's scale comes first, then its position, then the node's turn and move. The origin
    // goes to (5, 0, 0), turns to (0, 5, 0) and moves to (10, 5, 0). The point (1, 0, 0) doubles
    // to 2, shifts to 7 and ends at (10, 7, 0).
    expectNear(otm.GetTrans(), Point3(10.0f, 5.0f, 0.0f));
    expectNear(Point3(1.0f, 0.0f, 0.0f) * otm, Point3(10.0f, 7.0f, 0.0f));
    expectMatrixNear(n->GetObjTMBeforeWSM(0), otm);
    expectMatrixNear(n->GetObjTMAfterWSM(0), otm); // no world-space modifier
    expectMatrixNear(n->GetNodeTM(0), tm);
    EXPECT_TRUE(ip->GetRootNode()->GetNodeTM(0).IsIdentity());
    INode* plain = makeBoxNode();
    EXPECT_TRUE(plain->GetObjTMAfterWSM(0).IsIdentity()); // flags say identity
}

TEST_F(NodeTest, NamesAreMadeUniqueTheHostsWay) {
    INode* b1 = makeBoxNode();
    INode* b2 = makeBoxNode();
    EXPECT_STREQ(b1->GetName(), "Box01");
    EXPECT_STREQ(b2->GetName(), "Box02");
    makeBoxNode()->SetName("Skeleton");
    makeBoxNode()->SetName("Box01+");
    makeBoxNode()->SetName("Bip099");
    // A free name stays as it is. A taken one has its trailing number replaced by the first free
    // one of the same width, so Bip099 gives Bip100; without a trailing number, 01 is appended,
    // also after the plus sign of Box01+. The loop renames no node, so both Box01 and Box02 lead
    // to Box03.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Box01", "Box03"},     {"Box02", "Box03"}, {"Skeleton", "Skeleton01"},
        {"Box01+", "Box01+01"}, {"Free", "Free"},   {"Bip099", "Bip100"},
    };
    for (const Case& c : cases) {
        TSTR s = c.in;
        ip->MakeNameUnique(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    EXPECT_EQ(ip->GetINodeByName("Box02"), b2);
    EXPECT_EQ(ip->GetINodeByName("Box99"), nullptr);
}

// Names are found without walking the scene: what is found must follow every rename,
// deletion and reset, and the first free number must stay the one given.
TEST_F(NodeTest, NamesFollowRenamesAndDeletionsAndNumbersFreedAreGivenAgain) {
    std::vector<INode*> boxes;
    for (int i = 0; i < 5; ++i) boxes.push_back(makeBoxNode()); // Box01 .. Box05
    // Frees the number 03 in the middle of the run; the next box must take it rather than go on to
    // 06.
    ip->DeleteNode(boxes[2]);
    EXPECT_EQ(ip->GetINodeByName("Box03"), nullptr);
    EXPECT_STREQ(makeBoxNode()->GetName(), "Box03");
    boxes[3]->SetName("Elbow");
    EXPECT_EQ(ip->GetINodeByName("Box04"), nullptr);
    EXPECT_EQ(ip->GetINodeByName("Elbow"), boxes[3]);
    EXPECT_STREQ(makeBoxNode()->GetName(), "Box04");
    // Box05 is still in use, so the number after the refilled 04 is 06.
    EXPECT_STREQ(makeBoxNode()->GetName(), "Box06");
    // Two of one name: the first in the scene's order, whichever was named first.
    boxes[1]->SetName("Twin");
    boxes[0]->SetName("Twin");
    EXPECT_EQ(ip->GetINodeByName("Twin"), boxes[0]);
    boxes[0]->SetName("Box01");
    EXPECT_EQ(ip->GetINodeByName("Twin"), boxes[1]);
    // A node outside the scene is not found by its name.
    INode* outside = new INode();
    outside->SetName("Outside");
    EXPECT_EQ(ip->GetINodeByName("Outside"), nullptr);
    // The scene does not hold this node, so the test deletes it directly instead of through
    // DeleteNode.
    outside->DeleteMe();
    ip->ResetScene();
    EXPECT_EQ(ip->GetINodeByName("Elbow"), nullptr);
    EXPECT_STREQ(makeBoxNode()->GetName(), "Box01");
}

TEST_F(NodeTest, HandlesAreUniqueAndFindTheirNodes) {
    INode* a = makeBoxNode();
    INode* b = makeBoxNode();
    EXPECT_NE(a->GetHandle(), b->GetHandle());
    EXPECT_EQ(ip->GetINodeByHandle(a->GetHandle()), a);
    // Read before the deletion, as b cannot be asked afterwards.
    ULONG old = b->GetHandle();
    ip->DeleteNode(b);
    INode* c = makeBoxNode();
    EXPECT_NE(c->GetHandle(), old); // never reused
    EXPECT_EQ(ip->GetINodeByHandle(old), nullptr);
    // A node given a handle ahead of the count (as a loaded scene does) is gone round.
    INode* d = makeBoxNode();
    // With handles given in turn, d took the one after c's, so c's plus 2 is the next one due.
    // Without a check for handles in use, e would get the same one as d.
    d->SetHandle(c->GetHandle() + 2);
    INode* e = makeBoxNode();
    EXPECT_NE(e->GetHandle(), d->GetHandle());
    EXPECT_EQ(ip->GetINodeByHandle(d->GetHandle()), d);
}

TEST_F(NodeTest, DeletingANodeHandsItsChildrenToItsParent) {
    INode* top = makeBoxNode();
    INode* mid = makeBoxNode();
    INode* leaf = makeBoxNode();
    // One axis to a node, so a parent's move wrongly added to the leaf or lost from it would show
    // in its own coordinate.
    Matrix3 t1 = translation(1, 0, 0), t2 = translation(0, 2, 0), t3 = translation(0, 0, 3);
    top->SetNodeTM(0, t1);
    mid->SetNodeTM(0, t2);
    leaf->SetNodeTM(0, t3);
    top->AttachChild(mid);
    mid->AttachChild(leaf);
    // Selected first, so that deleting it must also take it out of the selection.
    ip->SelectNode(mid);
    ip->DeleteNode(mid);
    EXPECT_EQ(leaf->GetParentNode(), top);
    expectMatrixNear(leaf->GetNodeTM(0), t3);
    EXPECT_EQ(ip->GetSelNodeCount(), 0);
}

TEST_F(NodeTest, StoredNodesComeBackWithStateKeysAndHierarchy) {
    INode* parent = makeBoxNode();
    INode* child = makeBoxNode();
    parent->AttachChild(child, 0);
    child->SetName("Kid");
    child->SetWireColor(0x00123456);
    child->Hide(TRUE);
    child->SetGroupMember(TRUE);
    child->SetObjOffsetPos(Point3(1.0f, 2.0f, 3.0f));
    child->SetPositionKey(0, Point3(0.0f, 0.0f, 0.0f));
    child->SetPositionKey(160, Point3(4.0f, 0.0f, 0.0f));
    Matrix3 ptm = translation(0, 0, 7);
    parent->SetNodeTM(0, ptm);

    ChunkSaver save;
    for (INode* n : {child, parent}) { // the child first: linking waits for the whole load
        save.BeginChunk(0x10);
        ASSERT_EQ(n->Save(&save), IO_OK);
        save.EndChunk();
    }
    ChunkLoader load(save.Bytes());
    INode* loaded[2];
    // A reference to the pointer, so the loop fills the array: loaded[0] is the child and
    // loaded[1] the parent, in the order they were saved.
    for (INode*& n : loaded) {
        ASSERT_EQ(load.OpenChunk(), IO_OK);
        n = ip->CreateEmptyNode();
        ASSERT_EQ(n->Load(&load), IO_OK);
        load.CloseChunk();
    }
    EXPECT_EQ(loaded[0]->GetParentNode(), ip->GetRootNode()); // not linked yet
    load.RunPostLoad();
    INode* kid = loaded[0];
    // The saved nodes are still in the scene, so the link must lead to the loaded parent and not
    // to the original one.
    EXPECT_EQ(kid->GetParentNode(), loaded[1]);
    EXPECT_STREQ(kid->GetName(), "Kid");
    EXPECT_EQ(kid->GetWireColor(), 0x00123456u);
    EXPECT_TRUE(kid->IsHidden());
    EXPECT_TRUE(kid->IsGroupMember());
    EXPECT_EQ(kid->NumPositionKeys(), 2);
    // Halfway between the keys at 0 and 160 the child is at x = 2, and the parent adds z = 7. The
    // object offset (1, 2, 3) then gives (3, 2, 10), as nothing here is turned or scaled.
    expectNear(kid->GetNodeTM(80).GetTrans(), Point3(2.0f, 0.0f, 7.0f));
    expectNear(kid->GetObjectTM(80).GetTrans(), Point3(3.0f, 2.0f, 10.0f));
}

} // namespace
