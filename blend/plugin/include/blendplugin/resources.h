// The Blend plug-in's resource tables, registered under its module handle at start-up
// (RegisterResources of host/resources.h).
#pragma once

#include "host/resources.h"

namespace blendplugin {

// Every table of the plug-in: strings, dialogs, the link cursor and the About picture. Built
// once, on the first call.
const ResourceTables& blendResources();

// The parts, for the tables above and for tests.
std::vector<StringResource> blendStrings();
std::vector<DialogResource> blendDialogs();
std::vector<CursorResource> blendCursors();
std::vector<BitmapResource> blendBitmaps();

// The About picture's size in pixels.
constexpr int BLEND_ABOUT_WIDTH = 547;
constexpr int BLEND_ABOUT_HEIGHT = 256;

} // namespace blendplugin
