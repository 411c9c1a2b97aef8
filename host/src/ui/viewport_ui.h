// The viewport window of the host's main window: its window procedure turns button messages
// into picks (with a pick mode on) or into the points of the current command mode, and nodes
// are found under window points by their projected geometry.
#pragma once

#include "host/interface.h"

namespace hostui {

LRESULT CALLBACK viewportWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The node under the window point of the active viewport that the filter takes, none when
// nothing is within InterfaceUI::PICK_RADIUS pixels.
INode* nodeAtViewportPoint(IPoint2 pt, PickNodeCallback* filt);
// Whether the last button press in the viewport window reached a pick mode or a command mode.
bool viewportClickReached();
// A mouse message at a screen point, routed as the desktop routes it (person.cpp).
bool deliverScreenMouse(POINT screen, UINT msg);

} // namespace hostui
