// Inside the window manager: windows, the handle table and the state shared by its parts.
// Handles are serial numbers that are never reused, so a stale handle is always recognised.
#pragma once

#include "host/commctrl.h"
#include "host/custctrl.h"
#include "host/gdi.h"
#include "host/hostuser.h"
#include "host/win.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostui {

uintptr_t newHandle();

enum class Kind {
    Generic,
    Dialog,
    Button,
    Edit,
    Static,
    ComboBox,
    UpDown,
    CustButton,
    CustEdit,
    Spinner,
    ColorSwatch,
};

class CustomControl; // custctrl.cpp

struct ClassInfo {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    HINSTANCE hinst = nullptr;
    Kind kind = Kind::Generic;
    bool needsCommonControls = false;
    bool needsCustomControls = false;
};

struct Window {
    HWND handle = nullptr;
    const ClassInfo* cls = nullptr;
    Kind kind = Kind::Generic;
    std::string text;
    DWORD style = 0, exStyle = 0;
    int id = 0;
    HWND parent = nullptr;      // a child's parent
    HWND owner = nullptr;       // a top-level window's owner
    std::vector<HWND> children; // front first
    RECT rect{};                // window rectangle: parent client coordinates, or screen
    WNDPROC proc = nullptr;
    HINSTANCE hinst = nullptr;
    LONG_PTR userData = 0;
    HMENU menu = nullptr;
    bool destroying = false;

    // Dialogs.
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    int templateId = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    int defId = 0; // DM_SETDEFID; 0 = the BS_DEFPUSHBUTTON control, else IDOK

    // Painting.
    RECT update{};
    bool erase = false;
    int surfaceWidth = 0, surfaceHeight = 0;
    std::vector<uint32_t> surface; // 0x00RRGGBB, rows top-down

    // Buttons.
    UINT check = 0;
    UINT buttonState = 0;
    // Edits.
    size_t selStart = 0, selEnd = 0;
    size_t limit = 30000;
    // Combo boxes.
    std::vector<std::string> items;
    std::vector<LPARAM> itemData;
    int curSel = -1;
    size_t reserved = 0;
    // Up-down controls.
    int udMin = 100, udMax = 0, udPos = 0;
    HWND buddy = nullptr;
    // Statics and buttons with an image.
    HGDIOBJ image = nullptr;

    std::shared_ptr<CustomControl> custom;
};

struct WindowManager {
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel;                                // front first
    std::map<std::string, std::unique_ptr<ClassInfo>> classes; // by lower-case name
    std::deque<MSG> posted;
    HWND focus = nullptr, capture = nullptr, active = nullptr;
    std::vector<HWND> modalStack;
    int screenWidth = 1280, screenHeight = 1024;
    bool commonControls = false, customControls = false;
    std::vector<std::pair<HWND, HACCEL>> accelerators;
    bool quit = false;
    std::vector<void (*)()> resetHooks; // told after HostResetWindowManager
    // Counts what may change the screen (messages delivered, windows invalidated, moved, shown,
    // created or destroyed), so that a front end composes the screen only when it did change.
    unsigned screenGeneration = 0;
};

WindowManager& wm();
Window* win(HWND hwnd); // null for a handle that is no (longer a) window
std::string lower(const std::string& s);
void registerBuiltinClasses();
const ClassInfo* findClass(const std::string& name);

// Geometry.
RECT insets(const Window& w); // left, top, right, bottom widths of the non-client area
RECT screenRect(const Window& w);
POINT clientOrigin(const Window& w); // screen coordinates of the client's top-left corner
SIZE clientSize(const Window& w);
HWND topLevelOf(HWND hwnd);
bool transparentToMouse(const Window& w);
int dluToPixelsX(int x);
int dluToPixelsY(int y);

// Creation.
HWND createWindow(DWORD exStyle, const std::string& className, const std::string& text, DWORD style,
                  int x, int y, int cx, int cy, HWND parent, int idOrZero, HMENU menu,
                  HINSTANCE hinst, LPVOID param, std::string* error);

// Messages.
void notifyParent(HWND ctl, UINT code);
LRESULT builtinDefault(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
void bringToTop(HWND hwnd);
void deliverPosted();
void paintAll();

// Controls (controls.cpp).
LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK comboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK upDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK dialogProc(HWND, UINT, WPARAM, LPARAM);
// The person's click on a button-class control: state change and notification.
void buttonClicked(HWND hwnd);
// The person's click on an up-down arrow (+1 up, -1 down).
bool upDownStep(HWND hwnd, int direction);
void placeUpDown(HWND hwnd); // buddy alignment after creation or UDM_SETBUDDY
void editTypeChar(HWND hwnd, char c);

// Custom controls (custctrl.cpp).
LRESULT CALLBACK custButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK custEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK spinnerProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK swatchProc(HWND, UINT, WPARAM, LPARAM);
void attachCustomControl(Window& w);
bool custButtonClick(HWND hwnd);
bool custEditCommit(HWND hwnd, bool byEnter);
bool spinnerSteps(HWND hwnd, int steps, bool drag);
bool swatchClick(HWND hwnd);
bool spinnerSetFromEdit(HWND spinner);
std::string customTooltip(HWND hwnd); // a custom button's tooltip, empty when it has none

// Painting (gdi.cpp).
void ensureSurface(Window& w);
void fillSurface(Window& w, COLORREF color);
COLORREF brushColor(HBRUSH brush, bool* isNull);
COLORREF classBackground(const Window& w);

// The screen (compose.cpp).
struct Canvas;
void paintCustomControl(const Canvas& c, Window& w, RECT client); // custctrl.cpp
void focusMark(const Canvas& c, RECT r);       // the dotted mark of a button with the keyboard
int comboBoxHeight();                          // the closed box of a combo box
std::vector<RECT> menuBarItemRects(HWND hwnd); // screen rectangles of the menu bar's entries
void setMenuBarHighlight(HWND hwnd, int item);

// Menus (menu.cpp).
struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
    HMENU sub = nullptr;
};
struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};
Menu* menuOf(HMENU menu);
std::vector<MenuEntry> menuEntries(HMENU menu);
void destroyMenuTree(HMENU menu);

// Input (input.cpp).
void setKeyDown(int vk, bool down);
void setCursorPosition(POINT pt);
UINT heldModifiers();                 // person:: modifier bits currently held
void setModifierKeys(UINT modifiers); // Shift, Ctrl and Alt down as the person:: bits say
WPARAM mouseKeyFlags();               // MK_* of the held keys and buttons

// Dialog creation (dialog.cpp).
// forceChild: a rollup page, made a child of parent whatever its template's style.
HWND createDialogFromTemplate(HINSTANCE hinst, int templateId, HWND parent, DLGPROC proc,
                              LPARAM param, bool modal, std::string* error,
                              bool forceChild = false);
bool resourceId(LPCSTR name, int& id);
int defaultButtonId(HWND dlg);
INT_PTR runModalLoop(HWND dlg, HWND focusBefore);
// A modal window starts and ends its loop: the mouse capture of a window outside it goes (a
// press that opened it would take the next click), and the keyboard focus comes back to where
// it was when the loop ends.
struct ModalScope {
    ModalScope(HWND modal, HWND focusBefore);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    HWND modal, focus;
};

void hostLog(const std::string& line); // to the current user's transcript
// The colour picker: an answer queued by a script's pickColor first, else the current user.
void queueColorAnswer(COLORREF color);
bool askPickColor(const ColorPickRequest& request, COLORREF& color);

} // namespace hostui
