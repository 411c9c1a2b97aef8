// Influence editing of the skin modifier: falloff and strength of the selected bones,
// exclusion and inclusion, forced weights, the report of weights, and the effects "Bones
// Limit" and "Equalize". Every change frees the cached weights, then touches and redraws.
#pragma once

#include "skinplugin/skinmod.h"

namespace skinplugin {

// ---- Preconditions, in the order the operations check them; each shows its own message ----

// The skin has bones and skin data bound to them; else "No bones found".
bool requireBound(engine::SkinState& s);
// Number of selected bones (with a node).
int selectedBoneCount(const engine::SkinState& s);
// The vertex flags sized to the vertex count; else "Can't allocate memory".
bool requireVertexFlags(engine::SkinState& s);
int selectedVertexCount(const engine::SkinState& s);
// The cached weights current for every bone and vertex (computed when stale); false when they
// cannot be computed (nothing is shown).
bool requireWeights(engine::SkinState& s);
bool boneSelected(const engine::SkinState& s, int b);
bool vertexSelected(const engine::SkinState& s, int v);

// ---- Operations -------------------------------------------------------------------------

// "Apply" (fromSpinner = false) and the spinner changes in real-time mode.
void applyFalloffStrength(SkinModifier& mod, bool fromSpinner);
void toggleRealTime(SkinModifier& mod);
// Exclude (true) or include (false) the selected vertices for the selected bones.
void excludeInclude(SkinModifier& mod, bool exclude);
void resetExclusion(SkinModifier& mod);
// The "Reset" popup.
void resetMenu(SkinModifier& mod, HWND owner);
// Forced weight w on the selection (everything = false) or on every bone and vertex; from the
// "Set Weight, %" button with fromButton (asks first, does nothing below 1).
void setForcedWeight(SkinModifier& mod, int w, bool everything, bool fromButton);
void reportWeights(SkinModifier& mod);
// The "Effects" popup.
void effectsMenu(SkinModifier& mod, HWND owner);
// The two effects; true when they changed something.
bool bonesLimit(SkinModifier& mod);
bool equalize(SkinModifier& mod);

// The remembered options of the two dialogs (kept while the plug-in is loaded).
struct EditDialogState {
    bool excludeUnselectedVertices = false;  // from the selected bones
    bool excludeFromUnselectedBones = false; // the selected vertices
    int bonesLimit = 0;
    bool limitSelectedOnly = false;
};
extern EditDialogState editDialogState;

} // namespace skinplugin
