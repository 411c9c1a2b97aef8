// Keyboard and mouse state (set by the person), cursors and accelerator tables.
#include "host/resources.h"
#include "wm.h"

#include <algorithm>

namespace hostui {

struct InputState {
    bool down[256] = {};
    bool toggled[256] = {};
    POINT cursorPos{0, 0};
    HCURSOR cursor = nullptr;
    int showCount = 0;
};

static InputState& input() {
    static InputState s;
    return s;
}

// Feeds both the held state and the toggle state that GetKeyState reports. Codes outside 1 to 255
// are ignored, which keeps the array index in range.
void setKeyDown(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    auto& s = input();
    // The toggle flips only when the key goes from up to down, so repeated down calls for a held
    // key don't flip it again. The test has to come before the new state is stored.
    if (down && !s.down[vk]) s.toggled[vk] = !s.toggled[vk];
    s.down[vk] = down;
    // The generic keys follow their left-hand variants and back.
    if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT)
        s.down[VK_SHIFT] = s.down[VK_LSHIFT] || s.down[VK_RSHIFT] || (vk == VK_SHIFT && down);
    // Releasing the left key while the right one is held leaves VK_CONTROL down, because the
    // generic state is worked out again from both sides.
    if (vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL)
        s.down[VK_CONTROL] =
            s.down[VK_LCONTROL] || s.down[VK_RCONTROL] || (vk == VK_CONTROL && down);
    if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU)
        s.down[VK_MENU] = s.down[VK_LMENU] || s.down[VK_RMENU] || (vk == VK_MENU && down);
}

void setCursorPosition(POINT pt) {
    input().cursorPos = pt;
}

// Reads the generic keys alone, which setKeyDown keeps in step with the left and right variants.
UINT heldModifiers() {
    auto& s = input();
    return (s.down[VK_SHIFT] ? person::SHIFT : 0) | (s.down[VK_CONTROL] ? person::CTRL : 0) |
           (s.down[VK_MENU] ? person::ALT : 0);
}

// Goes through setKeyDown, so toggles are kept up too. Clearing a modifier here doesn't release it
// while its left or right key is still down.
void setModifierKeys(UINT m) {
    setKeyDown(VK_SHIFT, (m & person::SHIFT) != 0);
    setKeyDown(VK_CONTROL, (m & person::CTRL) != 0);
    setKeyDown(VK_MENU, (m & person::ALT) != 0);
}

// Builds the key bits that mouse messages carry in wParam; the list window, for one, tests
// MK_CONTROL there.
WPARAM mouseKeyFlags() {
    auto& s = input();
    WPARAM f = 0;
    if (s.down[VK_LBUTTON]) f |= MK_LBUTTON;
    if (s.down[VK_RBUTTON]) f |= MK_RBUTTON;
    if (s.down[VK_MBUTTON]) f |= MK_MBUTTON;
    if (s.down[VK_SHIFT]) f |= MK_SHIFT;
    if (s.down[VK_CONTROL]) f |= MK_CONTROL;
    return f;
}

// ---- Cursors -------------------------------------------------------------------------------

struct Cursor {
    // Null marks a system cursor; together with id it is the key that findOrMakeCursor searches
    // by.
    HINSTANCE hinst = nullptr;
    int id = 0;
    POINT hot{0, 0};
    std::vector<COLORREF> pixels; // 32 x 32, CLR_NONE transparent
};

static std::map<uintptr_t, Cursor>& cursors() {
    static std::map<uintptr_t, Cursor> c;
    return c;
}

// The same instance and id give the same handle each time, as a cursor is entered in the table
// once and stays there. Null means that there is no such resource or that the system id is out of
// range.
static HCURSOR findOrMakeCursor(HINSTANCE hinst, int id) {
    for (auto& [h, c] : cursors())
        if (c.hinst == hinst && c.id == id) return reinterpret_cast<HCURSOR>(h);
    Cursor c;
    c.hinst = hinst;
    c.id = id;
    // Starting fully transparent lets rows that are short or absent in the resource stay
    // transparent.
    c.pixels.assign(32 * 32, CLR_NONE);
    if (hinst) {
        const CursorResource* r = FindCursorResource(hinst, id);
        if (!r) return nullptr;
        c.hot = POINT{r->hotX, r->hotY};
        for (size_t y = 0; y < 32 && y < r->rows.size(); ++y)
            for (size_t x = 0; x < 32 && x < r->rows[y].size(); ++x) {
                char ch = r->rows[y][x];
                // Pixels are stored row by row, so x = 3, y = 2 lands at 2 * 32 + 3 = 67. A dot or
                // space is transparent, 'o' is white and anything else is black.
                c.pixels[y * 32 + x] = (ch == '.' || ch == ' ') ? CLR_NONE
                                       : ch == 'o'              ? RGB(255, 255, 255)
                                                                : RGB(0, 0, 0);
            }
    } else {
        // System cursors get a handle and a hot spot but no picture: their pixels stay CLR_NONE.
        if (id < 32512 || id > 32650) return nullptr;
        if (id == 32514 || id == 32515 || id == 32646) c.hot = POINT{16, 16};
    }
    uintptr_t h = newHandle();
    cursors()[h] = std::move(c);
    return reinterpret_cast<HCURSOR>(h);
}

} // namespace hostui

using namespace hostui;

// The cursor table is left alone, so handles loaded before the reset can still be set afterwards.
void hostResetInput() {
    auto& s = input();
    std::fill(std::begin(s.down), std::end(s.down), false);
    std::fill(std::begin(s.toggled), std::end(s.toggled), false);
    s.cursorPos = POINT{0, 0};
    s.cursor = nullptr;
}

SHORT GetKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    auto& s = input();
    // A held key sets the top bit, which makes the SHORT negative; callers test for < 0. A key
    // pressed for the first time and still held gives 0x8001.
    return SHORT((s.down[vk] ? 0x8000 : 0) | (s.toggled[vk] ? 1 : 0));
}

SHORT GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    return input().down[vk] ? SHORT(0x8000) : SHORT(0);
}

HCURSOR LoadCursorA(HINSTANCE hinst, LPCSTR name) {
    // Only numeric resource names are looked up; a string name gives null.
    if (!IS_INTRESOURCE(name)) return nullptr;
    return findOrMakeCursor(hinst, LOWORD(reinterpret_cast<ULONG_PTR>(name)));
}

HCURSOR SetCursor(HCURSOR cursor) {
    auto& s = input();
    HCURSOR old = s.cursor;
    // An unknown handle leaves the current cursor as it is, whereas null is accepted and means no
    // cursor.
    if (cursor && !cursors().count(reinterpret_cast<uintptr_t>(cursor))) return old;
    s.cursor = cursor;
    return old;
}

HCURSOR GetCursor() {
    return input().cursor;
}

BOOL DestroyCursor(HCURSOR) {
    // Loaded cursors are shared, as on a desktop; nothing to free.
    return TRUE;
}

// Returns the count after the change, which starts from 0.
int ShowCursor(BOOL show) {
    return show ? ++input().showCount : --input().showCount;
}

BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    *pt = input().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Keeps the point on the screen: with a width of 800, x = 900 becomes 799. std::clamp needs
    // its low bound not above its high one, so both screen sizes must be at least 1.
    x = std::clamp(x, 0, wm().screenWidth - 1);
    y = std::clamp(y, 0, wm().screenHeight - 1);
    input().cursorPos = POINT{x, y};
    return TRUE;
}

// Null and unknown handles get texts of their own, so any value can be described without a check
// first.
std::string HostDescribeCursor(HCURSOR cursor) {
    if (!cursor) return "no cursor";
    auto it = cursors().find(reinterpret_cast<uintptr_t>(cursor));
    if (it == cursors().end()) return "bad cursor";
    const Cursor& c = it->second;
    if (!c.hinst) {
        switch (c.id) {
        case 32512:
            return "IDC_ARROW";
        case 32513:
            return "IDC_IBEAM";
        case 32514:
            return "IDC_WAIT";
        case 32515:
            return "IDC_CROSS";
        case 32649:
            return "IDC_HAND";
        default:
            return "system cursor " + std::to_string(c.id);
        }
    }
    return "cursor " + std::to_string(c.id);
}

// The hot spot is optional. For an unknown handle, null included, both outputs are left untouched.
BOOL HostCursorImage(HCURSOR cursor, POINT* hotSpot, std::vector<COLORREF>& pixels) {
    auto it = cursors().find(reinterpret_cast<uintptr_t>(cursor));
    if (it == cursors().end()) return FALSE;
    if (hotSpot) *hotSpot = it->second.hot;
    pixels = it->second.pixels;
    return TRUE;
}

// ---- Accelerators --------------------------------------------------------------------------

static std::map<uintptr_t, std::vector<ACCEL>>& accelTables() {
    static std::map<uintptr_t, std::vector<ACCEL>> t;
    return t;
}

HACCEL LoadAcceleratorsA(HINSTANCE hinst, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    const AcceleratorResource* r =
        FindAcceleratorResource(hinst, LOWORD(reinterpret_cast<ULONG_PTR>(name)));
    if (!r) return nullptr;
    // Each call makes a new handle with its own copy of the entries, unlike cursors, so each one
    // needs its own DestroyAcceleratorTable.
    uintptr_t h = newHandle();
    accelTables()[h] = r->entries;
    return reinterpret_cast<HACCEL>(h);
}

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
    if (!entries || count <= 0) return nullptr;
    uintptr_t h = newHandle();
    // The entries are copied, so the caller may free its array afterwards.
    accelTables()[h] = std::vector<ACCEL>(entries, entries + count);
    return reinterpret_cast<HACCEL>(h);
}

BOOL DestroyAcceleratorTable(HACCEL accel) {
    return accelTables().erase(reinterpret_cast<uintptr_t>(accel)) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL accel, LPACCEL dst, int count) {
    auto it = accelTables().find(reinterpret_cast<uintptr_t>(accel));
    if (it == accelTables().end()) return 0;
    // With no destination the result is the number of entries, which lets the caller size its
    // buffer first.
    if (!dst) return int(it->second.size());
    int n = std::min(count, int(it->second.size()));
    std::copy(it->second.begin(), it->second.begin() + n, dst);
    return n;
}

// Sends WM_COMMAND for the first entry that matches and returns 1, whatever the window did with
// it; 0 means the message wasn't used.
int TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg) {
    auto it = accelTables().find(reinterpret_cast<uintptr_t>(accel));
    if (it == accelTables().end() || !msg || !win(hwnd)) return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool isChar = msg->message == WM_CHAR;
    if (!keyDown && !isChar) return 0;
    // Uses the same bits as ACCEL's fVirt, so the two can be compared directly below.
    BYTE held =
        BYTE((GetKeyState(VK_SHIFT) < 0 ? FSHIFT : 0) |
             (GetKeyState(VK_CONTROL) < 0 ? FCONTROL : 0) | (GetKeyState(VK_MENU) < 0 ? FALT : 0));
    for (const ACCEL& a : it->second) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || a.key != WORD(msg->wParam)) continue;
            // Modifiers must match exactly: an entry for Ctrl+S has FCONTROL (8), while holding
            // Ctrl+Shift gives 12, so it doesn't fire.
            if ((a.fVirt & (FSHIFT | FCONTROL | FALT)) != held) continue;
        } else {
            if (!isChar || a.key != WORD(msg->wParam)) continue;
            // A character entry looks at Alt alone, since Shift and Ctrl have already shaped the
            // character itself.
            if ((a.fVirt & FALT) != (held & FALT)) continue;
        }
        // The 1 in the high word marks the command as coming from an accelerator. The function
        // returns straight after, so the handler may destroy this table.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

void HostRegisterAccelerators(HWND hwnd, HACCEL accel) {
    if (!win(hwnd) || !accel) return;
    // Duplicates aren't filtered out; unregistering removes every matching pair at once.
    wm().accelerators.emplace_back(hwnd, accel);
}

// A null accel removes all the tables of this window. The window isn't looked up, so this also
// works after it has been destroyed.
void HostUnregisterAccelerators(HWND hwnd, HACCEL accel) {
    auto& a = wm().accelerators;
    a.erase(
        std::remove_if(a.begin(), a.end(),
                       [&](auto& e) { return e.first == hwnd && (!accel || e.second == accel); }),
        a.end());
}
