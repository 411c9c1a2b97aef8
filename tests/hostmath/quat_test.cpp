#include "mathcheck.h"

namespace {

constexpr float PI = 3.14159265f;

Matrix3 matrixOf(const Quat& q) {
    Matrix3 m;
    q.MakeMatrix(m);
    return m;
}

TEST(QuatTest, AngleAxisMatchesTheAxisRotations) {
    for (float a : {0.0f, 0.4f, -1.3f, 2.9f, PI}) {
        EXPECT_TRUE(
            matrixNear(matrixOf(QFromAngAxis(a, Point3(2.0f, 0.0f, 0.0f))), RotateXMatrix(a)))
            << a;
        EXPECT_TRUE(
            matrixNear(matrixOf(QFromAngAxis(a, Point3(0.0f, 1.0f, 0.0f))), RotateYMatrix(a)))
            << a;
        EXPECT_TRUE(
            matrixNear(matrixOf(QFromAngAxis(a, Point3(0.0f, 0.0f, 0.5f))), RotateZMatrix(a)))
            << a;
    }
    float angle;
    Point3 axis;
    AngAxisFromQ(QFromAngAxis(1.2f, Point3(1.0f, -2.0f, 2.0f)), &angle, axis);
    EXPECT_NEAR(angle, 1.2f, 1e-6f);
    EXPECT_TRUE(pointNear(axis, Point3(1.0f, -2.0f, 2.0f) / 3.0f));
    // The same turn the other way round reports the positive angle about the opposite axis.
    AngAxisFromQ(QFromAngAxis(-0.5f, Point3(0.0f, 0.0f, 1.0f)), &angle, axis);
    EXPECT_NEAR(angle, 0.5f, 1e-6f);
    EXPECT_TRUE(pointNear(axis, Point3(0.0f, 0.0f, -1.0f)));
    // More than half a turn: reported as the shorter turn the other way.
    AngAxisFromQ(QFromAngAxis(5.0f, Point3(0.0f, 0.0f, 1.0f)), &angle, axis);
    EXPECT_NEAR(angle, 2.0f * PI - 5.0f, 1e-5f);
    EXPECT_TRUE(pointNear(axis, Point3(0.0f, 0.0f, -1.0f)));
    AngAxisFromQ(Quat(), &angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_FLOAT_EQ(axis.Length(), 1.0f);
}

TEST(QuatTest, FromMatrixRoundTrip) {
    // Every branch of the conversion: small turns and half turns about each axis.
    const Matrix3 cases[] = {
        Matrix3(),
        skewRotation(0.3f, -1.1f, 2.0f),
        skewRotation(2.5f, 0.1f, -2.8f),
        RotateXMatrix(PI),
        RotateYMatrix(PI),
        RotateZMatrix(PI),
        RotateXMatrix(3.1f) * RotateYMatrix(0.05f),
        RotateYMatrix(-3.0f) * RotateZMatrix(0.1f),
        RotateZMatrix(3.05f) * RotateXMatrix(-0.1f),
    };
    for (const Matrix3& m : cases) {
        Quat q(m);
        EXPECT_NEAR(QDot(q, q), 1.0f, 1e-6f);
        EXPECT_TRUE(matrixNear(matrixOf(q), m));
    }
    // A translation does not enter the rotation.
    Matrix3 moved = RotateZMatrix(0.5f);
    moved.SetTrans(Point3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(matrixNear(matrixOf(Quat(moved)), RotateZMatrix(0.5f)));
}

TEST(QuatTest, ProductAppliesTheLeftRotationFirst) {
    Quat a = QFromAngAxis(0.7f, Point3(1.0f, 1.0f, 0.0f));
    Quat b = QFromAngAxis(-1.4f, Point3(0.0f, 1.0f, 3.0f));
    EXPECT_TRUE(matrixNear(matrixOf(a * b), matrixOf(a) * matrixOf(b)));
    EXPECT_TRUE(matrixNear(matrixOf(a * a.Inverse()), Matrix3()));
    Quat unnormalised(0.0f, 0.0f, 2.0f, 2.0f);
    EXPECT_TRUE(matrixNear(matrixOf(unnormalised * unnormalised.Inverse()), Matrix3()));
    unnormalised.Normalize();
    EXPECT_NEAR(unnormalised.z, std::sqrt(0.5f), 1e-6f);
}

TEST(QuatTest, SlerpTakesTheShortestArc) {
    const Point3 z(0.0f, 0.0f, 1.0f);
    Quat a = QFromAngAxis(0.2f, z);
    Quat b = QFromAngAxis(1.0f, z);
    EXPECT_TRUE(matrixNear(matrixOf(Slerp(a, b, 0.0f)), matrixOf(a)));
    EXPECT_TRUE(matrixNear(matrixOf(Slerp(a, b, 1.0f)), matrixOf(b)));
    EXPECT_TRUE(matrixNear(matrixOf(Slerp(a, b, 0.25f)), RotateZMatrix(0.4f)));
    // -b is the same rotation as b: the result must not change.
    Quat minusB(-b.x, -b.y, -b.z, -b.w);
    EXPECT_TRUE(matrixNear(matrixOf(Slerp(a, minusB, 0.25f)), RotateZMatrix(0.4f)));
    // From 0 to a turn of 350 degrees the short way is back through -5 degrees.
    Quat almostFull = QFromAngAxis(350.0f * PI / 180.0f, z);
    EXPECT_TRUE(
        matrixNear(matrixOf(Slerp(Quat(), almostFull, 0.5f)), RotateZMatrix(-5.0f * PI / 180.0f)));
    // Nearly equal rotations.
    Quat c = QFromAngAxis(0.2001f, z);
    EXPECT_TRUE(matrixNear(matrixOf(Slerp(a, c, 0.5f)), RotateZMatrix(0.20005f)));
}

} // namespace
