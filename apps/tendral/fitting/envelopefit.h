// Choosing each box's size, falloff and strength so that the skin moves the mesh as the asset's
// own skinning does. The skin's weights are predicted here from its envelope rule: a bone's
// influence on a point falls off as exp(-3.1 d / fd) with d the point's distance from the
// ellipsoid inscribed in the bone's box (along the ray from the box centre), grown by a margin
// of 0.13 x strength x the box's largest dimension D, and fd = falloff x D; it is capped at
// exp(12) inside and is 0 beyond 12/3.1 falloff distances; a vertex's influences are divided by
// their sum, and a vertex without any stays where it is.
//
// A box follows the joint that carries it rigidly, so a vertex's place at a frame is the weighted
// sum of where each carrier's motion takes it. The fitting scores settings by the mean (or mean
// squared) distance, over the vertices and some sample frames, between that and the asset's own
// skinning, and improves them by a coordinate descent over a few steps of each setting, box by
// box, from the best of a few settings shared by all. The squared distance favours spreading
// the error; the plain one sends a vertex wholly to one side where two parts' vertices share a
// place, which leaves fewer vertices far off.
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
    int carrier = 0; // index into EnvelopeProblem's carriers
};

// What the fitting matches: per vertex its bind position, where each carrier's motion takes it
// at each sample frame, and where the asset's skinning puts it then.
struct EnvelopeProblem {
    int carriers = 0;
    int frames = 0;
    // Added to a vertex's distance at every frame when no box reaches it: the skin would leave
    // it in place, which holds for a part that does not move but leaves the vertex out of every
    // bone (the glTF output, the person editing the weights).
    double unreached = 0.0;
    std::vector<Point3> bind;    // per vertex
    std::vector<Point3> carried; // [vertex][carrier][frame]
    std::vector<Point3> target;  // [vertex][frame]
    // Per vertex, the boxes that may weight it (the others are excluded for it), sorted; none
    // given: every box. A vertex that one box alone may weight follows that box wholly.
    std::vector<std::vector<int>> reach;
    const Point3& carriedAt(size_t v, int c, int f) const {
        return carried[(v * size_t(carriers) + size_t(c)) * size_t(frames) + size_t(f)];
    }
    const Point3& targetAt(size_t v, int f) const { return target[v * size_t(frames) + size_t(f)]; }
};

// The skin's weights of one point over the boxes (summing to 1, or all 0), only the boxes of
// reach taking part (none given: every box).
std::vector<double> envelopeWeights(const std::vector<EnvelopeBox>& boxes, const Point3& p,
                                    const std::vector<int>* reach = nullptr);

// The mean distance (squared: the mean squared distance) between the predicted and the target
// places, over vertices and frames.
double envelopeError(const std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem,
                     bool squared);
// Every predicted distance from the target, per vertex and frame.
std::vector<double> envelopeDistances(const std::vector<EnvelopeBox>& boxes,
                                      const EnvelopeProblem& problem);

// Improves the boxes' width, length, height, falloff and strength in place (carriers and
// transforms stay), lowering envelopeError. Returns the error reached.
double fitEnvelopes(std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem, bool squared,
                    int rounds = 12);
// Improves boxes already fitted (by the other measure, say) by the finer steps alone, sizes within
// a third and three times those of sized (the boxes before any fit). Returns the error reached.
double refineEnvelopes(std::vector<EnvelopeBox>& boxes, const EnvelopeProblem& problem,
                       bool squared, int rounds, const std::vector<EnvelopeBox>& sized);

} // namespace tendral
