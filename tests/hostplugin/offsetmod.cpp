// The test plug-in: an object-space modifier that moves every vertex along z by its animatable
// float parameter "Offset", with the entry points of every plug-in library. It links only the
// host, as a third party's plug-in would.
#include "offsetmod.h"

#include "host/object.h"
#include "host/paramblk.h"

namespace {

HINSTANCE hInstance = nullptr;

constexpr USHORT OFFSET_CHUNK = 0x0100; // the modifier's own data: a version word
constexpr int OFFSET_DATA_VERSION = 1;

// The row's position is the parameter index, so this one is OFFSET_PARAM. A further row also needs
// the count of 1 raised wherever the array is passed.
ParamBlockDescID offsetDesc[] = {{TYPE_FLOAT, nullptr, TRUE, 0, 0.0}};
constexpr int OFFSET_PB_VERSION = 1;
// The layouts that a saved scene may hold. Load passes them on with offsetCurrent, the layout in
// use now, so that an older block can be converted. When the layout changes, the old one has to
// stay listed here.
ParamVersionDesc offsetVersions[] = {ParamVersionDesc(offsetDesc, 1, OFFSET_PB_VERSION)};
ParamVersionDesc offsetCurrent(offsetDesc, 1, OFFSET_PB_VERSION);

class OffsetModifier : public OSModifier {
public:
    explicit OffsetModifier(BOOL loading) {
        // A loaded modifier gets its block from the scene.
        if (!loading) ReplaceReference(0, CreateParameterBlock(offsetDesc, 1, OFFSET_PB_VERSION));
    }
    // References are dropped here because virtual calls made from a base destructor would no
    // longer reach this class's SetReference.
    ~OffsetModifier() override { DeleteAllRefsFromMe(); }

    void GetClassName(TSTR& s) override { s = OFFSET_CLASS_NAME; }
    Class_ID ClassID() override { return OFFSET_CLASS_ID; }
    const TCHAR* GetObjectName() override { return OFFSET_CLASS_NAME; }

    ChannelMask ChannelsUsed() override { return GEOM_CHANNEL; }
    ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
    Class_ID InputType() override { return defObjectClassID; }
    Interval LocalValidity(TimeValue t) override {
        return pblock ? pblock->GetValidity(t) : FOREVER;
    }
    void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) override {
        if (!pblock || !os || !os->obj) return;
        // Starts as wide as possible and is narrowed by GetValue to the span over which the offset
        // stays the same. UpdateValidity passes that span to the geometry channel, so a result
        // computed at one key is not reused at another time.
        Interval valid = FOREVER;
        float offset = 0.0f;
        pblock->GetValue(OFFSET_PARAM, t, offset, valid);
        Object* obj = os->obj;
        for (int i = 0, n = obj->NumPoints(); i < n; ++i)
            obj->SetPoint(i, obj->GetPoint(i) + Point3(0.0f, 0.0f, offset));
        // Tells the object that its points moved, so that data derived from them is not kept.
        obj->PointsWereChanged();
        obj->UpdateValidity(GEOM_CHAN_NUM, valid);
    }

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
    TSTR SubAnimName(int) override { return "Parameters"; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle rtarg) override {
        // Only stores the pointer. Changes go through ReplaceReference, which also keeps the
        // host's record of who depends on the block; assigning pblock directly would bypass that.
        if (i == 0) pblock = static_cast<IParamBlock*>(rtarg);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& partID,
                               RefMessage message) override {
        // For the two questions about the parameter, partID leads to the place where the answer
        // goes, and REF_STOP says it has been answered. Other messages get REF_SUCCEED, so they
        // travel on to whatever depends on the modifier.
        switch (message) {
        case REFMSG_GET_PARAM_NAME:
            *GetParamNameTarget(partID) = "Offset";
            return REF_STOP;
        case REFMSG_GET_PARAM_DIM:
            *GetParamDimTarget(partID) = defaultDim;
            return REF_STOP;
        default:
            return REF_SUCCEED;
        }
    }
    RefTargetHandle Clone(RemapDir& remap) override {
        // TRUE keeps the constructor from making a default block, which the cloned one would
        // replace at once.
        auto* mod = new OffsetModifier(TRUE);
        mod->ReplaceReference(0, remap.CloneRef(pblock));
        return mod;
    }

    IOResult Save(ISave* isave) override {
        IOResult res = Modifier::Save(isave);
        if (res != IO_OK) return res;
        isave->BeginChunk(OFFSET_CHUNK);
        int version = OFFSET_DATA_VERSION;
        ULONG n = 0;
        res = isave->Write(&version, sizeof version, &n);
        // Closed before the write result is returned, so a failed write does not leave the chunk
        // open.
        isave->EndChunk();
        return res;
    }
    IOResult Load(ILoad* iload) override {
        IOResult res = Modifier::Load(iload);
        if (res != IO_OK) return res;
        // Registered before this modifier's own chunk is read. The callback does its work on
        // reference 0 once loading is done, when the block is in place.
        iload->RegisterPostLoadCallback(
            new ParamBlockPLCB(offsetVersions, 1, &offsetCurrent, this, 0));
        while ((res = iload->OpenChunk()) == IO_OK) {
            if (iload->CurChunkID() == OFFSET_CHUNK) {
                int version = 0;
                ULONG n = 0;
                res = iload->Read(&version, sizeof version, &n);
                if (res == IO_OK && version != OFFSET_DATA_VERSION) res = IO_ERROR;
            }
            // Reached for unknown chunk ids too, which are skipped unread, and after an error, so
            // that opens and closes stay paired.
            iload->CloseChunk();
            if (res != IO_OK) return res;
        }
        // IO_END only means that there are no more chunks, so it counts as success.
        return res == IO_END ? IO_OK : res;
    }

private:
    IParamBlock* pblock = nullptr;
};

// Describes the modifier to the class directory. LibClassDesc hands out a pointer to the one
// static instance, which is valid only while the library stays loaded.
class OffsetClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL loading) override { return new OffsetModifier(loading); }
    const TCHAR* ClassName() override { return OFFSET_CLASS_NAME; }
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    Class_ID ClassID() override { return OFFSET_CLASS_ID; }
    const TCHAR* Category() override { return "Tendral Tests"; }
};

OffsetClassDesc offsetClassDesc;

} // namespace

HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG, LPVOID) {
    hInstance = hinstDLL;
    return TRUE;
}

HOST_EXPORT const TCHAR* LibDescription() {
#ifdef OFFSET_OLD_VERSION
    return "Tendral test plug-in built for another host version";
#else
    return "Tendral test plug-in";
#endif
}

// Must agree with LibClassDesc, which answers for index 0 only.
HOST_EXPORT int LibNumberClasses() {
    return 1;
}

HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? &offsetClassDesc : nullptr;
}

// The loader compares this with its own number before it takes the library. Building with
// OFFSET_OLD_VERSION gives a library that it has to refuse.
HOST_EXPORT ULONG LibVersion() {
#ifdef OFFSET_OLD_VERSION
    return 0x0BB80600; // the release before this host's
#else
    return HOST_PLUGIN_VERSION;
#endif
}
