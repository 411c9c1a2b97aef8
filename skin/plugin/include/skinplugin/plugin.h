// The skin plug-in library: its start-up state (module handle, cursors, accelerator table),
// its one class descriptor, and the plug-in's copy of the host's interface and main window.
#pragma once

#include "host/classdesc.h"
#include "host/commctrl.h"
#include "host/win.h"

#include <array>

class Interface;

namespace skinplugin {

// The library description LibDescription answers.
const char* skinLibDescription();

// The one class descriptor ("Tendral 2 WSM").
ClassDesc* skinClassDesc();

// What the library's start-up entry prepares, once per process (per attach).
struct SkinPluginState {
    HINSTANCE hInstance = nullptr;
    bool started = false;
    std::array<HCURSOR, 9> cursors{}; // resources 6001 .. 6009; none where missing
    HACCEL accelerators = nullptr;    // resource 135
    HIMAGELIST panelImages = nullptr; // the rollups' icons, made when first needed
};
extern SkinPluginState skinPlugin;

// The start-up entry's work: remembers the handle and, on the first call, registers the
// resource tables, initialises the host's custom controls and the common controls and loads
// the cursors and the accelerator table. A detach frees the panel icons and clears the started
// flag, so that a library attached again under a new handle starts afresh. Never fails.
BOOL skinLibraryMain(HINSTANCE hinst, ULONG reason);

// Cursor 6001 .. 6009 (none for another ID or when it is missing).
HCURSOR skinCursor(int id);

// The plug-in's copy of the host's interface and main window, refreshed where a command, a
// panel or a dialog begins.
struct SkinHostLink {
    Interface* ip = nullptr;
    HWND mainWindow = nullptr;
};
extern SkinHostLink skinHost;
void refreshHostInterface(Interface* ip = nullptr);

} // namespace skinplugin
