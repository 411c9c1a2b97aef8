// Comparisons shared by the host math tests.
#pragma once

#include "host/hostmath.h"

#include <gtest/gtest.h>

#include <cmath>

// Goes through the three axis rows and the translation row and reports the first element that is
// off by more than eps. The condition is written as !(difference <= eps) because comparisons with
// NaN are false, so a NaN element counts as a mismatch.
inline ::testing::AssertionResult matrixNear(const Matrix3& got, const Matrix3& want,
                                             float eps = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(got[i][j] - want[i][j]) <= eps))
                return ::testing::AssertionFailure() << "row " << i << " column " << j << ": "
                                                     << got[i][j] << " vs " << want[i][j];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult pointNear(const Point3& got, const Point3& want,
                                            float eps = 1e-5f) {
    for (int j = 0; j < 3; ++j)
        if (!(std::fabs(got[j] - want[j]) <= eps))
            return ::testing::AssertionFailure()
                   << "(" << got.x << ", " << got.y << ", " << got.z << ") vs (" << want.x << ", "
                   << want.y << ", " << want.z << ")";
    return ::testing::AssertionSuccess();
}

// Swaps rows and columns of the axes and sets the translation to zero. For a pure rotation the
// result is also its inverse.
inline Matrix3 transposed3x3(const Matrix3& m) {
    return Matrix3(Point3(m[0].x, m[1].x, m[2].x), Point3(m[0].y, m[1].y, m[2].y),
                   Point3(m[0].z, m[1].z, m[2].z), Point3(0.0f, 0.0f, 0.0f));
}

// A rotation about a skew axis.
inline Matrix3 skewRotation(float a, float b, float c) {
    // With row vectors the turn about X comes first, then Y, then Z.
    return RotateXMatrix(a) * RotateYMatrix(b) * RotateZMatrix(c);
}
