// The skin modifier's dialogs and its property interface, called from the panel's buttons and
// from SkinModifier::SetProperty.
#pragma once

#include "host/wintypes.h"

class SkinModifier;

// The modal Options dialog over `owner`: its OK keeps the values, its Cancel restores them.
void showOptionsDialog(SkinModifier* mod, HWND owner);

// The modal current status dialog over `owner` (counts of the skin data and the selections).
void showStatusDialog(SkinModifier* mod, HWND owner);

// Asks for a face material ID and selects the vertices of the faces with that material, saving
// the selection as a new named vertex selection set when a name is given.
void selectVerticesByMaterial(SkinModifier* mod, HWND owner);

// The property interface behind SkinModifier::SetProperty: codes 0x100FE to 0x1010D; returns
// what SetProperty returns (0 for an unknown code).
int skinSetProperty(SkinModifier* mod, ULONG id, void* data);
