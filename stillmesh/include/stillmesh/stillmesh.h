// Stillmesh: the "Stillmesh" utility of the utility panel. It freezes the evaluated, deformed
// mesh of one scene node into new, independent mesh nodes: one snapshot at the current time,
// or a series over a frame range with a step and one or more copies per sampled frame. Each
// snapshot is placed where the source node is and takes its material; with Reset Transform its
// vertices carry the world positions around their centre.
#pragma once

#include "host/interface.h"
#include "host/node.h"
#include "host/resources.h"
#include "stillmesh/resource.h"
#include "stillmeshcontract/contract.h"

namespace stillmeshutil {

// ---- Resources --------------------------------------------------------------------------------

using stillmeshcontract::STILLMESH_CLASS_ID;
constexpr const char* STILLMESH_CLASS_NAME = "Stillmesh";
constexpr const char* STILLMESH_CATEGORY = "Verandel Tools";
constexpr const char* STILLMESH_DESCRIPTION = "Stillmesh Snapshot Utility - Verandel";

// Channels of the render mesh copied into a snapshot.
constexpr DWORD STILLMESH_COPY_CHANNELS = 0x477;
constexpr size_t STILLMESH_NAME_SIZE = 256;

// The string table, dialogs, About bitmap and link cursor.
ResourceTables stillmeshResources();

// ---- Data ---------------------------------------------------------------------------------------

// What the options dialog shows and edits; kept while the library is loaded.
struct StillmeshOptions {
    int singleMode = 1;      // "Single" (1) or "Range" (0)
    TimeValue rangeFrom = 0; // ticks; set from the animation range at every run
    TimeValue rangeTo = 0;
    int rangeStep = 1; // frames
    int copyCount = 1;
    int resetTransform = 0;
    INode* snapNode = nullptr; // the node to snapshot; the first selected at every run
};

struct StillmeshState {
    HINSTANCE hInstance = nullptr;
    HCURSOR waitCursor = nullptr;
    HCURSOR linkCursor = nullptr;
    StillmeshOptions options;
    // Taken at the start of each run.
    Interface* ip = nullptr;
    HWND mainWindow = nullptr;
    TimeValue tNow = 0;
    int ticksPerFrame = 160;
    // The source node's name, cut to 255 characters.
    char nodeName[STILLMESH_NAME_SIZE] = "";
    char statusText[STILLMESH_NAME_SIZE + 64] = "";
    // The panel while the utility is open.
    IUtil* iu = nullptr;
    HWND rollup = nullptr;
};
extern StillmeshState stillmesh;

// ---- Operations ---------------------------------------------------------------------------------

// The "Stillmesh" command: the options dialog, then one snapshot at the current time (Single)
// or the series over the range (Range), the prompt line telling the progress. A failed
// snapshot ends the series; those made before stay. Returns the number of snapshots made.
int SnapshotCommand(Interface* ip);

// One snapshot of node at t (copyIndex counts the copies of one time in Range mode): a new
// triangle-mesh node holding a deep copy of the node's render mesh, named from the node's
// name, placed by the node's transform (or, with Reset Transform, around the world-space
// centre of its vertices), with the node's material. None, after a message, when the node has
// no geometry or no mesh, or the object or node cannot be made.
INode* TakeSnapshot(INode* node, TimeValue t, int copyIndex);

// The options dialog: 1 for OK, 0 for Cancel.
INT_PTR CALLBACK StillmeshOptionsDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- The library --------------------------------------------------------------------------------

ClassDesc* stillmeshClassDesc();
// The start-up entry: records the module, registers the resources, the controls and the cursors.
BOOL stillmeshLibraryMain(HINSTANCE hinst, ULONG reason);

} // namespace stillmeshutil
