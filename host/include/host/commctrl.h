// Common controls of the host's window manager: up-down controls and image lists.
#pragma once

#include "host/win.h"

// Registers the common control classes; dialogs with an up-down control fail to open before
// it is called, as on a desktop where the library was never initialised.
void InitCommonControls();
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

// ---- Up-down controls ----------------------------------------------------------------------

#define UPDOWN_CLASSA "msctls_updown32"
#define UPDOWN_CLASS UPDOWN_CLASSA

constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002; // the position is shown in (and read from) the buddy
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;  // sits inside the buddy's right edge
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_AUTOBUDDY = 0x0010; // the buddy is the previous control of the dialog
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
constexpr DWORD UDS_HOTTRACK = 0x0100;

constexpr int UD_MAXVAL = 0x7fff;
constexpr int UD_MINVAL = -UD_MAXVAL;

constexpr UINT UDM_SETRANGE = WM_USER + 101; // lParam MAKELONG(maximum, minimum)
constexpr UINT UDM_GETRANGE = WM_USER + 102; // MAKELONG(maximum, minimum)
constexpr UINT UDM_SETPOS = WM_USER + 103;   // lParam MAKELONG(position, 0); the old position
constexpr UINT UDM_GETPOS = WM_USER + 104;   // position in the low word, high word 0
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETACCEL = WM_USER + 107;
constexpr UINT UDM_GETACCEL = WM_USER + 108;
constexpr UINT UDM_SETBASE = WM_USER + 109;
constexpr UINT UDM_GETBASE = WM_USER + 110;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111; // wParam minimum, lParam maximum
constexpr UINT UDM_GETRANGE32 = WM_USER + 112; // wParam int* minimum, lParam int* maximum
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;

constexpr UINT UDN_FIRST = 0U - 721;
// Sent (WM_NOTIFY with an NMUPDOWN) before the position changes; a non-zero result (through
// DWLP_MSGRESULT in a dialog) keeps the position.
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;   // the position before the change
    int iDelta; // +1 for the up (or right) arrow when minimum <= maximum
};
typedef NMUPDOWN* LPNMUPDOWN;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_ENDSCROLL = 8;

// The default range is minimum 100, maximum 0, as on a desktop.
HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id,
                         HINSTANCE hinst, HWND buddy, int upper, int lower, int pos);

// ---- Image lists ---------------------------------------------------------------------------

struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_MASK = 0x0010;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Cuts the bitmap into images of the list's width, left to right; a mask bitmap (any non-black
// pixel is transparent) goes with them. Returns the index of the first new image, -1 on error.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Pixels of the mask colour become transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_Remove(HIMAGELIST list, int index); // -1 removes all
// Draws image i with its top-left corner at (x, y); masked pixels are left alone.
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);
// Host extra: the pixel (x, y) of image i, CLR_NONE where it is transparent.
COLORREF HostImageListPixel(HIMAGELIST list, int i, int x, int y);
