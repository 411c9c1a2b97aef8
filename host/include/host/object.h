// Objects of the scene and the modifiers that change them on their way up a node's stack.
//
// Evaluation (the host's pipeline): a node's base object is evaluated at t, the object-space
// modifiers of its stack are applied from the bottom (the last index) to the top (index 0),
// then the object transform is attached to the object state and the world-space modifiers are
// applied the same way; whatever transform is still attached after them is applied to the
// points, so after the world-space modifiers the object is in world space. Modifiers work on
// a private copy of the object; the copy and its channel validities are cached until the time
// leaves their validity or a reference changes.
#pragma once

#include "host/classdesc.h"
#include "host/mesh.h"
#include "host/ref.h"
#include "host/tab.h"

#include <memory>

class INode;
class ViewExp;
class Object;
class ModContext;
class IParamArray;
class CommandMode;
class CreateMouseCallBack;

typedef ULONG ChannelMask;

// Channel numbers (UpdateValidity, ChannelValidity): bit n of a channel mask is channel n.
constexpr int TOPO_CHAN_NUM = 0;
constexpr int GEOM_CHAN_NUM = 1;
constexpr int TEXMAP_CHAN_NUM = 2;
constexpr int MTL_CHAN_NUM = 3;
constexpr int SELECT_CHAN_NUM = 4;
constexpr int SUBSEL_TYPE_CHAN_NUM = 5;
constexpr int DISP_ATTRIB_CHAN_NUM = 6;
constexpr int VERT_COLOR_CHAN_NUM = 7;
constexpr int GFX_DATA_CHAN_NUM = 8;
constexpr int NUM_OBJ_CHANS = 9;
constexpr ChannelMask OBJ_CHANNELS = ALL_CHANNELS;

// Class IDs of the built-in classes.
constexpr ULONG TRIOBJ_CLASS_ID = 0x0009;
constexpr ULONG BOXOBJ_CLASS_ID = 0x0010;
constexpr ULONG DUMMY_CLASS_ID = 0x876234;
constexpr ULONG SPLINESHAPE_CLASS_ID = 0x000A;
constexpr ULONG DERIVOB_CLASS_ID = 0x0003;
constexpr ULONG WSM_DERIVOB_CLASS_ID = 0x0004;
const Class_ID triObjectClassID(TRIOBJ_CLASS_ID, 0);
const Class_ID boxObjectClassID(BOXOBJ_CLASS_ID, 0);
const Class_ID boneObjectClassID(0x8A63C0, 0);
const Class_ID bipedPartClassID(0x9125, 0);
const Class_ID dummyObjectClassID(DUMMY_CLASS_ID, 0);
const Class_ID splineShapeClassID(SPLINESHAPE_CLASS_ID, 0);
const Class_ID derivObjClassID(DERIVOB_CLASS_ID, 0);
const Class_ID wsmDerivObjClassID(WSM_DERIVOB_CLASS_ID, 0);
// Input type of a modifier that takes any deformable object (points only).
const Class_ID defObjectClassID(0x000B, 0);

// Parameters of the box object (float 0..2, int 3..5).
constexpr int BOXOBJ_LENGTH = 0; // along y
constexpr int BOXOBJ_WIDTH = 1;  // along x
constexpr int BOXOBJ_HEIGHT = 2; // along z, from 0 up
constexpr int BOXOBJ_LSEGS = 3;
constexpr int BOXOBJ_WSEGS = 4;
constexpr int BOXOBJ_HSEGS = 5;

// ---- Views --------------------------------------------------------------------------------

// What an object needs to build a render mesh: the world-to-view transform, the screen size
// and a projection. Callers subclass it (ViewToScreen); NullView is the neutral one.
class View {
public:
    virtual ~View() = default;
    virtual Point2 ViewToScreen(Point3 p) = 0;
    float projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Matrix3 affineTM; // world to view
    int projType = 1; // 0 perspective, 1 parallel
    float fov = 0.7853982f;
    float pixelAspect = 1.0f;
    int screenW = 640, screenH = 480;
    Matrix3 worldToView;
    int flags = 0;
};

// Identity world-to-view transform, 640 x 480, and a projection that keeps x and y.
class NullView : public View {
public:
    Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
};

// ---- Hits ---------------------------------------------------------------------------------

class HitData {
public:
    virtual ~HitData() = default;
};

// One hit of a viewport hit test; hitInfo is the object's own (a vertex index ...).
class HitRecord {
public:
    HitRecord* next = nullptr;
    INode* nodeRef = nullptr;
    ModContext* modContext = nullptr;
    DWORD distance = 0;
    ULONG hitInfo = 0;
    HitData* hitData = nullptr; // owned
    HitRecord() = default;
    HitRecord(INode* nr, ModContext* mc, DWORD d, ULONG inf, HitData* hitdat)
        : nodeRef(nr), modContext(mc), distance(d), hitInfo(inf), hitData(hitdat) {}
    HitRecord(const HitRecord&) = delete;
    HitRecord& operator=(const HitRecord&) = delete;
    ~HitRecord() { delete hitData; }
};

// The hits logged during one hit test, first logged first.
class HitLog {
public:
    HitLog() = default;
    HitLog(const HitLog&) = delete;
    HitLog& operator=(const HitLog&) = delete;
    ~HitLog() { Clear(); }
    void Clear();
    HitRecord* First() { return first; }
    HitRecord* ClosestHit();
    int Count() const;
    void LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat = nullptr);

private:
    HitRecord* first = nullptr;
    HitRecord* last = nullptr;
};

// The transform command modes a sub-object level offers (the user-interface part defines
// CommandMode).
class XFormModes {
public:
    CommandMode* move = nullptr;
    CommandMode* rotate = nullptr;
    CommandMode* scale = nullptr;
    CommandMode* uscale = nullptr;
    CommandMode* squash = nullptr;
    CommandMode* select = nullptr;
    XFormModes() = default;
    XFormModes(CommandMode* m, CommandMode* r, CommandMode* s, CommandMode* us, CommandMode* sq,
               CommandMode* se)
        : move(m), rotate(r), scale(s), uscale(us), squash(sq), select(se) {}
};

// Operators of NewSetByOperator.
constexpr int NEWSET_MERGE = 1;
constexpr int NEWSET_INTERSECTION = 2;
constexpr int NEWSET_SUBTRACT = 3;

// ---- Object state -------------------------------------------------------------------------

// An object on its way up the stack, with the transform that takes it to world space when it
// has one (world-space modifiers get the object transform here).
class ObjectState {
public:
    Object* obj = nullptr; // not owned
    int mtl = 0;
    Interval mtlValid = FOREVER;

    ObjectState() = default;
    explicit ObjectState(Object* ob) : obj(ob) {}
    ObjectState(const ObjectState& o);
    ObjectState& operator=(const ObjectState& o);
    ~ObjectState() = default;

    // The attached transform, none when the object is in world space (or has no transform).
    Matrix3* GetTM() const { return tm.get(); }
    // Copies mat (none removes the transform) and its validity.
    void SetTM(Matrix3* mat, Interval iv);
    Interval tmValid() const { return tmvi; }
    BOOL TMIsIdentity() const { return !tm || tm->IsIdentity(); }
    // Post-multiplies the attached transform by mat (attaching mat when there is none).
    void ApplyTM(Matrix3* mat, Interval iv);
    // Validity of the object at t and of the transform together.
    Interval Validity(TimeValue t) const;

private:
    std::unique_ptr<Matrix3> tm;
    Interval tmvi = FOREVER;
};

// ---- Base object --------------------------------------------------------------------------

class BaseObject : public ReferenceTarget {
public:
    virtual const TCHAR* GetObjectName() { return ""; }
    virtual int Display(TimeValue, INode*, ViewExp*, int /*flags*/) { return 0; }
    virtual int HitTest(TimeValue, INode*, int /*type*/, int /*crossing*/, int /*flags*/, IPoint2*,
                        ViewExp*) {
        return 0;
    }
    virtual void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
    virtual void GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
    virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
    virtual BOOL ChangeTopology() { return TRUE; }
    // The block of numbered parameters the object exposes, none when it has no parameters.
    virtual IParamArray* GetParamBlock() { return nullptr; }
    virtual int GetParamBlockIndex(int id) { return id; }

    // Sub-object selection (the host calls these while the object's panel is open).
    virtual void ActivateSubobjSel(int /*level*/, XFormModes& /*modes*/) {}
    virtual void SelectSubComponent(HitRecord*, BOOL /*selected*/, BOOL /*all*/,
                                    BOOL /*invert*/ = FALSE) {}
    virtual void ClearSelection(int /*selLevel*/) {}
    virtual void SelectAll(int /*selLevel*/) {}
    virtual void InvertSelection(int /*selLevel*/) {}
    virtual int SubObjectIndex(HitRecord*) { return 0; }
    // Named sub-object selection sets.
    virtual BOOL SupportsNamedSubSels() { return FALSE; }
    virtual void ActivateSubSelSet(TSTR& /*setName*/) {}
    virtual void NewSetFromCurSel(TSTR& /*setName*/) {}
    virtual void RemoveSubSelSet(TSTR& /*setName*/) {}
    virtual void SetupNamedSelDropDown() {}
    virtual int NumNamedSelSets() { return 0; }
    virtual TSTR GetNamedSelSetName(int) { return TSTR(); }
    virtual void SetNamedSelSetName(int, TSTR& /*newName*/) {}
    virtual void NewSetByOperator(TSTR& /*newName*/, Tab<int>& /*sets*/, int /*op*/) {}
};

// ---- Object -------------------------------------------------------------------------------

class Object : public BaseObject {
public:
    Object();
    // The object at t: most objects give themselves; derived objects give their result.
    virtual ObjectState Eval(TimeValue t) = 0;
    // Validity of the object at t (the intersection of its channels for a pipeline copy).
    virtual Interval ObjectValidity(TimeValue t);

    virtual int IsDeformable() { return 0; }
    virtual int NumPoints() { return 0; }
    virtual Point3 GetPoint(int) { return Point3(); }
    virtual void SetPoint(int, const Point3&) {}
    virtual void PointsWereChanged() {}
    // Bounding box of the points, each multiplied by tm when given (selected points only with
    // useSel, where the object knows a selection).
    virtual void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE);

    virtual int IsRenderable() { return 0; }
    virtual BOOL IsWorldSpaceObject() { return FALSE; }
    virtual int IsShapeObject() { return FALSE; }
    // Default name for a node made for the object ("Box", "Mesh" ...).
    virtual void InitNodeName(TSTR& s) { s = "Object"; }

    // Conversion: an object of another class (new, the caller owns it) or this object itself
    // when obtype is its own class.
    virtual int CanConvertToType(Class_ID obtype);
    virtual Object* ConvertToType(TimeValue t, Class_ID obtype);
    // An independent copy of the object for the pipeline (channels: what the caller will
    // change); none when the class cannot copy itself (the pipeline converts it then).
    virtual Object* MakeShallowCopy(ChannelMask /*channels*/) { return nullptr; }

    // Channel validities of a pipeline copy (all FOREVER for a base object).
    virtual Interval ChannelValidity(TimeValue t, int nchan);
    virtual void SetChannelValidity(int nchan, Interval v);
    // Narrows channel nchan to its intersection with v.
    virtual void UpdateValidity(int nchan, Interval v);
    virtual void InvalidateChannels(ChannelMask channels);
    void SetAllChannelValidities(Interval v);
    void CopyChannelValidities(const Object* from);
    // Whether the channel validities are in use (the object is a pipeline copy).
    bool HasChannelValidity() const { return channelsInUse; }

    // Flags the pipeline keeps on its copies.
    bool IsObjectLocked() const { return locked; }
    void LockObject() { locked = true; }
    void UnlockObject() { locked = false; }

private:
    Interval chanValid[NUM_OBJ_CHANS];
    bool channelsInUse = false;
    bool locked = false;
};

class GeomObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    int IsRenderable() override { return 1; }
    int IsInstanceDependent() { return 0; }
    // The mesh to render for inode seen through view. needDelete tells the caller to delete
    // it after use (the object made it for the call); otherwise the object keeps it.
    virtual Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete);
};

class HelperObject : public Object {
public:
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
};

class ShapeObject : public GeomObject {
public:
    SClass_ID SuperClassID() override { return SHAPE_CLASS_ID; }
    int IsShapeObject() override { return TRUE; }
    int IsRenderable() override { return 0; }
};

// ---- Built-in object classes ----------------------------------------------------------------

class TriObject : public GeomObject {
public:
    Mesh mesh;
    TriObject() = default;
    Class_ID ClassID() override { return triObjectClassID; }
    void GetClassName(TSTR& s) override { s = "Editable Mesh"; }
    const TCHAR* GetObjectName() override { return "Mesh"; }
    void InitNodeName(TSTR& s) override { s = "Mesh"; }
    Mesh& GetMesh() { return mesh; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    int IsDeformable() override { return 1; }
    int NumPoints() override { return mesh.getNumVerts(); }
    Point3 GetPoint(int i) override { return mesh.getVert(i); }
    void SetPoint(int i, const Point3& p) override { mesh.setVert(i, p); }
    void PointsWereChanged() override { mesh.InvalidateGeomCache(); }
    // With useSel, the selected vertices only (all of them when none is selected).
    void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
    int CanConvertToType(Class_ID obtype) override;
    Object* ConvertToType(TimeValue t, Class_ID obtype) override;
    Object* MakeShallowCopy(ChannelMask channels) override;
    Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
};
TriObject* CreateNewTriObject();

// Builds a box mesh: base at z = 0 centred on the origin in x and y; x spans width, y spans
// length, z runs from 0 to height; segment counts below 1 count as 1. Quads are split into two
// triangles; each side gets its own material index (0 bottom, 1 top, 2 front, 3 right, 4 back,
// 5 left) and smoothing group.
void BuildBoxMesh(Mesh& mesh, float length, float width, float height, int lsegs = 1, int wsegs = 1,
                  int hsegs = 1);

class IParamBlock;

// The parametric box (class (0x10, 0)): reference 0 is its parameter block.
class BoxObject : public GeomObject {
public:
    BoxObject(BOOL loading = FALSE);
    ~BoxObject() override;
    Class_ID ClassID() override { return boxObjectClassID; }
    void GetClassName(TSTR& s) override { s = "Box"; }
    const TCHAR* GetObjectName() override { return "Box"; }
    void InitNodeName(TSTR& s) override { s = "Box"; }
    IParamArray* GetParamBlock() override;
    IParamBlock* GetPBlock() { return pblock; }
    ObjectState Eval(TimeValue t) override;
    Interval ObjectValidity(TimeValue t) override;
    int IsDeformable() override { return 1; }
    // Points of the mesh last built (at the last evaluation); changes last until the next
    // rebuild, as the host's parametric objects do.
    int NumPoints() override;
    Point3 GetPoint(int i) override;
    void SetPoint(int i, const Point3& p) override;
    int CanConvertToType(Class_ID obtype) override;
    Object* ConvertToType(TimeValue t, Class_ID obtype) override;
    Object* MakeShallowCopy(ChannelMask channels) override;
    void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
    Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    // The mesh at t (rebuilt when the parameters changed or t left its validity).
    Mesh& GetMeshAt(TimeValue t);

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override;
    TSTR SubAnimName(int) override { return "Parameters"; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;

private:
    IParamBlock* pblock = nullptr;
    Mesh mesh;
    Interval meshValid; // NEVER until built
    bool built = false;
};

// The host's bone object (class (0x8A63C0, 0)): a helper without geometry.
class BoneObject : public HelperObject {
public:
    Class_ID ClassID() override { return boneObjectClassID; }
    void GetClassName(TSTR& s) override { s = "Bone"; }
    const TCHAR* GetObjectName() override { return "Bone"; }
    void InitNodeName(TSTR& s) override { s = "Bone"; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    int CanConvertToType(Class_ID obtype) override { return obtype == ClassID(); }
    Object* MakeShallowCopy(ChannelMask) override { return new BoneObject(); }
    RefTargetHandle Clone(RemapDir&) override { return new BoneObject(); }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
};

// A biped skeleton part (class (0x9125, 0)): a geometric object whose geometry is a small box
// of the given size, built like the box object's.
class BipedPart : public GeomObject {
public:
    BipedPart();
    Class_ID ClassID() override { return bipedPartClassID; }
    void GetClassName(TSTR& s) override { s = "Biped Object"; }
    const TCHAR* GetObjectName() override { return "Biped Object"; }
    void InitNodeName(TSTR& s) override { s = "Bip"; }
    void SetSize(float length, float width, float height);
    Point3 GetSize() const { return size; } // (length, width, height)
    Mesh& GetMesh() { return mesh; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    int IsDeformable() override { return 1; }
    int NumPoints() override { return mesh.getNumVerts(); }
    Point3 GetPoint(int i) override { return mesh.getVert(i); }
    void SetPoint(int i, const Point3& p) override { mesh.setVert(i, p); }
    int CanConvertToType(Class_ID obtype) override;
    Object* ConvertToType(TimeValue t, Class_ID obtype) override;
    Object* MakeShallowCopy(ChannelMask channels) override;
    Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Point3 size;
    Mesh mesh;
};

// A dummy helper: an empty box shown in the viewports, no points, not renderable.
class DummyObject : public HelperObject {
public:
    DummyObject() : box(Point3(-5.0f, -5.0f, -5.0f), Point3(5.0f, 5.0f, 5.0f)) {}
    Class_ID ClassID() override { return dummyObjectClassID; }
    void GetClassName(TSTR& s) override { s = "Dummy"; }
    const TCHAR* GetObjectName() override { return "Dummy"; }
    void InitNodeName(TSTR& s) override { s = "Dummy"; }
    void SetBox(const Box3& b) { box = b; }
    Box3 GetBox() const { return box; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    int CanConvertToType(Class_ID obtype) override { return obtype == ClassID(); }
    Object* MakeShallowCopy(ChannelMask) override;
    void GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& b) override { b = box; }
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Box3 box;
};

// A shape: one or more polylines (closed or open). Not renderable, no triangle mesh.
class SplineShape : public ShapeObject {
public:
    struct Line {
        std::vector<Point3> points;
        bool closed = false;
    };
    std::vector<Line> lines;
    Class_ID ClassID() override { return splineShapeClassID; }
    void GetClassName(TSTR& s) override { s = "Line"; }
    const TCHAR* GetObjectName() override { return "Line"; }
    void InitNodeName(TSTR& s) override { s = "Line"; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    int IsDeformable() override { return 1; }
    int NumPoints() override;
    Point3 GetPoint(int i) override;
    void SetPoint(int i, const Point3& p) override;
    int CanConvertToType(Class_ID obtype) override { return obtype == ClassID(); }
    Object* MakeShallowCopy(ChannelMask) override;
    Mesh* GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) override {
        needDelete = FALSE;
        return nullptr;
    }
    void GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) override {
        GetDeformBBox(t, box);
    }
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
};

// ---- Modifiers ----------------------------------------------------------------------------

// Data a modifier keeps per application (owned by the ModContext).
class LocalModData {
public:
    virtual ~LocalModData() = default;
    virtual LocalModData* Clone() = 0;
};

// One application of a modifier: the transform from the object to the modifier's space, the
// object's box when the modifier was applied, and the modifier's data for this application.
// All three are owned.
class ModContext {
public:
    Matrix3* tm = nullptr;
    Box3* box = nullptr;
    LocalModData* localData = nullptr;
    ModContext() = default;
    ModContext(Matrix3* tm, Box3* box, LocalModData* ld); // copies tm and box, takes ld
    ModContext(const ModContext& mc);
    ModContext& operator=(const ModContext&) = delete;
    ~ModContext();
};
typedef Tab<ModContext*> ModContextList;

class IDerivedObject;

class ModContextEnumProc {
public:
    virtual ~ModContextEnumProc() = default;
    // FALSE stops the enumeration.
    virtual BOOL proc(ModContext* mc) = 0;
};

class Modifier : public BaseObject {
public:
    // Validity of the modifier's own effect at t.
    virtual Interval LocalValidity(TimeValue) { return FOREVER; }
    virtual ChannelMask ChannelsUsed() = 0;
    virtual ChannelMask ChannelsChanged() = 0;
    // Class of object the modifier works on (triObjectClassID, defObjectClassID ...); the
    // pipeline converts its input to it.
    virtual Class_ID InputType() = 0;
    virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) = 0;
    virtual void NotifyInputChanged(Interval, PartID, RefMessage, ModContext*) {}
    virtual BOOL DependOnTopology(ModContext&) { return FALSE; }

    virtual int Display(TimeValue, INode*, ViewExp*, int /*flags*/, ModContext*) { return 0; }
    virtual int HitTest(TimeValue, INode*, int /*type*/, int /*crossing*/, int /*flags*/, IPoint2*,
                        ViewExp*, ModContext*) {
        return 0;
    }
    virtual void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box, ModContext*) {
        box.Init();
    }
    using BaseObject::Display;
    using BaseObject::GetWorldBoundBox;
    using BaseObject::HitTest;

    virtual IOResult SaveLocalData(ISave*, LocalModData*) { return IO_OK; }
    virtual IOResult LoadLocalData(ILoad*, LocalModData**) { return IO_OK; }

    // Name shown in the stack (empty: the object name).
    TSTR GetName() { return name.empty() ? TSTR(GetObjectName()) : name; }
    void SetName(const TSTR& n) { name = n; }
    void DisableMod();
    void EnableMod();
    int IsEnabled() const { return enabled ? 1 : 0; }

    // Every application of this modifier (one per stack that holds it) and the node of each.
    void GetModContexts(ModContextList& list, INodeTab& nodes);
    // Calls proc with the context of every application until it answers FALSE.
    void EnumModContexts(ModContextEnumProc* proc);
    // The stack holding the application mc, with the modifier's index in it; none when mc
    // belongs to no stack.
    IDerivedObject* GetIDerivedObject(ModContext* mc, int& idx);

    // The modifier stores its name and enabled state; subclasses call these from their own
    // Save and Load when they override them.
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    TSTR name;
    bool enabled = true;
};

class OSModifier : public Modifier {
public:
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
};

class WSModifier : public Modifier {
public:
    SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
};

// ---- Modifier stacks --------------------------------------------------------------------------

// A modifier stack (super class 2): the object it starts from (its object reference) and
// its modifiers, index 0 the top of the stack (applied last). References: 0 the object, then
// one per modifier from the top.
class IDerivedObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
    // Inserts mod at index `before` (0: on top of the stack). mc is taken over; without one
    // the stack makes a context (identity tm, the box of the object below at the current
    // time).
    virtual void AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0) = 0;
    virtual void DeleteModifier(int index = 0) = 0;
    virtual int NumModifiers() = 0;
    virtual Modifier* GetModifier(int index) = 0;
    virtual void SetModifier(int index, Modifier* mod) = 0;
    virtual ModContext* GetModContext(int index) = 0;
    virtual Object* GetObjRef() = 0;
    virtual void ReferenceObject(Object* pob) = 0;
    // The result with the modifiers from the bottom up to index modIndex applied (0: all).
    virtual ObjectState Eval(TimeValue t, int modIndex) = 0;
    ObjectState Eval(TimeValue t) override { return Eval(t, 0); }
    // Whether this is a node's world-space stack (one per node: world-space modifiers, and
    // object-space modifiers applied above them, which work in world space) or an
    // object-space one.
    virtual BOOL IsWSMDerivedObject() = 0;
    // Drops the cached result.
    virtual void InvalidateCache() = 0;
};

// A new object-space stack (on pob when given).
IDerivedObject* CreateDerivedObject(Object* pob = nullptr);
// A new world-space stack (on pob when given).
IDerivedObject* CreateWSDerivedObject(Object* pob = nullptr);
