// The control table of the command panel's rollups: one row per control with its text and
// tooltip (string IDs, 0 for none), the letter of its rollup and its icon (-1 for none).
// Rollups initialise their custom controls from it.
#pragma once

#include "host/win.h"

#include <span>

namespace skinplugin {

struct PanelControl {
    int id;
    UINT text;    // 0: the template's text stays
    UINT tooltip; // 0: no tooltip
    char letter;  // 'M', 'B', 'V', 'P'
    int icon;     // index in the panel's image list, -1 for none
};

std::span<const PanelControl> panelControls();

// What kind of custom control a row is.
enum class PanelControlKind {
    PushButton,
    CheckButton,
    FloatEdit,
    IntEdit,
    FloatSpinner,
    IntSpinner
};
PanelControlKind panelControlKind(const PanelControl& row);

} // namespace skinplugin
