// The skin modifier object: construction, references and notification, cloning, the stack
// channels and the evaluation, touch and redraw.
#include "skinplugin/skinmod.h"
#include "skinplugin/evaluation.h"
#include "skinplugin/property.h"

#include "engine/deform.h"
#include "host/interface.h"
#include "skinplugin/panel.h"
#include "skinplugin/plugin.h"
#include "skinplugin/selection.h"
#include "skinplugin/text.h"
#include "skinres/resource.h"

namespace skinplugin {

using namespace engine;

// ---- Parameter block ------------------------------------------------------------------------

namespace {

// None of the parameters is animatable. A version without "UseStack" converts to the
// default of a new block, 1.
ParamBlockDescID descV1[] = {
    {TYPE_FLOAT, nullptr, FALSE, 10},          {TYPE_FLOAT, nullptr, FALSE, 11},
    {TYPE_FLOAT, nullptr, FALSE, 12},          {TYPE_INT, nullptr, FALSE, 13},
    {TYPE_INT, nullptr, FALSE, PB_ID_INERTIA}, {TYPE_INT, nullptr, FALSE, PB_ID_OSCILLATION},
};
// Parameters 12 and 13 drop out here while 10 and 11 keep their ids. The fourth field of an entry
// is the id that pairs a parameter across versions, since its position moves: inertia sits at
// index 4 in descV1, 2 here and 0 in descV3. An id already used must keep its meaning.
ParamBlockDescID descV2[] = {
    {TYPE_FLOAT, nullptr, FALSE, 10},
    {TYPE_FLOAT, nullptr, FALSE, 11},
    {TYPE_INT, nullptr, FALSE, PB_ID_INERTIA},
    {TYPE_INT, nullptr, FALSE, PB_ID_OSCILLATION},
};
ParamBlockDescID descV3[] = {
    {TYPE_INT, nullptr, FALSE, PB_ID_INERTIA},
    {TYPE_INT, nullptr, FALSE, PB_ID_OSCILLATION},
};
ParamBlockDescID descV4[] = {
    {TYPE_INT, nullptr, FALSE, PB_ID_INERTIA, 0.0},
    {TYPE_INT, nullptr, FALSE, PB_ID_OSCILLATION, 0.0},
    {TYPE_INT, nullptr, FALSE, PB_ID_USESTACK, 1.0},
};

} // namespace

// The layouts a loaded block may have. In each entry the count must equal the length of its array
// and the last number is the version. A new layout needs its own array, a further entry here and a
// higher SKIN_PBLOCK_VERSION, with the older entries left as they are.
ParamVersionDesc skinPBlockVersions[SKIN_PBLOCK_VERSION] = {
    ParamVersionDesc(descV1, 6, 1),
    ParamVersionDesc(descV2, 4, 2),
    ParamVersionDesc(descV3, 2, 3),
    ParamVersionDesc(descV4, 3, 4),
};
ParamVersionDesc skinPBlockCurrent(descV4, 3, SKIN_PBLOCK_VERSION);

// Returns null when the block can't be created. SetValue takes the position in descV4, not the
// PB_ID_ id, so the PB_ indices have to follow the order of that array.
IParamBlock* createSkinParamBlock() {
    IParamBlock* pb = CreateParameterBlock(descV4, 3, SKIN_PBLOCK_VERSION);
    if (!pb) return nullptr;
    pb->SetValue(PB_INERTIA, 0, 0);
    pb->SetValue(PB_OSCILLATION, 0, 0);
    pb->SetValue(PB_USESTACK, 0, 1);
    return pb;
}

// ---- The object -------------------------------------------------------------------------------

SkinModifier::SkinModifier() {
    // The back pointer lets of() get from a bare state to its modifier.
    state.owner = this;
    // MakeRefByID stores the block through SetReference(0), which puts it in state.pblock.
    MakeRefByID(FOREVER, 0, createSkinParamBlock());
}

SkinModifier::~SkinModifier() {
    // A panel left open on this object goes with it.
    if (skinEdit.editModifier == &state) closePanelOf(*this);
    // This has to run here, while state is still alive, because dropping the references goes
    // through NumRefs, GetReference and SetReference of this class.
    DeleteAllRefsFromMe();
}

// Gives null for a null state and also for an owner that is not a SkinModifier.
SkinModifier* SkinModifier::of(SkinState* s) {
    return s ? dynamic_cast<SkinModifier*>(s->owner) : nullptr;
}

// Reference 0 is the parameter block and bone n is reference n + 1, so three bones make four
// references. Empty bone records count too, which keeps the indices of the others in place.
int SkinModifier::NumRefs() {
    return (state.skinData ? state.skinData->boneCount() : 0) + 1;
}

RefTargetHandle SkinModifier::GetReference(int i) {
    if (i == 0) return state.pblock;
    BoneRecord* bone = state.skinData ? state.skinData->bone(i - 1) : nullptr;
    return bone ? bone->node : nullptr;
}

// Only stores the pointer. Callers go through MakeRefByID or ReplaceReference, which do the host's
// bookkeeping and then call this. A target of the wrong type is stored as null by the cast.
void SkinModifier::SetReference(int i, RefTargetHandle rtarg) {
    if (i == 0) {
        state.pblock = dynamic_cast<IParamBlock*>(rtarg);
        return;
    }
    // A bone reference lives in its record; an empty entry takes nothing.
    BoneRecord* bone = state.skinData ? state.skinData->bone(i - 1) : nullptr;
    if (bone) bone->node = dynamic_cast<INode*>(rtarg);
}

RefResult SkinModifier::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID,
                                         RefMessage message) {
    switch (message) {
    case REFMSG_TARGET_DELETED:
        // The deleted target may be something other than a node, in which case the cast gives null
        // and nothing happens. The display is refreshed only when a bone was really removed.
        if (auto* node = dynamic_cast<INode*>(hTarget); node && removeBoneByNode(state, node))
            refreshBoneDisplay(state);
        return REF_SUCCEED;
    case REFMSG_GET_PARAM_NAME: {
        // Ordered by parameter index, as in descV4. An index outside 0 to 2, or the -1 used when
        // there is no block, yields an empty name.
        static const UINT names[3] = {IDS_PARAM_INERTIA, IDS_PARAM_OSCILLATION, IDS_PARAM_USESTACK};
        int index = state.pblock ? state.pblock->LastNotifyParamNum() : -1;
        *GetParamNameTarget(partID) = index >= 0 && index < 3 ? skinText(names[index]) : "";
        // REF_STOP ends the message here, as the question has been answered. REF_SUCCEED in the
        // default case lets changes travel on to the dependents.
        return REF_STOP;
    }
    case REFMSG_GET_PARAM_DIM:
        *GetParamDimTarget(partID) = defaultDim;
        return REF_STOP;
    default:
        return REF_SUCCEED;
    }
}

RefTargetHandle SkinModifier::Clone(RemapDir& remap) {
    auto* mod = new (std::nothrow) SkinModifier();
    if (!mod) return nullptr;
    // The constructor has already given the copy a default block, so this replaces that one with
    // the clone of ours.
    mod->ReplaceReference(0, remap.CloneRef(state.pblock));
    return mod;
}

ChannelMask SkinModifier::ChannelsUsed() {
    return TOPO_CHANNEL | GEOM_CHANNEL | SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL |
           DISP_ATTRIB_CHANNEL | VERTCOLOR_CHANNEL;
}

// The host gives the modifier its own copy of the channels named here before ModifyObject runs.
// Writing to a channel not listed would alter data shared with the object further down the stack.
ChannelMask SkinModifier::ChannelsChanged() {
    return GEOM_CHANNEL | VERTCOLOR_CHANNEL;
}

void SkinModifier::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
    evaluateSkin(state, panel, t, os);
}

// Forces a new evaluation without changing a parameter: the oscillation value is read and written
// back as it was, so 7 stays 7, and then a change is announced.
void SkinModifier::touch() {
    IParamBlock* pb = state.pblock;
    if (!pb) return;
    // The stored interface may be unset, so the core interface stands in for it.
    Interface* ip = skinHost.ip ? skinHost.ip : GetCOREInterface();
    TimeValue t = ip->GetTime();
    int oscillation = 0;
    Interval valid = FOREVER;
    pb->GetValue(PB_OSCILLATION, t, oscillation, valid);
    pb->SetValue(PB_OSCILLATION, t, oscillation);
    // Sent from the block, the message reaches this modifier through reference 0 and, as
    // NotifyRefChanged lets it pass, goes on to whatever depends on the modifier.
    pb->NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
}

// Requests a repaint at the current time but invalidates nothing itself. After a change to the
// skin data, call touch() first.
void SkinModifier::redraw() {
    Interface* ip = skinHost.ip ? skinHost.ip : GetCOREInterface();
    ip->RedrawViews(ip->GetTime());
}

INode* SkinModifier::findBoundNode() {
    // The qualifier is needed: a plain findBoundNode would name this member, which takes no
    // argument.
    return engine::findBoundNode(this);
}

void SkinModifier::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    beginEditParams(*this, ip, flags, prev);
}

void SkinModifier::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    endEditParams(*this, ip, flags, next);
}

// ---- Sub-object selection -------------------------------------------------------------------

int SkinModifier::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p,
                          ViewExp* vpt, ModContext* mc) {
    return vertexHitTest(*this, t, node, type, crossing, flags, p, vpt, mc);
}
void SkinModifier::ActivateSubobjSel(int level, XFormModes& modes) {
    activateSubobjSel(*this, level, modes);
}
void SkinModifier::SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert) {
    selectSubComponent(*this, hitRec, selected, all, invert);
}
void SkinModifier::ClearSelection(int selLevel) {
    clearSelection(*this, selLevel);
}
void SkinModifier::SelectAll(int selLevel) {
    selectAll(*this, selLevel);
}
void SkinModifier::InvertSelection(int selLevel) {
    invertSelection(*this, selLevel);
}
int SkinModifier::SubObjectIndex(HitRecord* hitRec) {
    return subObjectIndex(*this, hitRec);
}
void SkinModifier::ActivateSubSelSet(TSTR& setName) {
    activateNamedSet(*this, setName);
}
void SkinModifier::NewSetFromCurSel(TSTR& setName) {
    newSetFromCurrentSelection(*this, setName);
}
void SkinModifier::RemoveSubSelSet(TSTR& setName) {
    removeNamedSet(*this, setName);
}
void SkinModifier::SetupNamedSelDropDown() {
    setupNamedSetList(*this);
}
int SkinModifier::NumNamedSelSets() {
    return numNamedSets(*this);
}
TSTR SkinModifier::GetNamedSelSetName(int i) {
    return namedSetName(*this, i);
}
void SkinModifier::SetNamedSelSetName(int i, TSTR& newName) {
    renameNamedSet(*this, i, newName);
}
void SkinModifier::NewSetByOperator(TSTR& newName, Tab<int>& sets, int op) {
    newSetByOperator(*this, newName, sets, op);
}

int SkinModifier::SetProperty(ULONG id, void* data) {
    return skinSetProperty(this, id, data);
}

} // namespace skinplugin
