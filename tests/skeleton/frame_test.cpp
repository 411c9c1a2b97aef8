// The bone frame from the Skeleton library itself: for any direction the axes are unit,
// orthogonal and right-handed, the first along the bone; a bone of no length lies along X.
#include "host/max.h"
#include "skeleton/skeleton.h"

#include <gtest/gtest.h>

using namespace foundation;

using namespace skeletonutil;

namespace {

// Places a parent and a child bone for each row of a table, runs ComputeBoneFrame on the child and
// checks the returned axes, origin and sizes. The rows cover directions along the axes, slanted
// ones and two joints at the same point.
Point3 P(double x, double y, double z) {
    return Point3(float(x), float(y), float(z));
}

TEST(BoneFrame, AxesAreRightHandedAndFollowTheBone) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    struct Case {
        Point3 parent, joint, expectedDir;
    };
    const Case cases[] = {
        {P(0, 0, 0), P(4, 0, 0), P(1, 0, 0)},
        {P(1, 1, 1), P(1, -5, 1), P(0, -1, 0)},
        {P(0, 0, 2), P(0, 0, 12), P(0, 0, 1)},
        {P(0, 0, 0), P(3, 4, 12), P(3, 4, 12) / 13.0f},
        {P(0, 0, 0), P(1, 1, -1), P(1, 1, -1) / std::sqrt(3.0f)},
        {P(2, 2, 2), P(2, 2, 2), P(1, 0, 0)}, // no length: along X
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.joint.x << " " << c.joint.y << " " << c.joint.z);
        auto* pObj = static_cast<Object*>(ip->CreateInstance(HELPER_CLASS_ID, boneObjectClassID));
        auto* bObj = static_cast<Object*>(ip->CreateInstance(HELPER_CLASS_ID, boneObjectClassID));
        INode* parent = ip->CreateObjectNode(pObj);
        INode* bone = ip->CreateObjectNode(bObj);
        // Linked before either transform is set, because the frame depends on the parent's
        // position as well as the bone's own.
        parent->AttachChild(bone, 0);
        Matrix3 tp = TransMatrix(c.parent), tb = TransMatrix(c.joint);
        parent->SetNodeTM(0, tp);
        bone->SetNodeTM(0, tb);

        BoneFrame bf;
        bf.halfLength = bf.lengthParam = bf.widthParam = -7.0f; // must all be written
        ComputeBoneFrame(bone, 0, bf);
        Vec3 dir = getAxis(bf.frame, 0), u = getAxis(bf.frame, 1), w = getAxis(bf.frame, 2);
        EXPECT_LT((dir - c.expectedDir).Length(), 1e-5f);
        EXPECT_NEAR(u.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(w.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(dir % u, 0.0f, 1e-5f);
        EXPECT_NEAR(dir % w, 0.0f, 1e-5f);
        // Unit length and right angles would also hold for a mirrored frame; only the cross
        // product fixes the handedness.
        EXPECT_LT(((dir ^ u) - w).Length(), 1e-5f);
        // The frame sits midway between the joints: (0, 0, 2) and (0, 0, 12) give (0, 0, 7) and a
        // half length of 5.
        EXPECT_LT((getOrigin(bf.frame) - (c.parent + c.joint) * 0.5f).Length(), 1e-5f);
        EXPECT_NEAR(bf.halfLength, (c.joint - c.parent).Length() / 2, 1e-5f);
        // Both parameters are 1 whatever the length, even for coinciding joints.
        EXPECT_EQ(bf.lengthParam, 1.0f);
        EXPECT_EQ(bf.widthParam, 1.0f);
    }
    // Leaves no nodes behind for tests that run later in the same process.
    ip->ResetScene();
}

} // namespace
