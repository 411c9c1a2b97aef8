// The skin plug-in's resource tables, registered under its module handle at start-up
// (RegisterResources of host/resources.h).
#pragma once

#include "host/resources.h"

namespace skinres {

// Every table of the plug-in: strings, dialogs, menus, cursors, bitmaps, accelerators. Built
// once, on the first call.
const ResourceTables& skinResources();

// The parts, for the tables above and for tests.
std::vector<StringResource> skinStrings();
std::vector<DialogResource> skinDialogs();
std::vector<MenuResource> skinMenus();
std::vector<CursorResource> skinCursors();
std::vector<BitmapResource> skinBitmaps();
std::vector<AcceleratorResource> skinAccelerators();

// The web address LibDescription names after "Tendral Plug-In ".
constexpr const char* SKIN_WEB_ADDRESS = "http://www.tendral.example.org";

} // namespace skinres
