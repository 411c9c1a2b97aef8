// Objects: channel validities, conversions and bounding boxes; object states, modifier
// contexts, hit logs and the modifier's view of the stacks that hold it.
#include "host/object.h"
#include "host/interface.h"

#include "streamutil.h"

// ---- ObjectState --------------------------------------------------------------------------

ObjectState::ObjectState(const ObjectState& o) {
    *this = o;
}

// Gives each state its own matrix while obj and mtl are shared pointers to the same targets. The
// copy constructor goes through here as well.
ObjectState& ObjectState::operator=(const ObjectState& o) {
    if (this == &o) return *this;
    obj = o.obj;
    mtl = o.mtl;
    mtlValid = o.mtlValid;
    tm = o.tm ? std::make_unique<Matrix3>(*o.tm) : nullptr;
    tmvi = o.tmvi;
    return *this;
}

// Replaces matrix and interval, where ApplyTM combines them. A null matrix removes the old one,
// but iv is still taken over.
void ObjectState::SetTM(Matrix3* mat, Interval iv) {
    tm = mat ? std::make_unique<Matrix3>(*mat) : nullptr;
    tmvi = iv;
}

// The new matrix acts after the one already held, and the interval shrinks to the common part.
// Null changes nothing, the interval included.
void ObjectState::ApplyTM(Matrix3* mat, Interval iv) {
    if (!mat) return;
    if (tm)
        *tm = *tm * *mat;
    else
        tm = std::make_unique<Matrix3>(*mat);
    tmvi &= iv;
}

// Without an object only the transform's interval counts.
Interval ObjectState::Validity(TimeValue t) const {
    Interval v = obj ? obj->ObjectValidity(t) : FOREVER;
    return v & tmvi;
}

// ---- Object -------------------------------------------------------------------------------

Object::Object() {
    for (Interval& v : chanValid) v = FOREVER;
}

// Until a channel validity has been set, the object counts as valid forever. After that the result
// is the intersection of all channels: one valid from 0 to 100 and another from 50 to 200 give 50
// to 100.
Interval Object::ObjectValidity(TimeValue) {
    Interval v = FOREVER;
    if (channelsInUse)
        for (const Interval& c : chanValid) v &= c;
    return v;
}

// Each point is transformed before it is added, which fits tighter than transforming a finished
// box. An object without points leaves the box empty.
void Object::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) {
    box.Init();
    int n = NumPoints();
    for (int i = 0; i < n; ++i) box += tm ? GetPoint(i) * (*tm) : GetPoint(i);
}

int Object::CanConvertToType(Class_ID obtype) {
    return obtype == ClassID() ? 1 : 0;
}

// The result can be this object itself, so a caller must compare before deleting it, as
// GetRenderMesh does.
Object* Object::ConvertToType(TimeValue, Class_ID obtype) {
    return obtype == ClassID() ? this : nullptr;
}

Interval Object::ChannelValidity(TimeValue, int nchan) {
    if (!channelsInUse || nchan < 0 || nchan >= NUM_OBJ_CHANS) return FOREVER;
    return chanValid[nchan];
}

// Overwrites the channel's interval, whereas UpdateValidity only narrows it. Both set
// channelsInUse, without which ObjectValidity would ignore the value.
void Object::SetChannelValidity(int nchan, Interval v) {
    if (nchan < 0 || nchan >= NUM_OBJ_CHANS) return;
    channelsInUse = true;
    chanValid[nchan] = v;
}

void Object::UpdateValidity(int nchan, Interval v) {
    if (nchan < 0 || nchan >= NUM_OBJ_CHANS) return;
    channelsInUse = true;
    chanValid[nchan] &= v;
}

// Bit i stands for channel i, so a mask of 5 invalidates channels 0 and 2.
void Object::InvalidateChannels(ChannelMask channels) {
    for (int i = 0; i < NUM_OBJ_CHANS; ++i)
        if (channels & (1u << i)) SetChannelValidity(i, NEVER);
}

void Object::SetAllChannelValidities(Interval v) {
    channelsInUse = true;
    for (Interval& c : chanValid) c = v;
}

void Object::CopyChannelValidities(const Object* from) {
    if (!from) return;
    channelsInUse = from->channelsInUse;
    for (int i = 0; i < NUM_OBJ_CHANS; ++i) chanValid[i] = from->chanValid[i];
}

// The caller gets its own copy of the mesh and must delete it when needDelete is TRUE. A null
// result comes with needDelete FALSE.
Mesh* GeomObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
    needDelete = FALSE;
    if (!CanConvertToType(triObjectClassID)) return nullptr;
    Object* conv = ConvertToType(t, triObjectClassID);
    if (!conv) return nullptr;
    auto* tri = static_cast<TriObject*>(conv);
    Mesh* m = new Mesh(tri->GetMesh());
    // A temporary made by the conversion is removed only after its mesh has been copied; if the
    // object converted to itself, it must stay.
    if (conv != this) conv->DeleteThis();
    needDelete = TRUE;
    return m;
}

// ---- Hits ---------------------------------------------------------------------------------

void HitLog::Clear() {
    while (first) {
        // The successor is read before its record is deleted.
        HitRecord* n = first->next;
        delete first;
        first = n;
    }
    last = nullptr;
}

// Of equally distant hits the one logged first wins, because the comparison is strict. An empty
// log gives null.
HitRecord* HitLog::ClosestHit() {
    HitRecord* best = first;
    for (HitRecord* h = first; h; h = h->next)
        if (h->distance < best->distance) best = h;
    return best;
}

int HitLog::Count() const {
    int n = 0;
    for (HitRecord* h = first; h; h = h->next) ++n;
    return n;
}

// Appends at the tail, so records stay in the order they were logged; last is null exactly when
// the log is empty.
void HitLog::LogHit(INode* nr, ModContext* mc, DWORD dist, ULONG info, HitData* hitdat) {
    auto* rec = new HitRecord(nr, mc, dist, info, hitdat);
    if (last)
        last->next = rec;
    else
        first = rec;
    last = rec;
}

// ---- ModContext ---------------------------------------------------------------------------

ModContext::ModContext(Matrix3* m, Box3* b, LocalModData* ld)
    : tm(m ? new Matrix3(*m) : nullptr), box(b ? new Box3(*b) : nullptr), localData(ld) {}

// The local data is cloned, not shared, because each context deletes its own in the destructor.
// The constructor above copies the matrix and box but takes over the local data pointer it is
// given.
ModContext::ModContext(const ModContext& mc)
    : tm(mc.tm ? new Matrix3(*mc.tm) : nullptr), box(mc.box ? new Box3(*mc.box) : nullptr),
      localData(mc.localData ? mc.localData->Clone() : nullptr) {}

ModContext::~ModContext() {
    delete tm;
    delete box;
    delete localData;
}

// ---- Modifier -----------------------------------------------------------------------------

namespace {

constexpr USHORT MOD_NAME_CHUNK = 0x4000;
constexpr USHORT MOD_OFF_CHUNK = 0x4010;

class NodeCollector : public DependentEnumProc {
public:
    INodeTab nodes;
    int proc(ReferenceMaker* m) override {
        if (m->SuperClassID() == BASENODE_CLASS_ID) {
            auto* n = static_cast<INode*>(m);
            bool have = false;
            // A node can be reached along more than one path of dependents, so it is added only
            // once.
            for (int i = 0; i < nodes.Count(); ++i) have = have || nodes[i] == n;
            if (!have) nodes.Append(n);
        }
        // Zero lets the enumeration go on.
        return 0;
    }
};

// Calls f(stack, index) for every application of mod.
template <class F> void forEachApplication(Modifier* mod, F f) {
    for (ReferenceMaker* m : mod->Dependents()) {
        if (m->SuperClassID() != GEN_DERIVOB_CLASS_ID) continue;
        auto* dobj = static_cast<IDerivedObject*>(m);
        for (int i = 0; i < dobj->NumModifiers(); ++i)
            if (dobj->GetModifier(i) == mod && !f(dobj, i)) return;
    }
}

} // namespace

void Modifier::DisableMod() {
    enabled = false;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Modifier::EnableMod() {
    enabled = true;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// Appends to two parallel lists: entry k of one belongs to entry k of the other. A stack shared by
// two nodes adds its context twice, once for each node.
void Modifier::GetModContexts(ModContextList& list, INodeTab& nodes) {
    forEachApplication(this, [&](IDerivedObject* dobj, int i) {
        NodeCollector c;
        dobj->DoEnumDependents(&c);
        ModContext* mc = dobj->GetModContext(i);
        for (int k = 0; k < c.nodes.Count(); ++k) {
            list.Append(mc);
            nodes.Append(c.nodes[k]);
        }
        return true;
    });
}

void Modifier::EnumModContexts(ModContextEnumProc* proc) {
    forEachApplication(this, [&](IDerivedObject* dobj, int i) {
        return proc->proc(dobj->GetModContext(i)) != FALSE;
    });
}

// Finds the stack that applies this modifier with the context mc. idx is written only on success;
// otherwise the result is null and idx keeps its value.
IDerivedObject* Modifier::GetIDerivedObject(ModContext* mc, int& idx) {
    IDerivedObject* found = nullptr;
    forEachApplication(this, [&](IDerivedObject* dobj, int i) {
        if (dobj->GetModContext(i) != mc) return true;
        found = dobj;
        idx = i;
        return false;
    });
    return found;
}

// Stores only what differs from an unnamed, enabled modifier.
IOResult Modifier::Save(ISave* isave) {
    IOResult r = IO_OK;
    if (!name.empty()) r = hostio::writeStringChunk(isave, MOD_NAME_CHUNK, name);
    if (r == IO_OK && !enabled) r = hostio::writeChunk(isave, MOD_OFF_CHUNK, int(1));
    return r;
}

IOResult Modifier::Load(ILoad* iload) {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == MOD_NAME_CHUNK)
            r = hostio::readString(iload, name);
        else if (iload->CurChunkID() == MOD_OFF_CHUNK)
            enabled = false;
        iload->CloseChunk();
        if (r != IO_OK) return IO_ERROR;
    }
    // IO_END marks the regular end of the chunks and becomes IO_OK; other codes are passed on.
    return r == IO_END ? IO_OK : r;
}
