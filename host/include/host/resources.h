// Each library's resources (string table, dialog templates, menus, cursors, bitmaps and
// accelerator tables), found by the library's module handle. A plug-in registers its tables
// from its start-up entry:
//
//     BOOL DllMain(HINSTANCE hinst, ULONG reason, LPVOID) {
//         if (reason == DLL_PROCESS_ATTACH) RegisterResources(hinst, pluginResources());
//         ...
//
// The host copies the tables; registering again adds to them, an entry with the same ID
// replacing the earlier one. Handles of the same value are the same library.
#pragma once

#include "host/win.h"

#include <string>
#include <vector>

struct StringResource {
    UINT id;
    std::string text;
};

// One control of a dialog template, as a resource script writes it. WS_CHILD is always added.
struct DialogItem {
    std::string className; // "Button", "Edit", "Static", "ComboBox", UPDOWN_CLASS, custom classes
    std::string text;      // "#126": image resource 126 of an SS_BITMAP static
    int id;
    int x, y, cx, cy; // dialog units
    DWORD style;
    DWORD exStyle = 0;
};

struct DialogResource {
    int id;
    std::string caption;
    int x, y, cx, cy; // dialog units; the size is the client area
    DWORD style;      // WS_POPUP | WS_CAPTION | DS_MODALFRAME ..., WS_CHILD for a rollup page
    std::vector<DialogItem> items;
    int menuId = 0; // a menu resource attached when the dialog opens, 0 for none
    DWORD exStyle = 0;
};

// An item with sub-items is a popup; text "-" or flags MF_SEPARATOR is a separator.
struct MenuItemResource {
    std::string text;
    UINT id = 0;
    UINT flags = 0; // MF_GRAYED, MF_CHECKED ...
    std::vector<MenuItemResource> items;
};
struct MenuResource {
    int id;
    std::vector<MenuItemResource> items;
};

// A 32 x 32 cursor: 32 rows of 32 characters, '.' or ' ' transparent, 'o' white, anything
// else black. Fewer rows or shorter rows are transparent past their end.
struct CursorResource {
    int id;
    int hotX, hotY;
    std::vector<std::string> rows;
};

struct BitmapResource {
    int id;
    int width, height;
    std::vector<COLORREF> pixels; // rows top-down, width * height entries
};

struct AcceleratorResource {
    int id;
    std::vector<ACCEL> entries;
};

struct ResourceTables {
    std::vector<StringResource> strings;
    std::vector<DialogResource> dialogs;
    std::vector<MenuResource> menus;
    std::vector<CursorResource> cursors;
    std::vector<BitmapResource> bitmaps;
    std::vector<AcceleratorResource> accelerators;
};

void RegisterResources(HINSTANCE hinst, const ResourceTables& tables);
void UnregisterResources(HINSTANCE hinst);

// Look-ups (null when missing); the pointers stay valid until the library's tables change.
const std::string* FindStringResource(HINSTANCE hinst, UINT id);
const DialogResource* FindDialogResource(HINSTANCE hinst, int id);
const MenuResource* FindMenuResource(HINSTANCE hinst, int id);
const CursorResource* FindCursorResource(HINSTANCE hinst, int id);
const BitmapResource* FindBitmapResource(HINSTANCE hinst, int id);
const AcceleratorResource* FindAcceleratorResource(HINSTANCE hinst, int id);

// Resource-script shorthands for dialog items (positions in dialog units). Push buttons,
// check boxes, edits and combo boxes take WS_TABSTOP; everything is WS_VISIBLE.
namespace rc {
DialogItem pushButton(const std::string& text, int id, int x, int y, int cx, int cy,
                      DWORD style = 0);
DialogItem defPushButton(const std::string& text, int id, int x, int y, int cx, int cy,
                         DWORD style = 0);
DialogItem checkBox(const std::string& text, int id, int x, int y, int cx, int cy,
                    DWORD style = 0); // BS_AUTOCHECKBOX
DialogItem radioButton(const std::string& text, int id, int x, int y, int cx, int cy,
                       DWORD style = 0); // BS_AUTORADIOBUTTON; WS_GROUP starts a group
DialogItem groupBox(const std::string& text, int id, int x, int y, int cx, int cy);
DialogItem lText(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem rText(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem cText(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItem editText(int id, int x, int y, int cx, int cy, DWORD style = 0); // ES_AUTOHSCROLL
DialogItem comboBox(int id, int x, int y, int cx, int cy,
                    DWORD style = 0x0003 /* CBS_DROPDOWNLIST */);
DialogItem bitmap(int imageId, int id, int x, int y, int cx, int cy); // SS_BITMAP static
// Any class; style as given plus WS_VISIBLE.
DialogItem control(const std::string& text, int id, const std::string& className, DWORD style,
                   int x, int y, int cx, int cy, DWORD exStyle = 0);
} // namespace rc
