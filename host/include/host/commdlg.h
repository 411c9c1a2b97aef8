// The common Open and Save dialogs of the host's window manager. The current HostUser answers
// with a path or a cancel; the host then applies the record's rules:
// - a relative answer is taken relative to lpstrInitialDir (when there is one);
// - a name without an extension gets lpstrDefExt (when there is one);
// - OFN_FILEMUSTEXIST (Open): a file that does not exist is refused and the person asked again;
// - OFN_OVERWRITEPROMPT (Save): an existing file asks "<path> already exists.\nDo you want to
//   replace it?" (MB_YESNO | MB_ICONEXCLAMATION, captioned with the title); No asks again;
// - a path that does not fit nMaxFile fails with FNERR_BUFFERTOOSMALL.
#pragma once

#include "host/win.h"

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of description and pattern, each ending in a zero, then a zero
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPSTR lpstrFile;    // in: initial name; out: the full path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle; // out: the name without its folder
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;    // out: offset of the name in lpstrFile
    WORD nFileExtension; // out: offset of the extension (after the dot), 0 when none
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
typedef OPENFILENAMEA OPENFILENAME;
typedef OPENFILENAMEA* LPOPENFILENAMEA;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE with the path in lpstrFile, FALSE when cancelled or failed (CommDlgExtendedError says
// which: 0 for a cancel).
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
inline BOOL GetOpenFileName(LPOPENFILENAMEA ofn) {
    return GetOpenFileNameA(ofn);
}
inline BOOL GetSaveFileName(LPOPENFILENAMEA ofn) {
    return GetSaveFileNameA(ofn);
}
DWORD CommDlgExtendedError();
