// The skin modifier: the world-space modifier "Tendral 2 WSM" that the host holds for every
// skinned mesh. It owns the skin state (skin data, options, selections, caches), references
// its parameter block (reference 0) and the bone nodes (references 1..n), hands the object on
// the stack to the engine's deformation, and stores itself in one scene chunk.
#pragma once

#include "engine/hostgeometry.h"
#include "engine/skinstate.h"
#include "host/object.h"
#include "host/paramblk.h"
#include "skincontract/contract.h"
#include "skinplugin/editstate.h"

class INode;

namespace skinplugin {

// The class, the parameter block and the property codes are the published contract.
using namespace skincontract;

constexpr const char* SKIN_CLASS_NAME = "Tendral 2 WSM";
constexpr const char* SKIN_CATEGORY = "Verandel Modifiers";

// The modifier's scene chunk and its newest version.
constexpr USHORT SKIN_CHUNK = 0x2750;
constexpr int32_t SKIN_CHUNK_VERSION = 6;

// Descriptions of the parameter block: the current one (version 4) and every version the
// modifier knows (1 to 4), for the conversion of older scenes.
extern ParamVersionDesc skinPBlockVersions[SKIN_PBLOCK_VERSION];
extern ParamVersionDesc skinPBlockCurrent;

class SkinModifier : public WSModifier {
public:
    SkinModifier();
    ~SkinModifier() override;
    SkinModifier(const SkinModifier&) = delete;
    SkinModifier& operator=(const SkinModifier&) = delete;

    engine::SkinState state;
    SkinPanel panel; // the command panel's windows and values

    // The modifier of a state (the state's owner).
    static SkinModifier* of(engine::SkinState* s);

    // ---- Animatable
    void GetClassName(TSTR& s) override { s = SKIN_CLASS_NAME; }
    Class_ID ClassID() override { return SKIN_CLASS_ID; }
    SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    // The property interface other programs in the host use (skinplugin/property.h).
    int SetProperty(ULONG id, void* data) override;
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int) override { return state.pblock; }
    TSTR SubAnimName(int) override { return SKIN_CLASS_NAME; }

    // ---- References
    int NumRefs() override;
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // ---- Objects and modifiers
    const TCHAR* GetObjectName() override { return SKIN_CLASS_NAME; }
    int Display(TimeValue, INode*, ViewExp*, int, ModContext*) override { return 0; }
    void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box, ModContext*) override {
        box.Init();
    }
    ChannelMask ChannelsUsed() override;
    ChannelMask ChannelsChanged() override;
    Class_ID InputType() override { return triObjectClassID; }
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

    // ---- Sub-object selection and named selection sets
    int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p,
                ViewExp* vpt, ModContext* mc) override;
    void ActivateSubobjSel(int level, XFormModes& modes) override;
    void SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all,
                            BOOL invert = FALSE) override;
    void ClearSelection(int selLevel) override;
    void SelectAll(int selLevel) override;
    void InvertSelection(int selLevel) override;
    int SubObjectIndex(HitRecord* hitRec) override;
    BOOL SupportsNamedSubSels() override { return TRUE; }
    void ActivateSubSelSet(TSTR& setName) override;
    void NewSetFromCurSel(TSTR& setName) override;
    void RemoveSubSelSet(TSTR& setName) override;
    void SetupNamedSelDropDown() override;
    int NumNamedSelSets() override;
    TSTR GetNamedSelSetName(int i) override;
    void SetNamedSelSetName(int i, TSTR& newName) override;
    void NewSetByOperator(TSTR& newName, Tab<int>& sets, int op) override;

    // ---- Used by the panel and the editing commands
    // A no-op parameter change ("Oscillation" set to its own value) that makes the host
    // evaluate the modifier again.
    void touch();
    // The host redraws its viewports.
    void redraw();
    // The single node the modifier is applied to; none for none or several.
    INode* findBoundNode();
};

// The parameter block of a new modifier: version 4, "Inertia" 0, "Oscillation" 0,
// "UseStack" 1.
IParamBlock* createSkinParamBlock();

} // namespace skinplugin
