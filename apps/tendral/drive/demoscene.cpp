#include "demoscene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tendral {

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float UPPER = 40.0f, FORE = 35.0f, HAND = 20.0f; // link lengths along +X
constexpr int RINGS = 120, SEGMENTS = 48;
constexpr int PERIOD = 90; // frames of one cycle of the motion

// Radius of the arm at x: a shoulder, a biceps bulge, a thinner wrist and a flat hand.
float radiusAt(float x) {
    float r = 6.0f - 1.8f * (x / (UPPER + FORE));
    r += 1.2f * std::exp(-((x - 20.0f) * (x - 20.0f)) / 60.0f); // biceps
    r -= 1.0f * std::exp(-((x - 75.0f) * (x - 75.0f)) / 20.0f); // wrist
    return std::fmax(r, 2.0f);
}

// Rings and segments for about `vertices` vertices, in the built-in proportion.
void armSize(int vertices, int& rings, int& segments) {
    const double around = std::sqrt(std::max(vertices - 2, 0) * double(SEGMENTS) / RINGS);
    segments = std::max(8, int(std::lround(around)));
    rings = std::max(4, int(std::lround(double(std::max(vertices - 2, 0)) / segments)));
}

void buildArmMesh(Mesh& mesh, int rings, int segments) {
    const float length = UPPER + FORE + HAND;
    const int nv = rings * segments + 2;
    const int nf = (rings - 1) * segments * 2 + 2 * segments;
    mesh.setNumVerts(nv);
    mesh.setNumFaces(nf);
    for (int r = 0; r < rings; ++r) {
        float x = length * float(r) / float(rings - 1);
        float rad = radiusAt(x);
        float flat = x > UPPER + FORE ? 0.55f : 1.0f; // the hand is flatter in z
        for (int s = 0; s < segments; ++s) {
            float a = 2.0f * PI * float(s) / float(segments);
            mesh.setVert(r * segments + s, x, rad * std::cos(a), rad * flat * std::sin(a));
        }
    }
    const int capStart = rings * segments, capEnd = capStart + 1;
    mesh.setVert(capStart, 0.0f, 0.0f, 0.0f);
    mesh.setVert(capEnd, length, 0.0f, 0.0f);
    int f = 0;
    auto face = [&](int a, int b, int c) {
        mesh.faces[f].setVerts(a, b, c);
        mesh.faces[f].setSmGroup(1);
        mesh.faces[f].setEdgeVisFlags(1, 1, 1);
        ++f;
    };
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            int a = r * segments + s, b = r * segments + (s + 1) % segments;
            int c = a + segments, d = b + segments;
            face(a, b, d);
            face(a, d, c);
        }
    for (int s = 0; s < segments; ++s) {
        int n = (s + 1) % segments;
        face(capStart, n, s);
        face(capEnd, (rings - 1) * segments + s, (rings - 1) * segments + n);
    }
    mesh.InvalidateGeomCache();
}

// A box bone whose box runs along its local +Z from 0 to length; the node turns local Z onto
// world +X (local Y stays Y, local X becomes -Z).
INode* makeBoxBone(Interface& ip, const char* name, float length, float thickness) {
    auto* box = static_cast<BoxObject*>(ip.CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    IParamBlock* pb = box->GetPBlock();
    pb->SetValue(BOXOBJ_LENGTH, 0, thickness);
    pb->SetValue(BOXOBJ_WIDTH, 0, thickness);
    pb->SetValue(BOXOBJ_HEIGHT, 0, length);
    INode* node = ip.CreateObjectNode(box);
    TSTR n = name;
    ip.MakeNameUnique(n);
    node->SetName(n.c_str());
    return node;
}

Matrix3 alongX() {
    return Matrix3(Point3(0.0f, 0.0f, -1.0f), Point3(0.0f, 1.0f, 0.0f), Point3(1.0f, 0.0f, 0.0f),
                   Point3(0.0f, 0.0f, 0.0f));
}

// Joint angles (radians) at a frame: shoulder swing about world Y, elbow bend and hand wave
// about the bone's local X (which bends the chain in the XY plane).
void angles(int frame, float& shoulder, float& elbow, float& wrist) {
    float u = float(frame) / float(PERIOD); // sines of u: the motion repeats
    shoulder = 0.6f * std::sin(2.0f * PI * u);
    elbow = 1.1f * 0.5f * (1.0f - std::cos(2.0f * PI * u));
    wrist = 0.45f * std::sin(4.0f * PI * u);
}

} // namespace

bool applyQuivra(Interface& ip, INode* node, const QuivraSettings& q) {
    auto* mod = static_cast<Modifier*>(ip.CreateInstance(OSM_CLASS_ID, QUIVRA_CLASS_ID));
    if (!mod) return false;
    IParamArray* pa = mod->GetParamBlock();
    if (!pa) {
        mod->DeleteThis();
        return false;
    }
    using namespace quivracontract;
    const std::pair<QuivraParam, int> values[] = {
        {QUIVRA_DELAY, q.delay},   {QUIVRA_SKID, q.skid},   {QUIVRA_AMPLITUDE, q.amplitude},
        {QUIVRA_PERIOD, q.period}, {QUIVRA_SHIFT, q.shift}, {QUIVRA_X, q.x},
        {QUIVRA_Y, q.y},           {QUIVRA_Z, q.z},         {QUIVRA_THROBBING, q.throbbing}};
    for (const auto& [index, value] : values) pa->SetValue(index, 0, value);
    ip.AddModifier(*node, *mod);
    return true;
}

DemoScene buildDemoScene(Interface& ip, const DemoOptions& options) {
    DemoScene d;
    const int lastFrame = std::max(options.lastFrame, 1);
    TriObject* tri = CreateNewTriObject();
    int rings, segments;
    armSize(options.vertices, rings, segments);
    buildArmMesh(tri->GetMesh(), rings, segments);
    d.mesh = ip.CreateObjectNode(tri);
    TSTR name = "Arm";
    ip.MakeNameUnique(name);
    d.mesh->SetName(name.c_str());

    const float thick = 2.0f * 7.5f * 1.25f; // the box's inscribed ellipsoid holds the skin
    INode* upper = makeBoxBone(ip, "UpperArm", UPPER, thick);
    INode* fore = makeBoxBone(ip, "Forearm", FORE, thick);
    INode* hand = makeBoxBone(ip, "Hand", HAND, thick * 0.8f);
    upper->AttachChild(fore, 0);
    fore->AttachChild(hand, 0);
    d.bones = {upper, fore, hand};

    // Local transforms: each bone starts where its parent's box ends (local +Z).
    const int tpf = GetTicksPerFrame();
    AnimateOn();
    for (int frame = 0; frame <= lastFrame + 2; frame += 3) {
        const TimeValue t = frame * tpf;
        float sh, el, wr;
        angles(frame, sh, el, wr);
        Matrix3 upperWorld = alongX() * RotateYMatrix(sh);
        upper->SetNodeTM(t, upperWorld);
        Matrix3 foreLocal = RotateXMatrix(el);
        foreLocal.SetTrans(Point3(0.0f, 0.0f, UPPER));
        Matrix3 foreWorld = foreLocal * upperWorld;
        fore->SetNodeTM(t, foreWorld);
        Matrix3 handLocal = RotateXMatrix(wr);
        handLocal.SetTrans(Point3(0.0f, 0.0f, FORE));
        Matrix3 handWorld = handLocal * foreWorld;
        hand->SetNodeTM(t, handWorld);
    }
    AnimateOff();
    ip.SetAnimRange(Interval(0, lastFrame * tpf));

    // Lag of 3 frames with some overshoot; a wobble of 8 frames across the bone, at rest at
    // frame 0 (a shift of 90 degrees puts every cosine at 0 there).
    d.jiggle.delay = 3 * tpf;
    d.jiggle.skid = 30;
    d.jiggle.amplitude = 12;
    d.jiggle.period = 8 * tpf;
    d.jiggle.shift = 90;
    d.jiggle.x = 40;
    d.jiggle.y = 100;
    d.jiggle.z = 0;
    d.jiggle.throbbing = 25;
    d.jiggleBone = fore;
    d.quivraApplied = applyQuivra(ip, fore, d.jiggle);
    d.bindTime = 0;
    d.firstFrame = 0;
    d.lastFrame = lastFrame;
    return d;
}

} // namespace tendral
