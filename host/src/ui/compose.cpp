// The screen: every shown top-level window, back to front, with its frame, caption and menu bar,
// its client surface, and its children clipped to it. The built-in controls are drawn from their
// state in a plain classic look; windows of other classes show the surface their own painting
// made. Windows with a pending update are painted first.
#include "text.h"
#include "wm.h"

#include <algorithm>

namespace hostui {

namespace {

// A COLORREF has red in its lowest byte, while the canvas has blue there: 0x00A56E3A becomes
// 0x3A6EA5.
uint32_t dib(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
uint32_t sys(int index) {
    return dib(GetSysColor(index));
}

// One state for the whole screen, so at most one menu bar item is shown open at a time. An index
// of -1 matches none.
struct MenuBarState {
    HWND hwnd = nullptr;
    int open = -1;
};
MenuBarState& menuBar() {
    static MenuBarState s;
    return s;
}

void frameRect(const Canvas& c, RECT r, uint32_t tl, uint32_t br) {
    c.hline(r.left, r.right - 1, r.top, tl);
    c.vline(r.left, r.top, r.bottom - 1, tl);
    c.hline(r.left, r.right, r.bottom - 1, br);
    c.vline(r.right - 1, r.top, r.bottom, br);
}

// Two nested one-pixel rings, light at the top left and dark at the bottom right. r is a copy, so
// shrinking it does not affect the caller.
void raised(const Canvas& c, RECT r) {
    frameRect(c, r, sys(COLOR_3DHILIGHT), sys(COLOR_3DDKSHADOW));
    InflateRect(&r, -1, -1);
    frameRect(c, r, sys(COLOR_3DLIGHT), sys(COLOR_3DSHADOW));
}

// The reverse of raised: dark at the top left, light at the bottom right, again two pixels deep.
void sunken(const Canvas& c, RECT r) {
    frameRect(c, r, sys(COLOR_3DSHADOW), sys(COLOR_3DHILIGHT));
    InflateRect(&r, -1, -1);
    frameRect(c, r, sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT));
}

void pressed(const Canvas& c, RECT r) {
    frameRect(c, r, sys(COLOR_3DDKSHADOW), sys(COLOR_3DDKSHADOW));
    InflateRect(&r, -1, -1);
    frameRect(c, r, sys(COLOR_3DSHADOW), sys(COLOR_BTNFACE));
}

// A shadow frame and a highlight frame one pixel further right and down, which together read as a
// groove inside r.
void etched(const Canvas& c, RECT r) {
    frameRect(c, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, sys(COLOR_3DSHADOW),
              sys(COLOR_3DSHADOW));
    frameRect(c, RECT{r.left + 1, r.top + 1, r.right, r.bottom}, sys(COLOR_3DHILIGHT),
              sys(COLOR_3DHILIGHT));
    c.hline(r.left + 1, r.right - 2, r.top + 1, sys(COLOR_3DHILIGHT));
}

// A small filled triangle pointing up (dir -1) or down (+1), centred on (cx, cy).
void arrow(const Canvas& c, int cx, int cy, int dir, uint32_t color) {
    // Four rows, 7, 5, 3 and 1 pixels wide, starting with the widest. Either direction fills the
    // rows cy - 2 to cy + 1; only the order differs, so up and down arrows sit at the same height.
    for (int i = 0; i < 4; ++i) {
        int y = cy + (dir > 0 ? i - 2 : 1 - i);
        c.hline(cx - 3 + i, cx + 4 - i, y, color);
    }
}

// Draws text in the UI font, broken into lines to fit r if wrap is set. align is 0 for left, 1 for
// centred and 2 for right. mnemonic must be false for text whose ampersands are to stay or have
// already been taken out.
void textIn(const Canvas& c, RECT r, const std::string& raw, int align, bool vcenter, bool enabled,
            bool wrap, bool mnemonic = true) {
    FontSpec f = uiFont();
    std::string s = mnemonic ? stripMnemonic(raw) : raw;
    int lh = fontMetrics(f).height;
    auto lines = wrapText(f, s, r.right - r.left, wrap);
    int total = lh * int(lines.size());
    // Text taller than r starts above it when centred: 16 pixels of text in 10 start 3 above the
    // top, and the clip below trims both ends evenly.
    int y = vcenter ? r.top + (r.bottom - r.top - total) / 2 : r.top;
    Canvas clipped = c;
    // Clips to r as well as to the caller's clip, on a copy, so the caller's canvas is unchanged.
    IntersectRect(&clipped.clip, &c.clip, &r);
    for (auto& l : lines) {
        int w = textWidth(f, l);
        int x = align == 1   ? r.left + (r.right - r.left - w) / 2
                : align == 2 ? r.right - w
                             : r.left;
        // Disabled text is drawn twice, first a light copy one pixel right and down, then the grey
        // text over it. Swapping the two would let the light copy cover the grey.
        if (!enabled) {
            clipped.text(x + 1, y + 1, f, l, sys(COLOR_3DHILIGHT));
            clipped.text(x, y, f, l, sys(COLOR_GRAYTEXT));
        } else {
            clipped.text(x, y, f, l, sys(COLOR_BTNTEXT));
        }
        y += lh;
    }
}

// px holds w * h colours row by row from the top. With transparentNone set, CLR_NONE pixels leave
// the canvas as it is.
void blitPixels(const Canvas& c, int x0, int y0, int w, int h, const std::vector<COLORREF>& px,
                bool transparentNone) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF p = px[size_t(y) * size_t(w) + size_t(x)];
            if (transparentNone && p == CLR_NONE) continue;
            c.pixel(x0 + x, y0 + y, dib(p));
        }
}

// The size is known only once the pixels have been fetched; if that fails, nothing is drawn. A
// bitmap larger than r sticks out equally on both sides.
void drawBitmapCentered(const Canvas& c, RECT r, HGDIOBJ bmp) {
    int w, h;
    std::vector<COLORREF> px;
    if (!HostBitmapPixels(static_cast<HBITMAP>(bmp), &w, &h, px)) return;
    blitPixels(c, r.left + (r.right - r.left - w) / 2, r.top + (r.bottom - r.top - h) / 2, w, h, px,
               false);
}

// Draws the box, the text, the selection and the caret. A read-only field gets the same grey
// ground as a disabled one, but keeps its normal text colour.
void editBox(const Canvas& c, const Window& w, RECT r, bool focused, bool enabled) {
    bool readOnly = (w.style & ES_READONLY) != 0;
    c.fill(r, enabled && !readOnly ? sys(COLOR_WINDOW) : sys(COLOR_BTNFACE));
    if ((w.exStyle & WS_EX_CLIENTEDGE) || w.kind == Kind::CustEdit || (w.style & WS_BORDER))
        sunken(c, r);
    FontSpec f = uiFont();
    int lh = fontMetrics(f).height;
    RECT in = r;
    InflateRect(&in, -3, -2);
    Canvas cl = c;
    IntersectRect(&cl.clip, &c.clip, &in);
    // One asterisk per char of the text, so the selection indices fit the masked string just as
    // they fit the real one.
    std::string shown = (w.style & ES_PASSWORD) ? std::string(w.text.size(), '*') : w.text;
    int y = in.top + std::max(0, int(in.bottom - in.top - lh) / 2);
    // A multi-line edit starts at the top instead of being centred on one line.
    if ((w.style & ES_MULTILINE) && w.kind == Kind::Edit) y = in.top;
    // The selection may run backwards and its indices may lie past the text, so they are ordered
    // and clamped: 7 and 3 on a text of 5 give 3 to 5.
    size_t a = std::min({w.selStart, w.selEnd, shown.size()});
    size_t b = std::min(std::max(w.selStart, w.selEnd), shown.size());
    int x = in.left;
    // Keep the caret in view: the text slides left when it runs past the right edge.
    int caretX = textWidth(f, shown.data(), std::min(w.selEnd, shown.size()));
    // With 100 pixels inside and the caret at 130, the text moves left by 32 and the caret lands
    // at 98, leaving two pixels for it to show. Without focus the text starts at its beginning.
    if (focused && caretX > in.right - in.left - 2) x -= caretX - (in.right - in.left - 2);
    uint32_t ink = enabled ? sys(COLOR_WINDOWTEXT) : sys(COLOR_GRAYTEXT);
    // Drawn in three pieces: before, within and after the selection. The start of each piece is
    // measured from the beginning of the text and shares the shift in x, so the pieces line up
    // with the caret.
    if (focused && a < b) {
        int xa = x + textWidth(f, shown.data(), a), xb = x + textWidth(f, shown.data(), b);
        cl.text(x, y, f, shown.data(), a, ink);
        cl.fill(RECT{xa, y, xb, y + lh}, sys(COLOR_HIGHLIGHT));
        cl.text(xa, y, f, shown.data() + a, b - a, sys(COLOR_HIGHLIGHTTEXT));
        cl.text(xb, y, f, shown.data() + b, shown.size() - b, ink);
    } else {
        cl.text(x, y, f, shown, ink);
    }
    if (focused) cl.vline(x + caretX, y, y + lh, sys(COLOR_WINDOWTEXT));
}

void checkMark(const Canvas& c, int x, int y, uint32_t color) {
    // A tick in a 13 x 13 box whose top-left corner is (x, y).
    static const int ys[7] = {6, 7, 8, 7, 6, 5, 4};
    // Seven columns, each three pixels high around its entry in ys. The third is the lowest, where
    // the short stroke meets the long one.
    for (int i = 0; i < 7; ++i) c.vline(x + 3 + i, y + ys[i] - 1, y + ys[i] + 2, color);
}

} // namespace

// The dotted rectangle inside a button that has the keyboard.
void focusMark(const Canvas& c, RECT r) {
    // Four pixels in clears the two rings of the bevel and the extra dark frame of a focused
    // button. Drawing every second pixel makes the line dotted.
    InflateRect(&r, -4, -4);
    for (int x = r.left; x < r.right; x += 2) c.pixel(x, r.top, 0), c.pixel(x, r.bottom - 1, 0);
    for (int y = r.top; y < r.bottom; y += 2) c.pixel(r.left, y, 0), c.pixel(r.right - 1, y, 0);
}

namespace {

// Draws one of three shapes: a group box, a push button (including check boxes and radio buttons
// styled as one), or a box or circle with text beside it.
void paintButton(const Canvas& c, const Window& w, RECT r, bool focused) {
    bool enabled = !(w.style & WS_DISABLED);
    UINT type = w.style & BS_TYPEMASK;
    FontSpec f = uiFont();
    int lh = fontMetrics(f).height;
    if (type == BS_GROUPBOX) {
        // The groove runs through the middle of the caption line, so the frame starts half a line
        // below the top.
        int top = r.top + lh / 2;
        etched(c, RECT{r.left, top, r.right, r.bottom});
        std::string t = stripMnemonic(w.text);
        if (!t.empty()) {
            int tw = textWidth(f, t);
            // Clears a gap in the groove behind the caption, from two pixels before the text to
            // two after it.
            c.fill(RECT{r.left + 6, r.top, r.left + 10 + tw, r.top + lh}, sys(COLOR_BTNFACE));
            // t has already been stripped, so the last argument keeps textIn from stripping it a
            // second time.
            textIn(c, RECT{r.left + 8, r.top, r.left + 10 + tw, r.top + lh}, t, 0, false, enabled,
                   false, false);
        }
        return;
    }
    bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (w.style & BS_PUSHLIKE);
    if (pushLike) {
        // Down while being pressed, and also while a push-like check box or radio button is
        // checked.
        bool down = (w.buttonState & BST_PUSHED) || ((w.style & BS_PUSHLIKE) && w.check);
        c.fill(r, sys(COLOR_BTNFACE));
        RECT e = r;
        // The default or focused button gets a dark outer line, and the bevel moves in by one
        // pixel to make room for it.
        if (type == BS_DEFPUSHBUTTON || focused) {
            frameRect(c, e, sys(COLOR_3DDKSHADOW), sys(COLOR_3DDKSHADOW));
            InflateRect(&e, -1, -1);
        }
        if (down)
            pressed(c, e);
        else
            raised(c, e);
        RECT t = r;
        // The label moves with the pressed bevel, one pixel right and down.
        if (down) OffsetRect(&t, 1, 1);
        if (w.image)
            drawBitmapCentered(c, t, w.image);
        else
            textIn(c, t, w.text, 1, true, enabled, (w.style & BS_MULTILINE) != 0);
        if (focused) focusMark(c, r);
        return;
    }
    // Check boxes and radio buttons: the box at the left, vertically centred, the text beside it.
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    // The box is 13 pixels square and moves to the right edge with BS_LEFTTEXT.
    int bx = (w.style & BS_LEFTTEXT) ? r.right - 13 : r.left;
    int by = r.top + (r.bottom - r.top - 13) / 2;
    uint32_t face = enabled ? sys(COLOR_WINDOW) : sys(COLOR_BTNFACE);
    if (radio) {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                // The circle is drawn by squared distance from the centre of a 12 x 12 grid: up to
                // 36 is inside, above 20 is the rim, below 5 is the dot. Pixel (0, 5) has 30.5 and
                // lies up and left of the centre, so it gets the shadow colour; (5, 5) has 0.5 and
                // belongs to the dot.
                float dx = float(x) - 5.5f, dy = float(y) - 5.5f, d2 = dx * dx + dy * dy;
                if (d2 > 36.0f) continue;
                uint32_t col = face;
                if (d2 > 20.0f) col = (dx + dy < 0) ? sys(COLOR_3DSHADOW) : sys(COLOR_3DHILIGHT);
                if (w.check && d2 < 5.0f) col = sys(COLOR_WINDOWTEXT);
                c.pixel(bx + x, by + y, col);
            }
    } else {
        RECT box{bx, by, bx + 13, by + 13};
        c.fill(box, face);
        sunken(c, box);
        if (w.check == BST_CHECKED)
            checkMark(c, bx, by, enabled ? sys(COLOR_WINDOWTEXT) : sys(COLOR_GRAYTEXT));
        else if (w.check == BST_INDETERMINATE)
            c.fill(RECT{bx + 3, by + 3, bx + 10, by + 10}, sys(COLOR_3DSHADOW));
    }
    // 17 is the 13 pixel box plus a gap of 4, taken from whichever side the box is on.
    RECT t = (w.style & BS_LEFTTEXT) ? RECT{r.left, r.top, r.right - 17, r.bottom}
                                     : RECT{r.left + 17, r.top, r.right, r.bottom};
    textIn(c, t, w.text, (w.style & BS_LEFTTEXT) ? 2 : 0, true, enabled,
           (w.style & BS_MULTILINE) != 0);
    if (focused && !w.text.empty()) {
        int tw = textWidth(f, stripMnemonic(w.text));
        int ty = t.top + (t.bottom - t.top - lh) / 2;
        for (int x = t.left - 1; x < t.left + tw + 1; x += 2) {
            c.pixel(x, ty - 1, 0), c.pixel(x, ty + lh, 0);
        }
    }
}

// The rectangle, frame, line and image types draw and return without looking at the text; the
// remaining types fall through to the text code at the end.
void paintStatic(const Canvas& c, const Window& w, RECT r) {
    bool enabled = !(w.style & WS_DISABLED);
    DWORD type = w.style & SS_TYPEMASK;
    switch (type) {
    case SS_BLACKRECT:
        c.fill(r, 0);
        return;
    case SS_GRAYRECT:
        c.fill(r, sys(COLOR_3DSHADOW));
        return;
    case SS_WHITERECT:
        c.fill(r, 0xFFFFFF);
        return;
    case SS_BLACKFRAME:
        frameRect(c, r, 0, 0);
        return;
    case SS_ETCHEDHORZ:
        c.hline(r.left, r.right, r.top, sys(COLOR_3DSHADOW));
        c.hline(r.left, r.right, r.top + 1, sys(COLOR_3DHILIGHT));
        return;
    case SS_ETCHEDVERT:
        c.vline(r.left, r.top, r.bottom, sys(COLOR_3DSHADOW));
        c.vline(r.left + 1, r.top, r.bottom, sys(COLOR_3DHILIGHT));
        return;
    case SS_ETCHEDFRAME:
        etched(c, r);
        return;
    case SS_BITMAP:
    case SS_ICON:
        // Without an image, or if its pixels cannot be fetched, nothing is drawn. SS_CENTERIMAGE
        // centres it, otherwise it sits at the top left.
        if (w.image) {
            int bw, bh;
            std::vector<COLORREF> px;
            if (HostBitmapPixels(static_cast<HBITMAP>(w.image), &bw, &bh, px)) {
                if (w.style & SS_CENTERIMAGE)
                    blitPixels(c, r.left + (r.right - r.left - bw) / 2,
                               r.top + (r.bottom - r.top - bh) / 2, bw, bh, px, false);
                else
                    blitPixels(c, r.left, r.top, bw, bh, px, false);
            }
        }
        return;
    default:
        break;
    }
    if (w.style & SS_SUNKEN) sunken(c, r);
    int align = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
    bool wrap = type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE;
    // On a text control SS_CENTERIMAGE means vertical centring, and SS_NOPREFIX keeps ampersands
    // as ordinary characters.
    textIn(c, r, w.text, align, (w.style & SS_CENTERIMAGE) != 0, enabled, wrap,
           !(w.style & SS_NOPREFIX));
}

void paintCombo(const Canvas& c, const Window& w, RECT r, bool focused) {
    bool enabled = !(w.style & WS_DISABLED);
    // The closed box: one item high, whatever height the template gave for its list.
    RECT box{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + comboBoxHeight())};
    c.fill(box, enabled ? sys(COLOR_WINDOW) : sys(COLOR_BTNFACE));
    sunken(c, box);
    // The drop button is 16 pixels wide and sits inside the two-pixel bevel of the box.
    RECT drop{box.right - 18, box.top + 2, box.right - 2, box.bottom - 2};
    c.fill(drop, sys(COLOR_BTNFACE));
    raised(c, drop);
    arrow(c, (drop.left + drop.right) / 2, (drop.top + drop.bottom) / 2, 1,
          enabled ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT));
    std::string t = w.text;
    // A drop-down list shows its selected item rather than the window text; a selection of -1 or
    // past the end shows as blank.
    if ((w.style & 0x3) == CBS_DROPDOWNLIST)
        t = w.curSel >= 0 && size_t(w.curSel) < w.items.size() ? w.items[size_t(w.curSel)] : "";
    RECT tr{box.left + 3, box.top + 2, drop.left - 1, box.bottom - 2};
    // Drawn directly instead of through textIn, which offers only the button text and disabled
    // colours, not the highlighted one.
    if (focused && (w.style & 0x3) == CBS_DROPDOWNLIST) {
        c.fill(tr, sys(COLOR_HIGHLIGHT));
        Canvas cl = c;
        IntersectRect(&cl.clip, &c.clip, &tr);
        FontSpec f = uiFont();
        cl.text(tr.left + 1, tr.top + (tr.bottom - tr.top - fontMetrics(f).height) / 2, f, t,
                sys(COLOR_HIGHLIGHTTEXT));
    } else {
        RECT tt = tr;
        tt.left += 1;
        textIn(c, tt, t, 0, true, enabled, false, false);
    }
}

void paintUpDown(const Canvas& c, const Window& w, RECT r) {
    bool enabled = !(w.style & WS_DISABLED);
    // With an odd height the lower half gets the extra pixel: 21 rows split into 10 and 11.
    int mid = (r.top + r.bottom) / 2;
    RECT up{r.left, r.top, r.right, mid}, down{r.left, mid, r.right, r.bottom};
    for (RECT b : {up, down}) {
        c.fill(b, sys(COLOR_BTNFACE));
        raised(c, b);
    }
    uint32_t ink = enabled ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT);
    arrow(c, (r.left + r.right) / 2, (up.top + up.bottom) / 2, -1, ink);
    arrow(c, (r.left + r.right) / 2, (down.top + down.bottom) / 2, 1, ink);
}

// Draws what surrounds the client area: frame, caption, menu bar and sunken edge. s is the whole
// window in screen coordinates. The heights used here, 18 for the caption and 19 for the menu bar,
// have to agree with insets and menuBarItemRects.
void paintNonClient(const Canvas& c, const Window& w, RECT s) {
    RECT in = insets(w);
    bool active = topLevelOf(w.handle) == wm().active;
    if (in.left > 0 || in.top > 0) {
        int frame = in.left;
        // The left inset includes the two pixels of the sunken client edge, which is drawn
        // separately at the end; what remains is the outer frame's width.
        if (w.exStyle & WS_EX_CLIENTEDGE) frame -= 2;
        if (frame >= 2) {
            c.fill(s, sys(COLOR_BTNFACE));
            raised(c, s);
        } else if (frame == 1) {
            frameRect(c, s, sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME));
        }
        int y = s.top + frame;
        // WS_CAPTION consists of two bits, one of which is WS_BORDER, so testing for a non-zero
        // result would give a caption to windows with just a border.
        if ((w.style & WS_CAPTION) == WS_CAPTION) {
            RECT cap{s.left + frame, y, s.right - frame, y + 18};
            c.fill(cap, active ? 0x000080 : 0x808080);
            FontSpec bold = uiFont();
            bold.bold = true;
            Canvas cl = c;
            IntersectRect(&cl.clip, &c.clip, &cap);
            cl.text(cap.left + 4, cap.top + (18 - fontMetrics(bold).height) / 2, bold, w.text,
                    active ? 0xFFFFFF : 0xC0C0C0);
            y += 18;
        }
        if (w.menu && !(w.style & WS_CHILD)) {
            RECT bar{s.left + frame, y, s.right - frame, y + 19};
            c.fill(bar, sys(COLOR_BTNFACE));
            std::vector<RECT> items = menuBarItemRects(w.handle);
            Menu* m = menuOf(w.menu);
            // The loop stops at the shorter of the two lists, and does not run at all if the menu
            // cannot be found.
            for (size_t i = 0; m && i < items.size() && i < m->items.size(); ++i) {
                RECT ir = items[i];
                bool open = menuBar().hwnd == w.handle && menuBar().open == int(i);
                if (open) {
                    c.fill(ir, sys(COLOR_HIGHLIGHT));
                    Canvas cl = c;
                    IntersectRect(&cl.clip, &c.clip, &ir);
                    FontSpec f = uiFont();
                    cl.text(ir.left + 6, ir.top + 3, f, stripMnemonic(m->items[i].text),
                            sys(COLOR_HIGHLIGHTTEXT));
                } else {
                    RECT tr{ir.left + 6, ir.top + 3, ir.right, ir.bottom};
                    textIn(c, tr, m->items[i].text, 0, false,
                           !(m->items[i].flags & (MF_GRAYED | MF_DISABLED)), false);
                }
            }
            y += 19;
        }
    }
    if (w.exStyle & WS_EX_CLIENTEDGE) {
        // The sunken edge is the innermost part of the insets, so its ring touches the client
        // area: with insets of 2 on each side it is the window rectangle itself.
        RECT ce{s.left + in.left - 2, s.top + in.top - 2, s.right - in.right + 2,
                s.bottom - in.bottom + 2};
        sunken(c, ce);
    }
}

// Declared ahead because paintChildren and paintWindow call each other.
void paintWindow(const Canvas& parentCanvas, HWND h);

void paintChildren(const Canvas& c, const Window& w) {
    // Walks a copy, so the loop does not depend on the window's own list staying unchanged during
    // painting. The list runs front to back, so it is painted from its end and the frontmost child
    // comes last.
    std::vector<HWND> kids = w.children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) paintWindow(c, *it);
}

// Paints one window and then its children. A handle that no longer names a window is passed over,
// and a hidden window hides everything below it.
void paintWindow(const Canvas& parentCanvas, HWND h) {
    Window* w = win(h);
    if (!w || !(w->style & WS_VISIBLE)) return;
    RECT s = screenRect(*w);
    Canvas c = parentCanvas;
    // Each level can only narrow the clip, so a child cannot draw outside its parent's client
    // area.
    if (!IntersectRect(&c.clip, &parentCanvas.clip, &s)) return;
    paintNonClient(c, *w, s);
    POINT o = clientOrigin(*w);
    SIZE cs = clientSize(*w);
    RECT client{o.x, o.y, o.x + cs.cx, o.y + cs.cy};
    // Done after the frame is drawn, as it shuts the frame out. If no part of the client area is
    // visible, the children are skipped as well.
    if (!IntersectRect(&c.clip, &c.clip, &client)) return;
    bool focused = GetFocus() == h;
    switch (w->kind) {
    case Kind::Button:
        // A group box leaves its inside alone, since filling it would cover sibling controls
        // painted before it.
        if ((w->style & BS_TYPEMASK) != BS_GROUPBOX) c.fill(client, sys(COLOR_BTNFACE));
        paintButton(c, *w, client, focused);
        break;
    case Kind::Static:
        paintStatic(c, *w, client);
        break;
    case Kind::Edit:
    case Kind::CustEdit:
        editBox(c, *w, client, focused, !(w->style & WS_DISABLED));
        break;
    case Kind::ComboBox:
        paintCombo(c, *w, client, focused);
        break;
    case Kind::UpDown:
        paintUpDown(c, *w, client);
        break;
    case Kind::CustButton:
    case Kind::Spinner:
    case Kind::ColorSwatch:
        paintCustomControl(c, *w, client);
        break;
    default: {
        ensureSurface(*w);
        // Copies the part of the surface inside both the clip and the client area. Where the
        // surface is smaller than the client area, the pixels already there stay.
        for (int y = std::max<int>(c.clip.top, client.top); y < c.clip.bottom; ++y) {
            int sy = y - client.top;
            if (sy >= w->surfaceHeight) break;
            int x0 = std::max<int>(c.clip.left, client.left);
            int x1 = std::min<int>(c.clip.right, client.left + w->surfaceWidth);
            // The column range is the same for each row, so if it is empty once there is nothing
            // more to copy.
            if (x1 <= x0) break;
            const uint32_t* src =
                w->surface.data() + size_t(sy) * size_t(w->surfaceWidth) + size_t(x0 - client.left);
            // Writes straight into the pixels with no further clipping, so y, x0 and x1 must be
            // inside the clip by now. The stride counts pixels, not bytes.
            std::copy(src, src + (x1 - x0), c.px + ptrdiff_t(y) * c.stride + x0);
        }
        break;
    }
    }
    paintChildren(c, *w);
}

} // namespace

// The text line plus four pixels above and below; two of each four are taken by the sunken edge.
int comboBoxHeight() {
    return fontMetrics(uiFont()).height + 8;
}

// Screen rectangles of the menu bar's items, left to right, used both for drawing and by callers
// outside. Empty if there is no such window, if it has no menu or if it is a child.
std::vector<RECT> menuBarItemRects(HWND hwnd) {
    std::vector<RECT> out;
    Window* w = win(hwnd);
    if (!w || !w->menu || (w->style & WS_CHILD)) return out;
    Menu* m = menuOf(w->menu);
    if (!m) return out;
    RECT s = screenRect(*w);
    RECT in = insets(*w);
    // Measured back from the client area: the bar is the last thing above it, apart from the
    // sunken edge. A window at 100 with a top inset of 43 and that edge has its bar at 100 + 43 -
    // 19 - 2 = 122.
    int top = s.top + in.top - 19 - ((w->exStyle & WS_EX_CLIENTEDGE) ? 2 : 0);
    int x = s.left + in.left + 2;
    FontSpec f = uiFont();
    for (auto& item : m->items) {
        // Six pixels of padding on each side of the text; paintNonClient starts the text at the
        // same 6.
        int tw = textWidth(f, stripMnemonic(item.text)) + 12;
        out.push_back(RECT{x, top, x + tw, top + 19});
        x += tw;
    }
    return out;
}

// Replaces the previous highlight, whichever window it belonged to. The screen generation goes up
// even if the same item is set again.
void setMenuBarHighlight(HWND hwnd, int item) {
    menuBar() = MenuBarState{hwnd, item};
    ++wm().screenGeneration;
}

void composeScreen(const Canvas& c) {
    // Comes first, so that the surfaces copied below already hold the result of pending updates.
    paintAll();
    c.fill(c.clip, 0x3A6EA5);
    // The list runs front to back; walking a copy from its end lets windows in front cover those
    // behind.
    std::vector<HWND> tops = wm().topLevel;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) paintWindow(c, *it);
}

} // namespace hostui

using namespace hostui;

// pitch is the distance between rows in pixels, not bytes. A null buffer or an empty size is
// ignored.
void HostComposeScreen(uint32_t* pixels, int width, int height, int pitch) {
    if (!pixels || width <= 0 || height <= 0) return;
    Canvas c{pixels, width, height, pitch, RECT{0, 0, width, height}};
    composeScreen(c);
}

// Returns FALSE and leaves rect alone for an index out of range, a window without a menu bar or a
// null rect. The rectangle is in screen coordinates.
BOOL HostMenuBarItemRect(HWND hwnd, int index, RECT* rect) {
    std::vector<RECT> r = menuBarItemRects(hwnd);
    if (index < 0 || size_t(index) >= r.size() || !rect) return FALSE;
    *rect = r[size_t(index)];
    return TRUE;
}

// An index of -1 matches no item and so removes the highlight.
void HostSetMenuBarHighlight(HWND hwnd, int index) {
    setMenuBarHighlight(hwnd, index);
}
