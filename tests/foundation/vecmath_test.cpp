/*
 * Checks the vector, affine-frame, box, camera, screen-segment and rectangle helpers of
 * foundation/vecmath.h against values worked out by hand. Inputs that floats hold exactly are
 * compared with EXPECT_EQ, and rounded results with a tolerance. The affine tests build on
 * rotatedFrame, whose result is already checked as a Matrix3 conversion, and test operations by
 * composing them: a product against two single steps, an inverse against the identity. The camera
 * tests first check the setup functions, then project points through a camera so built. Several
 * cases sit exactly on a limit, because which side a limit belongs to is part of what is tested.
 */
#include "foundation/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace foundation;

namespace {

// Compares per component with an absolute tolerance, so eps has to suit the size of the expected
// values.
void expectNear(const Vec3& got, const Vec3& want, float eps = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// A frame rotated about a skew axis and moved away from the origin.
Affine34 rotatedFrame() {
    // Matrix3 works on row vectors, so the leftmost factor, the turn about X, acts first. Three
    // turns leave a general matrix in which swapped rows and columns would show.
    Matrix3 m = RotateXMatrix(0.4f) * RotateYMatrix(-1.2f) * RotateZMatrix(2.5f);
    m.SetTrans(Point3(3.0f, -2.0f, 7.5f));
    Affine34 a;
    fromMatrix3(a, m);
    return a;
}

// Covers the fourth column too: c = 3 never equals r, so the translation has to be near zero as
// well.
bool isIdentity(const Affine34& a, float eps) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - (r == c ? 1.0f : 0.0f)) > eps) return false;
    return true;
}

TEST(VecTest, NormalizeComparesTheSquaredLength) {
    // The square is 1e-14, below the limit. The function then returns 0 and clears the vector
    // instead of dividing by a tiny length.
    Vec3 tiny(1e-7f, 0.0f, 0.0f);
    EXPECT_EQ(vecNormalize(tiny), 0.0f);
    EXPECT_EQ(tiny, Vec3(0.0f, 0.0f, 0.0f));

    Vec3 small(2e-6f, 0.0f, 0.0f); // squared 4e-12: above the limit
    EXPECT_NEAR(vecNormalize(small), 2e-6f, 1e-12f);
    expectNear(small, Vec3(1.0f, 0.0f, 0.0f));

    Vec3 v(3.0f, 0.0f, -4.0f);
    EXPECT_FLOAT_EQ(vecNormalize(v), 5.0f);
    expectNear(v, Vec3(0.6f, 0.0f, -0.8f), 1e-7f);
}

TEST(VecTest, ArithmeticAllowsTheOutputToBeAnInput) {
    // Sums and products of these values are exact in float, so the results can be compared with
    // EXPECT_EQ.
    Vec3 a(1.0f, 2.0f, 3.0f), b(-4.0f, 0.5f, 2.0f);
    Vec3 v = a;
    vecAdd(v, b, v);
    EXPECT_EQ(v, Vec3(-3.0f, 2.5f, 5.0f));
    vecSubtract(v, b, v);
    EXPECT_EQ(v, a);
    vecScale(v, -2.0f, v);
    EXPECT_EQ(v, Vec3(-2.0f, -4.0f, -6.0f));
    v = a;
    // The factor applies to the second vector: a + 2b = (1 - 8, 2 + 1, 3 + 4).
    vecMultiplyAdd(v, 2.0f, b, v);
    EXPECT_EQ(v, Vec3(-7.0f, 3.0f, 7.0f));
    v = a;
    vecCombine(v, b, 0.5f, 2.0f, v);
    EXPECT_EQ(v, Vec3(-7.5f, 2.0f, 5.5f));

    Vec3 c;
    vecCross(a, b, c);
    // Works out to (2.5, -14, 8.5). Its dot product with a is 2.5 - 28 + 25.5 = 0, as the
    // perpendicularity check below expects.
    EXPECT_EQ(c, Vec3(2.0f * 2.0f - 3.0f * 0.5f, 3.0f * -4.0f - 1.0f * 2.0f, 1.0f * 0.5f + 8.0f));
    EXPECT_FLOAT_EQ(vecDot(a, c), 0.0f);
    EXPECT_FLOAT_EQ(vecDot(a, b), -4.0f + 1.0f + 6.0f);
    EXPECT_FLOAT_EQ(vecLength(Vec3(2.0f, 3.0f, 6.0f)), 7.0f);
    EXPECT_FLOAT_EQ(radiansToDegrees(1.5707964f), 90.0f);
}

TEST(AffineTest, ConvertsToAndFromMatrix3) {
    // Twelve different numbers, so an element that lands in the wrong place cannot go unnoticed.
    Matrix3 m(Point3(1.0f, 2.0f, 3.0f), Point3(4.0f, 5.0f, 6.0f), Point3(7.0f, 8.0f, 9.0f),
              Point3(10.0f, 11.0f, 12.0f));
    Affine34 a;
    fromMatrix3(a, m);
    EXPECT_EQ(getAxis(a, 0), Vec3(1.0f, 2.0f, 3.0f)); // row 0 becomes column 0
    EXPECT_EQ(a.m[0][1], 4.0f);
    EXPECT_EQ(getOrigin(a), Vec3(10.0f, 11.0f, 12.0f));
    EXPECT_TRUE(toMatrix3(a) == m);

    // The flags of the converted matrix come from its values.
    Affine34 id;
    affineIdentity(id);
    EXPECT_EQ(toMatrix3(id).GetIdentFlags(), MAT_IDENT);
    // A translation takes away the position flag alone; rotation and scale still count as
    // identity.
    setOrigin(id, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(toMatrix3(id).GetIdentFlags(), ROT_IDENT | SCL_IDENT);
    EXPECT_EQ(toMatrix3(rotatedFrame()).GetIdentFlags(), SCL_IDENT);
}

TEST(AffineTest, MultiplyAppliesTheRightOperandFirst) {
    Affine34 A = rotatedFrame(), B;
    affineIdentity(B);
    // B is deliberately not rigid: axis 0 has length 2 and axis 1 leans towards the untouched axis
    // 2. A multiply that assumed orthonormal axes would fail here.
    setAxis(B, 0, Vec3(0.0f, 2.0f, 0.0f));
    setAxis(B, 1, Vec3(-1.0f, 0.0f, 0.5f));
    setOrigin(B, Vec3(1.0f, 1.0f, -3.0f));
    Affine34 AB;
    multiply(A, B, AB);
    Vec3 p(0.3f, -1.7f, 2.2f), viaB, twoSteps, oneStep;
    transformPoint(B, p, viaB);
    transformPoint(A, viaB, twoSteps);
    transformPoint(AB, p, oneStep);
    expectNear(oneStep, twoSteps);

    Vec3 q = p; // transformPoint may write over its input
    // All of q has to be read before its first component is overwritten. The exact comparison with
    // viaB shows that working in place changes nothing.
    transformPoint(B, q, q);
    EXPECT_EQ(q, viaB);
}

TEST(AffineTest, RigidInverseUndoesOnlyOrthonormalFrames) {
    // rigidInverse overwrites its argument, so it gets a copy and the original frame stays
    // available for both products.
    Affine34 frame = rotatedFrame(), inverse = frame, product;
    rigidInverse(inverse);
    multiply(inverse, frame, product);
    EXPECT_TRUE(isIdentity(product, 1e-5f));
    multiply(frame, inverse, product);
    EXPECT_TRUE(isIdentity(product, 1e-5f));

    Affine34 scaled = frame;
    // Scales the axis columns and leaves the origin alone.
    scaleAxes(scaled, Vec3(2.0f, 1.0f, 0.5f));
    EXPECT_EQ(getOrigin(scaled), getOrigin(frame));
    expectNear(getAxis(scaled, 0), getAxis(frame, 0) * 2.0f, 1e-7f);
    inverse = scaled;
    rigidInverse(inverse);
    multiply(inverse, scaled, product);
    // Transposing the axes inverts them only when they are orthonormal. Here it would leave the
    // squared lengths 4, 1 and 0.25 on the diagonal.
    EXPECT_FALSE(isIdentity(product, 1e-3f));
}

TEST(AffineTest, BoxPointsAreMeasuredInTheBoxFrame) {
    Box box;
    box.frame = rotatedFrame();
    box.halfSize = Vec3(2.0f, 0.5f, 4.0f);
    // Divided by the half sizes this is (1/2, -0.25/0.5, -4/4) = (0.5, -0.5, -1), so the point
    // lies on a face of the box.
    Vec3 local(1.0f, -0.25f, -4.0f), world;
    transformPoint(box.frame, local, world);

    Affine34 before = box.frame;
    Vec3 got;
    boxLocalPoint(box.frame, world, got);
    expectNear(got, local);
    // Compares bytes, as even a rounding-sized change to the box's own frame would be an error.
    EXPECT_EQ(std::memcmp(&before, &box.frame, sizeof before), 0);
    boxUnitPoint(box, world, got);
    expectNear(got, Vec3(0.5f, -0.5f, -1.0f));
    // The diameter is twice the largest half size, 2 * 4 = 8, not the diagonal, which would be 9.
    // The second box has its largest half size on another axis, so no fixed axis can be used.
    EXPECT_FLOAT_EQ(boxDiameter(box), 8.0f);
    box.halfSize = Vec3(3.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(boxDiameter(box), 6.0f);
}

// ---- Camera --------------------------------------------------------------------------------

TEST(CameraTest, SetupBuildsAnOrthonormalFrame) {
    Camera cam;
    // A direction that is not unit and an up that is not perpendicular to it.
    setupPerspective(cam, 640, 480, Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, -2.0f),
                     Vec3(0.0f, 1.0f, 1.0f), 1.5707964f, 0.75f);
    EXPECT_EQ(cam.screenWidth, 640);
    EXPECT_EQ(cam.screenHeight, 480);
    EXPECT_EQ(cam.projection, PROJECTION_PERSPECTIVE);
    EXPECT_EQ(cam.eye, Vec3(1.0f, 2.0f, 3.0f));
    expectNear(cam.direction, Vec3(0.0f, 0.0f, -1.0f));
    expectNear(cam.right, Vec3(1.0f, 0.0f, 0.0f)); // direction x up
    expectNear(cam.up, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(cam.aspect, 0.75f);
    // The angle is 90 degrees, and the tangent of half of it is 1.
    EXPECT_NEAR(cam.focal, 1.0f, 1e-6f);

    setupOrthographic(cam, 100, 80, Vec3(), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f), 4.0f,
                      1.0f);
    EXPECT_EQ(cam.projection, PROJECTION_ORTHOGRAPHIC);
    // The orthographic focal is 2 / view width = 2 / 4, so a point half the view width off centre
    // maps to 1.
    EXPECT_FLOAT_EQ(cam.focal, 0.5f);
}

TEST(CameraTest, PerspectiveDividesByDepth) {
    Camera cam;
    setupPerspective(cam, 200, 100, Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 0.0f, -1.0f),
                     Vec3(0.0f, 1.0f, 0.0f), 1.5707964f, 1.0f);
    // Setup gives the focal only to within rounding. It is pinned to 1 because a screen x just
    // under 150 would truncate to 149.
    cam.focal = 1.0f;
    Vec3 screen;
    int32_t ints[2] = {-7, -7};
    // Depth 4: x 2 maps half a screen width right of centre, y 1 a quarter width up.
    EXPECT_EQ(projectPerspective(cam, Vec3(2.0f, 1.0f, 6.0f), screen, ints, 0.5f), 3 + 16);
    // Depth is 10 - 6 = 4. x is (2/4 + 1) * 100 = 150 and y is 50 - (1/4) * 100 = 25, since screen
    // y grows downwards.
    expectNear(screen, Vec3(150.0f, 25.0f, 4.0f));
    EXPECT_EQ(ints[0], 150);
    EXPECT_EQ(ints[1], 25);

    // Truncation goes toward zero.
    EXPECT_EQ(projectPerspective(cam, Vec3(-4.42f, 0.0f, 6.0f), screen, ints, 0.5f), 2 + 16);
    // (-4.42/4 + 1) * 100 = -10.5, which becomes -10; rounding down would give -11.
    EXPECT_NEAR(screen.x, -10.5f, 1e-3f);
    EXPECT_EQ(ints[0], -10);

    // Without integers the region is not computed.
    EXPECT_EQ(projectPerspective(cam, Vec3(100.0f, 0.0f, 6.0f), screen, nullptr, 0.5f),
              REGION_INSIDE);
}

TEST(CameraTest, PointOnTheCameraPlaneUsesTheFixedInverseDepth) {
    Camera cam;
    setupPerspective(cam, 200, 100, Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 0.0f, -1.0f),
                     Vec3(0.0f, 1.0f, 0.0f), 1.5707964f, 1.0f);
    cam.focal = 1.0f;
    Vec3 screen;
    int32_t ints[2] = {-7, -7};
    // 1e-9 to the right of the eye, depth 0: x = 1e-9 * 99999997952 = 100 half-widths.
    int region = projectPerspective(cam, Vec3(1e-9f, 0.0f, 10.0f), screen, ints, 0.5f);
    // The substitute is used for the division only; the reported depth stays 0.
    EXPECT_EQ(screen.z, 0.0f);
    EXPECT_NEAR(screen.x, (1e-9f * 99999997952.0f + 1.0f) * 100.0f, 0.5f);
    EXPECT_FLOAT_EQ(screen.y, 50.0f);
    EXPECT_EQ(ints[0], int32_t(screen.x));
    EXPECT_EQ(region, 5 + 16);

    // Far off-axis on the plane: the screen x is too large to convert and keeps the old value.
    ints[0] = -7;
    region = projectPerspective(cam, Vec3(1.0f, 0.0f, 10.0f), screen, ints, 0.5f);
    // About 1e13, far beyond what an int32_t holds.
    EXPECT_GT(screen.x, 1e8f);
    EXPECT_EQ(ints[0], -7);
    EXPECT_EQ(ints[1], 50);
    // The column comes from the float x: the stale -7 would have given column 2, not 5.
    EXPECT_EQ(region, 5 + 16);

    // Behind the eye the same inverse depth applies; the depth itself is reported as is.
    projectPerspective(cam, Vec3(-1e-9f, 0.0f, 12.0f), screen, ints, 0.5f);
    EXPECT_EQ(screen.z, -2.0f);
    // (-100 + 1) * 100 = -9900. Dividing by the real depth of -2 would have put the point almost
    // at the centre, 100.
    EXPECT_NEAR(screen.x, (-1e-9f * 99999997952.0f + 1.0f) * 100.0f, 0.5f);
}

TEST(CameraTest, RegionBands) {
    // Orthographic, focal 1: screen x = (x + 1) * 50, screen y = 40 - 40 y (W 100, H 80).
    Camera cam;
    setupOrthographic(cam, 100, 80, Vec3(), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 1.0f, 0.0f), 2.0f,
                      0.8f);
    struct Case {
        float x, y;
        // Column 1 to 5 from left to right, plus 8 times the row 0 to 4 from top to bottom; 3 + 16
        // is on the screen. Lower limits are inclusive, so x = W already belongs to column 4.
        int region;
    };
    const Case cases[] = {
        {-2.2f, 0.0f, 1 + 16}, // x -60 < -W * margin
        {-2.0f, 0.0f, 2 + 16}, // x -50 is not below -50
        {-1.2f, 0.0f, 2 + 16}, // x -10
        {-1.0f, 0.0f, 3 + 16}, // x 0
        {0.98f, 0.0f, 3 + 16}, // x 99
        {1.0f, 0.0f, 4 + 16},  // x 100 = W
        {1.98f, 0.0f, 4 + 16}, // x 149
        {2.0f, 0.0f, 5 + 16},  // x 150 = (margin + 1) * W
        {0.0f, 3.0f, 3 + 0},   // y -80 < -H * margin
        {0.0f, 2.0f, 3 + 8},   // y -40
        {0.0f, 1.0f, 3 + 16},  // y 0
        {0.0f, -1.0f, 3 + 24}, // y 80 = H
        {0.0f, -2.0f, 3 + 32}, // y 120 = (margin + 1) * H
        {-2.2f, 3.0f, 1 + 0},  // both far out
        {2.0f, -2.0f, 5 + 32},
    };
    for (const Case& c : cases) {
        Vec3 screen;
        // Has to be passed even though the values are not checked, as the region is computed only
        // along with the integers.
        int32_t ints[2];
        EXPECT_EQ(projectOrthographic(cam, Vec3(c.x, c.y, -5.0f), screen, ints, 0.5f), c.region)
            << "x " << c.x << " y " << c.y;
        EXPECT_FLOAT_EQ(screen.z, 5.0f); // no depth division, but the depth is reported
    }
}

// ---- Screen geometry -----------------------------------------------------------------------

TEST(ScreenTest, NearSegment) {
    struct Case {
        // Point, segment start, segment end and radius. The distance limit is inclusive and the
        // ends are round: (-1, 1) is sqrt(2) from the start, so r = 1 misses it.
        int32_t p[2], a[2], b[2], r;
        bool near;
        const char* what;
    };
    const Case cases[] = {
        {{0, 3}, {0, 0}, {10, 0}, 3, true, "at r from the start"},
        {{12, 0}, {0, 0}, {10, 0}, 2, true, "at r beyond the end"},
        {{13, 0}, {0, 0}, {10, 0}, 2, false, "beyond the end"},
        {{-2, 0}, {0, 0}, {10, 0}, 1, false, "before the start"},
        {{-1, 1}, {0, 0}, {10, 0}, 1, false, "diagonally before the start"},
        {{5, 0}, {0, 0}, {10, 0}, 0, true, "on the segment, r 0"},
        {{5, 3}, {0, 0}, {10, 0}, 3, true, "exactly r from the middle"},
        {{5, 4}, {0, 0}, {10, 0}, 3, false, "just over r from the middle"},
        {{3, 4}, {0, 0}, {6, 8}, 0, true, "on a slanted segment"},
        {{6, 3}, {0, 0}, {6, 8}, 3, true, "exactly r from a slanted segment"},
        {{7, 2}, {0, 0}, {6, 8}, 4, false, "just over r from a slanted segment"},
        // Within r of the segment near its start, farther than r from the start itself and
        // farther from the end than the segment is long.
        {{-1, -5}, {0, 0}, {-6, -1}, 5, true, "near the start of a short segment"},
        {{3, 3}, {0, 0}, {0, 0}, 2, false, "a segment of zero length"},
        {{1, 1}, {0, 0}, {0, 0}, 2, true, "near a segment of zero length"},
        // Products that overflow 64 bits.
        {{0, 2000000000}, {-2000000000, 0}, {2000000000, 0}, 2000000000, true, "huge, at r"},
        {{0, 2000000001}, {-2000000000, 0}, {2000000000, 0}, 2000000000, false, "huge, over r"},
        {{2147483647, 2147483647},
         {-2147483647 - 1, -2147483647 - 1},
         {2147483647, 2147483647},
         1,
         true,
         "extremes, at the end"},
    };
    for (const Case& c : cases) EXPECT_EQ(nearSegment(c.p, c.a, c.b, c.r), c.near) << c.what;
}

TEST(ScreenTest, RectHelpers) {
    ScreenRect r;
    // Arguments are left, top, width, height. Right and bottom are the last pixels inside: 10 + 5
    // - 1 = 14 and 20 + 3 - 1 = 22.
    rectSet(r, 10, 20, 5, 3);
    EXPECT_EQ(r.right, 14);
    EXPECT_EQ(r.bottom, 22);

    ScreenRect rects[3];
    rectSet(rects[0], 0, 0, 1, 1);
    rectSet(rects[1], -5, 2, 10, 4);
    rectSet(rects[2], 7, 7, 2, 2);
    // Moves the first two rectangles by (3, -2); the last argument is the count.
    rectsOffset(rects, 3, -2, 2);
    EXPECT_EQ(rects[0].left, 3);
    EXPECT_EQ(rects[0].right, 3);
    EXPECT_EQ(rects[1].top, 0);
    EXPECT_EQ(rects[1].bottom, 3);
    EXPECT_EQ(rects[1].width, 10); // sizes unchanged
    EXPECT_EQ(rects[2].left, 7);   // beyond n: untouched

    rects[0].right = 12;
    rects[0].bottom = 5;
    rects[1].left = 0;
    // Rebuilds sizes from the edited corners, counting both ends: 12 - 3 + 1 = 10 and 5 - (-2) + 1
    // = 8.
    rectsFromCorners(rects, 2);
    EXPECT_EQ(rects[0].width, 10);
    EXPECT_EQ(rects[0].height, 8);
    EXPECT_EQ(rects[1].width, 8);

    rects[0].width = 4;
    rects[0].height = 6;
    // The other direction: left and top stay, right becomes 3 + 4 - 1 = 6 and bottom -2 + 6 - 1 =
    // 3.
    rectsFromSize(rects, 1);
    EXPECT_EQ(rects[0].right, 6);
    EXPECT_EQ(rects[0].bottom, 3);

    ScreenRect out;
    // Each side moves by the amount, so the width changes by twice that: 5 + 4 = 9. A negative
    // amount shrinks: 3 - 2 = 1.
    rectInflate(r, out, 2, -1);
    EXPECT_EQ(out.left, 8);
    EXPECT_EQ(out.right, 16);
    EXPECT_EQ(out.top, 21);
    EXPECT_EQ(out.bottom, 21);
    EXPECT_EQ(out.width, 9);
    EXPECT_EQ(out.height, 1);
    rectInflate(r, r, 1, 1); // in place
    EXPECT_EQ(r.left, 9);
    EXPECT_EQ(r.width, 7);
    EXPECT_EQ(r.height, 5);
}

} // namespace
