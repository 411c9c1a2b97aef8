// Opening and closing the modifier's command panel, and the commands of its rollups.
#include "skinhost/panel.h"

#include "host/custctrl.h"
#include "host/interface.h"
#include "skinhost/binding.h"
#include "skinhost/bonedisplay.h"
#include "skinhost/plugin.h"
#include "skinhost/text.h"
#include "skinres/resource.h"

#include <cmath>
#include <cstdio>

// Gives null unless the bound node is the host's one selected node and no group member. A null
// `ip` also gives null, so it can be passed unchecked.
INode* validBoundNode(SkinModifier& mod, Interface* ip) {
    INode* node = mod.findBoundNode();
    if (!node || !ip || ip->GetSelNodeCount() != 1 || ip->GetSelNode(0) != node ||
        node->IsGroupMember())
        return nullptr;
    return node;
}

namespace {

// Sends both messages in the order given, over a zero-length interval at the current time. `ip` is
// dereferenced, so it must not be null here.
void notifyEdit(SkinModifier& mod, Interface* ip, RefMessage first, RefMessage second) {
    TimeValue t = ip->GetTime();
    mod.NotifyDependents(Interval(t, t), PART_ALL, first);
    mod.NotifyDependents(Interval(t, t), PART_ALL, second);
}

} // namespace

void beginEditParams(SkinModifier& mod, Interface* ip, ULONG, Animatable*) {
    SkinState& s = mod.state;
    // Clearing comes first so that nothing from an earlier panel survives. `editModifier` is what
    // `refreshBoneDisplay` later compares its state against.
    skinEdit.clear();
    skinEdit.editModifier = &s;
    skinEdit.editInterface = ip;
    s.shrunkMode = 0;
    s.realTimeMode = 0;
    s.invalidRollup = s.parametersRollup = s.verticesRollup = s.bonesRollup = nullptr;
    refreshHostInterface(ip);

    skinEdit.boundNode = validBoundNode(mod, ip);
    if (skinEdit.boundNode) {
        s.panelShown = 1;
        // A node showing the selection colour keeps its own colour in the saved colour.
        if (s.skinData)
            for (int i = 0; i < s.skinData->boneCount(); ++i) {
                BoneRecord* bone = s.skinData->bone(i);
                // Saved before `showAllBones` runs, while the nodes still have the colours they
                // had when the panel opened.
                if (bone && bone->node && bone->node->GetWireColor() != s.selectedBonesColor)
                    bone->savedColor = bone->node->GetWireColor();
            }
        showAllBones(s);
        mod.redraw();
    }
    notifyEdit(mod, ip, REFMSG_BEGIN_EDIT, REFMSG_MOD_DISPLAY_ON);
    mod.SetAFlag(A_OBJ_BEING_EDITED);
}

void endEditParams(SkinModifier& mod, Interface* ip, ULONG flags, Animatable*) {
    SkinState& s = mod.state;
    restoreBoneNodes(s);
    mod.redraw();
    // Without this flag the window handles stay in the state; `beginEditParams` nulls them at the
    // next opening.
    if (flags & END_EDIT_REMOVEUI) {
        s.invalidRollup = s.parametersRollup = s.verticesRollup = s.bonesRollup = nullptr;
    }
    mod.ClearAFlag(A_OBJ_BEING_EDITED);
    notifyEdit(mod, ip, REFMSG_END_EDIT, REFMSG_MOD_DISPLAY_OFF);
    // Cleared only after `notifyEdit`, so `skinEdit` still describes this panel while the two
    // messages go out.
    skinEdit.clear();
    s.shrunkMode = 0;
    s.realTimeMode = 0;
}

void refreshBoneDisplay(SkinState& s) {
    HWND rollup = s.bonesRollup;
    if (!rollup || skinEdit.editModifier != &s) return;
    float falloff = 0.0f, strength = 0.0f;
    int selected = 0, total = s.skinData ? s.skinData->boneCount() : 0;
    char caption[300] = "";
    for (int i = 0; i < total; ++i) {
        BoneRecord* bone = s.skinData->bone(i);
        if (!bone || !bone->node || !bone->selected()) continue;
        float f = bone->falloff * 100.0f, st = bone->strength;
        if (selected++ == 0) {
            falloff = f, strength = st;
            std::snprintf(caption, sizeof caption, "%s", bone->node->GetName());
            continue;
        }
        // The tolerance is relative, 0.05 % of the larger value: 100 and 100.04 count as equal,
        // 100 and 100.1 do not and show 0. Once 0, the value stays 0, since any later non-zero
        // value differs from it by its full size.
        if (std::fabs(f - falloff) > 0.0005f * std::max(std::fabs(f), std::fabs(falloff)))
            falloff = 0.0f;
        if (std::fabs(st - strength) > 0.0005f * std::max(std::fabs(st), std::fabs(strength)))
            strength = 0.0f;
    }
    // Exactly one selected bone keeps its name as the caption; otherwise it reads like "0 of 12"
    // or "3 of 12", where the total includes bones without a node.
    if (selected != 1) std::snprintf(caption, sizeof caption, "%d of %d", selected, total);
    SetDlgItemText(rollup, IDC_INFLUENCE_GROUP, caption);
    const int edits[2] = {IDC_FALLOFF_EDIT, IDC_STRENGTH_EDIT};
    const int spins[2] = {IDC_FALLOFF_SPIN, IDC_STRENGTH_SPIN};
    const float values[2] = {falloff, strength};
    for (int k = 0; k < 2; ++k) {
        if (ICustEdit* edit = GetICustEdit(GetDlgItem(rollup, edits[k]))) {
            edit->SetText(values[k], 3);
            ReleaseICustEdit(edit);
        }
        if (ISpinnerControl* spin = GetISpinner(GetDlgItem(rollup, spins[k]))) {
            // FALSE suppresses the spinner's change notification, so filling in the values does
            // not look like user input.
            spin->SetValue(values[k], FALSE);
            ReleaseISpinner(spin);
        }
    }
    // Keeps what the controls now show, including 0 for mixed or no selection.
    s.panelFalloffPercent = falloff;
    s.panelStrength = strength;
}

INT_PTR dispatchPanelCommand(SkinModifier& mod, HWND, int controlId, char letter) {
    refreshHostInterface(skinEdit.editInterface);
    if (letter == ROLLUP_MAIN && controlId == IDC_ASSIGN) {
        assignBonesCommand(mod);
        refreshBoneDisplay(mod.state);
    }
    return TRUE;
}

void assignBonesCommand(SkinModifier&) {}
