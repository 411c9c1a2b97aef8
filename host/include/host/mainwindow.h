// The host's whole main window, for a program that shows the host to a person: around the
// interface's viewport window and command panel, the time slider with its Play button, the prompt
// line, the command panel's tabs (Modify: the selected node's stack over the edited object's
// rollups; Utilities: the utilities, a click opens one; Scene: the outliner of the scene's nodes).
// The program adds its own menu bar and commands to the main window (GetMAXHWnd) and draws the
// viewport. Until hostmain::build is called the interface's windows stand alone, as the tests
// of the plug-ins see them.
#pragma once

#include "host/max.h"

#include <functional>
#include <string>
#include <vector>

namespace hostmain {

enum class Tab { MODIFY, UTILITIES, SCENE };

// The control IDs of the tabs and of the Play button in the main window; their WM_COMMAND
// reaches the main window, which handles them.
constexpr UINT ID_TAB_MODIFY = 200;
constexpr UINT ID_TAB_UTILITIES = 201;
constexpr UINT ID_PLAY = 202;
constexpr UINT ID_TAB_SCENE = 203;

struct UtilityEntry {
    std::string name;
    Class_ID id;
};

struct Setup {
    std::string program;                 // the caption of the main window's messages
    std::vector<UtilityEntry> utilities; // the Utilities tab's list, in order
    // An act in the main window that changes the scene names the step it makes ("Rename").
    std::function<void(const char*)> stepNamed;
};

// What the stack list shows of a node: world-space modifiers top first, then object-space
// ones, then the base object.
struct StackEntry {
    std::string name;
    BaseObject* object;
};

// Where the panel is: the edited entry of the selected node's stack and its sub-object level.
struct PanelPlace {
    size_t entry;
    int level;
};

// Makes the interface's main window the whole main window, sized to the screen.
void build(const Setup& setup);
// Lays the main window out over the whole screen of width x height.
void layout(int width, int height);

Tab tab();
void showTab(Tab tab);
INode* selectedNode();
std::vector<StackEntry> stackOf(INode* node);
// The panel follows the selection (at the Modify tab, the top of the selected node's stack).
void selectionChanged();
// The stack list and the outliner show the scene again.
void refreshLists();
// Opens a utility of the list in the Utilities tab.
void openUtility(const Class_ID& id);
// Ends any editing in the panel: the sub-object level, the edited object, the open utility.
void endEditing();
PanelPlace panelPlace();
void restorePanelPlace(const PanelPlace& place);

// The current frame, kept within the animation range.
void setFrame(int frame);
// The time slider and the viewport after the scene or its animation range changed.
void timeChanged();
bool playing();
void togglePlay();
// While playing, the frame the time since the last call reaches (looping over the range).
void advancePlaying();
// The prompt line, the lists and the viewport follow what the plug-ins did since the last call.
void sync();
// The text the prompt line shows.
const std::string& prompt();

} // namespace hostmain
