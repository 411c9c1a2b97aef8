// Euler angles for the nine order codes. "XYZ" turns about X first, then Y, then Z, so the
// row-form matrix is RotateX(a0) * RotateY(a1) * RotateZ(a2). Every order is reduced to XYZ
// (or XYX for the proper orders) by renaming the axes: a renaming that is an odd permutation
// mirrors the frame and reverses the angles.
#include "polar.h"

#include <cmath>

namespace {

struct Order {
    int axis[3]; // first, second, third rotation axis (0 = X)
    bool proper; // first axis repeated last
    bool odd;    // (first, second, remaining) is an odd permutation of (X, Y, Z)
};

constexpr Order ORDERS[9] = {
    {{0, 1, 2}, false, false}, // XYZ
    {{0, 2, 1}, false, true},  // XZY
    {{1, 2, 0}, false, false}, // YZX
    {{1, 0, 2}, false, true},  // YXZ
    {{2, 0, 1}, false, false}, // ZXY
    {{2, 1, 0}, false, true},  // ZYX
    {{0, 1, 0}, true, false},  // XYX
    {{1, 2, 1}, true, false},  // YZY
    {{2, 0, 2}, true, false},  // ZXZ
};

const Order& orderOf(int type) {
    return ORDERS[(type >= 0 && type < 9) ? type : 0];
}

// Below this the middle rotation is taken as a gimbal lock: the first and last axes line up.
constexpr double GIMBAL_LIMIT = 1e-6;

typedef double Mat[3][3];

// Column-form (p' = R * p) right-handed rotation about an axis.
void axisRotation(int axis, double angle, Mat r) {
    double c = std::cos(angle), s = std::sin(angle);
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = (i == j) ? 1.0 : 0.0;
    r[a][a] = c, r[a][b] = -s;
    r[b][a] = s, r[b][b] = c;
}

// out = transpose(r) * m
void transposeTimes(const Mat r, const Mat m, Mat out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = r[0][i] * m[0][j] + r[1][i] * m[1][j] + r[2][i] * m[2][j];
}

} // namespace

void MatrixToEuler(const Matrix3& mat, float* ang, int type, BOOL /*flag*/) {
    const Order& order = orderOf(type);
    hostmath::PolarParts polar;
    hostmath::polarDecompose(mat, polar);

    // Column form of the rotation with the axes renamed so that the first axis is X and the
    // second Y: c[r][s] = C[perm r][perm s].
    int perm[3] = {order.axis[0], order.axis[1], 3 - order.axis[0] - order.axis[1]};
    Mat c;
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) c[r][s] = polar.rotation[perm[s]][perm[r]];

    // C = R_last(a2) * R_y(a1) * R_x(a0). The last angle comes from the column of X, the
    // middle from its tilt; the first from what is left once those two are undone, so that
    // the three always rebuild the rotation.
    double a0, a1, a2;
    int last = order.proper ? 0 : 2;
    Mat rLast, rMid, partial, rest;
    if (order.proper) {
        double tilt = std::sqrt(c[1][0] * c[1][0] + c[2][0] * c[2][0]);
        a2 = tilt < GIMBAL_LIMIT ? 0.0 : std::atan2(c[1][0], -c[2][0]);
        a1 = std::atan2(tilt, c[0][0]);
    } else {
        double tilt = std::sqrt(c[0][0] * c[0][0] + c[1][0] * c[1][0]);
        a2 = tilt < GIMBAL_LIMIT ? 0.0 : std::atan2(c[1][0], c[0][0]);
        a1 = std::atan2(-c[2][0], tilt);
    }
    axisRotation(last, a2, rLast);
    axisRotation(1, a1, rMid);
    transposeTimes(rLast, c, partial);
    transposeTimes(rMid, partial, rest);
    a0 = std::atan2(rest[2][1], rest[1][1]);

    double s = order.odd ? -1.0 : 1.0;
    ang[0] = float(s * a0);
    ang[1] = float(s * a1);
    ang[2] = float(s * a2);
}

void EulerToMatrix(const float* ang, Matrix3& mat, int type) {
    static Matrix3 (*const ROTATE[3])(float) = {RotateXMatrix, RotateYMatrix, RotateZMatrix};
    const Order& order = orderOf(type);
    int third = order.proper ? order.axis[0] : order.axis[2];
    mat = ROTATE[order.axis[0]](ang[0]) * ROTATE[order.axis[1]](ang[1]) * ROTATE[third](ang[2]);
}
