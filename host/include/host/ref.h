// Animatables, references and notification. A reference maker holds numbered references to
// reference targets; a target knows its dependents and tells them of changes.
#pragma once

#include "host/hostmath.h"
#include "host/iosave.h"

#include <vector>

class Interface;
typedef Interface IObjParam;
class ReferenceTarget;
class ReferenceMaker;
typedef ReferenceTarget* RefTargetHandle;
typedef ReferenceMaker* RefMakerHandle;

typedef DWORD PartID;
typedef unsigned int RefMessage;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3, REF_INVALID = 4 };

// Parts of an object that a change concerns; the same bits name the object channels.
constexpr PartID PART_TOPO = 1u << 0;
constexpr PartID PART_GEOM = 1u << 1;
constexpr PartID PART_TEXMAP = 1u << 2;
constexpr PartID PART_MTL = 1u << 3;
constexpr PartID PART_SELECT = 1u << 4;
constexpr PartID PART_SUBSEL_TYPE = 1u << 5;
constexpr PartID PART_DISPLAY = 1u << 6;
constexpr PartID PART_VERTCOLOR = 1u << 7;
constexpr PartID PART_GFX_DATA = 1u << 8;
constexpr PartID PART_TM = 1u << 30;
constexpr PartID PART_OBJECT_TYPE = 1u << 31;
constexpr PartID PART_ALL = 0x1FF | PART_TM;

constexpr DWORD TOPO_CHANNEL = PART_TOPO;
constexpr DWORD GEOM_CHANNEL = PART_GEOM;
constexpr DWORD TEXMAP_CHANNEL = PART_TEXMAP;
constexpr DWORD MTL_CHANNEL = PART_MTL;
constexpr DWORD SELECT_CHANNEL = PART_SELECT;
constexpr DWORD SUBSEL_TYPE_CHANNEL = PART_SUBSEL_TYPE;
constexpr DWORD DISP_ATTRIB_CHANNEL = PART_DISPLAY;
constexpr DWORD VERTCOLOR_CHANNEL = PART_VERTCOLOR;
constexpr DWORD GFX_DATA_CHANNEL = PART_GFX_DATA;
constexpr DWORD ALL_CHANNELS = 0x1FF;

constexpr RefMessage REFMSG_LOOPTEST = 0x0010;
constexpr RefMessage REFMSG_TARGET_DELETED = 0x0020;
constexpr RefMessage REFMSG_MODAPP_DELETING = 0x0021;
constexpr RefMessage REFMSG_CHANGE = 0x0040;
constexpr RefMessage REFMSG_BEGIN_EDIT = 0x0080;
constexpr RefMessage REFMSG_END_EDIT = 0x0090;
constexpr RefMessage REFMSG_DISABLE = 0x00A0;
constexpr RefMessage REFMSG_ENABLE = 0x00B0;
constexpr RefMessage REFMSG_SEL = 0x00F0;
constexpr RefMessage REFMSG_NODE_NAMECHANGE = 0x0103;
constexpr RefMessage REFMSG_MOD_DISPLAY_ON = 0x0109;
constexpr RefMessage REFMSG_MOD_DISPLAY_OFF = 0x010A;
// Questions answered through the partID: *GetParamNameTarget(partID) = "...",
// *GetParamDimTarget(partID) = dim (paramblk.h); the first REF_STOP ends the round.
constexpr RefMessage REFMSG_GET_PARAM_NAME = 0x0201;
constexpr RefMessage REFMSG_GET_PARAM_DIM = 0x0202;
constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x0204;
constexpr RefMessage REFMSG_USER = 0x00010000;

constexpr SClass_ID NOTIFY_ALL = 0xFFFFFFF0;

// Animatable flags.
constexpr DWORD A_OBJ_BEING_EDITED = 1u << 3;
constexpr DWORD A_WORK1 = 1u << 16;

// Property IDs at and above this are the plug-ins' own.
constexpr ULONG PROPID_USER = 0x10000;

class Animatable {
public:
    virtual ~Animatable() = default;
    virtual void GetClassName(TSTR& s) { s.clear(); }
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual SClass_ID SuperClassID() = 0;
    // Frees the object; the host calls this, never delete.
    virtual void DeleteThis() { delete this; }
    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int) { return nullptr; }
    virtual TSTR SubAnimName(int) { return TSTR(); }
    virtual void BeginEditParams(IObjParam*, ULONG /*flags*/, Animatable* /*prev*/ = nullptr) {}
    virtual void EndEditParams(IObjParam*, ULONG /*flags*/, Animatable* /*next*/ = nullptr) {}
    // The generic property entry that other programs in the host use.
    virtual int SetProperty(ULONG /*id*/, void* /*data*/) { return 0; }
    virtual void* GetProperty(ULONG /*id*/) { return nullptr; }

    void SetAFlag(DWORD f) { aflag |= f; }
    void ClearAFlag(DWORD f) { aflag &= ~f; }
    bool TestAFlag(DWORD f) const { return (aflag & f) != 0; }

private:
    DWORD aflag = 0;
};

// Flags of EndEditParams.
constexpr ULONG END_EDIT_REMOVEUI = 1;
// Flags of BeginEditParams.
constexpr ULONG BEGIN_EDIT_CREATE = 1;
constexpr ULONG BEGIN_EDIT_MOTION = 2;

class ReferenceMaker : public Animatable {
public:
    virtual int NumRefs() { return 0; }
    virtual RefTargetHandle GetReference(int) { return nullptr; }
    // Stores the pointer only; the machinery below keeps dependents in step. A target of the
    // wrong class for the slot is not stored (the slot is left empty), so that the reference is
    // refused.
    virtual void SetReference(int, RefTargetHandle) {}
    virtual RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                       RefMessage message) = 0;
    virtual IOResult Save(ISave*) { return IO_OK; }
    virtual IOResult Load(ILoad*) { return IO_OK; }
    virtual bool IsRefTarget() const { return false; }

    // Makes reference `which` point at htarget (dropping what it held).
    RefResult MakeRefByID(Interval refInterval, int which, RefTargetHandle htarget);
    // Points reference `which` at newtarg; a dropped target nothing else references is
    // deleted when delOld is set and the target deletes itself when unreferenced. REF_FAIL,
    // with nothing changed, for a reference that would close a loop or that the maker does not
    // take.
    RefResult ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld = TRUE);
    RefResult DeleteReference(int which);
    RefResult DeleteAllRefsFromMe();
    // Tells dependents the object goes (REFMSG_TARGET_DELETED), drops every reference to and
    // from it and frees it.
    RefResult DeleteMe();
};

class ReferenceTarget;

class DependentEnumProc {
public:
    virtual ~DependentEnumProc() = default;
    // 0 to go on, 1 to stop.
    virtual int proc(ReferenceMaker* rmaker) = 0;
};

// Maps originals to their clones while objects are cloned.
class RemapDir {
public:
    virtual ~RemapDir() = default;
    virtual RefTargetHandle CloneRef(RefTargetHandle oldTarg);
};

class ReferenceTarget : public ReferenceMaker {
public:
    bool IsRefTarget() const override { return true; }
    virtual RefTargetHandle Clone(RemapDir&) { return nullptr; }
    // Calls NotifyRefChanged on each dependent (of super class sclass, or all); a dependent
    // that answers REF_SUCCEED passes the message on to its own dependents when propagate.
    RefResult NotifyDependents(Interval changeInt, PartID partID, RefMessage message,
                               SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE,
                               RefTargetHandle hTarg = nullptr);
    // Dependents, each once, in the order they made their first reference; a modifier stack is
    // passed through, so a modifier reaches the nodes it is applied to.
    int DoEnumDependents(DependentEnumProc* dep);
    std::vector<ReferenceMaker*> Dependents() const;
    bool HasDependents() const { return !dependents.empty(); }
    // Whether the target frees itself when its last reference is dropped. Nodes are owned by
    // the scene and answer false.
    virtual bool AutoDelete() const { return true; }

    // Bookkeeping used by ReferenceMaker (one entry per reference held).
    void AddDependent(ReferenceMaker* m) { dependents.push_back(m); }
    void RemoveDependent(ReferenceMaker* m);

private:
    std::vector<ReferenceMaker*> dependents;
};
