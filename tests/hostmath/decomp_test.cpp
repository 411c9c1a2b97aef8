/*
 * Checks that decomp_affine splits a matrix into translation t, sign f, rotation q and a stretch
 * given by factors k along axes u, and that comp_affine puts the parts together again. Where the
 * parts are well defined they are compared with expected ones; for singular matrices the tests ask
 * for a proper rotation and a correct rebuild. The last test rebuilds a matrix through
 * ApplyScaling instead, which ties its convention for scale axes to that of the decomposition.
 */
#include "mathcheck.h"

namespace {

Matrix3 matrixOf(const Quat& q) {
    Matrix3 m;
    q.MakeMatrix(m);
    return m;
}

// The stretch U^T K U of the parts.
Matrix3 stretchOf(const AffineParts& parts) {
    // With row vectors the leftmost factor acts first: turn into the stretch axes, scale, turn
    // back. Tests compare this product because k and u are not unique: equal factors leave the
    // axes free, and reordering the factors along with the axes gives the same stretch.
    Matrix3 u = matrixOf(parts.u);
    return transposed3x3(u) * ScaleMatrix(parts.k) * u;
}

Matrix3 withTrans(Matrix3 m, const Point3& t) {
    m.SetTrans(t);
    return m;
}

// One input with its expected parts. The matrix equals f * stretch * rotation, followed by the
// translation.
struct DecompCase {
    const char* what;
    Matrix3 m;
    Matrix3 stretch;  // expected U^T K U
    Matrix3 rotation; // expected essential rotation
    float f;
};

TEST(DecompAffineTest, RoundTripsAndFindsTheParts) {
    const Matrix3 r = skewRotation(0.3f, -1.1f, 2.0f);
    const Matrix3 axes = RotateZMatrix(0.7f) * RotateXMatrix(0.4f);
    const Matrix3 alongAxes =
        transposed3x3(axes) * ScaleMatrix(Point3(3.0f, 1.0f, 0.5f)) * axes; // scale on a tilt
    const Point3 t(1.0f, -2.0f, 30.0f);
    // The stretch comes before the rotation, so a scale S applied after r has to be rewritten: r *
    // S = (r * S * r^T) * r. For mirrors the sign is pulled out first: diag(2, -3, 0.5) = -diag(2,
    // 3, 0.5) * diag(-1, 1, -1), and the last factor is a half turn about Y.
    const DecompCase cases[] = {
        {"identity", Matrix3(), Matrix3(), Matrix3(), 1.0f},
        {"rotation and translation", withTrans(r, t), Matrix3(), r, 1.0f},
        {"uniform scale", withTrans(ScaleMatrix(Point3(2.0f, 2.0f, 2.0f)) * r, t),
         ScaleMatrix(Point3(2.0f, 2.0f, 2.0f)), r, 1.0f},
        {"non-uniform scale", withTrans(ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)) * r, t),
         ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)), r, 1.0f},
        {"scale along a rotated axis", withTrans(alongAxes * r, t), alongAxes, r, 1.0f},
        {"scale after the rotation", r * ScaleMatrix(Point3(1.0f, 4.0f, 1.0f)),
         r * ScaleMatrix(Point3(1.0f, 4.0f, 1.0f)) * transposed3x3(r), r, 1.0f},
        // A mirror along X is a half turn about X with the sign -1.
        {"mirror", withTrans(ScaleMatrix(Point3(-1.0f, 1.0f, 1.0f)) * r, t), Matrix3(),
         RotateXMatrix(3.14159265f) * r, -1.0f},
        {"mirror and scale", ScaleMatrix(Point3(2.0f, -3.0f, 0.5f)) * r,
         ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)), RotateYMatrix(3.14159265f) * r, -1.0f},
        {"point mirror", ScaleMatrix(Point3(-2.0f, -2.0f, -2.0f)) * r,
         ScaleMatrix(Point3(2.0f, 2.0f, 2.0f)), r, -1.0f},
    };
    for (const DecompCase& c : cases) {
        AffineParts parts;
        decomp_affine(c.m, &parts);
        EXPECT_EQ(parts.t, c.m.GetTrans()) << c.what;
        EXPECT_EQ(parts.f, c.f) << c.what;
        // A mirror has to show up in f, never as a negative factor.
        for (int i = 0; i < 3; ++i) EXPECT_GE(parts.k[i], 0.0f) << c.what;
        EXPECT_TRUE(matrixNear(stretchOf(parts), c.stretch, 1e-5f)) << c.what;
        // Compared as matrices, since q and -q are the same rotation.
        EXPECT_TRUE(matrixNear(matrixOf(parts.q), c.rotation, 1e-5f)) << c.what;
        Matrix3 back;
        comp_affine(parts, back);
        EXPECT_TRUE(matrixNear(back, c.m, 1e-5f)) << c.what;
    }
}

TEST(DecompAffineTest, SeparateFactorsForAScaleMatrix) {
    AffineParts parts;
    decomp_affine(ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)), &parts);
    // A plain scale matrix needs no turned axes, so here the factors are expected in x, y, z order
    // with an identity u.
    EXPECT_TRUE(pointNear(parts.k, Point3(2.0f, 3.0f, 0.5f)));
    EXPECT_TRUE(parts.u.IsIdentity());
    EXPECT_TRUE(matrixNear(matrixOf(parts.q), Matrix3()));
}

TEST(DecompAffineTest, SingularMatricesStillRecompose) {
    const Matrix3 r = skewRotation(1.0f, 0.2f, -0.6f);
    const Matrix3 cases[] = {
        ScaleMatrix(Point3(1.0f, 1.0f, 0.0f)) * r, // flat
        ScaleMatrix(Point3(0.0f, 2.0f, 0.0f)) * r, // a line
        Matrix3(FALSE),
        Matrix3(Point3(1.0f, 2.0f, 3.0f), Point3(2.0f, 4.0f, 6.0f), Point3(0.0f, 1.0f, 0.0f),
                Point3(5.0f, 5.0f, 5.0f)), // two equal directions
    };
    for (const Matrix3& m : cases) {
        AffineParts parts;
        decomp_affine(m, &parts);
        Matrix3 q = matrixOf(parts.q);
        // A lost dimension leaves the rotation partly undetermined, so no particular one is
        // expected. It still has to be a rotation, without mirroring or collapse.
        EXPECT_NEAR(q.Determinant3x3(), 1.0f, 1e-5f);
        Matrix3 back;
        comp_affine(parts, back);
        EXPECT_TRUE(matrixNear(back, m, 1e-5f));
    }
}

TEST(ApplyScalingTest, ScalesAlongTheAxesOfTheRotation) {
    // The rotation takes X to Y, so scaling X by 2 in its frame doubles world Y.
    ScaleValue v(Point3(2.0f, 1.0f, 1.0f), QFromAngAxis(1.5707964f, Point3(0.0f, 0.0f, 1.0f)));
    Matrix3 m;
    ApplyScaling(m, v);
    EXPECT_TRUE(matrixNear(m, ScaleMatrix(Point3(1.0f, 2.0f, 1.0f))));
    // Post-applied: the translation is scaled too.
    m = TransMatrix(Point3(1.0f, 1.0f, 1.0f));
    ApplyScaling(m, v);
    EXPECT_TRUE(pointNear(m.GetTrans(), Point3(1.0f, 2.0f, 1.0f)));

    // The stretch matrix of a decomposition, with the sign, rebuilds the matrix with the
    // essential rotation and translation.
    const Matrix3 a = ScaleMatrix(Point3(-1.5f, 2.0f, 1.0f)) * skewRotation(0.2f, 0.4f, 0.6f) *
                      TransMatrix(Point3(3.0f, 2.0f, 1.0f));
    AffineParts parts;
    // One negative scale makes the determinant negative, so f is -1 and multiplying k by it below
    // turns all three factors negative.
    decomp_affine(a, &parts);
    Matrix3 s;
    ApplyScaling(s, ScaleValue(parts.k * parts.f, parts.u));
    EXPECT_TRUE(matrixNear(s * matrixOf(parts.q) * TransMatrix(parts.t), a, 1e-5f));
}

} // namespace
