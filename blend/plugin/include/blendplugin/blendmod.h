// The Blend modifier: an object-space modifier that smooths the triangle mesh coming up a node's
// stack with the Blend kernels, driven by the five parameters of its block. It keeps nothing
// but the block: every evaluation builds its working mesh and mask and releases them.
#pragma once

#include "blendcontract/contract.h"
#include "host/interface.h"
#include "host/object.h"
#include "host/paramblk.h"

namespace blendplugin {

// The class and the parameter block are the published contract.
using namespace blendcontract;

// Tension's spinner range in the rollup.
constexpr float BLEND_TENSION_MIN = 0.0f;
constexpr float BLEND_TENSION_MAX = 100.0f;

class BlendModifier : public OSModifier {
public:
    // A loaded modifier gets its block from the scene; any other starts with a new block at
    // the defaults (Tension 0, concave zones only, nothing frozen, flipped or restricted).
    explicit BlendModifier(BOOL loading = FALSE);
    ~BlendModifier() override;

    void GetClassName(TSTR& s) override;
    Class_ID ClassID() override { return BLEND_CLASS_ID; }
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
    TSTR SubAnimName(int i) override;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;

    const TCHAR* GetObjectName() override;
    IParamArray* GetParamBlock() override { return pblock; }
    ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
    ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
    BOOL DependOnTopology(ModContext&) override { return TRUE; }
    Class_ID InputType() override { return triObjectClassID; }

    IParamBlock* block() { return pblock; }

private:
    IParamBlock* pblock = nullptr;
};

// The one class descriptor ("Blend", object-space modifier, category "Parameter Change").
ClassDesc* blendClassDesc();

// A text of the library's string table that stays put, for the calls that answer a pointer
// (GetResString's buffer is overwritten by the next call): the table's own copy, valid while
// the library's tables are registered; empty for a missing ID.
const char* blendTableText(unsigned id);

// The text LibDescription answers.
const char* blendLibDescription();

// What the library's start-up prepares, once per attach.
struct BlendPluginState {
    HINSTANCE hInstance = nullptr;
    bool started = false;
    HCURSOR waitCursor = nullptr; // the system's wait cursor
    HCURSOR linkCursor = nullptr; // resource 6009, for the About box
};
extern BlendPluginState blendPlugin;

// The start-up entry's work: remembers the handle and, on the first attach, registers the
// resource tables, initialises the host's custom controls and the common controls and loads
// the cursors. A detach clears the started flag, so that a library attached again under a new
// handle starts afresh. Never fails.
BOOL blendLibraryMain(HINSTANCE hinst, ULONG reason);

// The host's interface and the rollup's parameter map while a Blend panel is open, none
// otherwise. While blendInterface is set, evaluations show the progress prompt and the wait
// cursor.
extern Interface* blendInterface;
extern IParamMap* blendParamMap;

// The progress callback given to the kernels: with the panel open, replaces the prompt by
// "Blend modifier working k/n" (k = 0 for a negative pass, else pass + 1, never above n); a
// negative pass only puts the first prompt up.
void BlendProgress(int pass, int total);

// The text BlendProgress shows for (pass, total).
const char* blendProgressText(int pass, int total);

} // namespace blendplugin
