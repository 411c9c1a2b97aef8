// The user-interface half of the host's Interface: command panel rollups, sub-object levels,
// command and pick modes, the select-by-name dialog, named selection set lists, parameter maps
// and the main window. Interface (host/interface.h) derives from InterfaceUI, so plug-ins call
// all of it through their Interface pointer. The scene runtime declares these operations and
// implements none: the window system completes the host's Interface when it is loaded (see
// SetCOREInterfaceMaker in host/interface.h).
//
// The host's windows: a main window covering the screen, a command panel at its right edge
// (rollups stacked from its top, 4 pixels apart; a closed rollup shows only a 16-pixel title
// bar and hides its dialog, so the person cannot reach its controls) and a viewport window
// that the active viewport's graphics window draws into. The panel shows the rollups of the
// object being edited (EditObjectParams) or of the open utility (OpenUtility).
//
// Pick modes and the person: while a pick mode is on, person::pickNode(name, modifiers) is a
// click on that node in the active viewport: the mode's HitTest runs (PickNode there answers the
// node when the filter takes it), the cursor becomes the mode's hit or default cursor, and on a
// hit Pick runs; a TRUE answer ends the mode. person::clickViewport(x, y) is a click at a
// window point instead: the viewport window gets the button messages and PickNode finds the
// node by its geometry.
#pragma once

#include "host/edittype.h"
#include "host/mesh.h"
#include "host/object.h"
#include "host/paramblk.h"
#include "host/tab.h"
#include "host/win.h"

#include <string>
#include <vector>

class Interface;
class INode;
class ViewExp;
class IParamMap;

// ---- Rollups -------------------------------------------------------------------------------

constexpr DWORD APPENDROLL_CLOSED = 1u << 0;
constexpr int ROLLUP_CAT_STANDARD = 4000;

// ---- Utilities -----------------------------------------------------------------------------

class IUtil {
public:
    virtual ~IUtil() = default;
    virtual void CloseUtility() = 0;
};

// A utility plug-in: the host calls BeginEditParams when the person opens it in the utility
// panel and EndEditParams when it closes.
class UtilityObj {
public:
    virtual ~UtilityObj() = default;
    virtual void BeginEditParams(Interface* ip, IUtil* iu) = 0;
    virtual void EndEditParams(Interface* ip, IUtil* iu) = 0;
    virtual void SelectionSetChanged(Interface*, IUtil*) {}
    virtual void DeleteThis() = 0;
    virtual void SetStartupParam(TSTR) {}
};

// ---- Command modes -------------------------------------------------------------------------

// Mouse callback messages.
constexpr int MOUSE_ABORT = 0;
constexpr int MOUSE_IDLE = 0;
constexpr int MOUSE_POINT = 1;
constexpr int MOUSE_MOVE = 2;
constexpr int MOUSE_DBLCLICK = 3;
constexpr int MOUSE_INIT = 4;
constexpr int MOUSE_UNINIT = 5;
constexpr int MOUSE_FREEMOVE = 6;
constexpr int MOUSE_PROPCLICK = 7;
// Mouse callback flags: the keys held.
constexpr int MOUSE_SHIFT = 1 << 0;
constexpr int MOUSE_CTRL = 1 << 1;
constexpr int MOUSE_ALT = 1 << 2;
constexpr int MOUSE_LBUTTON = 1 << 3;
constexpr int MOUSE_RBUTTON = 1 << 5;

class MouseCallBack {
public:
    virtual ~MouseCallBack() = default;
    // Returns FALSE to end the sequence of points.
    virtual int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) = 0;
};

class ChangeForegroundCallback {
public:
    virtual ~ChangeForegroundCallback() = default;
    virtual BOOL IsValid() { return TRUE; }
    virtual void Invalidate() {}
    virtual void Validate() {}
    virtual void callback(TimeValue, IObjParam*) {}
};

// Command classes and IDs.
constexpr int VIEWPORT_COMMAND = 1;
constexpr int MOVE_COMMAND = 2;
constexpr int ROTATE_COMMAND = 3;
constexpr int SCALE_COMMAND = 4;
constexpr int PICK_COMMAND = 6;
constexpr int SELECT_COMMAND = 7;
constexpr int CID_OBJSELECT = 11;
constexpr int CID_SUBOBJSEL = 12;

class CommandMode {
public:
    virtual ~CommandMode() = default;
    virtual int Class() = 0;
    virtual int ID() { return 0; }
    virtual MouseCallBack* MouseProc(int* numPoints) = 0;
    virtual ChangeForegroundCallback* ChangeFGProc() { return nullptr; }
    virtual BOOL ChangeFG(CommandMode*) { return FALSE; }
    virtual void EnterMode() = 0;
    virtual void ExitMode() = 0;
};

// The host's standard sub-object selection mode, offered by an object from ActivateSubobjSel
// (XFormModes::select). In the viewport a click (released within DRAG_THRESHOLD pixels of the
// press) hit-tests a point region and takes the closest hit; a drag hit-tests the box from the
// press to the release and takes every hit. The edited object's HitTest runs for every node it
// applies to (a modifier: each application with its ModContext; an object: each selected
// node), logging hits in the viewport, then SelectSubComponent gets them:
//   no key: ClearSelection of the current level, then the hits are selected (a click on
//           nothing only clears);
//   Ctrl:   the hits are added (hit test with HIT_UNSELONLY);
//   Alt:    the hits are removed, selected = FALSE (hit test with HIT_SELONLY; Alt wins over
//           Ctrl).
// invert is never set by the host. The views are redrawn after a change.
class SelectModBoxCMode : public CommandMode, public MouseCallBack {
public:
    static constexpr int DRAG_THRESHOLD = 2;
    // ip null: the host's interface.
    SelectModBoxCMode(BaseObject* o, IObjParam* ip);
    int Class() override { return SELECT_COMMAND; }
    int ID() override { return CID_SUBOBJSEL; }
    MouseCallBack* MouseProc(int* numPoints) override {
        *numPoints = 2;
        return this;
    }
    void EnterMode() override {}
    void ExitMode() override {}
    int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
    BaseObject* GetObject() { return obj; }

private:
    BaseObject* obj;
    IObjParam* ip;
    IPoint2 start;
};

// Host extra: the rectangle the person is dragging out with the selection mode (viewport client
// coordinates), for the viewport to draw; FALSE when there is none.
BOOL HostViewportDragRect(RECT* rect);

// ---- Pick modes ----------------------------------------------------------------------------

class PickNodeCallback {
public:
    virtual ~PickNodeCallback() = default;
    virtual BOOL Filter(INode* node) = 0;
};

class PickModeCallback {
public:
    virtual ~PickModeCallback() = default;
    // Whether something pickable lies under the mouse (m in window pixels).
    virtual BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) = 0;
    // The person picked what the last hit test found; TRUE ends the pick mode.
    virtual BOOL Pick(IObjParam* ip, ViewExp* vpt) = 0;
    // A right click; TRUE ends the pick mode.
    virtual BOOL RightClick(IObjParam*, ViewExp*) { return FALSE; }
    virtual void EnterMode(IObjParam*) {}
    virtual void ExitMode(IObjParam*) {}
    virtual HCURSOR GetDefCursor(IObjParam*) { return nullptr; }
    virtual HCURSOR GetHitCursor(IObjParam*) { return nullptr; }
    virtual PickNodeCallback* GetFilter() { return nullptr; }
    virtual BOOL AllowMultiSelect() { return FALSE; }
};

// ---- The select-by-name dialog -----------------------------------------------------------------

class HitByNameDlgCallback {
public:
    virtual ~HitByNameDlgCallback() = default;
    virtual const TCHAR* dialogTitle() { return "Select by Name"; }
    virtual const TCHAR* buttonText() { return "Select"; }
    virtual BOOL singleSelect() { return FALSE; }
    virtual BOOL useFilter() { return FALSE; }
    virtual int filter(INode*) { return TRUE; }
    // With useProc, proc gets the chosen nodes; otherwise the host selects them.
    virtual BOOL useProc() { return FALSE; }
    virtual void proc(INodeTab&) {}
    // With doCustomHilite, doHilite says which nodes are shown selected when the dialog opens;
    // otherwise the scene's selected nodes are.
    virtual BOOL doCustomHilite() { return FALSE; }
    virtual BOOL doHilite(INode*) { return FALSE; }
    virtual BOOL showHiddenAndFrozen() { return FALSE; }
};

// ---- Parameter maps --------------------------------------------------------------------------

enum ControlType {
    TYPE_SPINNER,
    TYPE_RADIO,
    TYPE_SINGLECHEKBOX,
    TYPE_MULTICHEKBOX,
    TYPE_COLORSWATCH,
};

// One control of a parameter map bound to parameter `index` of the block.
class ParamUIDesc {
public:
    // A check box (TYPE_SINGLECHEKBOX) or a colour swatch (TYPE_COLORSWATCH) on control id.
    ParamUIDesc(int index, ControlType type, int id);
    // Radio buttons: ctrlIDs[k] sets the parameter to vals[k] (k when vals is null).
    ParamUIDesc(int index, ControlType type, const int* ctrlIDs, int count,
                const int* vals = nullptr);
    // A spinner with its edit: limits, the step of one click or drag step, and the dimension.
    ParamUIDesc(int index, EditSpinnerType spinType, int idEdit, int idSpin, float lowLimit,
                float highLimit, float scale, ParamDimension* dim = nullptr);

    int index;
    ControlType type;
    EditSpinnerType spinType = EDITTYPE_FLOAT;
    int id = 0; // check box, swatch, or the spinner's edit
    int idSpin = 0;
    float lowLimit = 0, highLimit = 0, scale = 1;
    std::vector<int> ctrlIDs, vals;
    ParamDimension* dim = nullptr;
};

class ParamMapUserDlgProc {
public:
    virtual ~ParamMapUserDlgProc() = default;
    // Every message of the map's rollup, after the map handled it; the result is the
    // dialog procedure's.
    virtual BOOL DlgProc(TimeValue t, IParamMap* map, HWND hWnd, UINT msg, WPARAM wParam,
                         LPARAM lParam) = 0;
    // Called when the map is destroyed or the procedure replaced.
    virtual void DeleteThis() = 0;
    virtual void Update(TimeValue) {}
};

// A rollup whose spinners, check boxes, radio buttons and swatches show the block's values at
// the current time and set them when the person changes them; a change of the block from
// elsewhere updates the controls.
class IParamMap {
public:
    virtual ~IParamMap() = default;
    virtual void SetParamBlock(IParamArray* pb) = 0;
    virtual IParamArray* GetParamBlock() = 0;
    virtual void Invalidate() = 0; // shows the block's values again
    virtual void SetUserDlgProc(ParamMapUserDlgProc* proc = nullptr) = 0;
    virtual ParamMapUserDlgProc* GetUserDlgProc() = 0;
    virtual HWND GetHWnd() = 0;
};

IParamMap* CreateCPParamMap(ParamUIDesc* desc, int count, IParamArray* pb, Interface* ip,
                            HINSTANCE hInst, const TCHAR* dlgTemplate, const TCHAR* title,
                            DWORD flags);
// Removes the rollup, calls DeleteThis of the user procedure and frees the map.
void DestroyCPParamMap(IParamMap* map);

// ---- The interface -------------------------------------------------------------------------

class InterfaceUI {
public:
    virtual ~InterfaceUI() = default;

    // ---- The host's windows
    virtual HWND GetMAXHWnd() = 0;
    virtual HWND GetCommandPanelHWnd() = 0;
    virtual HWND GetViewportHWnd() = 0;

    // ---- Rollups of the current panel (command panel or utility panel)
    // The rollup's dialog (a child of the panel), null when the template cannot be made.
    virtual HWND AddRollupPage(HINSTANCE hInst, const TCHAR* dlgTemplate, DLGPROC dlgProc,
                               const TCHAR* title, LPARAM param = 0, DWORD flags = 0,
                               int category = ROLLUP_CAT_STANDARD) = 0;
    virtual void DeleteRollupPage(HWND hRollup) = 0;
    virtual void ReplaceRollupPage(HWND hOldRollup, HINSTANCE hInst, const TCHAR* dlgTemplate,
                                   DLGPROC dlgProc, const TCHAR* title, LPARAM param = 0,
                                   DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
    // Host extras: the rollups in order, their titles and open state.
    virtual int NumRollupPages() = 0;
    virtual HWND GetRollupPage(int i) = 0;
    virtual TSTR GetRollupTitle(HWND hRollup) = 0;
    virtual BOOL IsRollupPanelOpen(HWND hRollup) = 0;
    virtual void SetRollupPanelOpen(HWND hRollup, BOOL open) = 0;
    virtual void SetRollupTitle(HWND hRollup, const TCHAR* title) = 0;

    // ---- Editing an object in the command panel, and the utility panel (host extras: the
    // person's choice of what to edit)
    // Ends the current edit (EndEditParams with END_EDIT_REMOVEUI) and begins obj's
    // (BeginEditParams); null just ends it.
    virtual void EditObjectParams(BaseObject* obj, ULONG flags = 0) = 0;
    virtual BaseObject* GetCurEditObject() = 0;
    virtual void OpenUtility(UtilityObj* util) = 0;
    virtual void CloseUtility() = 0;
    virtual UtilityObj* GetCurUtility() = 0;

    // ---- Sub-object levels
    virtual void RegisterSubObjectTypes(const TCHAR** types, int count, int startIndex = 0) = 0;
    // Calls ActivateSubobjSel(level, modes) of the edited object (when the level changes, or
    // always with force); the mode it offers for selection becomes the command mode.
    virtual void SetSubObjectLevel(int level, BOOL force = FALSE) = 0;
    virtual int GetSubObjectLevel() = 0;
    virtual int GetNumSubObjectTypes() = 0;   // host extra
    virtual TSTR GetSubObjectType(int i) = 0; // host extra
    virtual void PipeSelLevelChanged() = 0;
    virtual int GetPipeSelLevelChangeCount() = 0; // host extra

    // ---- Named selection sets of the sub-object level
    virtual void ClearCurNamedSelSet() = 0;
    virtual void ClearSubObjectNamedSelSets() = 0;
    virtual void AppendSubObjectNamedSelSet(const TCHAR* set) = 0;
    virtual void SetCurNamedSelSet(const TCHAR* setName) = 0;
    virtual void NamedSelSetListChanged() = 0;
    virtual const std::vector<TSTR>& GetSubObjectNamedSelSets() = 0; // host extra
    virtual TSTR GetCurNamedSelSet() = 0;                            // host extra

    // ---- Command modes
    virtual void PushCommandMode(CommandMode* m) = 0;
    virtual void SetCommandMode(CommandMode* m) = 0;
    virtual void PopCommandMode() = 0;
    virtual CommandMode* GetCommandMode() = 0;
    // Removes the mode wherever it is on the stack (exiting it when it is the current one).
    virtual void DeleteMode(CommandMode* m) = 0;
    virtual void SetStdCommandMode(int cid) = 0;

    // ---- Pick modes
    virtual void SetPickMode(PickModeCallback* pc) = 0;
    virtual void ClearPickMode() = 0;
    virtual PickModeCallback* GetCurPickMode() = 0;
    // The node under the window point that the filter takes, none otherwise. Nodes are hit by
    // their geometry in the active viewport: a point inside a projected face of the node's
    // mesh or within PICK_RADIUS pixels of a projected edge or vertex; a node without a mesh
    // by its projected bounding box, a node without an object by its pivot. The closest hit
    // wins (the nearest to the camera among those at the same distance).
    static constexpr int PICK_RADIUS = 4;
    virtual INode* PickNode(HWND hWnd, IPoint2 pt, PickNodeCallback* filt = nullptr) = 0;

    // ---- The select-by-name dialog: TRUE when the person pressed its button
    virtual BOOL DoHitByNameDialog(HitByNameDlgCallback* hbncb = nullptr) = 0;

    // ---- Accelerators of panels: keys pressed in the window (or its controls) reach them
    virtual void RegisterAccelTable(HWND hWnd, HACCEL hAccel) = 0;
    virtual int UnRegisterAccelTable(HWND hWnd, HACCEL hAccel) = 0;

    // ---- Commands of the host's own menus and the stack view
    // Runs a command of the host by its number (41: the active viewport shows shaded); the
    // host records it (host extra: GetExecutedCommands).
    virtual void ExecuteMAXCommand(int id) = 0;
    virtual const std::vector<int>& GetExecutedCommands() = 0;
    // The modifier stack's "show end result" switch.
    virtual void EnableShowEndResult(BOOL enabled) = 0;
    virtual BOOL GetShowEndResult() = 0;

    // Host extra: forgets every rollup, mode and setting of this part (after ResetScene).
    virtual void ResetUI() = 0;
};

// What a person does in the viewports (see host/hostuser.h for the rest).
namespace person {
// A click on the node of that name in the active viewport while a pick mode is on.
bool pickNode(const std::string& name, UINT modifiers = 0);
// A right click in the active viewport while a pick mode is on.
bool rightClickViewport();
// A click at a viewport window point, delivered to the viewport window as button messages.
// With a pick mode on it is a pick there (the mode's HitTest, PickNode by geometry, then Pick);
// otherwise it drives the current command mode: MOUSE_POINT 0 at the press, MOUSE_MOVE and
// MOUSE_POINT 1 at the release, further points one per click; the keys as MOUSE_* flags.
// false when neither mode is on or a modal window is open.
bool clickViewport(int x, int y, UINT modifiers = 0);
// A drag in the viewport: press at (x0, y0), move to (x1, y1), release there.
bool dragViewport(int x0, int y0, int x1, int y1, UINT modifiers = 0);
} // namespace person
