/*
 * Checks Matrix3 as four rows, three axes and a translation, that multiply row vectors, so in a *
 * b the matrix a acts first. Matrices keep identity flags beside their values, and the first test
 * demands that the flags match the values after each listed operation. The later tests compare
 * in-place operations with written-out products, and check scale removal, orthogonalizing,
 * inversion and equality. Much of the work is table-driven: a case holds a lambda and the result
 * it must give, and one loop runs them.
 */
#include "mathcheck.h"

#include <functional>

namespace {

constexpr float HALF_PI = 1.5707964f;

TEST(Matrix3Test, FlagsFollowEveryOperation) {
    struct Case {
        const char* what;
        // Builds the matrix only when the loop below calls it. The lambdas that capture t by
        // reference rely on t outliving that loop.
        std::function<Matrix3()> make;
        DWORD flags;
    };
    const Point3 t(1.0f, -2.0f, 3.0f);
    // The rows show what costs a flag: a translation loses POS_IDENT, a positive scale loses
    // SCL_IDENT, a turn loses ROT_IDENT. Negative scales need care. (-1, 1, 1) is a mirror, which
    // no rotation can produce, so both ROT_IDENT and SCL_IDENT go. (-1, -1, 1) equals half a turn
    // about Z, so it keeps SCL_IDENT.
    const Case cases[] = {
        {"default", [] { return Matrix3(); }, MAT_IDENT},
        {"zero", [] { return Matrix3(FALSE); }, POS_IDENT},
        {"four identity rows",
         [] {
             return Matrix3(Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f),
                            Point3(0.0f, 0.0f, 1.0f), Point3(0.0f, 0.0f, 0.0f));
         },
         MAT_IDENT},
        {"float rows",
         [] {
             // The 2 in the first row costs SCL_IDENT and the 5 in the last row costs POS_IDENT,
             // which leaves ROT_IDENT alone.
             const float rows[4][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5}};
             return Matrix3(rows);
         },
         ROT_IDENT},
        {"translation", [&] { return TransMatrix(t); }, ROT_IDENT | SCL_IDENT},
        {"zero translation", [] { return TransMatrix(Point3()); }, MAT_IDENT},
        {"scale", [] { return ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)); }, POS_IDENT | ROT_IDENT},
        {"mirror", [] { return ScaleMatrix(Point3(-1.0f, 1.0f, 1.0f)); }, POS_IDENT},
        {"half turn", [] { return ScaleMatrix(Point3(-1.0f, -1.0f, 1.0f)); },
         POS_IDENT | SCL_IDENT},
        {"rotation", [] { return RotateZMatrix(0.5f); }, POS_IDENT | SCL_IDENT},
        {"rotation by 0", [] { return RotateYMatrix(0.0f); }, MAT_IDENT},
        {"skew rotation", [] { return skewRotation(0.3f, -1.1f, 2.0f); }, POS_IDENT | SCL_IDENT},
        {"Translate",
         [&] {
             Matrix3 m = RotateXMatrix(0.2f);
             m.Translate(t);
             return m;
         },
         SCL_IDENT},
        {"Translate and back",
         [&] {
             Matrix3 m;
             // The two moves cancel exactly, so POS_IDENT has to come back. An operation that
             // merely cleared flags would fail here.
             m.Translate(t);
             m.Translate(-t);
             return m;
         },
         MAT_IDENT},
        {"PreTranslate",
         [&] {
             Matrix3 m;
             m.PreTranslate(t);
             return m;
         },
         ROT_IDENT | SCL_IDENT},
        {"SetTrans one component",
         [] {
             Matrix3 m;
             // One component that is not zero is enough to lose POS_IDENT.
             m.SetTrans(2, 5.0f);
             return m;
         },
         ROT_IDENT | SCL_IDENT},
        {"NoTrans",
         [&] {
             Matrix3 m = TransMatrix(t);
             m.NoTrans();
             return m;
         },
         MAT_IDENT},
        {"Scale",
         [] {
             Matrix3 m = RotateZMatrix(0.5f);
             // Stretching x after the turn leaves the first two axes neither of unit length nor at
             // right angles, so only the translation flag survives.
             m.Scale(Point3(2.0f, 1.0f, 1.0f));
             return m;
         },
         POS_IDENT},
        {"PreScale",
         [&] {
             Matrix3 m = TransMatrix(t);
             // The scale lands on the z axis alone. POS_IDENT is absent because of t, not because
             // of PreScale.
             m.PreScale(Point3(1.0f, 1.0f, 3.0f));
             return m;
         },
         ROT_IDENT},
        {"NoScale",
         [] {
             Matrix3 m = ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)) * RotateZMatrix(0.5f);
             // The scale was applied before the turn, so each row is a rotated axis times its
             // factor, and dividing by the row lengths gives back the pure rotation.
             m.NoScale();
             return m;
         },
         POS_IDENT | SCL_IDENT},
        {"NoScale of a scale",
         [] {
             Matrix3 m = ScaleMatrix(Point3(2.0f, 3.0f, 4.0f));
             m.NoScale();
             return m;
         },
         MAT_IDENT},
        {"NoRot",
         [&] {
             Matrix3 m = ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)) * RotateZMatrix(0.5f);
             m.Translate(t);
             // Takes out only the turn: scale and translation stay, so ROT_IDENT is the one flag
             // left.
             m.NoRot();
             return m;
         },
         ROT_IDENT},
        {"RotateX",
         [] {
             Matrix3 m = ScaleMatrix(Point3(2.0f, 2.0f, 2.0f));
             m.RotateX(0.7f);
             return m;
         },
         POS_IDENT},
        {"PreRotateY",
         [] {
             Matrix3 m;
             m.PreRotateY(HALF_PI);
             return m;
         },
         POS_IDENT | SCL_IDENT},
        {"SetRow",
         [] {
             Matrix3 m;
             // The new row still points along Y but has length 2, which counts as scale and not as
             // rotation.
             m.SetRow(1, Point3(0.0f, 2.0f, 0.0f));
             return m;
         },
         POS_IDENT | ROT_IDENT},
        {"SetRotate",
         [] {
             Matrix3 m = TransMatrix(Point3(1.0f, 1.0f, 1.0f));
             // SetRotate replaces the whole matrix, translation included, which is why POS_IDENT
             // is expected although m started with a translation.
             m.SetRotate(QFromAngAxis(0.4f, Point3(1.0f, 1.0f, 0.0f)));
             return m;
         },
         POS_IDENT | SCL_IDENT},
        {"SetRotate identity",
         [] {
             Matrix3 m = TransMatrix(Point3(1.0f, 1.0f, 1.0f));
             // The identity quaternion also wipes the old translation, so the full identity is
             // expected.
             m.SetRotate(Quat());
             return m;
         },
         MAT_IDENT},
        {"product", [&] { return ScaleMatrix(Point3(1.0f, 2.0f, 1.0f)) * TransMatrix(t); },
         ROT_IDENT},
        {"Inverse", [&] { return Inverse(ScaleMatrix(Point3(2.0f, 4.0f, 8.0f))); },
         POS_IDENT | ROT_IDENT},
        {"Zero",
         [] {
             Matrix3 m;
             m.Zero();
             return m;
         },
         POS_IDENT},
        {"Orthogonalize",
         [] {
             Matrix3 m(Point3(0.0f, 2.0f, 0.0f), Point3(1.0f, 0.5f, 0.0f), Point3(0.2f, 0.0f, 1.0f),
                       Point3(0.0f, 0.0f, 0.0f));
             m.Orthogonalize(); // axes keep their lengths: still scaled
             return m;
         },
         POS_IDENT},
    };
    // The whole mask is compared, so a flag set without cause fails just as a lost one does.
    for (const Case& c : cases) EXPECT_EQ(c.make().GetIdentFlags(), c.flags) << c.what;

    Matrix3 m;
    // Only the flag changes here, not the values. IsIdentity goes by the flags, so it says no
    // until ValidateFlags works them out again from the rows.
    m.ClearIdentFlag(ROT_IDENT);
    EXPECT_FALSE(m.IsIdentity());
    m.ValidateFlags();
    EXPECT_TRUE(m.IsIdentity());
}

TEST(Matrix3Test, ProductsApplyTheLeftMatrixFirst) {
    const Matrix3 a = skewRotation(0.3f, 0.9f, -0.4f) * TransMatrix(Point3(1.0f, 2.0f, 3.0f));
    // The uneven scale ahead of the turn makes a * b differ from b * a, so swapped factors cannot
    // pass unnoticed.
    const Matrix3 b = ScaleMatrix(Point3(2.0f, 0.5f, 1.5f)) * RotateZMatrix(1.0f) *
                      TransMatrix(Point3(-4.0f, 0.0f, 1.0f));
    const Point3 p(0.7f, -1.3f, 2.0f);
    EXPECT_TRUE(pointNear(p * (a * b), (p * a) * b));
    // VectorTransform takes the matrix first and leaves the translation out, so this covers the
    // axes alone.
    EXPECT_TRUE(pointNear(VectorTransform(a * b, p), VectorTransform(b, VectorTransform(a, p))));

    // Right-handed turns: Z takes X to Y, X takes Y to Z, Y takes Z to X.
    EXPECT_TRUE(pointNear(Point3(1.0f, 0.0f, 0.0f) * RotateZMatrix(HALF_PI), Point3(0, 1, 0)));
    EXPECT_TRUE(pointNear(Point3(0.0f, 1.0f, 0.0f) * RotateXMatrix(HALF_PI), Point3(0, 0, 1)));
    EXPECT_TRUE(pointNear(Point3(0.0f, 0.0f, 1.0f) * RotateYMatrix(HALF_PI), Point3(1, 0, 0)));
}

TEST(Matrix3Test, PostAndPreOperations) {
    // The base has both a turn and a translation, so an operation applied on the wrong side gives
    // a different matrix.
    const Matrix3 base = skewRotation(0.5f, -0.2f, 1.1f) * TransMatrix(Point3(3.0f, 1.0f, -2.0f));
    const Point3 d(0.5f, -1.0f, 2.0f), s(2.0f, 3.0f, 0.5f);
    struct Case {
        const char* what;
        std::function<void(Matrix3&)> apply;
        // The same operation as a full product: the plain form multiplies on the right and acts
        // after base, the Pre form multiplies on the left and acts before it.
        Matrix3 want;
    };
    const Case cases[] = {
        {"Translate", [&](Matrix3& m) { m.Translate(d); }, base * TransMatrix(d)},
        {"PreTranslate", [&](Matrix3& m) { m.PreTranslate(d); }, TransMatrix(d) * base},
        {"RotateX", [](Matrix3& m) { m.RotateX(0.3f); }, base * RotateXMatrix(0.3f)},
        {"RotateY", [](Matrix3& m) { m.RotateY(0.3f); }, base * RotateYMatrix(0.3f)},
        {"RotateZ", [](Matrix3& m) { m.RotateZ(0.3f); }, base * RotateZMatrix(0.3f)},
        {"PreRotateX", [](Matrix3& m) { m.PreRotateX(0.3f); }, RotateXMatrix(0.3f) * base},
        {"PreRotateY", [](Matrix3& m) { m.PreRotateY(0.3f); }, RotateYMatrix(0.3f) * base},
        {"PreRotateZ", [](Matrix3& m) { m.PreRotateZ(0.3f); }, RotateZMatrix(0.3f) * base},
        {"Scale with translation", [&](Matrix3& m) { m.Scale(s, TRUE); }, base * ScaleMatrix(s)},
        {"PreScale", [&](Matrix3& m) { m.PreScale(s); }, ScaleMatrix(s) * base},
    };
    for (const Case& c : cases) {
        Matrix3 m = base;
        c.apply(m);
        EXPECT_TRUE(matrixNear(m, c.want)) << c.what;
    }
    // Scale without the flag leaves the translation where it was.
    Matrix3 m = base;
    m.Scale(s);
    // Compared exactly, since without the flag the translation must not be touched at all.
    EXPECT_EQ(m.GetTrans(), base.GetTrans());
    // Scale works on columns: x of every row is multiplied by 2, y by 3 and z by 0.5.
    EXPECT_TRUE(pointNear(m[1], Point3(base[1].x * 2.0f, base[1].y * 3.0f, base[1].z * 0.5f)));
    m = base;
    // With TRUE the translation is multiplied component by component as well, (3, 1, -2) to (6, 3,
    // -1). The product ScaleMatrix(s) * base would leave it alone.
    m.PreScale(s, TRUE);
    EXPECT_TRUE(pointNear(m.GetTrans(), Point3(3.0f * 2.0f, 1.0f * 3.0f, -2.0f * 0.5f)));
}

TEST(Matrix3Test, PreRotateYTurnsLocalZOntoTheFirstRow) {
    // A frame with rows dir, U, W and base B: after PreRotateY(90 degrees) local Z runs along
    // dir from B.
    const Point3 dir = Point3(1.0f, 2.0f, 2.0f) / 3.0f;
    // Perpendicular to dir, since 1 * -2 + 2 * 1 + 2 * 0 = 0. The cross product below then
    // completes a right-handed frame of unit axes.
    const Point3 u = Normalize(Point3(-2.0f, 1.0f, 0.0f));
    const Point3 w = dir ^ u;
    const Point3 b(5.0f, 6.0f, 7.0f);
    Matrix3 m(dir, u, w, b);
    m.PreRotateY(HALF_PI);
    // The added turn takes (0, 0, 2) to (2, 0, 0) in the local frame, and the old matrix sends
    // that along its first row, dir. Local Y is the axis of the turn and still maps to u.
    EXPECT_TRUE(pointNear(Point3(0.0f, 0.0f, 2.0f) * m, b + dir * 2.0f));
    EXPECT_TRUE(pointNear(Point3(0.0f, 1.0f, 0.0f) * m, b + u));
}

TEST(Matrix3Test, NoScaleNoRotAndOrthogonalize) {
    const Point3 t(1.0f, 2.0f, 3.0f);
    Matrix3 m = ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)) * RotateZMatrix(0.8f) * TransMatrix(t);
    Matrix3 n = m;
    n.NoScale();
    EXPECT_TRUE(matrixNear(n, RotateZMatrix(0.8f) * TransMatrix(t)));
    n = m;
    n.NoRot();
    EXPECT_TRUE(matrixNear(n, ScaleMatrix(Point3(2.0f, 3.0f, 0.5f)) * TransMatrix(t)));

    Matrix3 z(FALSE);
    z.NoScale(); // zero axes stay zero
    // Dividing a zero axis by its length would give NaN, which does not compare equal, so this
    // check would fail.
    EXPECT_TRUE(z == Matrix3(FALSE));

    Matrix3 sheared(Point3(2.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f), Point3(0.3f, 0.4f, 3.0f),
                    t);
    sheared.Orthogonalize();
    EXPECT_TRUE(pointNear(sheared[0], Point3(2.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(sheared[0] % sheared[1], 0.0f, 1e-6f);
    EXPECT_NEAR(sheared[1] % sheared[2], 0.0f, 1e-6f);
    // Row 1 goes in as (1, 1, 0). Perpendicular to row 0 it must lose its x part, which alone
    // would leave length 1, so this shows that the old length sqrt(2) is restored.
    EXPECT_NEAR(sheared[1].Length(), std::sqrt(2.0f), 1e-6f);
    EXPECT_EQ(sheared.GetTrans(), t);
}

TEST(Matrix3Test, InverseRoundTrip) {
    // The factor -3 adds a mirror, and the last matrix has axes that are not at right angles, so
    // transposing and rescaling the rows would not be enough to invert it.
    const Matrix3 cases[] = {
        TransMatrix(Point3(4.0f, -5.0f, 6.0f)),
        skewRotation(0.3f, -1.1f, 2.0f) * TransMatrix(Point3(1.0f, 2.0f, 3.0f)),
        ScaleMatrix(Point3(2.0f, 0.25f, -3.0f)) * skewRotation(1.0f, 0.5f, -0.5f) *
            TransMatrix(Point3(-10.0f, 0.0f, 20.0f)),
        Matrix3(Point3(1.0f, 0.5f, 0.0f), Point3(0.0f, 1.0f, 0.7f), Point3(0.2f, 0.0f, 1.0f),
                Point3(3.0f, 3.0f, 3.0f)), // sheared
    };
    for (const Matrix3& m : cases) {
        EXPECT_TRUE(matrixNear(m * Inverse(m), Matrix3(), 1e-5f));
        EXPECT_TRUE(matrixNear(Inverse(m) * m, Matrix3(), 1e-5f));
        const Point3 p(0.5f, -7.0f, 2.0f);
        // Looser than above because the point passes through much larger coordinates on its way
        // out and back, where float steps are coarser.
        EXPECT_TRUE(pointNear((p * m) * Inverse(m), p, 1e-4f));
    }
    // A singular matrix has no inverse: it becomes the identity rather than infinities.
    Matrix3 flat = ScaleMatrix(Point3(1.0f, 0.0f, 1.0f)) * TransMatrix(Point3(1.0f, 2.0f, 3.0f));
    flat.Invert();
    // The translation (1, 2, 3) is dropped too, not just the axes.
    EXPECT_TRUE(flat == Matrix3());
    EXPECT_TRUE(flat.IsIdentity());
    // 2 * 3 * -1 = -6: the negative sign marks a mirrored matrix.
    EXPECT_FLOAT_EQ(ScaleMatrix(Point3(2.0f, 3.0f, -1.0f)).Determinant3x3(), -6.0f);
}

TEST(Matrix3Test, EqualityAndPoints) {
    Matrix3 a = RotateZMatrix(0.3f);
    Matrix3 b = a;
    EXPECT_TRUE(a == b);
    // A difference of 1e-7 separates the two comparisons: operator== is exact, while Equals has a
    // default tolerance above it. The explicit 1e-8 below is tighter than the difference, so it
    // must fail.
    b.Translate(Point3(1e-7f, 0.0f, 0.0f));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(b, 1e-8f));

    Matrix3 t = TransMatrix(Point3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Point3(1.0f, 1.0f, 1.0f) * t, Point3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(VectorTransform(t, Point3(1.0f, 1.0f, 1.0f)), Point3(1.0f, 1.0f, 1.0f));
    // A zero vector has no direction and must stay zero instead of turning into NaN.
    EXPECT_EQ(Point3(0.0f, 0.0f, 0.0f).Normalize(), Point3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(pointNear(Point3(0.0f, 3.0f, 4.0f).Normalize(), Point3(0.0f, 0.6f, 0.8f)));
}

} // namespace
