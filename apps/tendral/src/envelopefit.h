// Choosing each box's size, falloff and strength so that the weights the skin will compute come
// close to the asset's own. The skin's weights are predicted here from its published envelope
// rule: a bone's influence on a point falls off as exp(-3.1 d / fd) with d the point's distance
// from the ellipsoid inscribed in the bone's box (along the ray from the box centre), grown by a
// margin of 0.13 x strength x the box's largest dimension D, and fd = falloff x D; it is capped at
// exp(12) inside and is 0 beyond 12/3.1 falloff distances; a vertex's influences are divided by
// their sum. The choice is a coordinate descent over a few steps of each setting, bone by bone,
// scoring the share of each vertex's weight that lands on the wrong joint.
#pragma once

#include "host/max.h"

#include <vector>

namespace tendral {

// One box as the fitting sees it: its object transform (the box object's space: x across by the
// width, y across by the length, z along the bone from 0 to the height) and its parameters.
struct EnvelopeBox {
    Matrix3 objectTM;
    float width = 1.0f, length = 1.0f, height = 1.0f;
    float falloff = 1.0f; // fraction ("Falloff, %" / 100)
    float strength = 1.0f;
    int carrier = 0; // the joint (any number) whose motion the box follows
};

// A vertex to weigh: its bind position and the asset's weights per carrier joint.
struct EnvelopeVertex {
    Point3 p;
    std::vector<std::pair<int, float>> target; // carrier joint, weight (summing to 1)
};

// The skin's weights of one point over the boxes (summing to 1, or all 0).
std::vector<double> envelopeWeights(const std::vector<EnvelopeBox>& boxes, const Point3& p);

// The mean over vertices of the weight put on the wrong carriers (half the absolute difference
// of the predicted and target shares per carrier): 0 is a perfect match, 1 all wrong.
double envelopeMismatch(const std::vector<EnvelopeBox>& boxes,
                        const std::vector<EnvelopeVertex>& vertices);

// Improves the boxes' width, length, height, falloff and strength in place (the carriers and
// transforms stay). Returns the mismatch reached.
double fitEnvelopes(std::vector<EnvelopeBox>& boxes, const std::vector<EnvelopeVertex>& vertices,
                    int rounds = 8);

} // namespace tendral
