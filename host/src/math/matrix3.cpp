// Row-vector 4x3 matrices (p' = p * M) and points. Every operation that changes a matrix ends
// by recomputing its identity flags from the values, so the flags can never claim more than
// the matrix holds.
#include "host/hostmath.h"

#include <cmath>

Point3 Point3::Normalize() const {
    float length = Length();
    if (length == 0.0f || !std::isfinite(length)) return Point3(0.0f, 0.0f, 0.0f);
    return *this / length;
}

namespace {

// How far rows of a rotation may stray from unit length and orthogonality (squared lengths
// and dot products) and still count as free of scale: float rounding of sines and cosines.
constexpr float ORTHONORMAL_TOLERANCE = 1e-5f;

Point3 multiply3x3(const Point3& row, const Point3 m[4]) {
    return m[0] * row.x + m[1] * row.y + m[2] * row.z;
}

} // namespace

Matrix3::Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3) {
    m[0] = r0, m[1] = r1, m[2] = r2, m[3] = r3;
    ValidateFlags();
}

Matrix3::Matrix3(const float (*fp)[3]) {
    for (int i = 0; i < 4; ++i) m[i] = Point3(fp[i][0], fp[i][1], fp[i][2]);
    ValidateFlags();
}

void Matrix3::ValidateFlags() {
    DWORD f = 0;
    if (m[3] == Point3(0.0f, 0.0f, 0.0f)) f |= POS_IDENT;
    // Rotation is identity when the axes keep their directions: a diagonal with positive
    // entries (a negative pair would be a half turn).
    bool diagonal = m[0].y == 0 && m[0].z == 0 && m[1].x == 0 && m[1].z == 0 && m[2].x == 0 &&
                    m[2].y == 0 && m[0].x > 0 && m[1].y > 0 && m[2].z > 0;
    if (diagonal) {
        f |= ROT_IDENT;
        if (m[0].x == 1 && m[1].y == 1 && m[2].z == 1) f |= SCL_IDENT;
    } else {
        // Scale is identity when the axes are orthonormal and right-handed (a mirror is a scale).
        bool orthonormal = true;
        for (int i = 0; i < 3 && orthonormal; ++i) {
            if (std::fabs(m[i].LengthSquared() - 1.0f) > ORTHONORMAL_TOLERANCE) orthonormal = false;
            if (std::fabs(m[i] % m[(i + 1) % 3]) > ORTHONORMAL_TOLERANCE) orthonormal = false;
        }
        if (orthonormal && Determinant3x3() > 0) f |= SCL_IDENT;
    }
    flags = f;
}

void Matrix3::SetRow(int i, const Point3& p) {
    m[i] = p;
    ValidateFlags();
}

void Matrix3::SetTrans(const Point3& p) {
    m[3] = p;
    ValidateFlags();
}

void Matrix3::SetTrans(int i, float v) {
    m[3][i] = v;
    ValidateFlags();
}

void Matrix3::IdentityMatrix() {
    m[0] = Point3(1.0f, 0.0f, 0.0f);
    m[1] = Point3(0.0f, 1.0f, 0.0f);
    m[2] = Point3(0.0f, 0.0f, 1.0f);
    m[3] = Point3(0.0f, 0.0f, 0.0f);
    flags = MAT_IDENT;
}

void Matrix3::Zero() {
    for (Point3& row : m) row = Point3(0.0f, 0.0f, 0.0f);
    ValidateFlags();
}

void Matrix3::NoTrans() {
    m[3] = Point3(0.0f, 0.0f, 0.0f);
    ValidateFlags();
}

void Matrix3::NoRot() {
    m[0] = Point3(m[0].Length(), 0.0f, 0.0f);
    m[1] = Point3(0.0f, m[1].Length(), 0.0f);
    m[2] = Point3(0.0f, 0.0f, m[2].Length());
    ValidateFlags();
}

void Matrix3::NoScale() {
    for (int i = 0; i < 3; ++i) m[i] = m[i].Normalize();
    ValidateFlags();
}

void Matrix3::Orthogonalize() {
    // Gram-Schmidt from the X axis, each axis keeping its length.
    float lengths[3] = {m[0].Length(), m[1].Length(), m[2].Length()};
    Point3 x = m[0].Normalize();
    Point3 y = (m[1] - x * (m[1] % x)).Normalize();
    Point3 z = (m[2] - x * (m[2] % x) - y * (m[2] % y)).Normalize();
    m[0] = x * lengths[0];
    m[1] = y * lengths[1];
    m[2] = z * lengths[2];
    ValidateFlags();
}

void Matrix3::Translate(const Point3& p) {
    m[3] += p;
    ValidateFlags();
}

void Matrix3::RotateX(float angle) {
    *this = *this * RotateXMatrix(angle);
}
void Matrix3::RotateY(float angle) {
    *this = *this * RotateYMatrix(angle);
}
void Matrix3::RotateZ(float angle) {
    *this = *this * RotateZMatrix(angle);
}

void Matrix3::Scale(const Point3& s, BOOL trans) {
    for (int i = 0; i < 3; ++i) m[i] = Point3(m[i].x * s.x, m[i].y * s.y, m[i].z * s.z);
    if (trans) m[3] = Point3(m[3].x * s.x, m[3].y * s.y, m[3].z * s.z);
    ValidateFlags();
}

void Matrix3::PreTranslate(const Point3& p) {
    m[3] += multiply3x3(p, m);
    ValidateFlags();
}

void Matrix3::PreRotateX(float angle) {
    *this = RotateXMatrix(angle) * *this;
}
void Matrix3::PreRotateY(float angle) {
    *this = RotateYMatrix(angle) * *this;
}
void Matrix3::PreRotateZ(float angle) {
    *this = RotateZMatrix(angle) * *this;
}

void Matrix3::PreScale(const Point3& s, BOOL trans) {
    for (int i = 0; i < 3; ++i) m[i] *= s[i];
    if (trans) m[3] = Point3(m[3].x * s.x, m[3].y * s.y, m[3].z * s.z);
    ValidateFlags();
}

void Matrix3::SetRotate(const Quat& q) {
    q.MakeMatrix(*this);
}
void Matrix3::SetRotateX(float angle) {
    *this = RotateXMatrix(angle);
}
void Matrix3::SetRotateY(float angle) {
    *this = RotateYMatrix(angle);
}
void Matrix3::SetRotateZ(float angle) {
    *this = RotateZMatrix(angle);
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
    Matrix3 r(multiply3x3(m[0], b.m), multiply3x3(m[1], b.m), multiply3x3(m[2], b.m),
              multiply3x3(m[3], b.m) + b.m[3]);
    return r;
}

bool Matrix3::operator==(const Matrix3& b) const {
    for (int i = 0; i < 4; ++i)
        if (m[i] != b.m[i]) return false;
    return true;
}

bool Matrix3::Equals(const Matrix3& b, float epsilon) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(m[i][j] - b.m[i][j]) > epsilon) return false;
    return true;
}

float Matrix3::Determinant3x3() const {
    return m[0] % (m[1] ^ m[2]);
}

void Matrix3::Invert() {
    // Cofactors in double; a singular matrix (or one whose inverse overflows float) becomes
    // the identity rather than a matrix of infinities.
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m[i][j];
    double inv[3][3];
    inv[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    inv[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    inv[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    inv[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    inv[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    inv[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    inv[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    inv[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    inv[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    double det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
    if (det == 0.0 || !std::isfinite(det)) {
        IdentityMatrix();
        return;
    }
    float r[4][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = float(inv[i][j] / det);
    // Translation: -t * inverse(3x3).
    for (int j = 0; j < 3; ++j)
        r[3][j] = float(-(m[3].x * (inv[0][j] / det) + m[3].y * (inv[1][j] / det) +
                          m[3].z * (inv[2][j] / det)));
    for (const auto& row : r)
        for (float v : row)
            if (!std::isfinite(v)) {
                IdentityMatrix();
                return;
            }
    *this = Matrix3(r);
}

Matrix3 Inverse(const Matrix3& m) {
    Matrix3 r = m;
    r.Invert();
    return r;
}

Point3 operator*(const Point3& p, const Matrix3& m) {
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
}

Point3 VectorTransform(const Matrix3& m, const Point3& v) {
    return m[0] * v.x + m[1] * v.y + m[2] * v.z;
}

Matrix3 TransMatrix(const Point3& p) {
    Matrix3 r;
    r.SetTrans(p);
    return r;
}

Matrix3 ScaleMatrix(const Point3& s) {
    return Matrix3(Point3(s.x, 0.0f, 0.0f), Point3(0.0f, s.y, 0.0f), Point3(0.0f, 0.0f, s.z),
                   Point3(0.0f, 0.0f, 0.0f));
}

// Right-handed rotations: looking down the axis toward the origin, positive angles turn
// counter-clockwise (RotateZ takes X toward Y, RotateX takes Y toward Z, RotateY Z toward X).
Matrix3 RotateXMatrix(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix3(Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, c, s), Point3(0.0f, -s, c),
                   Point3(0.0f, 0.0f, 0.0f));
}

Matrix3 RotateYMatrix(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix3(Point3(c, 0.0f, -s), Point3(0.0f, 1.0f, 0.0f), Point3(s, 0.0f, c),
                   Point3(0.0f, 0.0f, 0.0f));
}

Matrix3 RotateZMatrix(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix3(Point3(c, s, 0.0f), Point3(-s, c, 0.0f), Point3(0.0f, 0.0f, 1.0f),
                   Point3(0.0f, 0.0f, 0.0f));
}
