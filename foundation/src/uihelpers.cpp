// Messages, string resources and dialog helpers.
#include "foundation/uihelpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace foundation {

namespace {

constexpr size_t TEXT_BUFFER = 2048;
HINSTANCE moduleInstance = nullptr;
char stringBuffer[1024];

// Gives null instead of throwing when memory runs out, so each caller tests the result. A buffer
// per call also keeps a text intact if another message is formatted while a modal box is still
// open.
std::unique_ptr<char[]> heapBuffer(size_t n) {
    return std::unique_ptr<char[]>(new (std::nothrow) char[n]);
}

} // namespace

void SetModuleInstance(HINSTANCE hinst) {
    moduleInstance = hinst;
}
HINSTANCE GetModuleInstance() {
    return moduleInstance;
}

int ShowMessage(HWND owner, UINT flags, const char* format, ...) {
    if (!format) return 0;
    auto buffer = heapBuffer(TEXT_BUFFER);
    if (!buffer) return 0;
    va_list args;
    va_start(args, format);
    // Cuts a long text and still terminates it, so the search for the bar stays inside the buffer.
    std::vsnprintf(buffer.get(), TEXT_BUFFER, format, args);
    va_end(args);
    SetForegroundWindow(owner);
    const char* caption = " ";
    const char* body = buffer.get();
    // The bar is overwritten by a terminator, and caption and body both point into the one buffer,
    // which must live until MessageBoxA returns. "Error|a|b" gives the caption "Error" and the
    // body "a|b".
    if (char* bar = std::strchr(buffer.get(), '|')) {
        *bar = 0;
        caption = buffer.get();
        body = bar + 1;
    }
    return MessageBoxA(owner, body, caption, flags);
}

void SetDlgItemTextF(HWND dlg, int id, const char* format, ...) {
    if (!format) return;
    auto buffer = heapBuffer(TEXT_BUFFER);
    if (!buffer) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.get(), TEXT_BUFFER, format, args);
    va_end(args);
    SetDlgItemTextA(dlg, id, buffer.get());
}

const char* GetResString(UINT id) {
    // Cleared first so that a failed load cannot return the text of the previous call.
    stringBuffer[0] = 0;
    if (moduleInstance) LoadStringA(moduleInstance, id, stringBuffer, int(sizeof stringBuffer));
    return stringBuffer;
}

void CenterWindowInRect(HWND hwnd, int x, int y, int width, int height) {
    RECT r;
    if (!GetWindowRect(hwnd, &r)) return;
    int w = r.right - r.left, h = r.bottom - r.top;
    // A window larger than the rectangle is still centred and overhangs both sides: width 300 in
    // 100 gives x - 100.
    SetWindowPos(hwnd, HWND_TOP, x + (width - w) / 2, y + (height - h) / 2, w, h, 0);
}

void SetDlgItemSigned(HWND dlg, int id, int value) {
    // The cast keeps the bit pattern, and TRUE makes the control show it as signed, so -5 appears
    // as "-5".
    SetDlgItemInt(dlg, id, UINT(value), TRUE);
}

int GetDlgItemSigned(HWND dlg, int id) {
    return int(GetDlgItemInt(dlg, id, nullptr, TRUE));
}

void SetDlgItemFloat(HWND dlg, int id, float value) {
    SetDlgItemTextF(dlg, id, "%g", double(value));
}

float GetDlgItemFloat(HWND dlg, int id) {
    auto buffer = heapBuffer(64);
    if (!buffer) return 0.0f;
    GetDlgItemTextA(dlg, id, buffer.get(), 64);
    // atof reads the leading number and ignores what follows: "2.5 cm" gives 2.5.
    return float(std::atof(buffer.get()));
}

void SetCheckBox(HWND dlg, int id, int state) {
    SendDlgItemMessageA(dlg, id, BM_SETCHECK, WPARAM(state), 0);
}

int GetCheckBox(HWND dlg, int id) {
    return int(SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0));
}

void SetSpinRange(HWND dlg, int id, int minimum, int maximum) {
    // The message expects the maximum in the low word and the minimum in the high word. The casts
    // keep the low 16 bits, so -1 travels as 0xFFFF and is read back as a signed short.
    SendDlgItemMessageA(dlg, id, UDM_SETRANGE, 0, MAKELONG(WORD(maximum), WORD(minimum)));
}

void FillComboBox(HWND dlg, int id, const char* const* strings) {
    if (!strings) return;
    int n = 0;
    while (strings[n]) ++n;
    // Widening n before the multiplication keeps the byte count from overflowing int where LPARAM
    // is wider.
    SendDlgItemMessageA(dlg, id, CB_INITSTORAGE, WPARAM(n), LPARAM(n) * 256);
    // Inserting at an explicit index avoids the sorting that CB_ADDSTRING does in a sorted box, so
    // selection indices match positions in the list.
    for (int i = 0; i < n; ++i)
        SendDlgItemMessageA(dlg, id, CB_INSERTSTRING, WPARAM(i),
                            reinterpret_cast<LPARAM>(strings[i]));
}

void SetComboSelection(HWND dlg, int id, int index) {
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(index), 0);
}

int GetComboSelection(HWND dlg, int id) {
    return int(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0));
}

int PopupMenuAtCursor(HWND owner, const int* stringIds, const UINT* flags) {
    POINT pt{0, 0};
    GetCursorPos(&pt);
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    // Positions start at 1 because 0 reports a dismissed menu. Separators use up a position too:
    // for the list 10, -1, 12, 0 the last entry returns 3. A flags list must therefore have an
    // element for each separator as well.
    for (int p = 1; stringIds && stringIds[p - 1] != 0; ++p) {
        int id = stringIds[p - 1];
        UINT f = flags ? flags[p - 1] : MF_STRING;
        if (id < 0)
            AppendMenuA(menu, MF_SEPARATOR | f, 0, nullptr);
        else
            AppendMenuA(menu, f, UINT_PTR(p), GetResString(UINT(id)));
    }
    // TPM_RETURNCMD makes the call return the chosen entry's ID, here its position, instead of
    // sending the owner a command. The menu can be destroyed afterwards because the choice is
    // already known.
    int chosen = TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, pt.x,
        pt.y, 0, owner, nullptr);
    DestroyMenu(menu);
    return chosen;
}

} // namespace foundation
