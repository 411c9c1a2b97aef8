// Texts of the skin plug-in's string table and the message boxes built from them: a text for a
// message box holds its caption before the first vertical bar and its body after it.
#pragma once

#include "host/win.h"

namespace skinplugin {

// The text of a string-table entry of the plug-in (empty when it has none). Unlike the shared
// buffer of GetResString, the text stays where it is as long as the plug-in is loaded, so that
// several can be handed out at once (sub-object level names, dialog titles).
const char* skinText(UINT id);

// Formats the string-table text `id` with the arguments and shows it as a message box owned by
// the host's main window; returns the button pressed (0 when nothing was shown).
int skinMessage(UINT style, UINT id, ...);

} // namespace skinplugin
