// Inside the host's main window: the outliner of the Scene tab.
#pragma once

#include "host/win.h"

#include <functional>

namespace hostui {

// The outliner: the scene's nodes as a tree, each with its object's type. A click selects (Ctrl
// adds or takes away), a double click renames; stepNamed hears of a rename.
LRESULT CALLBACK outlinerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void startOutliner(HWND outliner, std::function<void(const char*)> stepNamed);

} // namespace hostui
