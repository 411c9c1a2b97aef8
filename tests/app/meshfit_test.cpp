// The surface analysis on small hand-made meshes: a loose piece held by one bone, a hand resting
// by a thigh, box limbs whose faces lie on the body's.
#include "meshfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using tendral::BoneSpan;
using tendral::SurfaceMesh;
using tendral::SurfaceReach;

Point3 P(float x, float y, float z) {
    return Point3(x, y, z);
}

BoneSpan span(Point3 a, Point3 b, int carrier, int parent) {
    BoneSpan s{a, b};
    s.carrier = carrier;
    s.carrierParent = parent;
    return s;
}

// An axis-aligned box as separate faces (four vertices each, two triangles, outward), as box
// characters are built.
void addBox(SurfaceMesh& m, Point3 lo, Point3 hi) {
    const auto quad = [&](Point3 a, Point3 b, Point3 c, Point3 d) {
        const int n = int(m.points.size());
        m.points.insert(m.points.end(), {a, b, c, d});
        m.faces.push_back({n, n + 1, n + 2});
        m.faces.push_back({n, n + 2, n + 3});
    };
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}); // +z
    quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}); // -z
    quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}); // +x
    quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}); // -x
    quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}); // +y
    quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}); // -y
}

// A closed-round tube of 8 sides along a path in the z = 0 plane (no caps).
SurfaceMesh tube(const std::vector<Point3>& path, float radius) {
    SurfaceMesh m;
    constexpr int SIDES = 8;
    for (size_t i = 0; i < path.size(); ++i) {
        Point3 along = path[std::min(i + 1, path.size() - 1)] - path[i > 0 ? i - 1 : 0];
        along = along * (1.0f / Length(along));
        const Point3 z(0.0f, 0.0f, 1.0f), across = CrossProd(along, z);
        for (int s = 0; s < SIDES; ++s) {
            const float a = 6.2831853f * float(s) / SIDES;
            m.points.push_back(path[i] + (across * std::cos(a) + z * std::sin(a)) * radius);
        }
        if (i == 0) continue;
        const int r0 = int(i - 1) * SIDES, r1 = int(i) * SIDES;
        for (int s = 0; s < SIDES; ++s) {
            const int t = (s + 1) % SIDES;
            m.faces.push_back({r0 + s, r1 + s, r1 + t});
            m.faces.push_back({r0 + s, r1 + t, r0 + t});
        }
    }
    // Outward faces: flip all when the first points inward.
    const auto& f = m.faces[0];
    const Point3 n = CrossProd(m.points[size_t(f[1])] - m.points[size_t(f[0])],
                               m.points[size_t(f[2])] - m.points[size_t(f[0])]);
    if (DotProd(n, m.points[size_t(f[0])] - path[0]) < 0.0f)
        for (auto& face : m.faces) std::swap(face[1], face[2]);
    return m;
}

SurfaceReach analyse(const SurfaceMesh& m, const std::vector<BoneSpan>& spans) {
    std::vector<int> home = tendral::homeSpans(m, spans);
    const std::vector<float> radius = tendral::spanRadii({&m}, {&home}, spans);
    return tendral::surfaceReach(m, spans, home, radius);
}

bool reaches(const SurfaceReach& r, size_t v, int k) {
    return std::find(r.reach[v].begin(), r.reach[v].end(), k) != r.reach[v].end();
}

// A sword beside the hand: its own piece, held whole by the hand's bone although the forearm's
// segment runs into it as well; the body it hangs beside is weighted normally.
TEST(MeshFit, ALoosePieceGoesWholeToTheBoneThatHoldsIt) {
    const std::vector<BoneSpan> spans = {span(P(0, 0, 0), P(0, 1, 0), 0, -1),    // upper arm
                                         span(P(0, 1, 0), P(0, 2, 0), 1, 0),     // forearm
                                         span(P(0, 2, 0), P(0, 2.4f, 0), 2, 1)}; // hand
    SurfaceMesh m =
        tube({P(0, -0.1f, 0), P(0, 0.5f, 0), P(0, 1, 0), P(0, 1.5f, 0), P(0, 2.5f, 0)}, 0.2f);
    const size_t body = m.points.size();
    addBox(m, P(-0.05f, 1.9f, -0.6f), P(0.05f, 2.45f, 0.6f)); // grip through wrist and hand
    const SurfaceReach r = analyse(m, spans);
    EXPECT_EQ(r.pieces, 2);
    for (size_t v = body; v < m.points.size(); ++v) {
        EXPECT_TRUE(r.rigid[v]) << v;
        EXPECT_EQ(r.home[v], 2) << v;
        EXPECT_EQ(r.reach[v], std::vector<int>{2}) << v;
    }
    for (size_t v = 0; v < body; ++v) EXPECT_FALSE(r.rigid[v]) << v;
}

// An eyeball in the head, turned by a bone whose link runs from its pivot out through it: the
// eyeball goes whole to that bone, and the head around it stays the head's.
TEST(MeshFit, AnEyeBoneKeepsToItsEyeball) {
    const std::vector<BoneSpan> spans = {span(P(0, 0, 0), P(0, 2, 0), 0, -1),       // head
                                         span(P(0, 1, 0.1f), P(0, 1, 0.9f), 1, 0)}; // eye
    std::vector<Point3> path;
    for (float y = 0.0f; y <= 2.01f; y += 0.1f) path.push_back(P(0, y, 0));
    SurfaceMesh m = tube(path, 0.5f);
    const size_t head = m.points.size();
    addBox(m, P(-0.1f, 0.9f, 0.4f), P(0.1f, 1.1f, 0.6f));
    const SurfaceReach r = analyse(m, spans);
    for (size_t v = 0; v < m.points.size(); ++v) {
        if (v < head) {
            EXPECT_EQ(r.home[v], 0) << v;
            EXPECT_FALSE(reaches(r, v, 1)) << "the eye's bone reaches head vertex " << v;
        } else {
            EXPECT_TRUE(r.rigid[v]) << v;
            EXPECT_EQ(r.reach[v], std::vector<int>{1}) << v;
        }
    }
}

// An arm hanging down beside the thigh, both tubes of one mesh joined over the shoulder: the
// thigh's side that faces the hand is the thigh's, and the hand's bone does not reach it.
TEST(MeshFit, AHandRestingByTheThighKeepsOffIt) {
    const std::vector<BoneSpan> spans = {
        span(P(0, 0, 0), P(0, 2, 0), 0, -1),          // thigh and trunk
        span(P(0, 2, 0), P(0.7f, 2, 0), 0, -1),       // shoulder link
        span(P(0.7f, 2, 0), P(0.7f, 1, 0), 1, 0),     // upper arm
        span(P(0.7f, 1, 0), P(0.7f, 0.2f, 0), 2, 1)}; // forearm and hand
    std::vector<Point3> path;
    for (float y = 0.0f; y <= 2.0f; y += 0.1f) path.push_back(P(0, y, 0));
    for (float x = 0.1f; x <= 0.61f; x += 0.1f) path.push_back(P(x, 2.0f, 0));
    for (float y = 2.0f; y >= 0.2f; y -= 0.1f) path.push_back(P(0.7f, y, 0));
    const SurfaceMesh m = tube(path, 0.25f); // 0.2 apart where the hand hangs by the thigh
    const SurfaceReach r = analyse(m, spans);
    int facing = 0;
    for (size_t v = 0; v < m.points.size(); ++v) {
        const Point3& p = m.points[v];
        if (p.y > 1.0f || p.x < 0.2f || p.x > 0.3f) continue; // the thigh's side facing the hand
        ++facing;
        EXPECT_EQ(r.home[v], 0) << v;
        EXPECT_FALSE(reaches(r, v, 3)) << "the hand's bone reaches thigh vertex " << v;
        EXPECT_FALSE(reaches(r, v, 2)) << "the arm's bone reaches thigh vertex " << v;
    }
    EXPECT_GT(facing, 0);
}

// The same mesh with the vertices at one place shared by index, as an OBJ writer keeps them: a
// vertex that is a corner of both boxes is then shared by both bones.
SurfaceMesh sharedByIndex(const SurfaceMesh& m) {
    SurfaceMesh out;
    std::vector<int> index;
    for (const Point3& p : m.points) {
        size_t i = 0;
        while (i < out.points.size() && Length(out.points[i] - p) > 1e-6f) ++i;
        if (i == out.points.size()) out.points.push_back(p);
        index.push_back(int(i));
    }
    for (auto f : m.faces) {
        for (int& c : f) c = index[size_t(c)];
        out.faces.push_back(f);
    }
    return out;
}

// A foot whose link runs on past its end, under the hand hanging above it: the hand's end is
// the hand's, not the foot's, whose link is nearer it only beyond the foot.
TEST(MeshFit, ALinkPastItsPartKeepsOffThePartItPointsAt) {
    const std::vector<BoneSpan> spans = {
        span(P(0, 0, 0), P(0, 2, 0), 0, -1),    // trunk
        span(P(0, 2, 0), P(3, 2, 0), 0, -1),    // shoulder link
        span(P(3, 2, 0), P(3, 1.2f, 0), 1, 0),  // arm, ending above the hand's end
        span(P(0, 0, 0), P(3.5f, 0, 0), 2, 0)}; // foot, its tip past the foot's end
    std::vector<Point3> path;
    for (float x = 2.0f; x > 0.05f; x -= 0.1f) path.push_back(P(x, 0, 0));
    for (float y = 0.0f; y <= 2.0f; y += 0.1f) path.push_back(P(0, y, 0));
    for (float x = 0.1f; x <= 3.01f; x += 0.1f) path.push_back(P(x, 2, 0));
    for (float y = 1.9f; y >= 0.49f; y -= 0.1f) path.push_back(P(3, y, 0));
    const SurfaceMesh m = tube(path, 0.25f);
    const SurfaceReach r = analyse(m, spans);
    int handEnd = 0;
    for (size_t v = 0; v < m.points.size(); ++v) {
        if (m.points[v].x < 2.5f || m.points[v].y > 0.8f) continue;
        ++handEnd;
        EXPECT_EQ(r.home[v], 2) << "hand vertex " << v << " at height " << m.points[v].y;
    }
    EXPECT_GT(handEnd, 0);
}

// A box arm whose inner face lies on the body's side face, corners on the body's corners: two
// pieces, the arm held whole by the arm's bone (not by the body's link into the shoulder that
// runs into it), the body by the body's; so too when the corners are shared by index.
TEST(MeshFit, BoxLimbsMeetingTheBodyAtTheirCornersStayApart) {
    const std::vector<BoneSpan> spans = {
        span(P(0, 0, 0), P(0, 2, 0), 0, -1),             // body
        span(P(0, 0, 0), P(1.5f, 1.8f, 0), 0, -1),       // the body's link to the shoulder
        span(P(1.5f, 1.8f, 0), P(1.5f, 0.2f, 0), 1, 0)}; // arm
    SurfaceMesh separate;
    addBox(separate, P(-1, 0, -0.5f), P(1, 2, 0.5f));
    addBox(separate, P(1, 0, -0.5f), P(2, 2, 0.5f));
    for (const SurfaceMesh& m : {separate, sharedByIndex(separate)}) {
        const SurfaceReach r = analyse(m, spans);
        EXPECT_EQ(r.pieces, 2);
        EXPECT_EQ(r.rigidPieces, 2);
        const bool shared = m.points.size() < separate.points.size();
        SCOPED_TRACE(shared ? "shared" : "separate");
        for (size_t v = 0; v < m.points.size(); ++v) {
            ASSERT_TRUE(r.rigid[v]) << v;
            const float x = m.points[v].x;
            if (shared && x == 1.0f) {
                EXPECT_EQ(r.reach[v], (std::vector<int>{0, 2})) << v;
                continue;
            }
            ASSERT_EQ(r.reach[v].size(), 1u) << v;
            const int carrier = spans[size_t(r.home[v])].carrier;
            const bool onArm = shared ? x > 1.0f : v >= separate.points.size() / 2;
            EXPECT_EQ(carrier, onArm ? 1 : 0)
                << "vertex " << v << " at " << x << ", " << m.points[v].y << ", " << m.points[v].z;
        }
    }
}

// Across a bent joint the geometric weights ramp from one bone to the other over about the
// limb's radius, and sum to one.
TEST(MeshFit, GeometricWeightsRampAcrossAJoint) {
    const std::vector<BoneSpan> spans = {span(P(0, 0, 0), P(0, 2, 0), 0, -1),
                                         span(P(0, 2, 0), P(0, 4, 0), 1, 0)};
    std::vector<Point3> path;
    for (float y = 0.0f; y <= 4.01f; y += 0.1f) path.push_back(P(0, y, 0));
    const SurfaceMesh m = tube(path, 0.3f);
    const SurfaceReach r = analyse(m, spans);
    const auto w =
        tendral::geometricWeights(m, spans, r, tendral::spanRadii({&m}, {&r.home}, spans));
    for (size_t v = 0; v < m.points.size(); ++v) {
        float sum = 0.0f, upper = 0.0f;
        for (const auto& [k, x] : w[v]) {
            sum += x;
            if (k == 1) upper += x;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << v;
        const float y = m.points[v].y;
        if (y < 1.6f) {
            EXPECT_EQ(upper, 0.0f) << y;
        } else if (y > 2.4f) {
            EXPECT_EQ(upper, 1.0f) << y;
        } else if (std::fabs(y - 2.0f) < 0.05f) {
            EXPECT_NEAR(upper, 0.5f, 0.2f) << y;
        }
    }
}

} // namespace
