// The panel's popup menus: entries from the string table, shown at the mouse.
#pragma once

#include "host/win.h"

#include <initializer_list>

namespace skinplugin {

struct PopupEntry {
    UINT text;           // string ID; 0 for a separator
    bool enabled = true; // greyed when false
};

// Shows the entries at the mouse, owned by `owner`; returns the position (from 1) of the chosen
// entry in the list, 0 when the menu was dismissed or "Cancel" was chosen.
int popupAtMouse(HWND owner, std::initializer_list<PopupEntry> entries);

} // namespace skinplugin
