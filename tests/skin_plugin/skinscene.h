// The test scene of the skin plug-in: a tube mesh lying along x from 0 to 30 and three box
// bones in a chain covering it, 10 units each, so that A holds x 0..10, B 10..20, C 20..30.
// The middle bone turns about z at frame 10.
#pragma once

#include "scene_builders.h"

#include "host/interface.h"

#include <cmath>
#include <string>
#include <vector>

namespace skintest {

constexpr TimeValue FRAME_10 = 1600;
constexpr float TUBE_LENGTH = 30.0f;
constexpr float TUBE_RADIUS = 1.5f;
constexpr int TUBE_RINGS = 7; // x = 0, 5, ..., 30
constexpr int TUBE_SIDES = 8;
constexpr float TURN = 0.5f; // radians of the middle bone at frame 10

// A tube of rings of vertices with triangles between neighbouring rings.
inline TriObject* makeTube(int rings = TUBE_RINGS, int sides = TUBE_SIDES) {
    TriObject* tri = CreateNewTriObject();
    Mesh& mesh = tri->GetMesh();
    mesh.setNumVerts(rings * sides);
    mesh.setNumFaces((rings - 1) * sides * 2);
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < sides; ++k) {
            float a = 6.2831853f * float(k) / float(sides);
            mesh.setVert(r * sides + k, TUBE_LENGTH * float(r) / float(rings - 1),
                         TUBE_RADIUS * std::cos(a), TUBE_RADIUS * std::sin(a));
        }
    int f = 0;
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < sides; ++k) {
            int a = r * sides + k, b = r * sides + (k + 1) % sides;
            mesh.faces[f++].setVerts(a, b, a + sides);
            mesh.faces[f++].setVerts(b, b + sides, a + sides);
        }
    return tri;
}

// A mesh of two vertices and no faces: too small to bind.
inline TriObject* makeTwoPointMesh() {
    TriObject* tri = CreateNewTriObject();
    tri->GetMesh().setNumVerts(2);
    tri->GetMesh().setVert(0, 0, 0, 0);
    tri->GetMesh().setVert(1, 1, 0, 0);
    return tri;
}

using testsupport::makeBoxBone;

struct Scene {
    INode* tube = nullptr;
    INode* bones[3] = {nullptr, nullptr, nullptr};
};

// The tube and the chain A -> B -> C; B turns by TURN about z at frame 10 (C with it).
inline Scene buildScene(Interface* ip) {
    Scene s;
    s.tube = ip->CreateObjectNode(makeTube());
    s.tube->SetName("Tube");
    const char* names[3] = {"BoneA", "BoneB", "BoneC"};
    for (int i = 0; i < 3; ++i) s.bones[i] = makeBoxBone(ip, names[i], 5.0f + 10.0f * i);
    s.bones[0]->AttachChild(s.bones[1]);
    s.bones[1]->AttachChild(s.bones[2]);
    s.bones[1]->SetRotationKey(0, Quat());
    s.bones[1]->SetRotationKey(FRAME_10, QFromAngAxis(TURN, Point3(0.0f, 0.0f, 1.0f)));
    return s;
}

// Where a point goes when the middle bone turns: about the z axis through B's centre.
inline Point3 turnedByB(const Point3& p) {
    Matrix3 m = TransMatrix(Point3(-15.0f, 0.0f, 0.0f)) * RotateZMatrix(TURN) *
                TransMatrix(Point3(15.0f, 0.0f, 0.0f));
    return p * m;
}

// The evaluated mesh's points at t.
inline std::vector<Point3> evaluatedPoints(INode* node, TimeValue t) {
    std::vector<Point3> points;
    const ObjectState& os = node->EvalWorldState(t);
    if (!os.obj) return points;
    for (int i = 0, n = os.obj->NumPoints(); i < n; ++i) points.push_back(os.obj->GetPoint(i));
    return points;
}

inline float distance(const Point3& a, const Point3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// For one ring of the tube: how far its vertices ended up from where the middle bone's turn
// carries them (follow) and from where they were (stay), each over how far the turn carries
// them, averaged over the ring. A ring the bone owns follows (small follow); a ring the bone
// does not own stays (small stay).
struct RingMotion {
    float follow, stay;
};
inline RingMotion ringMotion(const std::vector<Point3>& rest, const std::vector<Point3>& moved,
                             int ring) {
    float travel = 0, follow = 0, stay = 0;
    for (int k = 0; k < TUBE_SIDES; ++k) {
        size_t v = size_t(ring * TUBE_SIDES + k);
        Point3 target = turnedByB(rest[v]);
        travel += distance(rest[v], target);
        follow += distance(moved[v], target);
        stay += distance(moved[v], rest[v]);
    }
    return {follow / travel, stay / travel};
}

} // namespace skintest
