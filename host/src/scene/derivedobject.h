// The host's modifier stack object (internal to the host).
#pragma once

#include "host/node.h"
#include "host/object.h"

#include <memory>
#include <vector>

struct ObjectDeleter {
    void operator()(Object* o) const {
        if (o) o->DeleteThis();
    }
};
typedef std::unique_ptr<Object, ObjectDeleter> ObjectPtr;

class DerivedObject : public IDerivedObject {
public:
    explicit DerivedObject(bool worldSpace) : ws(worldSpace) {}
    ~DerivedObject() override;

    Class_ID ClassID() override { return ws ? wsmDerivObjClassID : derivObjClassID; }
    void GetClassName(TSTR& s) override { s = ws ? "WSM Derived Object" : "Derived Object"; }
    const TCHAR* GetObjectName() override;

    void AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0) override;
    void DeleteModifier(int index = 0) override;
    int NumModifiers() override { return int(mods.size()); }
    Modifier* GetModifier(int index) override;
    void SetModifier(int index, Modifier* mod) override;
    ModContext* GetModContext(int index) override;
    Object* GetObjRef() override { return objRef; }
    void ReferenceObject(Object* pob) override;
    using IDerivedObject::Eval;
    ObjectState Eval(TimeValue t, int modIndex) override;
    BOOL IsWSMDerivedObject() override { return ws; }
    void InvalidateCache() override;
    // The pipeline for node (none: the first node that uses the stack).
    ObjectState EvalPipeline(TimeValue t, INode* node, int modIndex = 0);

    // Questions about the object are answered by the stack's result at the current time.
    Interval ObjectValidity(TimeValue t) override;
    int IsDeformable() override;
    int NumPoints() override;
    Point3 GetPoint(int i) override;
    int IsRenderable() override;
    void InitNodeName(TSTR& s) override;
    int CanConvertToType(Class_ID obtype) override;
    Object* ConvertToType(TimeValue t, Class_ID obtype) override;
    void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;

    int NumRefs() override { return 1 + int(mods.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    int NumSubs() override { return NumRefs(); }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    TSTR SubAnimName(int i) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    // The modifier count and each application's context (tm and box); the host saves the
    // references, and each modifier's local data through its SaveLocalData.
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    INode* firstNode();
    Object* evalInput(TimeValue t, INode* node, ObjectState& os);

    bool ws;
    Object* objRef = nullptr;
    std::vector<Modifier*> mods; // index 0: top
    std::vector<std::unique_ptr<ModContext>> contexts;

    ObjectPtr work;        // the pipeline's copy behind the cached state
    ObjectPtr partialWork; // behind the last result of part of the stack
    ObjectState cacheState;
    Interval cacheValid; // NEVER: nothing cached
    bool evaluating = false;
};
