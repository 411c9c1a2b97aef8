// Affine decomposition. The 3x3 part is split by a polar decomposition computed from the
// symmetric eigenproblem of M * M^T (cyclic Jacobi in double): with V its eigenvectors,
// the images v_i * M are orthogonal with lengths k_i; normalising them (the largest first,
// completing the frame by cross products where a factor is zero) gives the rotation, and a
// negative determinant is carried as a sign on the rotation.
#include "polar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hostmath {
namespace {

double dot3(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool normalize3(double v[3]) {
    double length = std::sqrt(dot3(v, v));
    if (!(length > 0) || !std::isfinite(length)) return false;
    for (int i = 0; i < 3; ++i) v[i] /= length;
    return true;
}

// Eigenvectors of the symmetric a as the rows of vectors (a is destroyed).
void jacobiEigen(double a[3][3], double vectors[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) vectors[i][j] = (i == j) ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (off <= 1e-30 * diag || off == 0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // a = J^T a J with the rotation J in the p-q plane.
                for (int k = 0; k < 3; ++k) {
                    double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    double vp = vectors[p][k], vq = vectors[q][k];
                    vectors[p][k] = c * vp - s * vq;
                    vectors[q][k] = s * vp + c * vq;
                }
            }
        }
    }
}

} // namespace

void polarDecompose(const Matrix3& m, PolarParts& out) {
    double rows[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[i][j] = m[i][j];
    double gram[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) gram[i][j] = dot3(rows[i], rows[j]);
    double v[3][3];
    jacobiEigen(gram, v);
    double handed[3];
    cross3(v[0], v[1], handed);
    if (dot3(handed, v[2]) < 0)
        for (double& c : v[2]) c = -c;

    // b_i = v_i * M: orthogonal images of the stretch axes.
    double b[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b[i][j] = v[i][0] * rows[0][j] + v[i][1] * rows[1][j] + v[i][2] * rows[2][j];
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return dot3(b[x], b[x]) > dot3(b[y], b[y]); });
    const int i0 = order[0], i1 = order[1], i2 = order[2];

    double u[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) u[i][j] = v[i][j]; // a zero matrix: no rotation
    double k[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) u[i0][j] = b[i0][j];
    if (normalize3(u[i0])) {
        k[i0] = dot3(u[i0], b[i0]);
        double along = dot3(b[i1], u[i0]);
        for (int j = 0; j < 3; ++j) u[i1][j] = b[i1][j] - along * u[i0][j];
        double scale = std::sqrt(dot3(b[i0], b[i0]));
        if (std::sqrt(dot3(u[i1], u[i1])) <= 1e-12 * scale || !normalize3(u[i1])) {
            // Rank one: any direction perpendicular to the first will do.
            int least = 0;
            for (int j = 1; j < 3; ++j)
                if (std::fabs(u[i0][j]) < std::fabs(u[i0][least])) least = j;
            double e[3] = {0, 0, 0};
            e[least] = 1;
            cross3(u[i0], e, u[i1]);
            normalize3(u[i1]);
        }
        k[i1] = std::max(0.0, dot3(u[i1], b[i1]));
        cross3(u[i0], u[i1], u[i2]);
        cross3(u[0], u[1], handed);
        if (dot3(handed, u[2]) < 0)
            for (double& c : u[i2]) c = -c;
        k[i2] = dot3(u[i2], b[i2]);
    }
    double sign = 1;
    if (k[i2] < 0) {
        // Mirror: the determinant is negative. The orthogonal factor Q = V^T F U' (F flips
        // the smallest axis) has determinant -1, so the rotation is -Q.
        sign = -1;
        k[i2] = -k[i2];
        for (double& c : u[i2]) c = -c;
    }
    // Row-form orthogonal factor: Q = V^T * Urows, i.e. Q[r][c] = sum_i v[i][r] * u[i][c].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.rotation[r][c] = sign * (v[0][r] * u[0][c] + v[1][r] * u[1][c] + v[2][r] * u[2][c]);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.axes[i][j] = v[i][j];
        out.k[i] = k[i];
    }
    out.sign = sign;
}

} // namespace hostmath

namespace {

Matrix3 matrixFromRows(const double r[3][3]) {
    return Matrix3(Point3(r[0][0], r[0][1], r[0][2]), Point3(r[1][0], r[1][1], r[1][2]),
                   Point3(r[2][0], r[2][1], r[2][2]), Point3(0.0f, 0.0f, 0.0f));
}

// U^T * diag(s) * U for the row-form rotation U of q.
Matrix3 stretchMatrix(const Point3& s, const Quat& q) {
    Matrix3 u;
    q.MakeMatrix(u);
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = double(u[0][i]) * s.x * u[0][j] + double(u[1][i]) * s.y * u[1][j] +
                      double(u[2][i]) * s.z * u[2][j];
    return matrixFromRows(r);
}

} // namespace

void decomp_affine(const Matrix3& A, AffineParts* parts) {
    hostmath::PolarParts polar;
    hostmath::polarDecompose(A, polar);
    parts->t = A.GetTrans();
    parts->q = Quat(matrixFromRows(polar.rotation));
    parts->u = Quat(matrixFromRows(polar.axes));
    parts->k = Point3(polar.k[0], polar.k[1], polar.k[2]);
    parts->f = float(polar.sign);
}

void comp_affine(const AffineParts& parts, Matrix3& out) {
    Matrix3 rotation;
    parts.q.MakeMatrix(rotation);
    out = stretchMatrix(parts.k * parts.f, parts.u) * rotation;
    out.SetTrans(parts.t);
}

void ApplyScaling(Matrix3& m, const ScaleValue& v) {
    m = m * stretchMatrix(v.s, v.q);
}
