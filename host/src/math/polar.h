// Polar decomposition of a matrix's 3x3 part, shared by the affine decomposition and the
// Euler angles. Internal to the host's math.
#pragma once

#include "host/hostmath.h"

namespace hostmath {

// In row form (p' = p * M): M3x3 = stretch * (sign * rotation), with
//   stretch  = U^T * diag(k) * U, symmetric with k >= 0 (U's rows are the stretch axes),
//   rotation a proper rotation (determinant +1), sign = +1 or -1 (the determinant's sign).
// Every matrix decomposes, singular ones included (a zero stretch factor then takes sign +1).
struct PolarParts {
    double rotation[3][3]; // row form
    double axes[3][3];     // U: row i is stretch axis i (a proper rotation)
    double k[3];
    double sign;
};
void polarDecompose(const Matrix3& m, PolarParts& out);

} // namespace hostmath
