// Small builders shared by the engine tests: boxes, bones and bound skin data.
#pragma once

#include "engine/hostgeometry.h"
#include "engine/skindata.h"
#include "engine/skinstate.h"

#include <cmath>
#include <memory>

using namespace engine;

namespace fixtures {

// A point from any mix of numbers.
inline Point3 P(double x = 0, double y = 0, double z = 0) {
    return Point3(float(x), float(y), float(z));
}

// A frame rotated by `angle` radians about Z, centred at c.
inline foundation::Affine34 frameZ(float angle, const Point3& c) {
    foundation::Affine34 f;
    foundation::affineIdentity(f);
    const float co = std::cos(angle), si = std::sin(angle);
    f.m[0][0] = co, f.m[0][1] = -si;
    f.m[1][0] = si, f.m[1][1] = co;
    foundation::setOrigin(f, c);
    return f;
}

inline foundation::Affine34 frameAt(const Point3& c) {
    return frameZ(0.0f, c);
}

// A bone with a bind box (and the same current box), falloff distance fd and strength s.
inline std::unique_ptr<BoneRecord> makeBone(const foundation::Affine34& frame, const Point3& half,
                                            float fd = 1.0f, float strength = 0.0f) {
    auto b = std::make_unique<BoneRecord>();
    b->kind = BONE_GEOMETRY;
    b->bindFrame = b->currentFrame = frame;
    b->bindHalfSize = b->currentHalfSize = half;
    b->falloffDistance = fd;
    b->strength = strength;
    return b;
}

// Skin data bound at time 0 with the given bones and bind positions.
inline void bindSkin(SkinData& d, std::vector<std::unique_ptr<BoneRecord>> bones,
                     const std::vector<Point3>& positions) {
    d.bones = std::move(bones);
    d.resizeVertices(int(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i) d.bindPositions[i] = positions[i];
    d.bindTime = 0;
    d.rebuildBoxMatrices(true, true);
}

// Deterministic pseudo-random numbers for tables of cases.
struct Lcg {
    uint32_t state;
    explicit Lcg(uint32_t seed) : state(seed) {}
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / 16777216.0f; }
};

} // namespace fixtures
