// Messages, string resources and dialog helpers shared by every plug-in. Each plug-in links its
// own copy, so the module handle and the buffers below are the plug-in's own; the plug-in's
// start-up entry calls SetModuleInstance with its handle.
//
// A message text is "caption|body": ShowMessage formats it, then splits it at the first
// vertical bar. Formatted texts longer than their 2048-byte buffer are cut to 2047 characters;
// nothing is ever written past a buffer.
#pragma once

#include "host/commctrl.h"
#include "host/win.h"

namespace foundation {

// The plug-in's module handle, for its resources (strings, dialogs, bitmaps, cursors).
void SetModuleInstance(HINSTANCE hinst);
HINSTANCE GetModuleInstance();

// Formats, splits at the first '|' (caption before, body after; without one the caption is a
// single space and the body the whole text), brings the owner to the front and shows the
// message box. Returns the button pressed, 0 for a null format (nothing shown).
int ShowMessage(HWND owner, UINT flags, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats into a 2048-byte buffer and sets the control's text; a null format does nothing.
void SetDlgItemTextF(HWND dlg, int id, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The text of the string ID in the plug-in's string table, in one shared 1024-byte buffer (at
// most 1023 characters) that the next call overwrites; empty for a missing ID or no module.
const char* GetResString(UINT id);
// Moves the window, size unchanged, to the centre of the rectangle and to the top:
// left = x + (width - window width) / 2, top = y + (height - window height) / 2.
void CenterWindowInRect(HWND hwnd, int x, int y, int width, int height);

// Dialog controls, by dialog and control ID.
void SetDlgItemSigned(HWND dlg, int id, int value);
int GetDlgItemSigned(HWND dlg, int id);              // text that is no number reads 0
void SetDlgItemFloat(HWND dlg, int id, float value); // "%g"
float GetDlgItemFloat(HWND dlg, int id);             // at most 63 characters through atof
void SetCheckBox(HWND dlg, int id, int state);
int GetCheckBox(HWND dlg, int id);
void SetSpinRange(HWND dlg, int id, int minimum, int maximum); // 16 bits each
// Inserts the strings of a null-terminated list at indices 0, 1, ... (storage for n items and
// n * 256 bytes first); a null list does nothing.
void FillComboBox(HWND dlg, int id, const char* const* strings);
void SetComboSelection(HWND dlg, int id, int index);
int GetComboSelection(HWND dlg, int id); // -1 when none

// A popup menu at the mouse: one entry per string ID of the 0-terminated list (a negative ID
// is a separator), flags from the parallel list when given (MF_STRING without one). Returns
// the 1-based position of the entry chosen, 0 when dismissed.
int PopupMenuAtCursor(HWND owner, const int* stringIds, const UINT* flags = nullptr);

} // namespace foundation
