// Quivra: an object-space modifier that carries a bone's jiggle settings for the skin
// modifier in a parameter block of nine animatable integers (by index: Delay, Skid,
// Amplitude, Period, Shift, X, Y, Z, Throbbing) and passes its input through unchanged.
#include "host/object.h"
#include "host/paramblk.h"
#include "quivracontract/contract.h"

namespace quivra {
namespace {

// Exports one modifier class to the host through the library functions at the end, whose
// descriptor creates the instances. An instance does no geometry work: it owns a parameter block
// as reference 0 and hands it out through GetParamBlock. A new instance builds that block from the
// descriptor table, a loaded one receives it from the scene, and a clone receives a copy. The
// position of a parameter is its identity, so the descriptor table, the name table and the
// contract's indices must keep the same order.
HINSTANCE hInstance = nullptr;

constexpr const char* QUIVRA_CLASS_NAME = "Quivra";
using quivracontract::QUIVRA_CLASS_ID;

constexpr int PARAM_COUNT = quivracontract::QUIVRA_PARAM_COUNT;
constexpr int PB_VERSION = 1;
const char* const PARAM_NAMES[PARAM_COUNT] = {"Delay", "Skid", "Amplitude", "Period",   "Shift",
                                              "X",     "Y",    "Z",         "Throbbing"};

// Defaults: no lag and no wobble until set; a period of one second and all three axes.
ParamBlockDescID quivraDesc[PARAM_COUNT] = {
    {TYPE_INT, nullptr, TRUE, 0, 0.0},   {TYPE_INT, nullptr, TRUE, 1, 0.0},
    {TYPE_INT, nullptr, TRUE, 2, 0.0},   {TYPE_INT, nullptr, TRUE, 3, 4800.0},
    {TYPE_INT, nullptr, TRUE, 4, 0.0},   {TYPE_INT, nullptr, TRUE, 5, 100.0},
    {TYPE_INT, nullptr, TRUE, 6, 100.0}, {TYPE_INT, nullptr, TRUE, 7, 100.0},
    {TYPE_INT, nullptr, TRUE, 8, 0.0},
};
// The one layout a scene may hold is the same as the current one. Changing the descriptor table
// means raising PB_VERSION and keeping the old table here, so that older scenes can still be
// converted.
ParamVersionDesc quivraVersions[] = {ParamVersionDesc(quivraDesc, PARAM_COUNT, PB_VERSION)};
ParamVersionDesc quivraCurrent(quivraDesc, PARAM_COUNT, PB_VERSION);

class QuivraModifier : public OSModifier {
public:
    explicit QuivraModifier(BOOL loading) {
        // A loaded modifier gets its block from the scene.
        if (!loading)
            ReplaceReference(0, CreateParameterBlock(quivraDesc, PARAM_COUNT, PB_VERSION));
    }
    // The references are dropped here and not in a base destructor, because by then the overrides
    // that reach pblock no longer apply.
    ~QuivraModifier() override { DeleteAllRefsFromMe(); }

    void GetClassName(TSTR& s) override { s = QUIVRA_CLASS_NAME; }
    Class_ID ClassID() override { return QUIVRA_CLASS_ID; }
    const TCHAR* GetObjectName() override { return QUIVRA_CLASS_NAME; }
    IParamArray* GetParamBlock() override { return pblock; }

    // Nothing is changed, so no channel's validity is narrowed.
    ChannelMask ChannelsUsed() override { return 0; }
    ChannelMask ChannelsChanged() override { return 0; }
    Class_ID InputType() override { return triObjectClassID; }
    void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
    TSTR SubAnimName(int) override { return "Parameters"; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    // ReplaceReference and scene loading end up here. The cast leaves pblock null for any other
    // type of target, and an index other than 0 is ignored.
    void SetReference(int i, RefTargetHandle rtarg) override {
        if (i == 0) pblock = dynamic_cast<IParamBlock*>(rtarg); // nothing but a parameter block
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& partID,
                               RefMessage message) override {
        switch (message) {
        case REFMSG_GET_PARAM_NAME: {
            // The block knows which parameter is being asked about. Index 3 gives "Period"; -1,
            // used when there is no block, or 9 gives an empty name.
            int i = pblock ? pblock->LastNotifyParamNum() : -1;
            *GetParamNameTarget(partID) = i >= 0 && i < PARAM_COUNT ? PARAM_NAMES[i] : "";
            return REF_STOP;
        }
        case REFMSG_GET_PARAM_DIM:
            *GetParamDimTarget(partID) = defaultDim;
            return REF_STOP;
        default:
            return REF_SUCCEED;
        }
    }
    RefTargetHandle Clone(RemapDir& remap) override {
        // TRUE skips the default block, which the next line would replace at once.
        auto* mod = new QuivraModifier(TRUE);
        mod->ReplaceReference(0, remap.CloneRef(pblock));
        return mod;
    }

    IOResult Load(ILoad* iload) override {
        IOResult res = Modifier::Load(iload);
        if (res != IO_OK) return res;
        // The block may be read after this modifier, so conversion waits until the whole scene is
        // loaded. The version tables have static lifetime and are still there when the callback
        // runs.
        iload->RegisterPostLoadCallback(
            new ParamBlockPLCB(quivraVersions, 1, &quivraCurrent, this, 0));
        return IO_OK;
    }

private:
    IParamBlock* pblock = nullptr;
};

class QuivraClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL loading) override { return new QuivraModifier(loading); }
    const TCHAR* ClassName() override { return QUIVRA_CLASS_NAME; }
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    Class_ID ClassID() override { return QUIVRA_CLASS_ID; }
    const TCHAR* Category() override { return "Tendral"; }
};

QuivraClassDesc quivraClassDesc;

} // namespace
} // namespace quivra

HOST_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG, LPVOID) {
    quivra::hInstance = hinstDLL;
    return TRUE;
}

HOST_EXPORT const TCHAR* LibDescription() {
    return "Quivra jiggle settings for Tendral bones";
}

HOST_EXPORT int LibNumberClasses() {
    return 1;
}

HOST_EXPORT ClassDesc* LibClassDesc(int i) {
    // The valid indices must agree with the count from LibNumberClasses.
    return i == 0 ? &quivra::quivraClassDesc : nullptr;
}

HOST_EXPORT ULONG LibVersion() {
    return HOST_PLUGIN_VERSION;
}
