// Shared pieces of the host scene tests: a fresh scene per test, and small reference makers
// and modifiers that record what the host does to them.
#pragma once

#include "host/max.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Gives each test an empty scene on the shared core interface and supplies the objects that tests
// build from. The node makers fill an object first and then wrap it in a node of the scene.
// Recorder and the two modifiers are driven by the host through their overrides and note what they
// were given, so a test sets plain fields, triggers the host and reads the notes back. Their alive
// counters are static and run on across tests, so they are to be compared with a value taken
// beforehand.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        // Resetting before as well as after keeps a test independent of whatever was left in the
        // shared scene.
        ip->ResetScene();
    }
    // The test body's locals are already destroyed here, so recorders on the stack have let go of
    // their nodes.
    void TearDown() override { ip->ResetScene(); }

    INode* makeBoxNode(float l = 10, float w = 20, float h = 30) {
        auto* box =
            static_cast<BoxObject*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
        // The sizes are written with animate mode off, which makes them constants that hold at
        // every time.
        box->GetPBlock()->SetValue(BOXOBJ_LENGTH, 0, l);
        box->GetPBlock()->SetValue(BOXOBJ_WIDTH, 0, w);
        box->GetPBlock()->SetValue(BOXOBJ_HEIGHT, 0, h);
        return ip->CreateObjectNode(box);
    }

    INode* makeTriNode(std::vector<Point3> pts) {
        TriObject* tri = CreateNewTriObject();
        tri->mesh.setNumVerts(int(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) tri->mesh.setVert(int(i), pts[i]);
        // Only the first three points get a face; fewer points give a mesh without faces, and
        // further points stay loose.
        if (pts.size() >= 3) {
            tri->mesh.setNumFaces(1);
            tri->mesh.faces[0].setVerts(0, 1, 2);
        }
        return ip->CreateObjectNode(tri);
    }

    Interface* ip = nullptr;
};

inline Matrix3 translation(float x, float y, float z) {
    return TransMatrix(Point3(x, y, z));
}

inline void expectNear(const Point3& a, const Point3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

inline void expectMatrixNear(const Matrix3& a, const Matrix3& b, float eps = 1e-4f) {
    // Four rows: the three axes and the translation.
    for (int r = 0; r < 4; ++r) expectNear(a.GetRow(r), b.GetRow(r), eps);
}

// A maker with a few references that records every message it hears and answers with a
// chosen result.
class Recorder : public ReferenceTarget {
public:
    struct Heard {
        RefMessage msg;
        // Kept for comparison only, since the sender may be deleted later.
        RefTargetHandle from;
        PartID part;
    };
    // All slots start empty. A recorder that only serves as a target is made with 0.
    explicit Recorder(int nrefs = 2) : refs(size_t(nrefs), nullptr) { ++alive; }
    ~Recorder() override {
        // Must run here, while the slots and the overrides that reach them still exist.
        DeleteAllRefsFromMe();
        --alive;
    }
    SClass_ID SuperClassID() override { return 0x7777; }
    int NumRefs() override { return int(refs.size()); }
    // The index is not checked; callers must stay below NumRefs.
    RefTargetHandle GetReference(int i) override { return refs[size_t(i)]; }
    void SetReference(int i, RefTargetHandle t) override { refs[size_t(i)] = t; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle h, PartID& p, RefMessage m) override {
        heard.push_back({m, h, p});
        // The message is recorded before the hook runs, so the hook finds it counted. The hook may
        // drop references or delete others, but not this object, because answer is read
        // afterwards.
        if (onMessage) onMessage(this, h, m);
        return answer;
    }
    // Has to be false for recorders that are not on the heap.
    bool AutoDelete() const override { return autoDelete; }
    int count(RefMessage m) const {
        int n = 0;
        for (const Heard& h : heard) n += h.msg == m;
        return n;
    }

    std::vector<RefTargetHandle> refs;
    std::vector<Heard> heard;
    RefResult answer = REF_SUCCEED;
    bool autoDelete = true;
    void (*onMessage)(Recorder* self, RefTargetHandle from, RefMessage m) = nullptr;
    static inline int alive = 0;
};

// Object-space modifier: p -> p * scale + add on every point, counting its evaluations.
class AffineOSM : public OSModifier {
public:
    AffineOSM(float s, Point3 a) : scale(s), add(a) { ++alive; }
    ~AffineOSM() override { --alive; }
    Class_ID ClassID() override { return Class_ID(0x51, 0x52); }
    ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
    ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
    Class_ID InputType() override { return triObjectClassID; }
    // With instant set, the result is good for the asked time only, which forces a new run at any
    // other time.
    Interval LocalValidity(TimeValue t) override { return instant ? Interval(t, t) : FOREVER; }
    void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode* node) override {
        ++calls;
        lastNode = node;
        // Noted before the points change, to show what the host handed over.
        inputClass = os->obj->ClassID();
        sawTM = os->GetTM() != nullptr;
        // Works in place on the object passed in, so the host must supply a copy to keep the base
        // unchanged. With scale 2 and add (0, 0, 1), (1, 0, 0) becomes (2, 0, 1).
        for (int i = 0; i < os->obj->NumPoints(); ++i)
            os->obj->SetPoint(i, os->obj->GetPoint(i) * scale + add);
        // Comes after the loop, so that the object learns of the change once all points have their
        // final place.
        os->obj->PointsWereChanged();
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    // Writing this or the other fields sends no message; a result already cached needs
    // NotifyDependents to be computed again.
    float scale;
    Point3 add;
    bool instant = false;
    int calls = 0;
    bool sawTM = false;
    INode* lastNode = nullptr;
    Class_ID inputClass;
    static inline int alive = 0;
};

// World-space modifier in the manner of a skin: takes the points to world space with the
// attached transform (or leaves it attached when told), adds an offset, and may reference a
// node whose transform it reads.
class WorldWSM : public WSModifier {
public:
    WorldWSM() { ++alive; }
    ~WorldWSM() override {
        // Releases the driver node while SetReference still reaches this class.
        DeleteAllRefsFromMe();
        --alive;
    }
    Class_ID ClassID() override { return Class_ID(0x61, 0x62); }
    ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
    ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
    Class_ID InputType() override { return triObjectClassID; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return driver; }
    void SetReference(int, RefTargetHandle t) override { driver = static_cast<INode*>(t); }
    void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) override {
        ++calls;
        // Copied, since the transform is detached further down. Without one, the identity is noted
        // and hadTM tells the two cases apart.
        seenTM = os->GetTM() ? *os->GetTM() : Matrix3(1);
        hadTM = os->GetTM() != nullptr;
        // Only the driver's position counts, not its rotation; without a driver nothing is added.
        Point3 shift = driver ? driver->GetNodeTM(t).GetTrans() : Point3();
        for (int i = 0; i < os->obj->NumPoints(); ++i) {
            Point3 p = os->obj->GetPoint(i);
            // The transform comes before the shift, because the driver's position is in world
            // space.
            if (toWorld && os->GetTM()) p = p * *os->GetTM();
            os->obj->SetPoint(i, p + shift);
        }
        // Detaching the transform declares the points to be in world space; left attached, it
        // would be applied to them again.
        if (toWorld) os->SetTM(nullptr, FOREVER);
        // Narrows the geometry's own validity instead of answering through LocalValidity.
        if (instant) os->obj->UpdateValidity(GEOM_CHAN_NUM, Interval(t, t));
        if (notifyWhileEvaluating) NotifyDependents(Interval(t, t), PART_VERTCOLOR, REFMSG_CHANGE);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage m) override {
        // Only noted here. The driver is cleared when the host sets the reference to null.
        if (m == REFMSG_TARGET_DELETED) driverDeleted = true;
        return REF_SUCCEED;
    }
    INode* driver = nullptr;
    bool toWorld = true;
    bool instant = false;
    bool notifyWhileEvaluating = false;
    bool driverDeleted = false;
    bool hadTM = false;
    Matrix3 seenTM;
    int calls = 0;
    static inline int alive = 0;
};

// Points of the evaluated object of a node at t.
inline std::vector<Point3> evalPoints(INode* n, TimeValue t) {
    std::vector<Point3> out;
    // A reference to the node's state, so the points are copied out before another evaluation can
    // replace them.
    const ObjectState& os = n->EvalWorldState(t);
    // Without an object the list is empty, so callers should check its size before indexing.
    if (!os.obj) return out;
    for (int i = 0; i < os.obj->NumPoints(); ++i) out.push_back(os.obj->GetPoint(i));
    return out;
}
