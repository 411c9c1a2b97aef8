// The user-interface half of the host's Interface: command panel rollups, sub-object levels,
// command and pick modes, the select-by-name dialog, named selection set lists, parameter maps
// and the main window. Interface (host/interface.h) derives from InterfaceUI, so plug-ins call
// all of it through their Interface pointer; the user-interface part of the host declares its
// operations here and implements them in its own sources (the scene part implements none).
#pragma once

#include "host/wintypes.h"

class InterfaceUI {
public:
    virtual ~InterfaceUI() = default;
};
