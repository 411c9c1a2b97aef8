// Sub-object selection of the skin modifier: the "Vertex" and "Bone" levels, the vertex hit
// test and its selection command mode, the bone pick mode with its menus, selection of bones by
// name and by the hierarchy, selection of vertices by state and by weight, and the 31 named
// selection sets of each level. Everything runs on the host's user-interface thread against
// the modifier whose panel is open (skinEdit.editModifier).
#pragma once

#include "host/interfaceui.h"
#include "host/object.h"
#include "skinplugin/skinmod.h"

class ViewExp;

namespace skinplugin {

// ---- Host sub-object operations (SkinModifier forwards to these) ---------------------------

void activateSubobjSel(SkinModifier& mod, int level, XFormModes& modes);
int vertexHitTest(SkinModifier& mod, TimeValue t, INode* node, int type, int crossing, int flags,
                  IPoint2* p, ViewExp* vpt, ModContext* mc);
void selectSubComponent(SkinModifier& mod, HitRecord* hits, BOOL selected, BOOL all, BOOL invert);
void clearSelection(SkinModifier& mod, int level);
void selectAll(SkinModifier& mod, int level);
void invertSelection(SkinModifier& mod, int level);
int subObjectIndex(SkinModifier& mod, HitRecord* hit);

// Named sets of the current level. The host counts sets by their position among the named
// entries; every operation that takes a number from the host (rename, NewSetByOperator)
// turns that position into the entry index first (namedSetEntry).
void activateNamedSet(SkinModifier& mod, const TSTR& name);
void newSetFromCurrentSelection(SkinModifier& mod, const TSTR& name);
void removeNamedSet(SkinModifier& mod, const TSTR& name);
void setupNamedSetList(SkinModifier& mod);
int numNamedSets(SkinModifier& mod);
TSTR namedSetName(SkinModifier& mod, int i);
void renameNamedSet(SkinModifier& mod, int i, const TSTR& name);
void newSetByOperator(SkinModifier& mod, const TSTR& name, const Tab<int>& sets, int op);
// The entry index of the position-th named set of the current level, -1 when there is none.
int namedSetEntry(engine::SkinState& s, int position);

// ---- Bone display and visualisation ---------------------------------------------------------

// With "Visualize" on, a change of the bone selection frees the weights and touches.
void visualizationRefresh(SkinModifier& mod);
// Applies every bone's selection state to its node and redraws.
void refreshAllBones(SkinModifier& mod);

// ---- Panel commands -----------------------------------------------------------------------

enum class SelectOp { All, None, Invert };
// Every bone selected / deselected / flipped, then the visualisation refresh and a redraw.
void selectBones(SkinModifier& mod, SelectOp op);
// Every vertex selected / deselected / flipped (needs a bound skin); touches and redraws.
void selectVertices(SkinModifier& mod, SelectOp op);
void selectBonesByName(SkinModifier& mod);
// "Show" (unhide every bone node) / "Hide" (hide every one); redraw when one changed.
void showBones(SkinModifier& mod, bool show);
// "Show Verts": vertices by their state towards the selected bones, or the maximum zone.
void showVertsByStatus(SkinModifier& mod, HWND owner);
// "Show Zone, %" (maximum = false) and "Maximum Zone" (maximum = true).
void showZone(SkinModifier& mod, HWND owner, bool maximum);
// Unlinked vertices for the selected bones (bone < 0) or for the picked bone `bone`.
void unlinkedVertices(SkinModifier& mod, HWND owner, int bone);

enum class UnlinkedAction { Select, Deselect, SelectOnly };
// The bones not linked to bone b get the action.
void unlinkedBones(SkinModifier& mod, int b, UnlinkedAction action);

// ---- Pick mode and the vertex selection mode ------------------------------------------------

constexpr int PICK_BONES = 1;
constexpr int PICK_UNLINKED_BONES = 2;
// Starts the pick mode (needs an open panel and at least one bone).
void startPickMode(SkinModifier& mod, int mode);
// Ends the pick mode when it is the host's current one.
void endPickMode();
// The mode of the active pick mode, 0 when none is active (the viewer reads it).
int pickModeState();

// The host's sub-object selection mode (SelectModBoxCMode) on the modifier of an open panel:
// clicks and box drags hit-test the vertices and select through SelectSubComponent.
VertexSelectMode* createVertexSelectMode(SkinModifier& mod);
void destroyVertexSelectMode(VertexSelectMode* mode);
CommandMode* asCommandMode(VertexSelectMode* mode);

} // namespace skinplugin
