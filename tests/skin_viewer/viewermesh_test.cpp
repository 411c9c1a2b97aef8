// The viewer's mesh buffers: creation zero-fills, destruction empties.
#include "viewer/viewermesh.h"

#include <gtest/gtest.h>

using namespace skinviewer;

namespace {

// Creates a mesh of 8 points and 12 triangles, hence 36 indices, reads the last element of both
// buffers for zero, then checks that destroying empties it and that zero points leave zero
// triangles.
TEST(ViewerMesh, CreateZeroFillsAndDestroyEmpties) {
    ViewerMesh m;
    ASSERT_TRUE(m.create(8, 12));
    EXPECT_EQ(m.pointCount, 8);
    EXPECT_EQ(m.triangleCount, 12);
    EXPECT_EQ(m.points.size(), 8u);
    EXPECT_EQ(m.triangles.size(), 36u);
    EXPECT_EQ(m.points[7], Point3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.triangle(11)[2], 0);
    EXPECT_TRUE(m.work.empty());
    m.destroy();
    EXPECT_EQ(m.pointCount, 0);
    EXPECT_TRUE(m.points.empty());
    ASSERT_TRUE(m.create(0, 4));
    EXPECT_EQ(m.triangleCount, 0);
}

} // namespace
