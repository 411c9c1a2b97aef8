// The envelope fit on a problem whose answer is known: targets made by the skin's own rule from
// two boxes, the fit started elsewhere.
#include "envelopefit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tendral::EnvelopeBox;
using tendral::EnvelopeProblem;

// Two boxes along z, the lower still, the upper bending about x at z = 2; a column of vertices
// around them, moved at each frame as the true boxes' weights blend the two motions.
struct BentColumn {
    std::vector<EnvelopeBox> truth;
    EnvelopeProblem problem;
    BentColumn() {
        EnvelopeBox lower, upper;
        lower.width = lower.length = 1.0f;
        lower.height = 2.0f;
        lower.falloff = 0.35f;
        lower.strength = 0.5f;
        upper = lower;
        upper.objectTM = TransMatrix(Point3(0.0f, 0.0f, 2.0f));
        upper.carrier = 1;
        truth = {lower, upper};
        problem.carriers = 2;
        problem.frames = 6;
        std::vector<Matrix3> bend;
        for (int f = 0; f < problem.frames; ++f)
            bend.push_back(TransMatrix(Point3(0.0f, 0.0f, -2.0f)) *
                           RotateXMatrix(0.25f * float(f)) * TransMatrix(Point3(0.0f, 0.0f, 2.0f)));
        for (float z = 0.1f; z < 4.0f; z += 0.2f)
            for (int side = 0; side < 4; ++side) {
                const float a = 1.5707963f * float(side);
                const Point3 p(0.4f * std::cos(a), 0.4f * std::sin(a), z);
                const std::vector<double> w = tendral::envelopeWeights(truth, p);
                problem.bind.push_back(p);
                for (int f = 0; f < problem.frames; ++f) problem.carried.push_back(p);
                for (int f = 0; f < problem.frames; ++f)
                    problem.carried.push_back(p * bend[size_t(f)]);
                for (int f = 0; f < problem.frames; ++f)
                    problem.target.push_back(p * float(w[0]) + (p * bend[size_t(f)]) * float(w[1]));
            }
    }
};

// Both measures: the error each reports is the one a fresh evaluation of its boxes gives, and it
// comes down to nearly nothing from a start far off.
TEST(EnvelopeFit, FindsTheBoxesThatMadeTheTargets) {
    const BentColumn column;
    std::vector<EnvelopeBox> start = column.truth;
    for (EnvelopeBox& b : start) {
        b.width *= 1.6f;
        b.falloff = 1.5f;
        b.strength = 1.5f;
    }
    for (bool squared : {true, false}) {
        SCOPED_TRACE(squared ? "squared" : "plain");
        const double before = tendral::envelopeError(start, column.problem, squared);
        std::vector<EnvelopeBox> fitted = start;
        const double after = tendral::fitEnvelopes(fitted, column.problem, squared);
        EXPECT_NEAR(after, tendral::envelopeError(fitted, column.problem, squared), 1e-9 * before);
        EXPECT_LT(after, 0.01 * before);
        // Refining by the other measure keeps the books as well and loses nothing by it.
        std::vector<EnvelopeBox> refined = fitted;
        const double other = tendral::envelopeError(fitted, column.problem, !squared);
        const double again = tendral::refineEnvelopes(refined, column.problem, !squared, 6, start);
        EXPECT_NEAR(again, tendral::envelopeError(refined, column.problem, !squared),
                    1e-9 * before);
        EXPECT_LE(again, other);
    }
}

} // namespace
