// The property interface: other programs in the host read and change the skin through
// SetProperty with a code and a SkinQueryRecord. The record's two pointer places are 4 bytes
// wide, so the bone node travels as its host handle and the table address spans the first two
// words.
#include "engine/bonebox.h"
#include "engine/influence.h"
#include "host/interface.h"
#include "host/node.h"
#include "skinplugin/bonedisplay.h"
#include "skinplugin/dialogs.h"
#include "skinplugin/panel.h"
#include "skinplugin/skinmod.h"

#include <algorithm>
#include <cstring>

using namespace foundation;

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

} // namespace

int skinSetProperty(SkinModifier* mod, ULONG id, void* data) {
    if (!mod) return 0;
    SkinState& s = mod->state;
    switch (id) {
    case SKINPROP_BONE_COUNT:
        return s.skinData ? s.skinData->boneCount() : 0;
    case SKINPROP_VERTEX_COUNT:
        return s.skinData ? s.skinData->vertexCount() : 0;
    case SKINPROP_CHANGED:
        s.freeInfluenceTable();
        mod->touch();
        return 0;
    case SKINPROP_INFLUENCE_TABLE:
    case SKINPROP_BONE_BOX:
    case SKINPROP_BONE_INFO:
    case SKINPROP_BONE_BY_NAME:
    case SKINPROP_SET_FALLOFF:
    case SKINPROP_SET_STRENGTH:
    case SKINPROP_SELECT_BONE:
    case SKINPROP_VERTEX_SELECTED:
    case SKINPROP_SELECT_VERTEX:
    case SKINPROP_SELECT_VERTICES:
    case SKINPROP_SELECT_BONES:
    case SKINPROP_GET_STATE:
    case SKINPROP_SET_STATE:
        break;
    default:
        return 0;
    }
    if (!boundAndCurrent(s, data)) return 0;
    auto& r = *static_cast<SkinQueryRecord*>(data);
    SkinData& d = *s.skinData;
    const int nb = d.boneCount(), nv = d.vertexCount();

    switch (id) {
    case SKINPROP_INFLUENCE_TABLE: {
        const void* address = s.influenceTable->data();
        static_assert(sizeof address == 2 * sizeof(int32_t));
        std::memcpy(&r, &address, sizeof address);
        return 1;
    }
    case SKINPROP_BONE_BOX: {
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
    case SKINPROP_BONE_INFO:
        return boneInformation(s, r) ? 1 : 0;
    case SKINPROP_BONE_BY_NAME: {
        // The caller's name may fill the field without its terminator.
        char name[sizeof r.boneName + 1] = {};
        std::memcpy(name, r.boneName, sizeof r.boneName);
        r.second = -1;
        for (int i = 0; i < nb; ++i)
            if (INode* node = d.boneNode(i); node && std::strcmp(node->GetName(), name) == 0) {
                r.second = i;
                break;
            }
        return boneInformation(s, r) ? 1 : 0;
    }
    case SKINPROP_SET_FALLOFF: {
        BoneRecord* bone = d.bone(r.second);
        if (!bone) return 0;
        const float f = r.falloffPercent * 0.01f;
        if (f >= ZERO_SUM) {
            bone->falloff = f;
            bone->falloffDistance =
                boxDiameter(bone->bindBox()) * std::max(f, SMALLEST_BIND_FALLOFF);
        }
        return 1;
    }
    case SKINPROP_SET_STRENGTH: {
        BoneRecord* bone = d.bone(r.second);
        if (!bone) return 0;
        if (r.strength >= ZERO_SUM) bone->strength = r.strength;
        return 1;
    }
    case SKINPROP_SELECT_BONE:
        if (!d.bone(r.second)) return 0;
        selectBone(s, r.second, r.boneSelected != 0);
        refreshBoneDisplay(s);
        return 1;
    case SKINPROP_VERTEX_SELECTED:
        r.second = r.first >= 0 && r.first < s.vertexFlagCount() &&
                           (s.vertexFlags[size_t(r.first)] & SELECTED_FLAG)
                       ? 1
                       : 0;
        return r.second;
    case SKINPROP_SELECT_VERTEX:
        if (r.first < 0) return 0;
        if (r.first >= s.vertexFlagCount() && !resizeVertexFlags(s, r.first + 1)) return 0;
        if (r.second)
            s.vertexFlags[size_t(r.first)] |= SELECTED_FLAG;
        else
            s.vertexFlags[size_t(r.first)] &= ~SELECTED_FLAG;
        return 0;
    case SKINPROP_SELECT_VERTICES: {
        const int mode = r.first;
        if (mode < 0 || mode > 2 || !resizeVertexFlags(s, nv)) return 0;
        for (uint32_t& w : s.vertexFlags)
            w = mode == 0 ? w | SELECTED_FLAG : mode == 1 ? w & ~SELECTED_FLAG : w ^ SELECTED_FLAG;
        mod->touch();
        mod->redraw();
        return 0;
    }
    case SKINPROP_SELECT_BONES: {
        const int mode = r.first;
        if (mode >= 0 && mode <= 2) {
            for (int i = 0; i < nb; ++i)
                if (BoneRecord* bone = d.bone(i))
                    selectBone(s, i, mode == 0 ? true : mode == 1 ? false : !bone->selected());
            boneSelectionChanged(*mod);
        } else {
            refreshBoneDisplay(s);
        }
        return 0;
    }
    case SKINPROP_GET_STATE: {
        int32_t words[4] = {r.first, r.second, 0, 0};
        const BoneRecord* bone = words[0] >= 0 && words[0] < nb ? d.bone(words[0]) : nullptr;
        if (!bone || words[1] < 0 || words[1] >= nv) {
            std::memset(words, 0, sizeof words);
        } else {
            words[2] = isIncluded(*bone, words[1]) ? 1 : 0;
            words[3] = forcedPercent(*bone, words[1]);
        }
        std::memcpy(&r, words, sizeof words);
        return 0;
    }
    case SKINPROP_SET_STATE: {
        int32_t words[4];
        std::memcpy(words, &r, sizeof words);
        return setStates(s, words);
    }
    default:
        return 0;
    }
}
