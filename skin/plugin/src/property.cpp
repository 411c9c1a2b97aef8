// The property interface: other programs in the host read and change the skin through
// SetProperty with a code and a SkinQueryRecord. The record's two pointer places are 4 bytes
// wide, so the bone node travels as its host handle and the table address spans the first two
// words. Each code has one handler in the table at the end.
#include "skinplugin/property.h"
#include "engine/bonebox.h"
#include "engine/influence.h"
#include "host/interface.h"
#include "host/node.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/panel.h"
#include "skinplugin/skinmod.h"

#include <algorithm>
#include <cstring>

namespace skinplugin {

using namespace foundation;
using namespace engine;

namespace {

// The skin is bound and its table is current; false (nothing changed) otherwise.
bool boundAndCurrent(SkinState& s, const void* data) {
    if (!data || !s.skinData) return false;
    const SkinData& d = *s.skinData;
    int nb = d.boneCount(), nv = d.vertexCount();
    if (nb < 1 || nv < 1 || !d.isBound(nb, nv)) return false;
    if (s.currentTable(nb, nv)) return true;
    return computeInfluence(s, 0, 0, COLOR_BY_SELECTION) != 0 && s.currentTable(nb, nv);
}

// Bone information for the bone index in the second word; a bad index zeroes the record.
BoneRecord* boneInformation(SkinState& s, SkinQueryRecord& r) {
    BoneRecord* bone = s.skinData->bone(r.second);
    if (!bone || !bone->node) {
        std::memset(&r, 0, sizeof r);
        return nullptr;
    }
    r.boneNode = bone->node->GetHandle();
    r.falloffPercent = bone->falloff * 100.0f;
    r.strength = bone->strength;
    r.boneSelected = int32_t(bone->flags & SELECTED_FLAG);
    std::memset(r.boneName, 0, sizeof r.boneName);
    std::strncpy(r.boneName, bone->node->GetName(), sizeof r.boneName - 1);
    return bone;
}

void writeBox(SkinQueryRecord& r, const Affine34& frame, const Point3& halfSize) {
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 3; ++k) r.boxMatrix[3 * row + k] = frame.m[k][row];
    r.boxHalfSize[0] = halfSize.x, r.boxHalfSize[1] = halfSize.y, r.boxHalfSize[2] = halfSize.z;
}

bool panelOpenOn(const SkinState& s) {
    return skinEdit.editModifier == &s;
}

// Selects or deselects a bone; its node shows it only while the panel is open.
void selectBone(SkinState& s, int i, bool on) {
    BoneRecord* bone = s.skinData->bone(i);
    if (!bone) return;
    if (panelOpenOn(s))
        setBoneDisplay(s, i, on);
    else if (on)
        bone->flags |= SELECTED_FLAG;
    else
        bone->flags &= ~SELECTED_FLAG;
}

// After a change of the bone selection: the visualisation follows the selected bones.
void boneSelectionChanged(SkinModifier& mod) {
    if (mod.state.visualize) {
        mod.state.freeInfluenceTable();
        mod.touch();
    }
    mod.redraw();
    refreshBoneDisplay(mod.state);
}

int setStates(SkinState& s, const int32_t words[4]) {
    SkinData& d = *s.skinData;
    const int b = words[0], v = words[1], inclusion = words[2], weight = words[3];
    const int nb = d.boneCount(), nv = d.vertexCount();
    if (b >= nb || v >= nv || (b >= 0 && !d.bone(b))) return 0;
    if (v < 0 && !resizeVertexFlags(s, nv)) return 0;
    auto apply = [&](BoneRecord& bone, int vertex) {
        if (inclusion >= 0) setVertexIncluded(bone, vertex, inclusion != 0);
        if (weight > 0) {
            setForcedWeight(bone, vertex, weight);
            setVertexIncluded(bone, vertex, true);
        }
    };
    auto eachVertex = [&](BoneRecord& bone) {
        if (v >= 0) return apply(bone, v);
        for (int k = 0; k < nv; ++k)
            if (s.vertexFlags[size_t(k)] & SELECTED_FLAG) apply(bone, k);
    };
    if (b >= 0) {
        eachVertex(*d.bone(b));
    } else {
        for (int i = 0; i < nb; ++i)
            if (BoneRecord* bone = d.bone(i); bone && bone->selected()) eachVertex(*bone);
    }
    return 0;
}

// ---- Handlers, one per code

// One call of the interface: the modifier, its state and, for the codes that need a bound skin
// with a current table, the caller's record.
struct PropertyCall {
    SkinModifier& mod;
    SkinState& s;
    SkinQueryRecord* record; // none for the codes that take no record

    SkinData& data() const { return *s.skinData; }
    SkinQueryRecord& r() const { return *record; }
    int boneCount() const { return data().boneCount(); }
    int vertexCount() const { return data().vertexCount(); }
};

int boneCountOf(const PropertyCall& c) {
    return c.s.skinData ? c.s.skinData->boneCount() : 0;
}

int vertexCountOf(const PropertyCall& c) {
    return c.s.skinData ? c.s.skinData->vertexCount() : 0;
}

int changed(const PropertyCall& c) {
    c.s.freeInfluenceTable();
    c.mod.touch();
    return 0;
}

int influenceTable(const PropertyCall& c) {
    const void* address = c.s.influenceTable->data();
    static_assert(sizeof address == 2 * sizeof(int32_t));
    std::memcpy(&c.r(), &address, sizeof address);
    return 1;
}

int boneBox(const PropertyCall& c) {
    SkinState& s = c.s;
    SkinQueryRecord& r = c.r();
    const int32_t time = r.first;
    BoneRecord* bone = boneInformation(s, r);
    if (!bone) return 0;
    if (time == SKINPROP_BIND_TIME) {
        writeBox(r, bone->bindFrame, bone->bindHalfSize);
    } else {
        computeBoneBox(*bone, time, s.minimumWidth, false, s.oldBoundingBox != 0,
                       s.oldBoundingBoxBiped != 0);
        writeBox(r, bone->currentFrame, bone->currentHalfSize);
    }
    return 1;
}

int boneInfo(const PropertyCall& c) {
    return boneInformation(c.s, c.r()) ? 1 : 0;
}

int boneByName(const PropertyCall& c) {
    SkinQueryRecord& r = c.r();
    // The caller's name may fill the field without its terminator.
    char name[sizeof r.boneName + 1] = {};
    std::memcpy(name, r.boneName, sizeof r.boneName);
    r.second = -1;
    for (int i = 0; i < c.boneCount(); ++i)
        if (INode* node = c.data().boneNode(i); node && std::strcmp(node->GetName(), name) == 0) {
            r.second = i;
            break;
        }
    return boneInformation(c.s, r) ? 1 : 0;
}

int setFalloff(const PropertyCall& c) {
    BoneRecord* bone = c.data().bone(c.r().second);
    if (!bone) return 0;
    const float f = c.r().falloffPercent * 0.01f;
    if (f >= ZERO_SUM) {
        bone->falloff = f;
        bone->falloffDistance = boxDiameter(bone->bindBox()) * std::max(f, SMALLEST_BIND_FALLOFF);
    }
    return 1;
}

int setStrength(const PropertyCall& c) {
    BoneRecord* bone = c.data().bone(c.r().second);
    if (!bone) return 0;
    if (c.r().strength >= ZERO_SUM) bone->strength = c.r().strength;
    return 1;
}

int selectOneBone(const PropertyCall& c) {
    const SkinQueryRecord& r = c.r();
    if (!c.data().bone(r.second)) return 0;
    selectBone(c.s, r.second, r.boneSelected != 0);
    refreshBoneDisplay(c.s);
    return 1;
}

int vertexSelected(const PropertyCall& c) {
    SkinState& s = c.s;
    SkinQueryRecord& r = c.r();
    r.second = r.first >= 0 && r.first < s.vertexFlagCount() &&
                       (s.vertexFlags[size_t(r.first)] & SELECTED_FLAG)
                   ? 1
                   : 0;
    return r.second;
}

int selectOneVertex(const PropertyCall& c) {
    SkinState& s = c.s;
    const SkinQueryRecord& r = c.r();
    if (r.first < 0) return 0;
    if (r.first >= s.vertexFlagCount() && !resizeVertexFlags(s, r.first + 1)) return 0;
    if (r.second)
        s.vertexFlags[size_t(r.first)] |= SELECTED_FLAG;
    else
        s.vertexFlags[size_t(r.first)] &= ~SELECTED_FLAG;
    return 0;
}

// Mode 0 selects, 1 deselects, 2 inverts.
int selectAllVertices(const PropertyCall& c) {
    const int mode = c.r().first;
    if (mode < 0 || mode > 2 || !resizeVertexFlags(c.s, c.vertexCount())) return 0;
    for (uint32_t& w : c.s.vertexFlags)
        w = mode == 0 ? w | SELECTED_FLAG : mode == 1 ? w & ~SELECTED_FLAG : w ^ SELECTED_FLAG;
    c.mod.touch();
    c.mod.redraw();
    return 0;
}

// Mode 0 selects, 1 deselects, 2 inverts; any other mode only refreshes the panel.
int selectAllBones(const PropertyCall& c) {
    const int mode = c.r().first;
    if (mode >= 0 && mode <= 2) {
        for (int i = 0; i < c.boneCount(); ++i)
            if (BoneRecord* bone = c.data().bone(i))
                selectBone(c.s, i, mode == 0 ? true : mode == 1 ? false : !bone->selected());
        boneSelectionChanged(c.mod);
    } else {
        refreshBoneDisplay(c.s);
    }
    return 0;
}

int getState(const PropertyCall& c) {
    SkinQueryRecord& r = c.r();
    int32_t words[4] = {r.first, r.second, 0, 0};
    const BoneRecord* bone =
        words[0] >= 0 && words[0] < c.boneCount() ? c.data().bone(words[0]) : nullptr;
    if (!bone || words[1] < 0 || words[1] >= c.vertexCount()) {
        std::memset(words, 0, sizeof words);
    } else {
        words[2] = isIncluded(*bone, words[1]) ? 1 : 0;
        words[3] = forcedPercent(*bone, words[1]);
    }
    std::memcpy(&r, words, sizeof words);
    return 0;
}

int setState(const PropertyCall& c) {
    int32_t words[4];
    std::memcpy(words, &c.r(), sizeof words);
    return setStates(c.s, words);
}

// ---- The table

struct PropertyHandler {
    ULONG code;
    // The code reads or writes the caller's record and needs a bound skin with a current table;
    // without them it returns 0 and changes nothing.
    bool needsRecord;
    int (*run)(const PropertyCall&);
};

constexpr PropertyHandler PROPERTY_HANDLERS[] = {
    {SKINPROP_BONE_COUNT, false, boneCountOf},
    {SKINPROP_VERTEX_COUNT, false, vertexCountOf},
    {SKINPROP_INFLUENCE_TABLE, true, influenceTable},
    {SKINPROP_BONE_BOX, true, boneBox},
    {SKINPROP_BONE_INFO, true, boneInfo},
    {SKINPROP_BONE_BY_NAME, true, boneByName},
    {SKINPROP_SET_FALLOFF, true, setFalloff},
    {SKINPROP_SET_STRENGTH, true, setStrength},
    {SKINPROP_CHANGED, false, changed},
    {SKINPROP_SELECT_BONE, true, selectOneBone},
    {SKINPROP_VERTEX_SELECTED, true, vertexSelected},
    {SKINPROP_SELECT_VERTEX, true, selectOneVertex},
    {SKINPROP_SELECT_VERTICES, true, selectAllVertices},
    {SKINPROP_SELECT_BONES, true, selectAllBones},
    {SKINPROP_GET_STATE, true, getState},
    {SKINPROP_SET_STATE, true, setState},
};

} // namespace

int skinSetProperty(SkinModifier* mod, ULONG id, void* data) {
    if (!mod) return 0;
    for (const PropertyHandler& h : PROPERTY_HANDLERS) {
        if (h.code != id) continue;
        if (h.needsRecord && !boundAndCurrent(mod->state, data)) return 0;
        return h.run(
            {*mod, mod->state, h.needsRecord ? static_cast<SkinQueryRecord*>(data) : nullptr});
    }
    return 0;
}

} // namespace skinplugin
