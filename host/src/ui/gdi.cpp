// The GDI subset: device contexts, pens, brushes, bitmaps, pixels, lines, rectangles, block
// copies, painting of windows, image lists and PNG files.
#include "host/resources.h"
#include "text.h"
#include "wm.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace hostui {

// One record serves all kinds of object, and `type` tells which of the fields count. Callers hold
// the handle, which is the key in objects().
struct GdiObject {
    UINT type = 0; // OBJ_PEN, OBJ_BRUSH, OBJ_BITMAP
    // DeleteObject reports success for these but keeps them.
    bool stock = false;
    // How many times SelectObject has put the object into a device context; DeleteObject refuses
    // while it is above zero. The objects a new context starts with are not counted.
    int selected = 0;
    // Bitmaps: 0x00RRGGBB pixels.
    int width = 0, height = 0;
    // Rows are stored last first: in a bitmap 4 high, image row 0 is stored row 3. Code that reads
    // `pixels` directly has to allow for it.
    bool bottomUp = false;
    std::vector<uint32_t> pixels;
    // Pens and brushes.
    int penStyle = PS_SOLID, penWidth = 1;
    bool nullBrush = false;
    bool dcColor = false; // DC_PEN / DC_BRUSH: the device context's colour
    // In COLORREF order, red in the low byte, unlike `pixels`; toDib and fromDib convert between
    // the two.
    COLORREF color = 0;
    // Fonts.
    FontSpec font;
};

// Selected objects are kept as handles and looked up at each use, so one that no longer exists is
// found missing instead of leaving a dangling pointer.
struct DeviceContext {
    // True: draws into `bitmap`. False: draws into the surface of `hwnd`.
    bool memory = false;
    HWND hwnd = nullptr;
    // `font` stays null until one is selected, and fontOf then falls back to the user interface
    // font.
    HGDIOBJ bitmap = nullptr, pen = nullptr, brush = nullptr, font = nullptr;
    POINT pos{0, 0};
    COLORREF textColor = 0, bkColor = RGB(255, 255, 255), dcBrush = RGB(255, 255, 255), dcPen = 0;
    int bkMode = OPAQUE;
};

// Built on first use, so it does not depend on the order of static initialisation. A std::map
// keeps the addresses of its entries when others come and go, which the pointers from obj() rely
// on.
static std::map<uintptr_t, GdiObject>& objects() {
    static std::map<uintptr_t, GdiObject> o;
    return o;
}
static std::map<uintptr_t, DeviceContext>& dcs() {
    static std::map<uintptr_t, DeviceContext> d;
    return d;
}

// The pointer holds until this very object is erased; adding other objects does not disturb it.
static GdiObject* obj(HGDIOBJ h) {
    auto it = objects().find(reinterpret_cast<uintptr_t>(h));
    return it == objects().end() ? nullptr : &it->second;
}
// Device contexts have a map of their own, so the handle of a pen or bitmap is not mistaken for
// one.
static DeviceContext* dcOf(HDC h) {
    auto it = dcs().find(reinterpret_cast<uintptr_t>(h));
    return it == dcs().end() ? nullptr : &it->second;
}

// Sets one of a device context's settings and returns the one it replaces, or `failure` for a
// handle that is not a device context.
template <class T> static T replaceSetting(HDC hdc, T DeviceContext::*setting, T value, T failure) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc) return failure;
    T old = dc->*setting;
    dc->*setting = value;
    return old;
}

static HGDIOBJ addObject(GdiObject o) {
    uintptr_t h = newHandle();
    objects()[h] = std::move(o);
    return reinterpret_cast<HGDIOBJ>(h);
}

// Swaps red and blue: RGB(255, 0, 0) is 0x0000FF and becomes 0xFF0000. The top byte is lost, so
// CLR_NONE would turn into white and has to be tested for before the conversion.
static uint32_t toDib(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
static COLORREF fromDib(uint32_t p) {
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Makes a stock object at the first request and keeps its handle, so later requests for the same
// index return an equal handle.
static HGDIOBJ stock(int index) {
    static HGDIOBJ table[20] = {};
    if (index < 0 || index >= 20) return nullptr;
    if (table[index] && obj(table[index])) return table[index];
    GdiObject o;
    o.stock = true;
    switch (index) {
    case WHITE_BRUSH:
        o.type = OBJ_BRUSH, o.color = RGB(255, 255, 255);
        break;
    case LTGRAY_BRUSH:
        o.type = OBJ_BRUSH, o.color = RGB(192, 192, 192);
        break;
    case GRAY_BRUSH:
        o.type = OBJ_BRUSH, o.color = RGB(128, 128, 128);
        break;
    case DKGRAY_BRUSH:
        o.type = OBJ_BRUSH, o.color = RGB(64, 64, 64);
        break;
    case BLACK_BRUSH:
        o.type = OBJ_BRUSH, o.color = 0;
        break;
    case NULL_BRUSH:
        o.type = OBJ_BRUSH, o.nullBrush = true;
        break;
    case WHITE_PEN:
        o.type = OBJ_PEN, o.color = RGB(255, 255, 255);
        break;
    case BLACK_PEN:
        o.type = OBJ_PEN, o.color = 0;
        break;
    case NULL_PEN:
        o.type = OBJ_PEN, o.penStyle = PS_NULL;
        break;
    case DC_BRUSH:
        o.type = OBJ_BRUSH, o.dcColor = true;
        break;
    case DC_PEN:
        o.type = OBJ_PEN, o.dcColor = true;
        break;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        o.type = OBJ_FONT, o.font = uiFont(), o.font.bold = index == SYSTEM_FONT;
        break;
    case 9: // the default 1 x 1 bitmap of memory device contexts (no stock object uses 9)
        o.type = OBJ_BITMAP, o.width = o.height = 1, o.pixels.assign(1, 0);
        break;
    default:
        // Leaves before anything is added, so an unsupported index keeps an empty slot in the
        // table.
        return nullptr;
    }
    table[index] = addObject(std::move(o));
    return table[index];
}

static HGDIOBJ defaultBitmap() {
    return stock(9);
}

// Accepts a brush object or a system colour index plus one, the Windows convention for class
// backgrounds: 16 means index 15, COLOR_BTNFACE. Handles of real brushes must therefore lie above
// 32.
COLORREF brushColor(HBRUSH brush, bool* isNull) {
    uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    if (isNull) *isNull = false;
    if (v >= 1 && v <= 32) return GetSysColor(int(v) - 1);
    GdiObject* b = obj(brush);
    // An unknown handle, an object that is no brush and the null brush are all reported as null,
    // which callers take as nothing to paint.
    if (!b || b->type != OBJ_BRUSH || b->nullBrush) {
        if (isNull) *isNull = true;
        return 0;
    }
    // For DC_BRUSH this is only the stored default, as no device context is known here; brushOf
    // deals with that brush before it calls this.
    return b->color;
}

// The class brush counts only for generic windows, and a null brush there gives white. Without a
// class brush, generic windows and edit fields get the window colour and the other kinds the
// button face.
COLORREF classBackground(const Window& w) {
    if (w.kind == Kind::Generic && w.cls && w.cls->background) {
        bool isNull = false;
        COLORREF c = brushColor(w.cls->background, &isNull);
        return isNull ? RGB(255, 255, 255) : c;
    }
    if (w.kind == Kind::Generic || w.kind == Kind::Edit) return GetSysColor(COLOR_WINDOW);
    return GetSysColor(COLOR_BTNFACE);
}

// Brings the surface to the window's client size. At an unchanged size the drawing is kept; at a
// new size all of it is dropped and the class background put in its place.
void ensureSurface(Window& w) {
    SIZE s = clientSize(w);
    if (s.cx == w.surfaceWidth && s.cy == w.surfaceHeight &&
        w.surface.size() == size_t(s.cx) * size_t(s.cy))
        return;
    w.surfaceWidth = s.cx;
    w.surfaceHeight = s.cy;
    // The pixels may move in memory here, so a Surface taken earlier must not be used after a
    // change of size.
    w.surface.assign(size_t(s.cx) * size_t(s.cy), toDib(classBackground(w)));
}

void fillSurface(Window& w, COLORREF color) {
    ensureSurface(w);
    std::fill(w.surface.begin(), w.surface.end(), toDib(color));
}

// Where a device context draws.
struct Surface {
    // Borrowed from the bitmap or the window, which owns the pixels.
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    bool bottomUp = false;
    // Makes no bounds check, so callers test inside() or clip first. With w = 10, h = 4 and
    // bottomUp, the point (3, 0) is at index 3 * 10 + 3 = 33.
    uint32_t* at(int x, int y) const {
        return px + size_t(bottomUp ? h - 1 - y : y) * size_t(w) + size_t(x);
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Finds the pixels behind a device context. It fails when the bitmap or window is gone or the
// window has no client area, and then leaves `s` as it was.
static bool surfaceOf(HDC hdc, Surface& s) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc) return false;
    if (dc->memory) {
        GdiObject* b = obj(dc->bitmap);
        if (!b || b->pixels.empty()) return false;
        s = Surface{b->pixels.data(), b->width, b->height, b->bottomUp};
        return true;
    }
    Window* w = win(dc->hwnd);
    if (!w) return false;
    // Done at each lookup, so that drawing after a resize meets a surface of the current size.
    ensureSurface(*w);
    if (w->surface.empty()) return false;
    s = Surface{w->surface.data(), w->surfaceWidth, w->surfaceHeight, false};
    return true;
}

static void plot(const Surface& s, int x, int y, uint32_t c, int width) {
    if (width <= 1) {
        if (s.inside(x, y)) *s.at(x, y) = c;
        return;
    }
    // The dot is a square of `width` pixels a side. Width 3 runs from -1 to 1; width 4 runs from
    // -1 to 2, so an even width reaches one pixel further right and down.
    int lo = -(width - 1) / 2, hi = width / 2;
    for (int dy = lo; dy <= hi; ++dy)
        for (int dx = lo; dx <= hi; ++dx)
            if (s.inside(x + dx, y + dy)) *s.at(x + dx, y + dy) = c;
}

// Right and bottom are excluded. The rectangle is clipped to the surface first, which is why at()
// can be used without a test; one that ends up empty or inverted draws nothing.
static void fillRect(const Surface& s, RECT r, uint32_t c) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, s.w);
    r.bottom = std::min<LONG>(r.bottom, s.h);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) *s.at(x, y) = c;
}

// False means that there is nothing to draw with, and `color` and `width` are then not set.
// PS_NULL is the only style treated apart; the others draw solid lines.
static bool penOf(DeviceContext& dc, uint32_t& color, int& width) {
    GdiObject* p = obj(dc.pen);
    if (!p || p->penStyle == PS_NULL) return false;
    color = toDib(p->dcColor ? dc.dcPen : p->color);
    width = std::max(p->penWidth, 1);
    return true;
}

// DC_BRUSH is handled first, because its colour lives in the device context, which brushColor does
// not see. When the result is false, `color` must not be used.
static bool brushOf(DeviceContext& dc, HBRUSH brush, uint32_t& color) {
    if (GdiObject* b = obj(brush); b && b->dcColor) {
        color = toDib(dc.dcBrush);
        return true;
    }
    bool isNull = false;
    COLORREF c = brushColor(brush, &isNull);
    color = toDib(c);
    return !isNull;
}

// Bresenham's line from (x0, y0) to (x1, y1), the end point not drawn.
static void drawLine(const Surface& s, int x0, int y0, int x1, int y1, uint32_t c, int width) {
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // Equal end points give n = 0: the loop does not run, nothing is drawn and the division by n
    // is not reached.
    int n = std::max(dx, dy);
    for (int i = 0; i < n; ++i) {
        // The minor coordinate rounds half away from the start.
        long long minorDelta = dx >= dy ? dy : dx;
        // Rounds i * minorDelta / n to the nearest integer. From (0, 0) to (4, 2), n is 4 and the
        // offsets are 0, 1, 1, 2, which gives the points (0, 0), (1, 1), (2, 1) and (3, 2). The
        // 64-bit product keeps long lines from overflowing.
        long long off = (2LL * i * minorDelta + n) / (2LL * n);
        int x = dx >= dy ? x0 + sx * i : x0 + sx * int(off);
        int y = dx >= dy ? y0 + sy * int(off) : y0 + sy * i;
        plot(s, x, y, c, width);
    }
}

// The images are copies in COLORREF order, so the bitmaps they came from may be deleted
// afterwards.
struct ImageList {
    int cx = 16, cy = 16;
    UINT flags = 0;
    std::vector<std::vector<COLORREF>> images; // cx * cy each, CLR_NONE transparent
};

static std::map<uintptr_t, ImageList>& imageLists() {
    static std::map<uintptr_t, ImageList> l;
    return l;
}
static ImageList* listOf(HIMAGELIST h) {
    auto it = imageLists().find(reinterpret_cast<uintptr_t>(h));
    return it == imageLists().end() ? nullptr : &it->second;
}

// Gives the pixels top row first and as COLORREF, however the bitmap stores them. On failure the
// outputs are left alone.
static bool bitmapPixels(HBITMAP h, int& w, int& ht, std::vector<COLORREF>& out) {
    GdiObject* b = obj(h);
    if (!b || b->type != OBJ_BITMAP) return false;
    w = b->width;
    ht = b->height;
    out.resize(size_t(w) * size_t(ht));
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] =
                fromDib(b->pixels[size_t(b->bottomUp ? ht - 1 - y : y) * size_t(w) + size_t(x)]);
    return true;
}

// Pixels start black. A size of zero or less, or above 32768 on a side, gives null, so the callers
// need no size check of their own.
static HBITMAP newBitmap(int width, int height, bool bottomUp) {
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
    GdiObject o;
    o.type = OBJ_BITMAP;
    o.width = width;
    o.height = height;
    o.bottomUp = bottomUp;
    o.pixels.assign(size_t(width) * size_t(height), 0);
    return addObject(std::move(o));
}

} // namespace hostui

using namespace hostui;

// ---- Device contexts -----------------------------------------------------------------------

HDC GetDC(HWND hwnd) {
    // A handle that names no window fails, while null stands for the desktop. Each call makes a
    // new context, which stays in the map until ReleaseDC or DeleteDC.
    if (hwnd && !win(hwnd)) return nullptr;
    if (!hwnd) hwnd = GetDesktopWindow();
    DeviceContext dc;
    dc.hwnd = hwnd;
    dc.pen = stock(BLACK_PEN);
    dc.brush = stock(WHITE_BRUSH);
    uintptr_t h = newHandle();
    dcs()[h] = dc;
    return reinterpret_cast<HDC>(h);
}

// Uncounts what a context still holds before it goes, so that those objects can be deleted. The
// test for a count above zero is needed because the initial stock objects were put in without
// being counted.
static void releaseSelections(DeviceContext& dc) {
    for (HGDIOBJ h : {dc.bitmap, dc.pen, dc.brush})
        if (GdiObject* o = obj(h); o && o->selected > 0) --o->selected;
}

int ReleaseDC(HWND, HDC dc) {
    DeviceContext* d = dcOf(dc);
    // Memory contexts are refused; they end with DeleteDC. The window argument is not needed, as
    // the context knows its window.
    if (!d || d->memory) return 0;
    ++wm().screenGeneration; // what was drawn through it shows
    // Has to come before the erase, since `d` points into the map.
    releaseSelections(*d);
    dcs().erase(reinterpret_cast<uintptr_t>(dc));
    return 1;
}

// The context passed in does not matter, as bitmaps here have one pixel format. The new context
// starts with a bitmap of 1 x 1, so a larger one must be selected before drawing shows anywhere
// else.
HDC CreateCompatibleDC(HDC) {
    DeviceContext dc;
    dc.memory = true;
    dc.bitmap = defaultBitmap();
    dc.pen = stock(BLACK_PEN);
    dc.brush = stock(WHITE_BRUSH);
    uintptr_t h = newHandle();
    dcs()[h] = dc;
    return reinterpret_cast<HDC>(h);
}

BOOL DeleteDC(HDC dc) {
    DeviceContext* d = dcOf(dc);
    if (!d) return FALSE;
    releaseSelections(*d);
    dcs().erase(reinterpret_cast<uintptr_t>(dc));
    return TRUE;
}

// The type of the object decides which slot it goes into. The handle it replaces is returned so
// that the caller can put it back.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DeviceContext* dc = dcOf(hdc);
    GdiObject* o = obj(h);
    if (!dc || !o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->type) {
    case OBJ_BITMAP:
        if (!dc->memory) return nullptr;
        // A bitmap may be selected into one device context at a time. The shared default bitmap is
        // exempt, because each new memory context starts with it.
        if (o->selected > 0 && dc->bitmap != h && h != defaultBitmap()) return nullptr;
        slot = &dc->bitmap;
        break;
    case OBJ_PEN:
        slot = &dc->pen;
        break;
    case OBJ_BRUSH:
        slot = &dc->brush;
        break;
    case OBJ_FONT:
        slot = &dc->font;
        break;
    default:
        return nullptr;
    }
    HGDIOBJ old = *slot;
    // Selecting the same object again must leave the counts as they are.
    if (old == h) return old;
    // Lowers the count of the object that leaves. Once a caller has put the old pen back, its own
    // pen is at zero again and DeleteObject accepts it.
    if (GdiObject* p = obj(old); p && p->selected > 0) --p->selected;
    ++o->selected;
    *slot = h;
    return old;
}

BOOL DeleteObject(HGDIOBJ h) {
    GdiObject* o = obj(h);
    if (!o) return FALSE;
    // Tested before the count, so deleting a stock object succeeds and does nothing even while it
    // is selected.
    if (o->stock) return TRUE;
    // The caller has to select something else, or end the device context, before the object can
    // go.
    if (o->selected > 0) return FALSE;
    objects().erase(reinterpret_cast<uintptr_t>(h));
    return TRUE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc) return nullptr;
    if (type == OBJ_PEN) return dc->pen;
    if (type == OBJ_BRUSH) return dc->brush;
    // A window context draws on the window's surface and so has no bitmap to name.
    if (type == OBJ_BITMAP) return dc->memory ? dc->bitmap : nullptr;
    return nullptr;
}

DWORD GetObjectType(HGDIOBJ h) {
    if (GdiObject* o = obj(h)) return o->type;
    if (DeviceContext* d = dcOf(reinterpret_cast<HDC>(h))) return d->memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    // Index 9 is taken by the default bitmap inside stock(), and callers must not get hold of that
    // shared object.
    if (index == 9) return nullptr; // not a stock object of its own
    return stock(index);
}

// The colours are fixed, so drawing comes out alike whatever the desktop's settings; an index not
// listed gives the same light grey as the button face.
DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_SCROLLBAR:
    case COLOR_BTNFACE:
    case COLOR_3DLIGHT:
        return RGB(192, 192, 192);
    case COLOR_BACKGROUND:
        return RGB(0, 128, 128);
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_3DDKSHADOW:
        return 0;
    case COLOR_HIGHLIGHT:
        return RGB(0, 0, 128);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
        return RGB(128, 128, 128);
    default:
        return RGB(192, 192, 192);
    }
}

// Makes no object, only the index plus one that brushColor decodes. FillRect and FrameRect accept
// it, but SelectObject finds no object behind it and returns null, and there is nothing to delete.
HBRUSH GetSysColorBrush(int index) {
    return reinterpret_cast<HBRUSH>(uintptr_t(index + 1));
}

// ---- Bitmaps -------------------------------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    return newBitmap(width, height, false);
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
    HBITMAP h = newBitmap(width, height, false);
    // Only 32-bit data is taken over, as width * height * 4 bytes with the top row first. With
    // another depth, or without data, the bitmap has the size asked for and is black.
    if (h && bits && bitsPerPixel == 32) {
        GdiObject* o = obj(h);
        std::memcpy(o->pixels.data(), bits, o->pixels.size() * 4);
    }
    return h;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
    // Cleared first, so that a caller sees null after any failure below.
    if (bits) *bits = nullptr;
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB)
        return nullptr;
    LONG h = info->bmiHeader.biHeight;
    // A positive height means rows stored bottom up, a negative one top down: -100 gives a bitmap
    // 100 high with its top row first.
    HBITMAP b = newBitmap(info->bmiHeader.biWidth, h < 0 ? -h : h, h > 0);
    // The caller writes straight into the pixels, so this vector must not be resized as long as
    // the bitmap lives.
    if (b && bits) *bits = obj(b)->pixels.data();
    return b;
}

int GetObjectA(HGDIOBJ h, int size, LPVOID out) {
    GdiObject* o = obj(h);
    if (!o || o->type != OBJ_BITMAP) return 0;
    // Without a buffer the call only tells the size needed.
    if (!out) return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP))) return 0;
    // Describes the pixels in place: 4 bytes a pixel, and a pointer to the bitmap's own storage,
    // good until the bitmap is deleted.
    BITMAP bm{0, o->width, o->height, o->width * 4, 1, 32, o->pixels.data()};
    std::memcpy(out, &bm, sizeof bm);
    return int(sizeof bm);
}

int GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
    GdiObject* o = obj(bmp);
    if (!o || o->type != OBJ_BITMAP || !info) return 0;
    BITMAPINFOHEADER& hd = info->bmiHeader;
    // Without a buffer only the header is filled in, which lets a caller learn the size before
    // allocating.
    if (!bits) {
        hd.biWidth = o->width;
        hd.biHeight = o->height;
        hd.biPlanes = 1;
        hd.biBitCount = 32;
        hd.biCompression = BI_RGB;
        hd.biSizeImage = DWORD(o->width * o->height * 4);
        return 1;
    }
    if (hd.biBitCount != 32 && hd.biBitCount != 24) return 0;
    bool topDown = hd.biHeight < 0;
    // Rows of 24-bit data are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and is
    // rounded up to 16. The width is the bitmap's, not the header's, and the caller's buffer must
    // allow for that.
    int rowBytes = hd.biBitCount == 32 ? o->width * 4 : ((o->width * 3 + 3) & ~3);
    UINT copied = 0;
    // Stops at the end of the image, so the count returned can be smaller than `lines`.
    for (UINT k = 0; k < lines && start + k < UINT(o->height); ++k, ++copied) {
        UINT row = start + k;                                  // in the destination's order
        // Two steps: the destination row is turned into an image row, then into a stored row. With
        // height 10 and a positive biHeight, row 0 is image row 9, which a bottom-up bitmap stores
        // as its row 0.
        int y = topDown ? int(row) : o->height - 1 - int(row); // top-down image row
        const uint32_t* src = &o->pixels[size_t(o->bottomUp ? o->height - 1 - y : y) * o->width];
        uint8_t* dst = static_cast<uint8_t*>(bits) + size_t(k) * size_t(rowBytes);
        if (hd.biBitCount == 32) {
            std::memcpy(dst, src, size_t(o->width) * 4);
        } else {
            for (int x = 0; x < o->width; ++x) {
                // 24-bit pixels are stored blue, green, red.
                dst[x * 3 + 0] = uint8_t(src[x] & 0xFF);
                dst[x * 3 + 1] = uint8_t((src[x] >> 8) & 0xFF);
                dst[x * 3 + 2] = uint8_t((src[x] >> 16) & 0xFF);
            }
        }
    }
    return int(copied);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
    Surface s;
    if (!surfaceOf(hdc, s) || !bits || !info) return 0;
    const BITMAPINFOHEADER& hd = info->bmiHeader;
    if (hd.biBitCount != 32 && hd.biBitCount != 24) return 0;
    int bw = hd.biWidth, bh = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
    bool topDown = hd.biHeight < 0;
    // The same padding to 4 bytes as in GetDIBits, here with the width of the source image.
    int rowBytes = hd.biBitCount == 32 ? bw * 4 : ((bw * 3 + 3) & ~3);
    (void)startScan;
    (void)lines;
    // `startScan` and `lines` are ignored, so `bits` has to hold the whole image that the header
    // describes. `ySrc` counts from the top of the image, whichever way its rows are stored.
    for (DWORD j = 0; j < h; ++j) {
        int y = ySrc + int(j); // top-down image row
        // Rows and pixels outside the source or the surface are skipped one by one; the result is
        // still the full height asked for.
        if (y < 0 || y >= bh) continue;
        int row = topDown ? y : bh - 1 - y;
        const uint8_t* src = static_cast<const uint8_t*>(bits) + size_t(row) * size_t(rowBytes);
        for (DWORD i = 0; i < w; ++i) {
            int x = xSrc + int(i);
            int dx = xDest + int(i), dy = yDest + int(j);
            if (x < 0 || x >= bw || !s.inside(dx, dy)) continue;
            // Copied with memcpy because `src` is a byte pointer and need not be aligned. The
            // unused top byte is masked off so that stored pixels keep it at zero.
            uint32_t p;
            if (hd.biBitCount == 32)
                std::memcpy(&p, src + x * 4, 4);
            else
                p = uint32_t(src[x * 3]) | (uint32_t(src[x * 3 + 1]) << 8) |
                    (uint32_t(src[x * 3 + 2]) << 16);
            *s.at(dx, dy) = p & 0xFFFFFF;
        }
    }
    return int(h);
}

HBITMAP LoadBitmapA(HINSTANCE hinst, LPCSTR name) {
    // Only numbered resources can be loaded; a name given as a string gives null.
    if (!IS_INTRESOURCE(name)) return nullptr;
    const BitmapResource* r = FindBitmapResource(hinst, LOWORD(reinterpret_cast<ULONG_PTR>(name)));
    if (!r) return nullptr;
    HBITMAP b = newBitmap(r->width, r->height, false);
    if (!b) return nullptr;
    GdiObject* o = obj(b);
    // Bounded by both sizes, so if the resource holds fewer pixels than its dimensions call for,
    // the rest stays black.
    for (size_t i = 0; i < o->pixels.size() && i < r->pixels.size(); ++i)
        o->pixels[i] = toDib(r->pixels[i]);
    return b;
}

// The size and flags are ignored: an image comes in its own size.
HANDLE LoadImageA(HINSTANCE hinst, LPCSTR name, UINT type, int, int, UINT) {
    if (type == IMAGE_BITMAP) return LoadBitmapA(hinst, name);
    if (type == IMAGE_CURSOR) return LoadCursorA(hinst, name);
    return nullptr;
}

// ---- Pens and brushes ----------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    GdiObject o;
    o.type = OBJ_PEN;
    o.penStyle = style;
    // A width of 0 means one pixel, as in GDI.
    o.penWidth = std::max(width, 1);
    o.color = color & 0xFFFFFF;
    return addObject(std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    GdiObject o;
    o.type = OBJ_BRUSH;
    o.color = color & 0xFFFFFF;
    return addObject(std::move(o));
}

// Also affects a DC_BRUSH that is already selected, since brushOf reads the colour at each draw.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
    return replaceSetting(hdc, &DeviceContext::dcBrush, color, CLR_INVALID);
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
    return replaceSetting(hdc, &DeviceContext::dcPen, color, CLR_INVALID);
}

// ---- Drawing -------------------------------------------------------------------------------

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Surface s;
    if (!surfaceOf(hdc, s) || !s.inside(x, y)) return COLORREF(-1);
    *s.at(x, y) = toDib(color);
    // With its top byte cleared the result cannot equal COLORREF(-1), which is how SetPixelV tells
    // success from failure.
    return color & 0xFFFFFF;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != COLORREF(-1);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Surface s;
    if (!surfaceOf(hdc, s) || !s.inside(x, y)) return CLR_INVALID;
    return fromDib(*s.at(x, y));
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->pos;
    dc->pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc) return FALSE;
    Surface s;
    uint32_t c;
    int width;
    // Without a surface or with a null pen nothing is drawn, but the position moves all the same,
    // so a chain of LineTo calls stays in step.
    if (surfaceOf(hdc, s) && penOf(*dc, c, width))
        drawLine(s, dc->pos.x, dc->pos.y, x, y, c, width);
    dc->pos = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc || !pt) return FALSE;
    *pt = dc->pos;
    return TRUE;
}

// Neither uses nor moves the current position. Each joint is drawn by the segment that starts
// there, and the last point is left out, as with LineTo.
BOOL Polyline(HDC hdc, const POINT* pts, int count) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc || !pts || count < 2) return FALSE;
    Surface s;
    uint32_t c;
    int width;
    if (surfaceOf(hdc, s) && penOf(*dc, c, width))
        for (int i = 1; i < count; ++i)
            drawLine(s, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, c, width);
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = dcOf(hdc);
    Surface s;
    uint32_t c;
    if (!dc || !rect || !surfaceOf(hdc, s)) return 0;
    // A null brush paints nothing and still counts as success.
    if (brushOf(*dc, brush, c)) fillRect(s, *rect, c);
    return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
    DeviceContext* dc = dcOf(hdc);
    Surface s;
    uint32_t c;
    if (!dc || !r || !surfaceOf(hdc, s)) return 0;
    if (IsRectEmpty(r) || !brushOf(*dc, brush, c)) return 1;
    // Four strips one pixel thick, all inside the rectangle. They overlap at the corners, which
    // does not show as they have one colour.
    fillRect(s, RECT{r->left, r->top, r->right, r->top + 1}, c);
    fillRect(s, RECT{r->left, r->bottom - 1, r->right, r->bottom}, c);
    fillRect(s, RECT{r->left, r->top, r->left + 1, r->bottom}, c);
    fillRect(s, RECT{r->right - 1, r->top, r->right, r->bottom}, c);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = dcOf(hdc);
    Surface s;
    if (!dc || !surfaceOf(hdc, s)) return FALSE;
    uint32_t c;
    // Filled before the outline, so that the pen's pixels end up on top. With a null brush only
    // the outline is drawn.
    if (brushOf(*dc, dc->brush, c)) fillRect(s, RECT{left, top, right, bottom}, c);
    int width;
    if (penOf(*dc, c, width) && right > left && bottom > top) {
        // Right and bottom are excluded: Rectangle(0, 0, 10, 10) has its outline at 0 and 9. The
        // four lines run round in one direction, so the end point that each leaves out is the
        // start of the next.
        drawLine(s, left, top, right - 1, top, c, width);
        drawLine(s, right - 1, top, right - 1, bottom - 1, c, width);
        drawLine(s, right - 1, bottom - 1, left, bottom - 1, c, width);
        drawLine(s, left, bottom - 1, left, top, c, width);
    }
    return TRUE;
}

// With no source context, operations that need a source fail in BitBlt, and the pattern and
// constant ones work.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    return BitBlt(hdc, x, y, w, h, nullptr, 0, 0, rop);
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop) {
    DeviceContext* ddc = dcOf(dst);
    Surface d;
    if (!ddc || !surfaceOf(dst, d) || w <= 0 || h <= 0) return FALSE;
    // For operations not listed here the source context is not looked at and may be null.
    bool needsSource =
        rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
    Surface s;
    std::vector<uint32_t> copy;
    if (needsSource) {
        if (!surfaceOf(src, s)) return FALSE;
        // The pixels are compared, not the handles, because two contexts can share one window.
        // Without the copy, moving an area one pixel to the right would repeat its first column
        // all the way across. `copy` is declared outside so that it lasts through the loop.
        if (s.px == d.px) { // overlapping copies read the source first
            copy.assign(s.px, s.px + size_t(s.w) * size_t(s.h));
            s.px = copy.data();
        }
    }
    uint32_t pattern = 0;
    // Copying with a null brush succeeds and changes nothing.
    if (rop == PATCOPY && !brushOf(*ddc, ddc->brush, pattern)) return TRUE;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int dx = x + i, dy = y + j;
            if (!d.inside(dx, dy)) continue;
            uint32_t* p = d.at(dx, dy);
            uint32_t sp = 0;
            if (needsSource) {
                int sx = xSrc + i, sy = ySrc + j;
                // Where the source has no pixel, the destination keeps its own.
                if (!s.inside(sx, sy)) continue;
                sp = *s.at(sx, sy);
            }
            switch (rop) {
            case SRCCOPY:
                *p = sp;
                break;
            case SRCPAINT:
                *p |= sp;
                break;
            case SRCAND:
                *p &= sp;
                break;
            case SRCINVERT:
                *p ^= sp;
                break;
            // Inverting sets the unused top byte, so it is masked off: ~0xFF0000 is 0xFF00FFFF and
            // becomes 0x00FFFF.
            case NOTSRCCOPY:
                *p = ~sp & 0xFFFFFF;
                break;
            case PATCOPY:
                *p = pattern;
                break;
            case DSTINVERT:
                *p = ~*p & 0xFFFFFF;
                break;
            case BLACKNESS:
                *p = 0;
                break;
            case WHITENESS:
                *p = 0xFFFFFF;
                break;
            // An unknown operation is noticed at the first pixel that lies inside the destination,
            // before anything has been written.
            default:
                return FALSE;
            }
        }
    return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return replaceSetting(hdc, &DeviceContext::textColor, color, CLR_INVALID);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return replaceSetting(hdc, &DeviceContext::bkColor, color, CLR_INVALID);
}

int SetBkMode(HDC hdc, int mode) {
    // Zero can serve as the failure value because both background modes are nonzero.
    return replaceSetting(hdc, &DeviceContext::bkMode, mode, 0);
}

// Uses the user interface font when no font was selected or the selected one no longer exists.
static FontSpec fontOf(const DeviceContext& dc) {
    GdiObject* f = obj(dc.font);
    return f && f->type == OBJ_FONT ? f->font : uiFont();
}

// A canvas over the device context's surface (a bottom-up bitmap runs its rows backwards).
static bool canvasOf(HDC hdc, Canvas& c) {
    Surface s;
    if (!surfaceOf(hdc, s)) return false;
    // For a bottom-up bitmap the canvas starts at the last stored row, which is the top of the
    // image, and steps backwards. With a width of 10 and a height of 4 it starts at offset 30 with
    // a stride of -10, so row 3 is at offset 0.
    c.px = s.bottomUp ? s.px + size_t(s.h - 1) * size_t(s.w) : s.px;
    c.stride = s.bottomUp ? -s.w : s.w;
    c.width = s.w;
    c.height = s.h;
    c.clip = RECT{0, 0, s.w, s.h};
    return true;
}

static void drawLine(HDC hdc, const DeviceContext& dc, int x, int y, const std::string& text) {
    Canvas c;
    if (!canvasOf(hdc, c)) return;
    FontSpec f = fontOf(dc);
    // The background covers just the cell of the text, and is filled first so that the letters
    // stay on top.
    if (dc.bkMode == OPAQUE)
        c.fill(RECT{x, y, x + textWidth(f, text), y + fontMetrics(f).height}, toDib(dc.bkColor));
    c.text(x, y, f, text, toDib(dc.textColor));
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc || !text || count < 0) return FALSE;
    // `count` sets the length, so the text need not end in a zero.
    drawLine(hdc, *dc, x, y, std::string(text, size_t(count)));
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    DeviceContext* dc = dcOf(hdc);
    // A null text is accepted as long as its length is 0.
    if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
    FontSpec f = fontOf(*dc);
    size->cx = textWidth(f, text, size_t(count));
    size->cy = fontMetrics(f).height;
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc || !tm) return FALSE;
    FontSpec f = fontOf(*dc);
    FontMetrics m = fontMetrics(f);
    // Fields that are not set below read as zero.
    std::memset(tm, 0, sizeof *tm);
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.height - m.ascent;
    // The widths of "x" and "W" stand in for the average and the maximum.
    tm->tmAveCharWidth = textWidth(f, "x", 1);
    tm->tmMaxCharWidth = textWidth(f, "W", 1);
    tm->tmWeight = f.bold ? FW_BOLD : FW_NORMAL;
    return TRUE;
}

// Prepares the text, splits it into lines, measures them and then draws, or stops after measuring
// for DT_CALCRECT. The height of all lines is returned in both cases.
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    DeviceContext* dc = dcOf(hdc);
    if (!dc || !text || !rect) return 0;
    std::string s = count < 0 ? std::string(text) : std::string(text, size_t(count));
    // Done before any measuring, so that the prefix characters do not add to the width.
    if (!(format & DT_NOPREFIX)) s = stripMnemonic(s);
    FontSpec f = fontOf(*dc);
    int lineHeight = fontMetrics(f).height;
    int width = rect->right - rect->left;
    std::vector<std::string> lines;
    if (format & DT_SINGLELINE) {
        // Line breaks become spaces, as the text must stay on one line.
        for (char& ch : s)
            if (ch == '\n' || ch == '\r') ch = ' ';
        lines.push_back(s);
    } else {
        lines = wrapText(f, s, width, (format & DT_WORDBREAK) != 0);
    }
    // Characters are dropped from the end until the rest fits together with the dots. If none
    // fits, the dots remain alone, even in a rectangle too narrow for them.
    if ((format & DT_END_ELLIPSIS) && lines.size() == 1 && textWidth(f, lines[0]) > width) {
        std::string& l = lines[0];
        while (!l.empty() && textWidth(f, l + "...") > width) l.pop_back();
        l += "...";
    }
    int height = lineHeight * int(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (auto& l : lines) widest = std::max(widest, textWidth(f, l));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    Canvas c;
    if (!canvasOf(hdc, c)) return height;
    // Narrows the clip, which starts as the whole surface, so text stays within both the rectangle
    // and the surface.
    if (!(format & DT_NOCLIP)) IntersectRect(&c.clip, &c.clip, rect);
    for (auto& l : lines) {
        int w = textWidth(f, l);
        int x = (format & DT_CENTER)  ? rect->left + (width - w) / 2
                : (format & DT_RIGHT) ? rect->right - w
                                      : rect->left;
        if (dc->bkMode == OPAQUE) c.fill(RECT{x, y, x + w, y + lineHeight}, toDib(dc->bkColor));
        c.text(x, y, f, l, toDib(dc->textColor));
        y += lineHeight;
    }
    return height;
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, DWORD, LPCSTR) {
    GdiObject o;
    o.type = OBJ_FONT;
    // Only height and weight are used; the rest, the face name included, comes from the user
    // interface font. Height 26 gives 26 * 11 / 13 = 22 pixels, -11 gives 11, and 0 keeps the
    // font's own size.
    o.font = uiFont();
    // A negative height is the em size, a positive one the cell height.
    if (height < 0)
        o.font.pixelHeight = -height;
    else if (height > 0)
        o.font.pixelHeight = std::max(1, height * 11 / 13);
    o.font.bold = weight >= FW_BOLD;
    return addObject(std::move(o));
}

// ---- Painting ------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // Counted before the checks, so even a call that adds nothing to an update area marks the
    // screen as changed.
    ++wm().screenGeneration;
    // Null stands for all top-level windows, each invalidated as a whole.
    if (!hwnd) {
        for (HWND t : wm().topLevel) InvalidateRect(t, nullptr, erase);
        return TRUE;
    }
    Window* w = win(hwnd);
    if (!w) return FALSE;
    SIZE s = clientSize(*w);
    RECT client{0, 0, s.cx, s.cy}, r = client;
    // A rectangle wholly outside the client area leaves the window as it is and is no failure.
    if (rect && !IntersectRect(&r, rect, &client)) return TRUE;
    // The update area is a single rectangle round everything invalidated: small ones at the top
    // left and bottom right corners together cover the whole window.
    UnionRect(&w->update, &w->update, &r);
    // Only ever set here: a later call without `erase` must not cancel an erase that is still due.
    if (erase) w->erase = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = win(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        SetRectEmpty(&w->update);
        w->erase = false;
        return TRUE;
    }
    RECT u;
    // If the union equals `rect`, the update area lies within it. For an update area of (0, 0, 50,
    // 50), validating (0, 0, 60, 60) clears it, while (0, 0, 50, 40) leaves it whole, since one
    // rectangle is all that is kept.
    UnionRect(&u, &w->update, rect);
    if (EqualRect(&u, rect)) SetRectEmpty(&w->update); // the whole update area is covered
    return TRUE;
}

// Only looks: the update area stays due.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    Window* w = win(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->update;
    return !IsRectEmpty(&w->update);
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = win(hwnd);
    if (!w) return FALSE;
    if (!IsRectEmpty(&w->update) && IsWindowVisible(hwnd)) {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
        // Looked up again because the paint handler may have destroyed the window. The area is
        // cleared even if the handler did not call BeginPaint, so the same paint does not come
        // round again.
        if ((w = win(hwnd))) SetRectEmpty(&w->update);
    }
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = win(hwnd);
    if (!w || !ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    HDC dc = GetDC(hwnd);
    ps->hdc = dc;
    // Must be copied before the update area is emptied below.
    ps->rcPaint = w->update;
    bool erase = w->erase;
    // Emptied before WM_ERASEBKGND is sent, so that whatever the handler invalidates is kept for
    // the next paint. `w` is not used after that message, which may destroy the window.
    SetRectEmpty(&w->update);
    w->erase = false;
    // A handler that returns 0 has not erased, and fErase then tells the painter to do so.
    if (erase)
        ps->fErase =
            SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    // Ends the context made by BeginPaint and, through ReleaseDC, marks the screen as changed.
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

// ---- Image lists ---------------------------------------------------------------------------

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0) return nullptr;
    uintptr_t h = newHandle();
    ImageList l;
    l.cx = cx;
    l.cy = cy;
    // Without ILC_MASK, masks and mask colours are ignored when images are added.
    l.flags = flags;
    imageLists()[h] = std::move(l);
    return reinterpret_cast<HIMAGELIST>(h);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    return imageLists().erase(reinterpret_cast<uintptr_t>(list)) ? TRUE : FALSE;
}

// Cuts a bitmap into images side by side and appends them. Returns the index of the first one, or
// -1. `useColor` is separate because any colour, black included, can be the mask colour.
static int addImages(HIMAGELIST list, HBITMAP image, HBITMAP mask, bool useColor,
                     COLORREF maskColor) {
    ImageList* l = listOf(list);
    int w, h;
    std::vector<COLORREF> px;
    if (!l || !bitmapPixels(image, w, h, px)) return -1;
    int mw = 0, mh = 0;
    std::vector<COLORREF> mpx;
    bool hasMask = mask && (l->flags & ILC_MASK) && bitmapPixels(mask, mw, mh, mpx);
    // Only whole images count: a bitmap 70 wide with images of 16 gives 4, and the last 6 columns
    // are ignored.
    int count = w / l->cx;
    if (count < 1) return -1;
    int first = int(l->images.size());
    for (int i = 0; i < count; ++i) {
        // Starts fully transparent, so a bitmap lower than the list's images leaves the rows below
        // it transparent; a higher one is cut off.
        std::vector<COLORREF> img(size_t(l->cx) * size_t(l->cy), CLR_NONE);
        for (int y = 0; y < l->cy && y < h; ++y)
            for (int x = 0; x < l->cx; ++x) {
                int sx = i * l->cx + x;
                COLORREF c = px[size_t(y) * size_t(w) + size_t(sx)];
                bool transparent = false;
                // A mask pixel that is not black makes the image pixel transparent. Where the mask
                // is too small to reach, the pixel stays opaque.
                if (hasMask && sx < mw && y < mh)
                    transparent = (mpx[size_t(y) * size_t(mw) + size_t(sx)] & 0xFFFFFF) != 0;
                if (useColor && (l->flags & ILC_MASK) && c == (maskColor & 0xFFFFFF))
                    transparent = true;
                img[size_t(y) * size_t(l->cx) + size_t(x)] = transparent ? CLR_NONE : c;
            }
        l->images.push_back(std::move(img));
    }
    return first;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    return addImages(list, image, mask, false, 0);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor) {
    return addImages(list, image, nullptr, true, maskColor);
}

int ImageList_GetImageCount(HIMAGELIST list) {
    ImageList* l = listOf(list);
    return l ? int(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    ImageList* l = listOf(list);
    if (!l) return FALSE;
    if (cx) *cx = l->cx;
    if (cy) *cy = l->cy;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    ImageList* l = listOf(list);
    if (!l) return FALSE;
    if (index == -1) {
        l->images.clear();
        return TRUE;
    }
    if (index < 0 || size_t(index) >= l->images.size()) return FALSE;
    // The images behind it move down, so their indices drop by one.
    l->images.erase(l->images.begin() + index);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT) {
    ImageList* l = listOf(list);
    if (!l || i < 0 || size_t(i) >= l->images.size() || !dcOf(dc)) return FALSE;
    // Each opaque pixel goes through SetPixel, which drops those outside the surface, so an image
    // may hang over the edge. CLR_NONE pixels leave what is beneath.
    const auto& img = l->images[size_t(i)];
    for (int yy = 0; yy < l->cy; ++yy)
        for (int xx = 0; xx < l->cx; ++xx)
            if (COLORREF c = img[size_t(yy) * size_t(l->cx) + size_t(xx)]; c != CLR_NONE)
                SetPixel(dc, x + xx, y + yy, c);
    return TRUE;
}

// CLR_NONE stands both for a transparent pixel and for a list, index or position that does not
// exist.
COLORREF HostImageListPixel(HIMAGELIST list, int i, int x, int y) {
    ImageList* l = listOf(list);
    if (!l || i < 0 || size_t(i) >= l->images.size() || x < 0 || y < 0 || x >= l->cx || y >= l->cy)
        return CLR_NONE;
    return l->images[size_t(i)][size_t(y) * size_t(l->cx) + size_t(x)];
}

// ---- Reading pixels back, PNG files --------------------------------------------------------

BOOL HostBitmapPixels(HBITMAP bmp, int* width, int* height, std::vector<COLORREF>& pixels) {
    int w, h;
    if (!bitmapPixels(bmp, w, h, pixels)) return FALSE;
    if (width) *width = w;
    if (height) *height = h;
    return TRUE;
}

BOOL HostWindowPixels(HWND hwnd, int* width, int* height, std::vector<COLORREF>& pixels) {
    Window* w = win(hwnd);
    if (!w) return FALSE;
    // A window that has not been drawn on yet is read as its class background.
    ensureSurface(*w);
    if (width) *width = w->surfaceWidth;
    if (height) *height = w->surfaceHeight;
    pixels.resize(w->surface.size());
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = fromDib(w->surface[i]);
    return TRUE;
}

BOOL HostWritePng(const char* path, int width, int height, const std::vector<COLORREF>& pixels) {
    // The pixel count must match the size exactly, as libpng reads width * height * 3 bytes from
    // the buffer.
    if (!path || width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return FALSE;
    std::vector<png_byte> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3 + 0] = GetRValue(pixels[i]);
        rgb[i * 3 + 1] = GetGValue(pixels[i]);
        rgb[i * 3 + 2] = GetBValue(pixels[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means rows packed without gaps, the way `rgb` is filled.
    int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? TRUE : FALSE;
}

BOOL HostReadPng(const char* path, int* width, int* height, std::vector<COLORREF>& pixels) {
    if (!path) return FALSE;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return FALSE;
    // Set after the header is read and before the buffer is sized: PNG_IMAGE_SIZE depends on the
    // format, and libpng converts the file's own format to it.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return FALSE;
    }
    int w = int(image.width), h = int(image.height);
    pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    if (width) *width = w;
    if (height) *height = h;
    png_image_free(&image);
    return TRUE;
}

BOOL HostWriteBitmapPng(HBITMAP bmp, const char* path) {
    int w, h;
    std::vector<COLORREF> px;
    // The && keeps the order: no file is written unless the pixels were read, and only then do `w`
    // and `h` have values.
    return HostBitmapPixels(bmp, &w, &h, px) && HostWritePng(path, w, h, px);
}

BOOL HostWriteWindowPng(HWND hwnd, const char* path) {
    int w, h;
    std::vector<COLORREF> px;
    return HostWindowPixels(hwnd, &w, &h, px) && HostWritePng(path, w, h, px);
}
