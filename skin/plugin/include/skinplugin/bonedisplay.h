// How the bone selection shows on the bone nodes: a selected bone's node takes the
// selected-bones colour and the highlight display switch, an unselected one its own colour
// (kept in the bone's saved colour) without the switch.
#pragma once

#include "engine/skinstate.h"
#include "host/wintypes.h"

namespace skinplugin {

// The node display switch that marks a selected bone.
DWORD boneHighlightFlag();

// The saved colour a bone falls back to when its own colour was the selected-bones colour:
// 0x800000, or 0x008000 when the selected-bones colour is 0x800000 itself.
COLORREF substituteBoneColor(const engine::SkinState& s);

// Selects (on) or deselects bone i and shows that on its node.
void setBoneDisplay(engine::SkinState& s, int i, bool on);
// Shows every bone's current selection state on its node (no redraw).
void showAllBones(engine::SkinState& s);
// Gives every bone node its saved colour back and switches the highlight off; the selection
// itself is kept.
void restoreBoneNodes(engine::SkinState& s);

} // namespace skinplugin
