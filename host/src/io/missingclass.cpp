// Stand-ins for objects whose class is not loaded. An object stand-in evaluates as an empty
// mesh and a modifier stand-in passes its input through, so a scene with a missing plug-in
// still evaluates; the saved bytes and references stay untouched for the next save.
#include "missingclass.h"

#include "host/scenefile.h"

#include <memory>

IOResult RawBytes::writeTo(ISave* isave) const {
    if (bytes.empty()) return IO_OK;
    // Going through WriteChunks lets the enclosing chunk keep its container bit; a plain Write
    // would mark it as holding data. Another kind of ISave gets the same bytes through Write.
    if (chunks)
        if (auto* saver = dynamic_cast<ChunkSaver*>(isave))
            return saver->WriteChunks(bytes.data(), ULONG(bytes.size()));
    ULONG n = 0;
    IOResult r = isave->Write(bytes.data(), ULONG(bytes.size()), &n);
    // A short write counts as a failure even when the stream reports IO_OK.
    return r == IO_OK && n == bytes.size() ? IO_OK : IO_ERROR;
}

namespace {

// The parts every stand-in shares, on top of the family's base class (Self: the stand-in).
template <class Base, class Self> class Missing : public Base, public MissingClassData {
public:
    // The references must go here, while `refs` and the overrides below still exist; a base
    // destructor could no longer reach them. After DeleteMe the slots are already empty and this
    // does nothing.
    ~Missing() override { this->DeleteAllRefsFromMe(); }
    SClass_ID SuperClassID() override { return savedSuperClass; }
    Class_ID ClassID() override { return savedClass; }
    void GetClassName(TSTR& s) override { s = "Missing " + savedClassName; }
    // Clearing a reference leaves a null slot and does not shrink the list, so each index keeps
    // its meaning for the next save.
    int NumRefs() override { return int(refs.size()); }
    RefTargetHandle GetReference(int i) override {
        return i >= 0 && i < int(refs.size()) ? refs[size_t(i)] : nullptr;
    }
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < int(refs.size())) refs[size_t(i)] = t;
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    IOResult Save(ISave* isave) override { return data.writeTo(isave); }
    IOResult Load(ILoad*) override { return IO_OK; } // the scene file fills `data`
    RefTargetHandle Clone(RemapDir& remap) override {
        auto* copy = new Self();
        copy->savedSuperClass = savedSuperClass;
        copy->savedClass = savedClass;
        copy->savedClassName = savedClassName;
        copy->data = data;
        // The slots must exist before the loop, because ReplaceReference refuses an index outside
        // NumRefs.
        copy->refs.assign(refs.size(), nullptr);
        for (size_t i = 0; i < refs.size(); ++i) {
            RefTargetHandle t = refs[i];
            // Nodes are shared, not copied.
            if (t && t->SuperClassID() != BASENODE_CLASS_ID) t = remap.CloneRef(t);
            // Going through ReplaceReference, not straight into `refs`, records the copy as a
            // dependent of the target. A null slot stays null.
            copy->ReplaceReference(int(i), t);
        }
        return copy;
    }
};

class MissingObject : public Missing<TriObject, MissingObject> {
public:
    const TCHAR* GetObjectName() override { return "Missing object"; }
    int IsDeformable() override { return 0; }
};

class MissingModifier : public Missing<Modifier, MissingModifier> {
public:
    const TCHAR* GetObjectName() override { return "Missing modifier"; }
    ChannelMask ChannelsUsed() override { return 0; }
    ChannelMask ChannelsChanged() override { return 0; }
    Class_ID InputType() override { return defObjectClassID; }
    void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
    IOResult SaveLocalData(ISave* isave, LocalModData* ld) override {
        // Null or any other kind of local data fails the cast and writes nothing, which counts as
        // success.
        auto* raw = dynamic_cast<RawLocalModData*>(ld);
        return raw ? raw->raw.writeTo(isave) : IO_OK;
    }
    IOResult LoadLocalData(ILoad* iload, LocalModData** pld) override {
        // Only a stream that is also a RawChunkReader can hand over its bytes; with any other, the
        // load succeeds and `*pld` is left as it was.
        auto* reader = dynamic_cast<RawChunkReader*>(iload);
        if (!reader || !pld) return IO_OK;
        auto raw = std::make_unique<RawLocalModData>();
        // On failure the unique_ptr frees the partial data and `*pld` is not touched; on success
        // ownership passes to the caller.
        if (!reader->ReadRest(raw->raw)) return IO_ERROR;
        *pld = raw.release();
        return IO_OK;
    }
};

class MissingMtl : public Missing<Mtl, MissingMtl> {};

class MissingTarget : public Missing<ReferenceTarget, MissingTarget> {};

} // namespace

ReferenceTarget* CreateMissingClassObject(SClass_ID sid, const Class_ID& cid, const TSTR& name,
                                          RawBytes data, int refCount) {
    ReferenceTarget* made = nullptr;
    MissingClassData* d = nullptr;
    // The new object is kept under two unrelated base types, one to return and one to fill in,
    // while its concrete type is still known.
    auto make = [&](auto* obj) {
        made = obj;
        d = obj;
    };
    // The family only picks the behaviour. The exact id is stored below, so a missing camera is a
    // MissingObject that still reports CAMERA_CLASS_ID.
    switch (sid) {
    case GEOMOBJECT_CLASS_ID:
    case SHAPE_CLASS_ID:
    case HELPER_CLASS_ID:
    case CAMERA_CLASS_ID:
    case LIGHT_CLASS_ID:
        make(new MissingObject());
        break;
    case OSM_CLASS_ID:
    case WSM_CLASS_ID:
        make(new MissingModifier());
        break;
    case MATERIAL_CLASS_ID:
        make(new MissingMtl());
        break;
    default:
        make(new MissingTarget());
        break;
    }
    d->savedSuperClass = sid;
    d->savedClass = cid;
    d->savedClassName = name;
    d->data = std::move(data);
    // The slots start empty for the caller to fill; a negative count gives none.
    d->refs.assign(size_t(refCount > 0 ? refCount : 0), nullptr);
    return made;
}

MissingClassData* GetMissingClassData(Animatable* a) {
    return dynamic_cast<MissingClassData*>(a);
}

bool IsMissingClassObject(Animatable* a, TSTR* className) {
    MissingClassData* d = GetMissingClassData(a);
    if (d && className) *className = d->savedClassName;
    return d != nullptr;
}
