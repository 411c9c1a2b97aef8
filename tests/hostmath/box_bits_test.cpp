#include "mathcheck.h"

namespace {

TEST(Box3Test, GrowsAndTransforms) {
    Box3 box;
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_FALSE(box.Contains(Point3()));
    box += Point3(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.Min(), box.Max());
    box += Point3(-1.0f, 5.0f, 0.0f);
    EXPECT_EQ(box.Min(), Point3(-1.0f, 2.0f, 0.0f));
    EXPECT_EQ(box.Max(), Point3(1.0f, 5.0f, 3.0f));
    EXPECT_TRUE(box.Contains(Point3(1.0f, 2.0f, 0.0f))); // faces belong to the box
    EXPECT_FALSE(box.Contains(Point3(1.01f, 2.0f, 0.0f)));

    Box3 before = box;
    box += Box3(); // an empty box adds nothing
    EXPECT_EQ(box.Min(), before.Min());
    EXPECT_EQ(box.Max(), before.Max());
    box += Box3(Point3(0.0f, 0.0f, 0.0f), Point3(4.0f, 4.0f, 4.0f));
    EXPECT_EQ(box.Min(), Point3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.Max(), Point3(4.0f, 5.0f, 4.0f));

    // A quarter turn about Z and a move: the box of the turned corners.
    Box3 b(Point3(0.0f, 0.0f, 0.0f), Point3(2.0f, 1.0f, 1.0f));
    Box3 turned = b * (RotateZMatrix(1.5707964f) * TransMatrix(Point3(10.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(pointNear(turned.Min(), Point3(9.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(pointNear(turned.Max(), Point3(10.0f, 2.0f, 1.0f)));
    // A rotation by 45 degrees widens the box.
    Box3 cube(Point3(-1.0f, -1.0f, -1.0f), Point3(1.0f, 1.0f, 1.0f));
    Box3 wide = cube * RotateZMatrix(0.78539816f);
    EXPECT_NEAR(wide.Max().x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(wide.Min().y, -std::sqrt(2.0f), 1e-5f);
    EXPECT_TRUE((Box3() * TransMatrix(Point3(1.0f, 1.0f, 1.0f))).IsEmpty());
    EXPECT_EQ(b.Center(), Point3(1.0f, 0.5f, 0.5f));
    EXPECT_EQ(b.Width(), Point3(2.0f, 1.0f, 1.0f));
}

TEST(BitArrayTest, SetClearAndCount) {
    BitArray bits(40);
    EXPECT_EQ(bits.GetSize(), 40);
    EXPECT_TRUE(bits.IsEmpty());
    bits.Set(0);
    bits.Set(39);
    bits.Set(5, 1);
    bits.Set(5, 0);
    EXPECT_EQ(bits.NumberSet(), 2);
    EXPECT_EQ(bits[39], 1);
    EXPECT_EQ(bits[38], 0);
    bits.Clear(0);
    EXPECT_EQ(bits.NumberSet(), 1);
    bits.SetAll(); // only the 40 bits, not the rest of the last word
    EXPECT_EQ(bits.NumberSet(), 40);
    bits.ClearAll();
    EXPECT_TRUE(bits.IsEmpty());
}

TEST(BitArrayTest, ResizeKeepsOrClearsBits) {
    BitArray bits(40);
    bits.SetAll();
    bits.SetSize(70, 1);
    EXPECT_EQ(bits.NumberSet(), 40); // new bits are 0
    EXPECT_EQ(bits[40], 0);
    bits.SetSize(10, 1);
    EXPECT_EQ(bits.NumberSet(), 10);
    bits.SetSize(40, 1); // bits dropped by shrinking do not come back
    EXPECT_EQ(bits.NumberSet(), 10);
    bits.SetSize(40);
    EXPECT_TRUE(bits.IsEmpty());
    bits.SetSize(-3);
    EXPECT_EQ(bits.GetSize(), 0);

    BitArray a(33), b(33), c(34);
    a.Set(32);
    EXPECT_FALSE(a == b);
    b.Set(32);
    EXPECT_TRUE(a == b);
    c.Set(32);
    EXPECT_FALSE(a == c);
}

} // namespace
