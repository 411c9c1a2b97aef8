// The bone selection on the bone nodes.
#include "skinplugin/bonedisplay.h"

#include "host/node.h"

namespace skinplugin {

using namespace engine;

DWORD boneHighlightFlag() {
    return NODE_DISP_ALLEDGES;
}

// COLORREF stores blue in the high byte, so this is dark blue, or dark green when dark blue is
// itself the selection colour.
COLORREF substituteBoneColor(const SkinState& s) {
    return s.selectedBonesColor == 0x800000 ? 0x008000 : 0x800000;
}

namespace {

// The saved colour is corrected even without a node, so it never equals the selection colour
// afterwards.
void showOff(SkinState& s, BoneRecord& bone) {
    if (bone.savedColor == s.selectedBonesColor) bone.savedColor = substituteBoneColor(s);
    if (!bone.node) return;
    bone.node->SetWireColor(bone.savedColor);
    bone.node->SetNodeDisplayFlag(boneHighlightFlag(), FALSE);
}

} // namespace

// The flag changes even when the record has no node; only the painting is skipped.
void setBoneDisplay(SkinState& s, int i, bool on) {
    BoneRecord* bone = s.skinData ? s.skinData->bone(i) : nullptr;
    if (!bone) return;
    if (on) {
        bone->flags |= SELECTED_FLAG;
        if (!bone->node) return;
        bone->node->SetWireColor(s.selectedBonesColor);
        bone->node->SetNodeDisplayFlag(boneHighlightFlag(), TRUE);
    } else {
        bone->flags &= ~SELECTED_FLAG;
        showOff(s, *bone);
    }
}

void showAllBones(SkinState& s) {
    if (!s.skinData) return;
    for (int i = 0; i < s.skinData->boneCount(); ++i)
        if (BoneRecord* bone = s.skinData->bone(i)) setBoneDisplay(s, i, bone->selected());
}

// Leaves the selection flags alone, so showAllBones can paint the same selection again.
void restoreBoneNodes(SkinState& s) {
    if (!s.skinData) return;
    for (int i = 0; i < s.skinData->boneCount(); ++i)
        if (BoneRecord* bone = s.skinData->bone(i)) showOff(s, *bone);
}

} // namespace skinplugin
