// Scene nodes and materials.
//
// A node places an object in the scene: it has a name, a handle, a parent (the scene root for
// top-level nodes) and children, an animated transform relative to its parent, an object
// offset, display state and a material. The scene owns its nodes (Interface::DeleteNode frees
// one); objects, modifiers and materials free themselves when their last reference goes.
//
// Transform animation: position, rotation and scale tracks, each either one constant value or
// keys (position and scale interpolate linearly, rotation spherically; before the first and
// after the last key the end key holds). SetNodeTM(t, tm) sets keys at t on all three tracks
// when the scene's animate mode is on or the node already has a key on any track; otherwise it
// changes the pose for all times.
//
// References: 0 the object (the world-space modifier stack when there is one, else the
// object-space stack or the base object), 1 the material. The hierarchy is not a reference
// (a bone may be the child of the mesh it deforms, or its parent): a transform change reaches
// the node's descendants directly and, through each, whatever depends on it. A node saves its
// handle and its parent's, and the load links the nodes it read once the whole scene is in.
#pragma once

#include "host/object.h"
#include "host/paramblk.h"
#include "host/ref.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

constexpr ULONG NODE_CLASS_ID = 0x1001;
const Class_ID nodeClassID(NODE_CLASS_ID, 0);
const Class_ID stdMtlClassID(0x0002, 0);
const Class_ID multiMtlClassID(0x0200, 0);

// ---- Materials ----------------------------------------------------------------------------

class Mtl : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
    TSTR& GetName() { return name; }
    void SetName(const TSTR& s) { name = s; }
    virtual int NumSubMtls() { return 0; }
    virtual Mtl* GetSubMtl(int) { return nullptr; }
    virtual void SetSubMtl(int, Mtl*) {}
    virtual TSTR GetSubMtlSlotName(int) { return TSTR(); }
    virtual Color GetDiffuse() { return Color(0.5f, 0.5f, 0.5f); }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Save(ISave* isave) override; // the name
    IOResult Load(ILoad* iload) override;

private:
    TSTR name;
};

// A plain material with a diffuse colour.
class StdMat : public Mtl {
public:
    Class_ID ClassID() override { return stdMtlClassID; }
    void GetClassName(TSTR& s) override { s = "Standard"; }
    Color GetDiffuse() override { return diffuse; }
    void SetDiffuse(const Color& c) { diffuse = c; }
    RefTargetHandle Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Color diffuse{0.5f, 0.5f, 0.5f};
};

// A material made of sub-materials, one per material index (references 0..n-1).
class MultiMtl : public Mtl {
public:
    ~MultiMtl() override;
    Class_ID ClassID() override { return multiMtlClassID; }
    void GetClassName(TSTR& s) override { s = "Multi/Sub-Object"; }
    void SetNumSubMtls(int n);
    int NumSubMtls() override { return int(subs.size()); }
    Mtl* GetSubMtl(int i) override;
    void SetSubMtl(int i, Mtl* m) override; // makes the reference
    TSTR GetSubMtlSlotName(int i) override;
    int NumSubs() override { return NumSubMtls(); }
    Animatable* SubAnim(int i) override { return GetSubMtl(i); }
    int NumRefs() override { return NumSubMtls(); }
    RefTargetHandle GetReference(int i) override { return GetSubMtl(i); }
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override; // name and count; the host saves the references
    IOResult Load(ILoad* iload) override;

private:
    std::vector<Mtl*> subs;
};

StdMat* NewDefaultStdMat();
MultiMtl* NewDefaultMultiMtl();

// ---- Nodes --------------------------------------------------------------------------------

// Node display switches (SetNodeDisplayFlag).
constexpr DWORD NODE_DISP_BOXMODE = 1u << 0;
constexpr DWORD NODE_DISP_ALLEDGES = 1u << 1;
constexpr DWORD NODE_DISP_VERTTICKS = 1u << 2;
constexpr DWORD NODE_DISP_BACKCULL = 1u << 3;
constexpr DWORD NODE_DISP_XRAY = 1u << 4;
constexpr DWORD NODE_DISP_SHOWVERTCOLORS = 1u << 5;
constexpr DWORD NODE_DISP_SHADEDVERTCOLORS = 1u << 6;

class INode : public ReferenceTarget {
public:
    // Nodes are made by the scene (Interface::CreateObjectNode, the node class descriptor),
    // which gives them their handle.
    INode();
    ~INode() override;
    INode(const INode&) = delete;
    INode& operator=(const INode&) = delete;

    SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
    Class_ID ClassID() override { return nodeClassID; }
    void GetClassName(TSTR& s) override { s = "Node"; }
    bool AutoDelete() const override { return false; }

    // ---- Name and handle
    const TCHAR* GetName() const { return name.c_str(); }
    // Sets the name as given (no uniqueness: Interface::MakeNameUnique is the caller's) and
    // tells dependents (REFMSG_NODE_NAMECHANGE).
    void SetName(const TCHAR* s);
    ULONG GetHandle() const { return handle; }

    // ---- Hierarchy
    INode* GetParentNode(); // the scene root for a top-level node; none for the root
    int IsRootNode() const { return root ? 1 : 0; }
    int NumberOfChildren() const { return int(children.size()); }
    INode* GetChildNode(int i);
    // Makes node a child of this one (taking it from its old parent); with keepPos the
    // child's world transform stays as it was, at every key time and, without keys, for all
    // times. Attaching a node to itself or to one of its own descendants is refused.
    void AttachChild(INode* node, int keepPos = 1);
    // Makes this node a child of the scene root.
    void Detach(TimeValue t, int keepPos = 1);
    bool IsAncestorOf(INode* node);

    // ---- Objects
    // The object below the world-space modifiers: the object-space stack or the base object.
    Object* GetObjectRef();
    // The topmost object: the world-space stack when the node has one, else GetObjectRef().
    Object* GetObjOrWSMRef();
    // Puts ob in place of the object below the world-space modifiers.
    void SetObjectRef(Object* ob);
    // The world-space stack, none when the node has none (create makes one).
    IDerivedObject* GetWSMDerivedObject();
    IDerivedObject* CreateWSMDerivedObject();
    // The object at the end of the pipeline at time. Valid until the next evaluation of this
    // node or a change of its stack.
    const ObjectState& EvalWorldState(TimeValue time, BOOL evalHidden = TRUE);

    // ---- Transforms
    Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
    void SetNodeTM(TimeValue t, Matrix3& tm);
    Matrix3 GetParentTM(TimeValue t);
    // Object offset times node transform.
    Matrix3 GetObjectTM(TimeValue time, Interval* valid = nullptr);
    Matrix3 GetObjTMBeforeWSM(TimeValue time, Interval* valid = nullptr);
    // Identity when the node has world-space modifiers (their result is in world space),
    // else the object transform.
    Matrix3 GetObjTMAfterWSM(TimeValue time, Interval* valid = nullptr);
    Point3 GetObjOffsetPos() const { return offsetPos; }
    void SetObjOffsetPos(Point3 p);
    Quat GetObjOffsetRot() const { return offsetRot; }
    void SetObjOffsetRot(Quat q);
    ScaleValue GetObjOffsetScale() const { return offsetScale; }
    void SetObjOffsetScale(ScaleValue sv);

    // Transform keys (relative to the parent). Setting a key where one exists replaces it.
    void SetPositionKey(TimeValue t, const Point3& p);
    void SetRotationKey(TimeValue t, const Quat& q);
    void SetScaleKey(TimeValue t, const ScaleValue& s);
    int NumPositionKeys() const { return int(posTrack.keys.size()); }
    int NumRotationKeys() const { return int(rotTrack.keys.size()); }
    int NumScaleKeys() const { return int(scaleTrack.keys.size()); }
    BOOL HasTMKeys() const;
    // Removes every key; the pose at t stays for all times.
    void DeleteTMKeys(TimeValue t);
    // The local transform (relative to the parent) at t.
    Matrix3 GetLocalTM(TimeValue t, Interval* valid = nullptr);

    // ---- Display and state
    DWORD GetWireColor() const { return wireColor; }
    void SetWireColor(DWORD newcol);
    int IsHidden(DWORD hflags = 0, BOOL forRenderer = FALSE) const;
    void Hide(BOOL onOff);
    int IsFrozen() const { return frozen ? 1 : 0; }
    void Freeze(BOOL onOff);
    int Selected() const { return selected ? 1 : 0; }
    BOOL IsGroupMember() const { return groupMember; }
    BOOL IsGroupHead() const { return groupHead; }
    void SetGroupMember(BOOL b) { groupMember = b != 0; }
    void SetGroupHead(BOOL b) { groupHead = b != 0; }
    Mtl* GetMtl();
    void SetMtl(Mtl* matl);
    int Renderable() const { return renderable ? 1 : 0; }
    void SetRenderable(BOOL onOff) { renderable = onOff != 0; }
    void SetNodeDisplayFlag(DWORD flag, BOOL onOff);
    BOOL GetNodeDisplayFlag(DWORD flag) const { return (displayFlags & flag) != 0; }
    void BoxMode(BOOL onOff) { SetNodeDisplayFlag(NODE_DISP_BOXMODE, onOff); }
    void AllEdges(BOOL onOff) { SetNodeDisplayFlag(NODE_DISP_ALLEDGES, onOff); }
    void VertTicks(BOOL onOff) { SetNodeDisplayFlag(NODE_DISP_VERTTICKS, onOff); }
    void BackCull(BOOL onOff) { SetNodeDisplayFlag(NODE_DISP_BACKCULL, onOff); }
    void XRayMtl(BOOL onOff) { SetNodeDisplayFlag(NODE_DISP_XRAY, onOff); }
    void SetCVertMode(BOOL onOff) { SetNodeDisplayFlag(NODE_DISP_SHOWVERTCOLORS, onOff); }
    int GetCVertMode() const { return GetNodeDisplayFlag(NODE_DISP_SHOWVERTCOLORS); }
    void SetShadeCVerts(BOOL onOff) { SetNodeDisplayFlag(NODE_DISP_SHADEDVERTCOLORS, onOff); }
    int GetShadeCVerts() const { return GetNodeDisplayFlag(NODE_DISP_SHADEDVERTCOLORS); }

    // ---- References
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    int NumSubs() override { return 2; }
    Animatable* SubAnim(int i) override;
    TSTR SubAnimName(int i) override;
    // Name, colour, states, offset and the transform tracks; the host saves the references.
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // ---- For the scene (the Interface implementation)
    // A handle no other node has (a loaded scene gives back the saved ones).
    void SetHandle(ULONG h);
    void MakeRoot() { root = true; }
    void SetSelectedFlag(bool s) { selected = s; }
    // Drops cached evaluations of this node and its descendants and tells dependents of a
    // transform change (REFMSG_CHANGE, PART_TM).
    void InvalidateTM();
    // Drops the cached world state.
    void InvalidateWS();

    template <class V> struct Key {
        TimeValue t;
        V v;
    };
    template <class V> struct Track {
        V value{};                // the constant value when there are no keys
        std::vector<Key<V>> keys; // sorted by time
    };

    // The child lists only (no transform change, no notification): newParent none means
    // no parent at all (the root, or a node being deleted).
    void Relink(INode* newParent);

private:
    void setKey(TimeValue t, const Matrix3& local);
    Matrix3 offsetTM() const;
    std::vector<TimeValue> keyTimes() const;
    struct KnownWorld {
        Matrix3 tm;
        Interval valid;
        TimeValue time = 0;
        bool known = false;
    };
    const KnownWorld* knownWorld(TimeValue t);
    void forgetWorlds();
    void forgetWorldsBelow(); // this node's and those under it

    TSTR name;
    ULONG handle = 0;
    bool root = false;
    INode* parent = nullptr; // the scene root for top-level nodes
    std::vector<INode*> children;
    Object* objRef = nullptr; // reference 0
    Mtl* mtl = nullptr;       // reference 1

    Track<Point3> posTrack;
    Track<Quat> rotTrack;
    Track<ScaleValue> scaleTrack;
    Point3 offsetPos;
    Quat offsetRot;
    ScaleValue offsetScale;

    DWORD wireColor = 0x00FF0000;
    bool hidden = false, frozen = false, selected = false;
    bool groupMember = false, groupHead = false, renderable = true;
    DWORD displayFlags = 0;

    ObjectState wsState;
    Interval wsValid; // NEVER: no cached state
    // The world transforms GetNodeTM made at the last two times asked (work often goes back and
    // forth between two, as the bind time and the current one), forgotten whenever this node or
    // one above it moves or is relinked.
    std::array<KnownWorld, 2> knownWorlds;
    int recentWorld = 0; // the slot used last
    bool evaluating = false;
};

// For the scene file's loader: checks the nodes that one load read (through iload) before the
// scene takes them: each node's saved handle is the one it was given, and each saved parent is
// a node of the same load with no loop through the parents. Empty when they fit, else why.
std::string CheckLoadedNodeLinks(ILoad* iload);
