// The skin modifier's dialogs, called from the panel's buttons.
#pragma once

#include "host/wintypes.h"

namespace skinplugin {

class SkinModifier;

// The modal Options dialog, owned by the host's main window (`owner` when there is none): its OK
// keeps the values, its Cancel restores them.
void showOptionsDialog(SkinModifier* mod, HWND owner);

// The modal current status dialog, owned like the Options dialog (counts of the skin data and the
// selections).
void showStatusDialog(SkinModifier* mod, HWND owner);

// (At the Vertex level of an open panel.) Asks for a face material ID and selects the vertices of
// the faces with that material, saving the selection as a new named vertex selection set when a
// name is given.
void selectVerticesByMaterial(SkinModifier* mod, HWND owner);

} // namespace skinplugin
