// The modifier's command panel: opening and closing it (the editing state, the validity test,
// the rollups), the command dispatcher of its rollups, and the "Bones" rollup's display of the
// selected bones' settings.
#pragma once

#include "skinplugin/skinmod.h"

class Interface;

namespace skinplugin {

// The rollup letters of the control table and the dispatcher.
constexpr char ROLLUP_MAIN = 'M';
constexpr char ROLLUP_PARAMETERS = 'P';
constexpr char ROLLUP_BONES = 'B';
constexpr char ROLLUP_VERTICES = 'V';

// Whether the modifier may be edited: it is applied to exactly one node, that node is the
// host's one selected node and it is no group member. Returns that node, or none.
INode* validBoundNode(SkinModifier& mod, Interface* ip);

void beginEditParams(SkinModifier& mod, Interface* ip, ULONG flags, Animatable* prev);
void endEditParams(SkinModifier& mod, Interface* ip, ULONG flags, Animatable* next);
// Removes the rollups and the parameter map of the open panel of mod and clears the editing
// state, for a modifier that goes while its panel is open.
void closePanelOf(SkinModifier& mod);

// Procedures of the rollups added with AddRollupPage (the rollup's parameter is the
// SkinModifier): they set up the custom controls from the control table, register the
// accelerator table ("Bones"), switch shrunk mode off ("Vertices") and pass every command to
// the dispatcher (spinner changes of "Bones" only in real-time mode).
INT_PTR parametersRollupProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR bonesRollupProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR verticesRollupProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A command of a rollup's control (or the V key of the "Bones" rollup). Always handled.
INT_PTR dispatchPanelCommand(SkinModifier& mod, HWND rollup, int controlId, char letter);
// The commands of the panel beyond binding: levels, refresh, bone and vertex selection,
// influence editing, the dialogs, the viewer and the files. Always handled.
INT_PTR dispatchEditingCommand(SkinModifier& mod, HWND rollup, int controlId, char letter);

// The "Assign" command: the select-by-name dialog with assignBones as its procedure, then the
// binding at the current time.
void assignBonesCommand(SkinModifier& mod);

// Before the commands that read the panel: "Set Weight, %" and "Show Zone, %" from the
// "Vertices" rollup's edits, when it is shown.
void readPanelValues(engine::SkinState& s);
// "Hide / Show Mesh": toggles shrunk mode, or switches it off with forceOff; a change shows on
// the button and touches the modifier.
void switchShrunkMode(SkinModifier& mod, bool forceOff);
// "Refresh": reads the panel, frees the weights, touches and redraws.
void refreshCommand(SkinModifier& mod);
// The "Visualize" check box of the main rollup (only with a bound node).
void visualizationSwitch(SkinModifier& mod, HWND mainRollup);

// The "Bones" rollup shows the selected bones' falloff and strength and names them in its
// group caption; nothing happens while the rollup is not shown.
void refreshBoneDisplay(engine::SkinState& s);

} // namespace skinplugin
