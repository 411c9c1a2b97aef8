/*
 * Converts Euler angles to matrices and back for the nine axis orders in ORDERS and checks both
 * directions. Each row of that table pairs an order constant with the single-axis rotations it
 * stands for, so the expected matrix is a plain product that does not depend on the conversion
 * under test. Angles are compared directly only where the middle angle makes them unique.
 * Elsewhere the recovered angles are turned into a matrix again and the matrices are compared.
 */
#include "mathcheck.h"

namespace {

constexpr float HALF_PI = 1.5707964f;
constexpr float PI = 3.14159265f;

struct OrderInfo {
    int type;
    const char* name;
    Matrix3 (*first)(float);
    Matrix3 (*second)(float);
    Matrix3 (*third)(float);
    // True when the first and third axes are the same. It selects the test angles, since the
    // middle angle then runs over 0..180 degrees and locks at 0 and 180 instead of at +-90.
    bool proper;
};

const OrderInfo ORDERS[] = {
    {EULERTYPE_XYZ, "XYZ", RotateXMatrix, RotateYMatrix, RotateZMatrix, false},
    {EULERTYPE_XZY, "XZY", RotateXMatrix, RotateZMatrix, RotateYMatrix, false},
    {EULERTYPE_YZX, "YZX", RotateYMatrix, RotateZMatrix, RotateXMatrix, false},
    {EULERTYPE_YXZ, "YXZ", RotateYMatrix, RotateXMatrix, RotateZMatrix, false},
    {EULERTYPE_ZXY, "ZXY", RotateZMatrix, RotateXMatrix, RotateYMatrix, false},
    {EULERTYPE_ZYX, "ZYX", RotateZMatrix, RotateYMatrix, RotateXMatrix, false},
    {EULERTYPE_XYX, "XYX", RotateXMatrix, RotateYMatrix, RotateXMatrix, true},
    {EULERTYPE_YZY, "YZY", RotateYMatrix, RotateZMatrix, RotateYMatrix, true},
    {EULERTYPE_ZXZ, "ZXZ", RotateZMatrix, RotateXMatrix, RotateZMatrix, true},
};

TEST(EulerTest, EulerToMatrixTurnsAboutTheFirstAxisFirst) {
    const float ang[3] = {0.3f, -0.8f, 1.9f};
    for (const OrderInfo& o : ORDERS) {
        Matrix3 m;
        EulerToMatrix(ang, m, o.type);
        // Points are row vectors, so the leftmost factor acts first: XYZ means X by 0.3, then Y by
        // -0.8, then Z by 1.9.
        EXPECT_TRUE(matrixNear(m, o.first(ang[0]) * o.second(ang[1]) * o.third(ang[2]))) << o.name;
        EXPECT_TRUE(m.GetIdentFlags() & POS_IDENT);
    }
}

TEST(EulerTest, RecoversAnglesWithinTheirRanges) {
    // Tait-Bryan orders: middle angle within +-90 degrees; proper orders: within 0..180.
    const float tait[][3] = {{0.3f, -0.8f, 1.9f},
                             {-2.5f, 1.2f, -0.4f},
                             {3.0f, 0.05f, -3.0f},
                             {0.0f, 0.0f, 0.0f},
                             {-0.1f, -1.5f, 0.2f}};
    const float proper[][3] = {
        {0.3f, 0.8f, 1.9f}, {-2.5f, 2.9f, -0.4f}, {1.0f, 0.05f, -2.0f}, {-3.0f, 1.5f, 3.0f}};
    for (const OrderInfo& o : ORDERS) {
        // The two arrays differ in length, so the conditional yields a pointer to rows and loses
        // the count. That is why n is taken from the arrays themselves.
        const auto& table = o.proper ? proper : tait;
        size_t n = o.proper ? std::size(proper) : std::size(tait);
        for (size_t i = 0; i < n; ++i) {
            Matrix3 m;
            EulerToMatrix(table[i], m, o.type);
            float got[3];
            MatrixToEuler(m, got, o.type);
            // Middle angles such as -1.5 and 0.05 lie close to lock, where rounding in the matrix
            // shows up enlarged in the outer angles, hence the wide tolerance.
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(got[j], table[i][j], 2e-4f) << o.name << " case " << i;
        }
    }
}

TEST(EulerTest, RebuildsAnyRotation) {
    const Matrix3 rotations[] = {
        skewRotation(0.3f, -1.1f, 2.0f),
        skewRotation(2.8f, 2.0f, -0.9f),
        RotateYMatrix(PI) * RotateZMatrix(0.3f),
        RotateXMatrix(-3.0f) * RotateZMatrix(2.2f),
        Matrix3(),
    };
    for (const OrderInfo& o : ORDERS) {
        for (const Matrix3& r : rotations) {
            float ang[3];
            MatrixToEuler(r, ang, o.type);
            Matrix3 back;
            EulerToMatrix(ang, back, o.type);
            EXPECT_TRUE(matrixNear(back, r, 2e-5f)) << o.name;
        }
    }
}

// At lock only the sum or difference of the outer angles is determined. For XYX with middle 0, the
// angles 0.4, 0, 0.9 must come back as about 1.3, 0, 0.
TEST(EulerTest, GimbalLockPutsTheTurnInTheFirstAngle) {
    // Middle angles at which the first and last axes line up.
    const float taitLocks[] = {HALF_PI, -HALF_PI};
    const float properLocks[] = {0.0f, PI};
    for (const OrderInfo& o : ORDERS) {
        for (int k = 0; k < 2; ++k) {
            float middle = o.proper ? properLocks[k] : taitLocks[k];
            const float ang[3] = {0.4f, middle, 0.9f};
            Matrix3 m;
            EulerToMatrix(ang, m, o.type);
            float got[3];
            MatrixToEuler(m, got, o.type);
            EXPECT_EQ(got[2], 0.0f) << o.name << " middle " << middle;
            // The sign is left open because PI and -PI are the same turn; the rebuilt matrix below
            // catches a wrong sign at +-90 degrees.
            EXPECT_NEAR(std::fabs(got[1]), std::fabs(middle), 1e-3f) << o.name;
            Matrix3 back;
            EulerToMatrix(got, back, o.type);
            EXPECT_TRUE(matrixNear(back, m, 2e-5f)) << o.name << " middle " << middle;
        }
    }
}

TEST(EulerTest, ScaleMirrorAndTranslationDoNotChangeTheAngles) {
    const float ang[3] = {0.3f, -0.8f, 1.9f};
    Matrix3 r;
    EulerToMatrix(ang, r, EULERTYPE_ZXY);
    // In the first variant the scale stands left of r, so it only stretches the rows to lengths 2,
    // 3 and 0.5 and leaves their directions alone.
    const Matrix3 variants[] = {
        ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)) * r * TransMatrix(Point3(4.0f, 5.0f, 6.0f)),
        r * ScaleMatrix(Point3(1.0f, 1.0f, 7.0f)),
    };
    for (const Matrix3& m : variants) {
        float got[3];
        MatrixToEuler(m, got, EULERTYPE_ZXY);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], ang[j], 1e-4f);
    }
}

} // namespace
