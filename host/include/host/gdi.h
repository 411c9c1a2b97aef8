// A GDI subset for the host's headless windows: device contexts of windows and of memory,
// bitmaps with readable pixels, pens, brushes, pixels, lines, rectangles and block copies.
// Every window has its own client-sized pixel surface; GetDC draws into it. Surfaces start
// filled with the class background (dialogs: COLOR_BTNFACE).
//
// Lines are Bresenham's from the current position to the end point, the end point itself not
// drawn (Win32's rule); where the exact midpoint falls between two pixels the step goes away
// from the start. Pens wider than 1 pixel draw a square of that size centred on each pixel.
// Drawing is clipped to the surface.
#pragma once

#include "host/win.h"

#include <string>
#include <vector>

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---- Device contexts -----------------------------------------------------------------------

HDC GetDC(HWND hwnd); // the window's client surface
int ReleaseDC(HWND hwnd, HDC dc);
// A memory device context: it draws into the bitmap selected into it (a 1 x 1 bitmap at first).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// The object of the same kind that was selected before, null for a bad handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
// FALSE for a stock object or one still selected into a device context (it is kept).
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_MEMDC = 10;
DWORD GetObjectType(HGDIOBJ obj);

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;
HGDIOBJ GetStockObject(int index);

// System colours; (HBRUSH)(COLOR_xxx + 1) may be passed wherever a brush is taken.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);

// ---- Bitmaps -------------------------------------------------------------------------------

// Colour bitmaps of 32 bits a pixel, whatever the device context.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows top-down
    WORD biPlanes;
    WORD biBitCount; // 32 (pixels 0x00RRGGBB) or 24 (bytes B, G, R, rows padded to 4 bytes)
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
// A 32-bit bitmap whose pixels the caller reads and writes through *bits (rows in the order the
// header gives, each pixel a DWORD 0x00RRGGBB). Other bit counts are refused.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out); // a BITMAP for a bitmap
inline int GetObject(HGDIOBJ obj, int size, LPVOID out) {
    return GetObjectA(obj, size, out);
}
// Copies rows [start, start + lines) of the bitmap into bits in the header's layout (32 or 24
// bits); returns the lines copied.
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage);
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
// The library's bitmap resource, as a new bitmap the caller deletes.
HBITMAP LoadBitmapA(HINSTANCE hinst, LPCSTR name);
inline HBITMAP LoadBitmap(HINSTANCE hinst, LPCSTR name) {
    return LoadBitmapA(hinst, name);
}
constexpr UINT LR_DEFAULTCOLOR = 0;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;
// IMAGE_BITMAP (a new bitmap) or IMAGE_CURSOR (as LoadCursor).
HANDLE LoadImageA(HINSTANCE hinst, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImage(HINSTANCE hinst, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    return LoadImageA(hinst, name, type, cx, cy, flags);
}

// ---- Pens and brushes ----------------------------------------------------------------------

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF SetDCPenColor(HDC dc, COLORREF color);

// ---- Drawing -------------------------------------------------------------------------------

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color); // the colour set, -1 outside
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y); // CLR_INVALID outside
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
BOOL LineTo(HDC dc, int x, int y);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT pt);
BOOL Polyline(HDC dc, const POINT* pts, int count);   // the current position is not used
int FillRect(HDC dc, const RECT* rect, HBRUSH brush); // right and bottom excluded
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom); // pen outline, brush inside
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop);

// Text: DejaVu Sans (fonts-dejavu-core) through FreeType, 11 pixels to the em unless a font
// says otherwise; nothing is drawn where the font file is missing (the calls still succeed).
// Bytes are Latin-1 characters. Text is drawn in the text colour; with OPAQUE (the default)
// its box is filled with the background colour first.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
inline BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count) {
    return TextOutA(dc, x, y, text, count);
}
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);
inline BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, LPSIZE size) {
    return GetTextExtentPoint32A(dc, text, count, size);
}
struct TEXTMETRICA {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth,
        tmMaxCharWidth, tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    BYTE tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar, tmItalic, tmUnderlined, tmStruckOut,
        tmPitchAndFamily, tmCharSet;
};
typedef TEXTMETRICA* LPTEXTMETRICA;
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA tm);
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
// Lines broken at '\n' (and with DT_WORDBREAK where they grow too wide), aligned in rect; the
// '&' of a mnemonic is dropped unless DT_NOPREFIX. Returns the height of the text; with
// DT_CALCRECT only rect's right and bottom are set to the text's extent.
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
inline int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
    return DrawTextA(dc, text, count, rect, format);
}
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);

// ---- Host extras: reading pixels back and PNG files ----------------------------------------

// Pixels as COLORREF (0x00BBGGRR), rows top-down. FALSE for a bad handle.
BOOL HostBitmapPixels(HBITMAP bmp, int* width, int* height, std::vector<COLORREF>& pixels);
BOOL HostWindowPixels(HWND hwnd, int* width, int* height, std::vector<COLORREF>& pixels);
// RGB PNG files (8 bits a channel).
BOOL HostWritePng(const char* path, int width, int height, const std::vector<COLORREF>& pixels);
BOOL HostReadPng(const char* path, int* width, int* height, std::vector<COLORREF>& pixels);
BOOL HostWriteBitmapPng(HBITMAP bmp, const char* path);
BOOL HostWriteWindowPng(HWND hwnd, const char* path);
