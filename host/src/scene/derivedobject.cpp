// Modifier stacks and the pipeline. A stack evaluates the object below it, then applies its
// modifiers from the bottom (last index) to the top (index 0) to a private copy, converting
// the copy to each modifier's input type. A world-space stack starts from the object with its
// transform attached and ends with the object in world space; an object-space modifier in it
// (applied above a world-space modifier) gets the object already in world space. The result is
// cached until the time leaves its validity or a reference changes; changes announced by the
// stack's own modifiers while they run do not undo the evaluation in progress.
#include "derivedobject.h"

#include "host/interface.h"

#include "streamutil.h"

namespace {

constexpr USHORT DOBJ_COUNT_CHUNK = 0x0300;
constexpr USHORT DOBJ_CONTEXT_CHUNK = 0x0310;
constexpr USHORT DOBJ_LOCALDATA_CHUNK = 0x0320;

class FirstNode : public DependentEnumProc {
public:
    INode* node = nullptr;
    int proc(ReferenceMaker* m) override {
        if (m->SuperClassID() != BASENODE_CLASS_ID) return 0;
        node = static_cast<INode*>(m);
        return 1;
    }
};

} // namespace

IDerivedObject* CreateDerivedObject(Object* pob) {
    auto* d = new DerivedObject(false);
    if (pob) d->ReferenceObject(pob);
    return d;
}

IDerivedObject* CreateWSDerivedObject(Object* pob) {
    auto* d = new DerivedObject(true);
    if (pob) d->ReferenceObject(pob);
    return d;
}

DerivedObject::~DerivedObject() {
    cacheState = ObjectState();
    work.reset();
    partialWork.reset();
    DeleteAllRefsFromMe();
}

const TCHAR* DerivedObject::GetObjectName() {
    return objRef ? objRef->GetObjectName() : "";
}

INode* DerivedObject::firstNode() {
    FirstNode f;
    DoEnumDependents(&f);
    return f.node;
}

void DerivedObject::AddModifier(Modifier* mod, ModContext* mc, int before) {
    if (!mod) return;
    int n = int(mods.size());
    if (before < 0) before = 0;
    if (before > n) before = n;
    std::unique_ptr<ModContext> ctx(mc);
    if (!ctx) {
        if (ws && mod->SuperClassID() == WSM_CLASS_ID) {
            ctx = std::make_unique<ModContext>();
        } else {
            // The box of what the modifier gets, at the current time: in world space for an
            // object-space modifier in a world-space stack.
            TimeValue t = GetCOREInterface()->GetTime();
            ObjectState in = ws || before < n ? EvalPipeline(t, nullptr, before < n ? before : n)
                                              : (objRef ? objRef->Eval(t) : ObjectState());
            Box3 box;
            if (in.obj) in.obj->GetDeformBBox(t, box, in.GetTM());
            Matrix3 ident(1);
            ctx = std::make_unique<ModContext>(&ident, &box, nullptr);
        }
    }
    mods.insert(mods.begin() + before, nullptr);
    contexts.insert(contexts.begin() + before, std::move(ctx));
    if (ReplaceReference(before + 1, mod) != REF_SUCCEED) {
        mods.erase(mods.begin() + before);
        contexts.erase(contexts.begin() + before);
        return;
    }
    InvalidateCache();
    NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void DerivedObject::DeleteModifier(int index) {
    if (index < 0 || index >= int(mods.size())) return;
    Modifier* mod = mods[size_t(index)];
    // Forget the entry first, so that the modifier, if it goes, finds no reference here.
    mods.erase(mods.begin() + index);
    std::unique_ptr<ModContext> ctx = std::move(contexts[size_t(index)]);
    contexts.erase(contexts.begin() + index);
    if (mod) {
        mod->RemoveDependent(this);
        if (mod->AutoDelete() && !mod->HasDependents()) mod->DeleteMe();
    }
    InvalidateCache();
    NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

Modifier* DerivedObject::GetModifier(int index) {
    return index >= 0 && index < int(mods.size()) ? mods[size_t(index)] : nullptr;
}

void DerivedObject::SetModifier(int index, Modifier* mod) {
    if (index < 0 || index >= int(mods.size())) return;
    ReplaceReference(index + 1, mod);
    InvalidateCache();
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

ModContext* DerivedObject::GetModContext(int index) {
    return index >= 0 && index < int(contexts.size()) ? contexts[size_t(index)].get() : nullptr;
}

void DerivedObject::ReferenceObject(Object* pob) {
    ReplaceReference(0, pob);
    InvalidateCache();
}

RefTargetHandle DerivedObject::GetReference(int i) {
    if (i == 0) return objRef;
    return GetModifier(i - 1);
}

void DerivedObject::SetReference(int i, RefTargetHandle rtarg) {
    // Slot 0 takes an object, the others a modifier; anything else leaves the slot empty.
    if (i == 0) {
        objRef = dynamic_cast<Object*>(rtarg);
    } else if (i >= 1) {
        // Loading sets the references one by one: the list grows to take them.
        size_t k = size_t(i - 1);
        if (k >= mods.size()) {
            mods.resize(k + 1, nullptr);
            while (contexts.size() < mods.size())
                contexts.push_back(std::make_unique<ModContext>());
        }
        mods[k] = dynamic_cast<Modifier*>(rtarg);
    }
    cacheValid = NEVER;
}

void DerivedObject::InvalidateCache() {
    if (evaluating) return;
    cacheValid = NEVER;
    cacheState = ObjectState();
    work.reset();
    partialWork.reset();
}

RefResult DerivedObject::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget,
                                          PartID& partID, RefMessage message) {
    if (message == REFMSG_TARGET_DELETED) {
        if (hTarget == objRef) {
            objRef = nullptr;
            InvalidateCache();
            return REF_SUCCEED;
        }
        for (size_t i = 0; i < mods.size(); ++i)
            if (mods[i] == hTarget) {
                DeleteModifier(int(i));
                break;
            }
        return REF_SUCCEED;
    }
    if (message == REFMSG_CHANGE) {
        InvalidateCache();
        // The modifiers above the one that changed (all of them when the object below did)
        // hear that their input changed.
        size_t above = mods.size();
        for (size_t i = 0; i < mods.size(); ++i)
            if (mods[i] == hTarget) above = i;
        for (size_t i = 0; i < above; ++i)
            if (mods[i]) mods[i]->NotifyInputChanged(changeInt, partID, message, contexts[i].get());
    }
    return REF_SUCCEED;
}

Object* DerivedObject::evalInput(TimeValue t, INode* node, ObjectState& os) {
    if (!objRef) return nullptr;
    if (auto* below = dynamic_cast<DerivedObject*>(objRef))
        os = below->EvalPipeline(t, node);
    else
        os = objRef->Eval(t);
    return os.obj;
}

ObjectState DerivedObject::EvalPipeline(TimeValue t, INode* node, int modIndex) {
    if (modIndex <= 0 && cacheValid.InInterval(t)) return cacheState;
    if (evaluating) return cacheState; // a cycle through the scene: the last result
    if (!node) node = firstNode();
    evaluating = true;

    ObjectState os;
    Object* input = evalInput(t, node, os);
    ObjectPtr own;
    Interval tmValid = FOREVER;
    if (input && ws && node) {
        Matrix3 tm = node->GetObjTMBeforeWSM(t, &tmValid);
        os.SetTM(&tm, tmValid);
    }
    // Makes os.obj an object of class `type` that this evaluation owns.
    auto takeAs = [&](Class_ID type) -> bool {
        Object* cur = os.obj;
        if (!cur->CanConvertToType(type)) return false;
        Object* conv = cur->ConvertToType(t, type);
        if (!conv) return false;
        if (conv != cur) {
            if (!conv->HasChannelValidity()) {
                if (cur->HasChannelValidity())
                    conv->CopyChannelValidities(cur);
                else
                    conv->SetAllChannelValidities(cur->ObjectValidity(t));
            }
            own.reset(conv);
        } else if (own.get() != cur) {
            Object* copy = cur->MakeShallowCopy(OBJ_CHANNELS);
            if (!copy) return false;
            if (!copy->HasChannelValidity()) copy->SetAllChannelValidities(cur->ObjectValidity(t));
            own.reset(copy);
        }
        os.obj = own.get();
        return true;
    };

    // Applies a transform still attached to the points: the object is in world space then.
    auto toWorld = [&]() {
        if (!os.obj || !os.GetTM() || !os.obj->IsDeformable() || !takeAs(defObjectClassID)) return;
        Matrix3 tm = *os.GetTM();
        int n = os.obj->NumPoints();
        for (int k = 0; k < n; ++k) os.obj->SetPoint(k, os.obj->GetPoint(k) * tm);
        os.obj->PointsWereChanged();
        os.obj->UpdateValidity(GEOM_CHAN_NUM, os.tmValid());
        os.SetTM(nullptr, FOREVER);
    };

    int last = modIndex < 0 ? 0 : modIndex;
    bool anyWSM = false;
    for (int i = int(mods.size()) - 1; input && i >= last; --i) {
        Modifier* m = mods[size_t(i)];
        if (!m) continue;
        anyWSM = anyWSM || ws;
        if (!m->IsEnabled()) continue;
        // An object-space modifier in a world-space stack works on the world-space result of
        // what is below it: it gets the object without a transform.
        if (ws && m->SuperClassID() != WSM_CLASS_ID) toWorld();
        if (!os.obj || !takeAs(m->InputType())) continue;
        Interval lv = m->LocalValidity(t);
        ChannelMask changed = m->ChannelsChanged();
        for (int c = 0; c < NUM_OBJ_CHANS; ++c)
            if (changed & (1u << c)) os.obj->UpdateValidity(c, lv);
        Object* before = os.obj;
        m->ModifyObject(t, *contexts[size_t(i)], &os, node);
        if (os.obj != before) {
            // The modifier put another object in its place: a new one this evaluation owns,
            // or the stack's input (never owned here).
            if (!os.obj) break;
            if (os.obj == input)
                own.reset();
            else
                own.reset(os.obj);
        }
    }
    // After world-space modifiers the object is in world space: a transform still attached
    // is applied to the points.
    if (anyWSM) toWorld();
    Interval valid = os.obj ? os.Validity(t) : NEVER;
    if (ws) valid &= tmValid;
    evaluating = false;

    if (modIndex <= 0) {
        work = std::move(own);
        cacheState = os;
        cacheValid = valid;
        return cacheState;
    }
    partialWork = std::move(own);
    return os;
}

ObjectState DerivedObject::Eval(TimeValue t, int modIndex) {
    return EvalPipeline(t, nullptr, modIndex);
}

Interval DerivedObject::ObjectValidity(TimeValue t) {
    ObjectState os = EvalPipeline(t, nullptr);
    return os.obj ? os.Validity(t) : NEVER;
}

int DerivedObject::IsDeformable() {
    ObjectState os = EvalPipeline(GetCOREInterface()->GetTime(), nullptr);
    return os.obj ? os.obj->IsDeformable() : 0;
}

int DerivedObject::NumPoints() {
    ObjectState os = EvalPipeline(GetCOREInterface()->GetTime(), nullptr);
    return os.obj ? os.obj->NumPoints() : 0;
}

Point3 DerivedObject::GetPoint(int i) {
    ObjectState os = EvalPipeline(GetCOREInterface()->GetTime(), nullptr);
    return os.obj ? os.obj->GetPoint(i) : Point3();
}

int DerivedObject::IsRenderable() {
    return objRef ? objRef->IsRenderable() : 0;
}

void DerivedObject::InitNodeName(TSTR& s) {
    if (objRef)
        objRef->InitNodeName(s);
    else
        s = "Object";
}

int DerivedObject::CanConvertToType(Class_ID obtype) {
    ObjectState os = EvalPipeline(GetCOREInterface()->GetTime(), nullptr);
    return os.obj ? os.obj->CanConvertToType(obtype) : 0;
}

Object* DerivedObject::ConvertToType(TimeValue t, Class_ID obtype) {
    // A conversion is always a new object: the result here belongs to the cache.
    ObjectState os = EvalPipeline(t, nullptr);
    if (!os.obj) return nullptr;
    Object* conv = os.obj->ConvertToType(t, obtype);
    if (conv == os.obj) conv = os.obj->MakeShallowCopy(OBJ_CHANNELS);
    return conv;
}

void DerivedObject::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL useSel) {
    ObjectState os = EvalPipeline(t, nullptr);
    if (os.obj)
        os.obj->GetDeformBBox(t, box, tm, useSel);
    else
        box.Init();
}

void DerivedObject::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    ObjectState os = EvalPipeline(t, inode);
    if (os.obj)
        os.obj->GetLocalBoundBox(t, inode, vpt, box);
    else
        box.Init();
}

void DerivedObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    ObjectState os = EvalPipeline(t, inode);
    if (os.obj)
        os.obj->GetWorldBoundBox(t, inode, vpt, box);
    else
        box.Init();
}

TSTR DerivedObject::SubAnimName(int i) {
    if (i == 0) return "Object";
    Modifier* m = GetModifier(i - 1);
    return m ? m->GetName() : TSTR();
}

RefTargetHandle DerivedObject::Clone(RemapDir& remap) {
    auto* d = new DerivedObject(ws);
    d->ReplaceReference(0, remap.CloneRef(objRef));
    for (size_t i = 0; i < mods.size(); ++i) {
        d->mods.push_back(nullptr);
        d->contexts.push_back(std::make_unique<ModContext>(*contexts[i]));
        // Modifiers are shared by the copy, as instanced modifiers are.
        d->ReplaceReference(int(i) + 1, mods[i]);
    }
    return d;
}

IOResult DerivedObject::Save(ISave* isave) {
    IOResult r = hostio::writeChunk(isave, DOBJ_COUNT_CHUNK, int(mods.size()));
    for (size_t i = 0; i < contexts.size() && r == IO_OK; ++i) {
        const ModContext& mc = *contexts[i];
        isave->BeginChunk(DOBJ_CONTEXT_CHUNK);
        int has[2] = {mc.tm ? 1 : 0, mc.box ? 1 : 0};
        r = hostio::write(isave, has);
        if (r == IO_OK && mc.tm) {
            const float* f = mc.tm->GetAddr();
            r = hostio::writeBytes(isave, f, 12 * sizeof(float));
        }
        if (r == IO_OK && mc.box) {
            Point3 b[2] = {mc.box->pmin, mc.box->pmax};
            r = hostio::write(isave, b);
        }
        if (r == IO_OK && mc.localData && mods[i]) {
            isave->BeginChunk(DOBJ_LOCALDATA_CHUNK);
            r = mods[i]->SaveLocalData(isave, mc.localData);
            isave->EndChunk();
        }
        isave->EndChunk();
    }
    return r;
}

IOResult DerivedObject::Load(ILoad* iload) {
    IOResult r;
    size_t ctx = 0;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == DOBJ_COUNT_CHUNK) {
            int n = 0;
            r = hostio::read(iload, n);
            if (r == IO_OK && (n < 0 || n > 100000)) r = IO_ERROR;
            if (r == IO_OK && size_t(n) > mods.size()) {
                mods.resize(size_t(n), nullptr);
                while (contexts.size() < mods.size())
                    contexts.push_back(std::make_unique<ModContext>());
            }
        } else if (iload->CurChunkID() == DOBJ_CONTEXT_CHUNK) {
            if (ctx >= contexts.size()) {
                mods.push_back(nullptr);
                contexts.push_back(std::make_unique<ModContext>());
            }
            auto mc = std::make_unique<ModContext>();
            int has[2] = {0, 0};
            r = hostio::read(iload, has);
            if (r == IO_OK && has[0]) {
                float f[4][3];
                r = hostio::readBytes(iload, f, sizeof f);
                if (r == IO_OK) {
                    Matrix3 m(f);
                    m.ValidateFlags();
                    mc->tm = new Matrix3(m);
                }
            }
            if (r == IO_OK && has[1]) {
                Point3 b[2];
                r = hostio::read(iload, b);
                if (r == IO_OK) mc->box = new Box3(b[0], b[1]);
            }
            // Local data needs its modifier, which the references bring only after this;
            // the chunk is kept by the modifier's LoadLocalData when it is already known.
            while (r == IO_OK && iload->OpenChunk() == IO_OK) {
                if (iload->CurChunkID() == DOBJ_LOCALDATA_CHUNK && mods[ctx]) {
                    if (mc->localData) r = IO_ERROR; // one application has one local data
                    if (r != IO_OK) break;
                    LocalModData* ld = nullptr;
                    r = mods[ctx]->LoadLocalData(iload, &ld);
                    mc->localData = ld;
                }
                iload->CloseChunk();
            }
            contexts[ctx++] = std::move(mc);
        }
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    cacheValid = NEVER;
    return r == IO_END ? IO_OK : r;
}
