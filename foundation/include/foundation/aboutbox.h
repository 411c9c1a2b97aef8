// The common About box of the plug-ins: dialog 106 of each plug-in with its About bitmap,
// centred on the screen, showing the build date; the hot rectangle over the contact badge
// shows the link cursor and, when clicked, the maker's contact details.
#pragma once

#include "host/resources.h"
#include "host/win.h"

namespace foundation {

constexpr int ABOUT_DIALOG_ID = 106;
constexpr const char* ABOUT_BUILD_DATE = "10/05/1999";
// Client pixels of the About dialog.
constexpr RECT ABOUT_HOT_RECT = {202, 151, 285, 230};
// The text of the contact message.
extern const char* const ABOUT_CONTACT_MESSAGE;

// Shows the dialog modally (owner, dialog resource, build-date control, link cursor); a
// negative dialog ID shows nothing. Returns the dialog's result (0), or -1 when nothing shown.
INT_PTR ShowAboutBox(HWND owner, int dialogId, int dateControlId, HCURSOR linkCursor);
INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The About dialog template: "About", 364 x 170 dialog units, the bitmap at (0, 0) over
// 364 x 158 and the right-aligned build-date text at (246, 160), 115 x 8. Each plug-in
// registers it with its own bitmap and date control.
DialogResource AboutDialogTemplate(int bitmapId, int dateControlId);

} // namespace foundation
