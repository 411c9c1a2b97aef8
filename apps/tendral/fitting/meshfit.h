// What the mesh itself says about which bones should move which vertices, when no weights are
// known (a bare mesh bound blind) or to keep known ones on their own part of the body.
//
// - Home: each vertex's bone is the nearest bone segment that lies behind the surface there (on
//   the inner side of the vertex normal), so a hand resting on a thigh does not take the thigh's
//   skin, which faces away from it.
// - Pieces: faces joined over the edges they share (vertices at one place welded; where more
//   than two faces share an edge, as where two boxes touch, each face goes with the next one
//   about the edge through the solid behind it), or over a shared vertex. A separate piece of
//   mesh (a sword, an armour plate, a box limb whose corners touch the body's) is a piece of its
//   own. A piece that the segments of only one bone run through, or a loose piece (any but the
//   mesh's one largest) that those of a bone and its parent run through, is held whole by the
//   lower of them (a sword by the hand that holds it); no segment inside: by its vertices' home.
// - Reach: a bone may weight only the vertices of its own region and those within a limb's
//   radius of it over the surface of the same piece (a flood over the edges), never a vertex
//   across the body that its envelope happens to contain.
// - Geometric weights: what a rig of smooth joints would give, a ramp across each joint from a
//   limb's radius before it to a radius past it (and half and half where two limbs side by side
//   are equally near), as the target the envelopes are fitted to.
#pragma once

#include "host/max.h"

#include <array>
#include <utility>
#include <vector>

namespace tendral {

// A bone as the surface sees it at the bind pose: a segment from the joint that carries it (a) to
// the joint it spans to (b).
struct BoneSpan {
    Point3 a, b;
    int carrier = -1;       // the joint that carries it
    int carrierParent = -1; // that joint's parent joint
};

struct SurfaceMesh {
    std::vector<Point3> points;
    std::vector<std::array<int, 3>> faces;
};

// What the surface of one mesh gives, per vertex.
struct SurfaceReach {
    std::vector<int> home;   // the span whose region holds the vertex; -1: no span
    std::vector<bool> rigid; // in pieces held whole: by its home, or shared among the holders
                             // of the pieces whose faces it is a corner of (its reach)
    std::vector<std::vector<int>> reach; // the spans that may weight it (sorted; home among them)
    int pieces = 0;
    int rigidPieces = 0;
};

// Each vertex's home span (see above); -1 only when there are no spans.
std::vector<int> homeSpans(const SurfaceMesh& mesh, const std::vector<BoneSpan>& spans);

// Per span, the limb's radius around it: the median distance from the segment of the vertices
// whose home it is, over all meshes (0 for a span that is no vertex's home).
std::vector<float> spanRadii(const std::vector<const SurfaceMesh*>& meshes,
                             const std::vector<const std::vector<int>*>& homes,
                             const std::vector<BoneSpan>& spans);

// The largest piece of the meshes of one skeleton (its vertices) and how many pieces are that
// large: every other piece is loose, whichever mesh holds it.
struct LargestPiece {
    int size = 0;
    int count = 0;
};
LargestPiece largestPiece(const std::vector<const SurfaceMesh*>& meshes);

// Pieces, rigid pieces and the reach of every span over the surface. home: from homeSpans
// (rigid pieces' vertices get their piece's bone as home); largest: of all the skeleton's meshes
// (none: this mesh's own).
SurfaceReach surfaceReach(const SurfaceMesh& mesh, const std::vector<BoneSpan>& spans,
                          std::vector<int> home, const std::vector<float>& radius,
                          const LargestPiece* largest = nullptr);

// The geometric weights of each vertex: (span, weight) pairs summing to 1, within its reach.
std::vector<std::vector<std::pair<int, float>>> geometricWeights(const SurfaceMesh& mesh,
                                                                 const std::vector<BoneSpan>& spans,
                                                                 const SurfaceReach& reach,
                                                                 const std::vector<float>& radius);

} // namespace tendral
