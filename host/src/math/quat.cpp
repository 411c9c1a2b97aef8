// Unit quaternions (x, y, z, w) = (axis * sin(angle / 2), cos(angle / 2)) for right-handed
// rotations, matching RotateXMatrix and friends: QFromAngAxis(a, X axis) makes the same matrix
// as RotateXMatrix(a). Matrices are row-vector (p' = p * M).
#include "host/hostmath.h"

#include <algorithm>
#include <cmath>

namespace {

// Hamilton product a * b: the rotation b followed by a.
Quat hamilton(const Quat& a, const Quat& b) {
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

} // namespace

Quat::Quat(const Matrix3& mat) {
    // Shepperd's method on the rotation's column form C = transpose of the row form, taking
    // the largest of w, x, y, z first for accuracy.
    double c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c[i][j] = mat[j][i];
    double trace = c[0][0] + c[1][1] + c[2][2];
    double qx, qy, qz, qw;
    if (trace > 0) {
        double s = std::sqrt(trace + 1.0) * 2.0; // 4w
        qw = 0.25 * s;
        qx = (c[2][1] - c[1][2]) / s;
        qy = (c[0][2] - c[2][0]) / s;
        qz = (c[1][0] - c[0][1]) / s;
    } else if (c[0][0] > c[1][1] && c[0][0] > c[2][2]) {
        double s = std::sqrt(std::max(0.0, 1.0 + c[0][0] - c[1][1] - c[2][2])) * 2.0; // 4x
        qw = (c[2][1] - c[1][2]) / s;
        qx = 0.25 * s;
        qy = (c[0][1] + c[1][0]) / s;
        qz = (c[0][2] + c[2][0]) / s;
    } else if (c[1][1] > c[2][2]) {
        double s = std::sqrt(std::max(0.0, 1.0 + c[1][1] - c[0][0] - c[2][2])) * 2.0; // 4y
        qw = (c[0][2] - c[2][0]) / s;
        qx = (c[0][1] + c[1][0]) / s;
        qy = 0.25 * s;
        qz = (c[1][2] + c[2][1]) / s;
    } else {
        double s = std::sqrt(std::max(0.0, 1.0 + c[2][2] - c[0][0] - c[1][1])) * 2.0; // 4z
        qw = (c[1][0] - c[0][1]) / s;
        qx = (c[0][2] + c[2][0]) / s;
        qy = (c[1][2] + c[2][1]) / s;
        qz = 0.25 * s;
    }
    if (!std::isfinite(qx + qy + qz + qw)) { // a zero or broken matrix
        Identity();
        return;
    }
    x = float(qx), y = float(qy), z = float(qz), w = float(qw);
    Normalize();
}

void Quat::Normalize() {
    float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length == 0.0f || !std::isfinite(length)) {
        Identity();
        return;
    }
    x /= length, y /= length, z /= length, w /= length;
}

Quat Quat::Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n == 0.0f) return Quat();
    return Quat(-x / n, -y / n, -z / n, w / n);
}

void Quat::MakeMatrix(Matrix3& mat) const {
    Quat q = *this;
    q.Normalize();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    mat =
        Matrix3(Point3(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)),
                Point3(2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)),
                Point3(2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)), Point3(0.0f, 0.0f, 0.0f));
}

Quat Quat::operator*(const Quat& q) const {
    return hamilton(q, *this);
}

Quat QFromAngAxis(float angle, const Point3& axis) {
    Point3 n = axis.Normalize();
    if (n == Point3(0.0f, 0.0f, 0.0f)) return Quat();
    float s = std::sin(angle * 0.5f);
    return Quat(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

void AngAxisFromQ(const Quat& q, float* angle, Point3& axis) {
    Quat u = q;
    u.Normalize();
    if (u.w < 0) u = Quat(-u.x, -u.y, -u.z, -u.w); // the same rotation, angle within 0..pi
    float s = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    if (s == 0.0f) {
        *angle = 0.0f;
        axis = Point3(1.0f, 0.0f, 0.0f);
        return;
    }
    *angle = 2.0f * std::atan2(s, u.w);
    axis = Point3(u.x / s, u.y / s, u.z / s);
}

float QDot(const Quat& a, const Quat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    Quat p = a, q = b;
    p.Normalize();
    q.Normalize();
    double cosine = QDot(p, q);
    if (cosine < 0) { // q and -q are the same rotation: take the shorter way round
        q = Quat(-q.x, -q.y, -q.z, -q.w);
        cosine = -cosine;
    }
    double wa, wb;
    if (cosine > 0.9995) { // nearly equal: linear blend avoids dividing by a tiny sine
        wa = 1.0 - t;
        wb = t;
    } else {
        double theta = std::acos(std::min(cosine, 1.0));
        double sine = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / sine;
        wb = std::sin(t * theta) / sine;
    }
    Quat r(float(wa * p.x + wb * q.x), float(wa * p.y + wb * q.y), float(wa * p.z + wb * q.z),
           float(wa * p.w + wb * q.w));
    r.Normalize();
    return r;
}
