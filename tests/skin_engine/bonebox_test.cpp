// Bone boxes from scene nodes: geometric bones (rotated, scaled, flat, with the "old" centre),
// link bones along the link in both branches of the axis rule, the kinds of node, and links
// between nodes.
#include "scenefixture.h"

#include <cmath>

using namespace foundation;

using namespace scene;

namespace {

class BoneBox : public SceneTest {};

Vec3 axis(const Box& b, int c) {
    return getAxis(b.frame, c);
}

// An asymmetric tetrahedron: its own box is centred at (2, 0.5, 0.5).
const std::vector<Point3> TETRA = {P(0, 0, 0), P(4, 0, 0), P(0, 1, 0), P(0, 0, 1)};

TEST_F(BoneBox, RotatedGeometricBoneKeepsItsAxesAndHalfSizesWithEitherCentre) {
    // The lopsided shape is what separates the two centres: for points symmetric about their box
    // centre, both rules would give the same place.
    INode* n = meshNode(ip, TETRA);
    ASSERT_EQ(classifyBone(n), BONE_GEOMETRY);
    Matrix3 tm = RotateZMatrix(float(M_PI / 4));
    tm.SetTrans(P(10, 0, 0));
    place(n, tm);

    Box own, old;
    ASSERT_TRUE(boundingBoxFrame(n, 0, 1e-8f, false, own));
    ASSERT_TRUE(boundingBoxFrame(n, 0, 1e-8f, true, old));
    // The flag may change only the centre, so half sizes and axes are checked alike for both
    // boxes.
    for (const Box* b : {&own, &old}) {
        expectNear(b->halfSize, P(2, 0.5, 0.5), 1e-5f);
        expectNear(axis(*b, 0), P(std::sqrt(0.5), std::sqrt(0.5), 0), 1e-5f);
        expectNear(axis(*b, 1), P(-std::sqrt(0.5), std::sqrt(0.5), 0), 1e-5f);
        expectNear(axis(*b, 2), P(0, 0, 1), 1e-5f);
    }
    // Own centre: the object's box centre carried to world.
    expectNear(getOrigin(own.frame), P(2, 0.5, 0.5) * tm, 1e-5f);
    // Old centre: the centre of the world-aligned box of the rotated points.
    Box3 world;
    for (const Point3& p : TETRA) world += p * tm;
    expectNear(getOrigin(old.frame), world.Center(), 1e-5f);
    // After the quarter-pi turn the own centre has y = 2.5 * 0.7071 = 1.77, while the rotated
    // points span y from 0 to 2.83, with the middle at 1.41. The gap is 0.35; in x the two centres
    // coincide, so only y can tell them apart.
    EXPECT_GT(std::fabs(getOrigin(old.frame).y - getOrigin(own.frame).y), 0.3f);
}

TEST_F(BoneBox, ScaledBoxDoublesItsHalfSizeAndKeepsUnitAxes) {
    INode* n = boxNode(ip, 4, 2, 2); // x -2..2, y -1..1, z 0..2
    Box plain;
    ASSERT_TRUE(boundingBoxFrame(n, 0, 1e-8f, false, plain));
    expectNear(plain.halfSize, P(2, 1, 1), 1e-5f);
    expectNear(getOrigin(plain.frame), P(0, 0, 1), 1e-5f);

    Matrix3 tm = RotateZMatrix(0.3f);
    // Scaling before the rotation stretches the box along its own x axis, so the axes stay
    // perpendicular. The factor must end up in the half size, 2 * 2 = 4, and not in the axis
    // lengths.
    tm.PreScale(P(2, 1, 1));
    tm.SetTrans(P(1, 2, 3));
    place(n, tm);
    Box scaled;
    ASSERT_TRUE(boundingBoxFrame(n, 0, 1e-8f, false, scaled));
    expectNear(scaled.halfSize, P(4, 1, 1), 1e-4f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(vecLength(axis(scaled, c)), 1.0f, 1e-5f) << c;
    expectNear(axis(scaled, 0), P(std::cos(0.3), std::sin(0.3), 0), 1e-5f);
    expectNear(getOrigin(scaled.frame), P(0, 0, 1) * tm, 1e-4f);
}

TEST_F(BoneBox, FlatObjectGetsTheMinimumWidth) {
    INode* n = boxNode(ip, 4, 2, 0);
    Box b;
    // The minimum applies per axis: 2 and 1 exceed 0.25 and stay, while the zero height is raised.
    // A half size of zero would leave the box without an inverse.
    ASSERT_TRUE(boundingBoxFrame(n, 0, 0.25f, false, b));
    expectNear(b.halfSize, P(2, 1, 0.25), 1e-6f);
    ASSERT_TRUE(boundingBoxFrame(n, 0, 1e-8f, false, b));
    EXPECT_EQ(b.halfSize.z, 1e-8f);
}

TEST_F(BoneBox, LinkBoneSpansTheLinkWithTheAxisRule) {
    struct Case {
        const char* what;
        Point3 child;
        Point3 x, y, z;
    } cases[] = {
        // Straight along world Z: |X.y| < |X.z|, so Z = X x (0, 1, 0) and Y = Z x X.
        {"along Z", P(0, 0, 6), P(0, 0, 1), P(0, 1, 0), P(-1, 0, 0)},
        // Along X: |X.y| >= |X.z| (both 0), so Y = (0, 0, 1) x X and Z = X x Y.
        {"along X", P(6, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)},
        {"along -Y", P(0, -6, 0), P(0, -1, 0), P(1, 0, 0), P(0, 0, 1)},
    };
    // The third case takes the same branch as the second: X = (0, -1, 0) gives Y = (0, 0, 1) x X =
    // (1, 0, 0) and Z = X x Y = (0, 0, 1).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ip->ResetScene();
        INode* root = boneNode(ip, nullptr, P(1, 1, 1));
        INode* child = boneNode(ip, root, P(1, 1, 1) + c.child);
        ASSERT_EQ(classifyBone(child), BONE_LINK);
        Box b;
        // The box belongs to the child but covers the stretch from its parent: the centre is the
        // midpoint, the x half size is half the link length, 6 / 2 = 3, and the other two are the
        // width passed in.
        ASSERT_TRUE(linkFrame(child, 0, 0.01f, b));
        expectNear(getOrigin(b.frame), P(1, 1, 1) + c.child * 0.5f, 1e-5f);
        expectNear(b.halfSize, P(3, 0.01, 0.01), 1e-5f);
        expectNear(axis(b, 0), c.x, 1e-6f);
        expectNear(axis(b, 1), c.y, 1e-6f);
        expectNear(axis(b, 2), c.z, 1e-6f);
        // Right-handed.
        Vec3 cross;
        // A mirrored frame could still have unit, perpendicular axes, so the cross product is
        // checked separately.
        vecCross(axis(b, 0), axis(b, 1), cross);
        expectNear(cross, axis(b, 2), 1e-6f);
    }
}

TEST_F(BoneBox, DegenerateLinkGetsTheWorldAxes) {
    INode* root = boneNode(ip, nullptr, P(2, 3, 4));
    INode* child = boneNode(ip, root, P(2, 3, 4));
    Box b;
    // Parent and child coincide, so there is no direction to normalise. The call still succeeds,
    // with the minimum width on all three axes, and the axes are compared exactly because nothing
    // should be computed for them.
    ASSERT_TRUE(linkFrame(child, 0, 0.5f, b));
    expectNear(b.halfSize, P(0.5, 0.5, 0.5), 0.0f);
    expectNear(axis(b, 0), P(1, 0, 0), 0.0f);
    expectNear(axis(b, 1), P(0, 1, 0), 0.0f);
    expectNear(axis(b, 2), P(0, 0, 1), 0.0f);
    expectNear(getOrigin(b.frame), P(2, 3, 4), 1e-6f);
}

TEST_F(BoneBox, KindsOfNodes) {
    INode* box = boxNode(ip, 1, 1, 1);
    INode* top = boneNode(ip, nullptr, P(0, 0, 0));
    INode* linked = boneNode(ip, top, P(0, 0, 3));
    // The same kind of object as the linked bone, but under a box: what makes a link is the parent
    // as well as the node itself.
    INode* underBox = boneNode(ip, box, P(0, 0, 3));
    auto* bipedObj = new BipedPart();
    bipedObj->SetSize(1, 1, 1);
    INode* biped = ip->CreateObjectNode(bipedObj);
    INode* dummy = ip->CreateObjectNode(new DummyObject());
    EXPECT_EQ(classifyBone(nullptr), BONE_NONE);
    EXPECT_EQ(classifyBone(box), BONE_GEOMETRY);
    EXPECT_EQ(classifyBone(biped), BONE_BIPED);
    EXPECT_EQ(classifyBone(linked), BONE_LINK);
    EXPECT_EQ(classifyBone(top), BONE_NONE);      // its parent is the scene root
    EXPECT_EQ(classifyBone(underBox), BONE_NONE); // its parent is no bone object
    EXPECT_EQ(classifyBone(dummy), BONE_NONE);
    EXPECT_EQ(classifyBone(ip->CreateEmptyNode()), BONE_NONE);
}

TEST_F(BoneBox, ComputeBoneBoxWritesTheBlockAskedForByKind) {
    INode* top = boneNode(ip, nullptr, P(0, 0, 0));
    INode* linked = boneNode(ip, top, P(4, 0, 0));
    BoneRecord r;
    r.node = linked;
    r.kind = BONE_LINK;
    // The fourth argument picks the block: true writes the bind box, false the current one. The
    // 1e-8 half sizes checked next are what a new record holds, which shows that the current block
    // was not touched.
    computeBoneBox(r, 0, 0.1f, true, false, true);
    expectNear(r.bindHalfSize, P(2, 0.1, 0.1), 1e-6f);
    expectNear(r.currentHalfSize, P(1e-8, 1e-8, 1e-8), 0.0f);
    computeBoneBox(r, 0, 0.1f, false, false, true);
    expectNear(getOrigin(r.currentFrame), P(2, 0, 0), 1e-6f);
    r.kind = BONE_NONE;
    // The 7s are a marker no computation here would give. They must survive both a record of no
    // kind and, further down, a geometric record whose node is null.
    r.currentHalfSize = P(7, 7, 7);
    computeBoneBox(r, 0, 0.1f, false, false, true);
    expectNear(r.currentHalfSize, P(7, 7, 7), 0.0f);
    r.kind = BONE_GEOMETRY;
    r.node = nullptr;
    computeBoneBox(r, 0, 0.1f, false, false, true);
    expectNear(r.currentHalfSize, P(7, 7, 7), 0.0f);
}

TEST_F(BoneBox, IsLinkedWalksAncestors) {
    INode* a = boneNode(ip, nullptr, P(0, 0, 0));
    INode* b = boneNode(ip, a, P(1, 0, 0));
    INode* c = boneNode(ip, b, P(2, 0, 0));
    INode* sibling = boneNode(ip, a, P(0, 1, 0));
    INode* other = boxNode(ip, 1, 1, 1);
    // A node counts as linked to itself, and the order of the arguments does not matter: either
    // one may be the ancestor, at any depth. Sharing a parent is not enough, and a null on either
    // side gives false.
    EXPECT_TRUE(isLinked(a, a));
    EXPECT_TRUE(isLinked(a, c));
    EXPECT_TRUE(isLinked(c, a));
    EXPECT_FALSE(isLinked(c, sibling));
    EXPECT_FALSE(isLinked(other, a));
    EXPECT_FALSE(isLinked(nullptr, a));
    EXPECT_FALSE(isLinked(a, nullptr));
}

} // namespace
