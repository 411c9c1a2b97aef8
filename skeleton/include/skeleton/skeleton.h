// Skeleton: the "Skeleton" utility of the utility panel. Its one command, "Generate Boxes",
// turns the selected bone nodes into box objects, one per bone, lying along the bone from its
// parent's joint to its own joint with a square cross-section, linked into a hierarchy that
// copies the skeleton. The boxes are meant as bones for the skin modifier.
#pragma once

#include "foundation/vecmath.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/resources.h"
#include "skeleton/resource.h"
#include "skeletoncontract/contract.h"

#include <vector>

namespace skeletonutil {

// ---- Resources --------------------------------------------------------------------------------

using skeletoncontract::SKELETON_CLASS_ID;
constexpr const char* SKELETON_CLASS_NAME = "Skeleton";
constexpr const char* SKELETON_CATEGORY = "Verandel Tools";
constexpr const char* SKELETON_DESCRIPTION = "Skeleton Utility - Verandel";

// Smallest box width and mean bone length / 16 that make a box.
constexpr float SKELETON_MIN_WIDTH = 1e-12f;
// The box's local Z (its height) is turned onto the bone's direction.
constexpr float SKELETON_BOX_TURN = 1.5707964f;
constexpr size_t SKELETON_PREFIX_SIZE = 256;

// The string table, dialogs, About bitmap and link cursor.
ResourceTables skeletonResources();

// ---- Data ---------------------------------------------------------------------------------------

// One selected bone, measured before its box is made.
struct BoneFrame {
    // Axis columns: the bone's direction, side axis U, side axis W; origin: the bone's midpoint.
    foundation::Affine34 frame;
    // Half the distance between the bone's joint and its parent's (raised to at least the box
    // width before the box is made).
    float halfLength;
    float lengthParam; // the box's parameter 0
    float widthParam;  // the box's parameter 1
};

// What the library keeps while it is loaded.
struct SkeletonState {
    HINSTANCE hInstance = nullptr;
    HCURSOR linkCursor = nullptr;
    // The width shown in the dialog: proposed anew by every command.
    float boxWidth = 1.0f;
    // The prefix of the boxes' names: the last one entered, "Skeleton" when empty.
    char namePrefix[SKELETON_PREFIX_SIZE] = "";
    int selectedBoneCount = 0;
    // The panel while the utility is open.
    Interface* ip = nullptr;
    IUtil* iu = nullptr;
    HWND rollup = nullptr;
};
extern SkeletonState skeleton;

// ---- Operations ---------------------------------------------------------------------------------

// The selected nodes, in selection order, that hold a bone object (below any modifiers) and
// whose parent is a bone too and not the scene root. Shows "No nodes selected" or "No bones
// found" (owner the host's window) and returns 0 when there are none; otherwise the count.
int CollectSelectedBones(Interface* ip, std::vector<INode*>& bones);

// The bone's frame at t, from its parent's joint to its own (the origins of their object
// transforms). A bone too short to give a direction lies along X. The side axes come from Z
// unless the bone leans more to Z than to Y; then from Y. lengthParam and widthParam are 1.
void ComputeBoneFrame(INode* bone, TimeValue t, BoneFrame& out);

// A box w x w x 2 * halfLength from the parent's joint along the bone, named from the prefix,
// as a new top-level node; none (after "Failed to create box object") when it cannot be made.
INode* CreateBoneBox(Interface* ip, INode* bone, const BoneFrame& frame, TimeValue t);

// The "Generate Boxes" command: collects the bones, proposes a width, asks for the width and
// prefix, makes the boxes and links them like the skeleton (keeping their world positions).
// Returns the number of boxes made.
int GenerateBoxes(Interface* ip);

// The "Generate Boxes" dialog: 1 for OK, 0 for Cancel (or a width that is refused).
INT_PTR CALLBACK GenerateBoxesDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- The library --------------------------------------------------------------------------------

ClassDesc* skeletonClassDesc();
// The start-up entry: records the module, registers the resources, the controls and the cursor.
BOOL skeletonLibraryMain(HINSTANCE hinst, ULONG reason);

} // namespace skeletonutil
