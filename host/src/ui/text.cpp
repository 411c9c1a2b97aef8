// Glyphs rendered once per font through FreeType (light hinting, 8-bit coverage) and blended
// into canvases; the cache is keyed by size and weight and holds the 256 Latin-1 characters.
#include "text.h"
#include "wm.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace hostui {

namespace {

// Measures, wraps and draws text, and moves the caret in edit boxes. Sizes and pixels come from
// one process-wide cache: a font is opened at its first use and each of its glyphs is rendered
// when first asked for. Measuring and drawing share the same pen advances, so wrapping, caret
// positions and pixels agree. If no font could be opened, the cache still holds an entry with
// estimated sizes, and drawing does nothing. The cache has no lock, so calls must not overlap
// between threads.
const char* const FONT_DIRS[] = {"/usr/share/fonts/truetype/dejavu/"};

struct Glyph {
    // Set at the first attempt, even a failed one, so a character that can't be loaded stays blank
    // and isn't tried again.
    bool loaded = false;
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> coverage;
};

struct Face {
    // Null if the font couldn't be opened; the metrics are then estimates and the glyphs have an
    // advance but no coverage.
    FT_Face face = nullptr;
    FontMetrics metrics;
    Glyph glyphs[256];
};

struct Library {
    FT_Library ft = nullptr;
    bool tried = false;
    std::map<FontSpec, std::unique_ptr<Face>> faces;
    ~Library() {
        // The faces go first: FT_Done_FreeType also frees the faces still open, and closing one
        // after that would free it twice.
        for (auto& [k, f] : faces)
            if (f->face) FT_Done_Face(f->face);
        if (ft) FT_Done_FreeType(ft);
    }
};

Library& library() {
    static Library lib;
    if (!lib.tried) {
        lib.tried = true;
        if (FT_Init_FreeType(&lib.ft) != 0) lib.ft = nullptr;
    }
    return lib;
}

Face* faceFor(const FontSpec& spec) {
    Library& lib = library();
    // An entry without a font face counts as found too, so a missing file is looked for once per
    // size and weight. Entries are not removed while the process runs, which keeps the returned
    // pointers valid.
    auto it = lib.faces.find(spec);
    if (it != lib.faces.end()) return it->second.get();
    auto f = std::make_unique<Face>();
    // Only the size used is limited; the key keeps the size asked for.
    int px = std::clamp(spec.pixelHeight, 4, 200);
    if (lib.ft) {
        for (const char* dir : FONT_DIRS) {
            std::string path =
                std::string(dir) + (spec.bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
            if (FT_New_Face(lib.ft, path.c_str(), 0, &f->face) == 0) break;
            f->face = nullptr;
        }
    }
    if (f->face) {
        FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(px));
        const FT_Size_Metrics& m = f->face->size->metrics;
        // FreeType gives these in 1/64 pixel. Adding 63 rounds up, so 594 (about 9.3 pixels)
        // becomes 10 and no part of a line is cut off.
        f->metrics.ascent = int((m.ascender + 63) >> 6);
        f->metrics.height = int((m.height + 63) >> 6);
    } else {
        // Estimates in whole pixels: a size of 10 gives an ascent of 8 and a height of 11.
        f->metrics.ascent = px * 9 / 11;
        f->metrics.height = px * 13 / 11;
    }
    Face* raw = f.get();
    lib.faces[spec] = std::move(f);
    return raw;
}

// pixelHeight must belong to the same font as f: it only feeds the estimate, which is stored at
// the first call and not worked out again.
const Glyph& glyphOf(Face& f, unsigned char c, int pixelHeight) {
    Glyph& g = f.glyphs[c];
    if (g.loaded) return g;
    g.loaded = true;
    if (!f.face) {
        g.advance = c == ' ' ? pixelHeight / 3 : pixelHeight * 6 / 11;
        return g;
    }
    if (FT_Load_Char(f.face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return g;
    FT_GlyphSlot s = f.face->glyph;
    // Rounded to the nearest pixel, unlike the line metrics.
    g.advance = int((s->advance.x + 32) >> 6);
    g.width = int(s->bitmap.width);
    g.rows = int(s->bitmap.rows);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    // The coverage is copied because the next FT_Load_Char reuses the slot. The copy is packed to
    // g.width bytes a row, while the source steps by its pitch, which may be larger.
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] =
                s->bitmap.buffer[y * s->bitmap.pitch + x];
    return g;
}

// Mixes each channel by a of 255; the 127 rounds to nearest. White over black at a = 128 gives
// (255 * 128 + 127) / 255 = 128. The top byte of the result is 0.
uint32_t blend(uint32_t dst, uint32_t src, unsigned a) {
    unsigned r = ((src >> 16 & 255) * a + (dst >> 16 & 255) * (255 - a) + 127) / 255;
    unsigned g = ((src >> 8 & 255) * a + (dst >> 8 & 255) * (255 - a) + 127) / 255;
    unsigned b = ((src & 255) * a + (dst & 255) * (255 - a) + 127) / 255;
    return (r << 16) | (g << 8) | b;
}

} // namespace

bool fontAvailable() {
    return faceFor(uiFont())->face != nullptr;
}

FontMetrics fontMetrics(const FontSpec& font) {
    return faceFor(font)->metrics;
}

// How far the pen goes for character c at pen position pen (from the line's start): a tab to
// the next stop (every eight widths of an 'x'), other control characters nowhere (a line break
// inside a one-line text draws no box).
static int advanceOf(Face& f, const FontSpec& font, unsigned char c, int pen) {
    if (c == '\t') {
        // At least 1, as a glyph that failed to load has no advance and the next line divides by
        // this.
        int stop = std::max(1, 8 * glyphOf(f, 'x', font.pixelHeight).advance);
        // With stops every 48 pixels, a pen at 50 moves 46 to reach 96. A pen already on a stop
        // goes a whole stop further.
        return (pen / stop + 1) * stop - pen;
    }
    if (c < 32) return 0;
    return glyphOf(f, c, font.pixelHeight).advance;
}

int textWidth(const FontSpec& font, const char* s, size_t n) {
    Face* f = faceFor(font);
    int w = 0;
    // The width so far is passed on as the pen position, because a tab's width depends on where it
    // starts. A null string measures 0.
    for (size_t i = 0; i < n && s; ++i)
        w += advanceOf(*f, font, static_cast<unsigned char>(s[i]), w);
    return w;
}

void Canvas::pixel(int x, int y, uint32_t rgb) const {
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
        px[ptrdiff_t(y) * stride + x] = rgb;
}

void Canvas::fill(RECT r, uint32_t rgb) const {
    int l = std::max<int>(r.left, clip.left), t = std::max<int>(r.top, clip.top);
    int rr = std::min<int>(r.right, clip.right), b = std::min<int>(r.bottom, clip.bottom);
    // If the rectangle misses the clip on the left or right, max(l, rr) makes the range empty
    // instead of running backwards.
    for (int y = t; y < b; ++y)
        std::fill(px + ptrdiff_t(y) * stride + l, px + ptrdiff_t(y) * stride + std::max(l, rr),
                  rgb);
}

void Canvas::hline(int x0, int x1, int y, uint32_t rgb) const {
    fill(RECT{x0, y, x1, y + 1}, rgb);
}

void Canvas::vline(int x, int y0, int y1, uint32_t rgb) const {
    fill(RECT{x, y0, x + 1, y1}, rgb);
}

void Canvas::text(int x, int y, const FontSpec& font, const char* s, size_t n, uint32_t rgb) const {
    Face* f = faceFor(font);
    if (!f->face) return;
    int baseline = y + f->metrics.ascent;
    int pen = x;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 32) {
            // Tab stops count from the start of the text, not from the canvas edge, so the result
            // matches textWidth.
            pen += advanceOf(*f, font, c, pen - x);
            continue;
        }
        const Glyph& g = glyphOf(*f, c, font.pixelHeight);
        // left and top place the bitmap relative to the pen on the baseline; top counts upwards,
        // hence the subtraction.
        int gx = pen + g.left, gy = baseline - g.top;
        for (int yy = 0; yy < g.rows; ++yy) {
            int py = gy + yy;
            if (py < clip.top || py >= clip.bottom) continue;
            uint32_t* row = px + ptrdiff_t(py) * stride;
            for (int xx = 0; xx < g.width; ++xx) {
                int pxx = gx + xx;
                if (pxx < clip.left || pxx >= clip.right) continue;
                unsigned a = g.coverage[size_t(yy) * size_t(g.width) + size_t(xx)];
                if (a) row[pxx] = a == 255 ? rgb : blend(row[pxx], rgb, a);
            }
        }
        pen += g.advance;
    }
}

std::vector<std::string> wrapText(const FontSpec& font, const std::string& text, int width,
                                  bool wordBreak) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets an empty text give one empty line, and a text that ends in a line feed a last
    // empty one.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (!wordBreak || textWidth(font, para) <= width) {
            lines.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string word =
                    para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string tryLine = line.empty() ? word : line + " " + word;
                // With 6 pixels for each character and a width of 30, "ab cde f" becomes "ab" and
                // "cde f": "ab cde" needs 36, "cde f" exactly 30. A single word wider than the
                // limit gets its own line and is not split.
                if (!line.empty() && textWidth(font, tryLine) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = tryLine;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

size_t caretAt(const FontSpec& font, const std::string& text, int x) {
    int pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int w = textWidth(font, text.data() + i, 1);
        // The middle of a character decides: with widths of 6, x = 2 gives 0 and x = 3 gives 1. An
        // x left of the text gives 0, one past the end the text's length.
        if (x < pen + w / 2) return i;
        pen += w;
    }
    return text.size();
}

bool editCaretKeys(Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    size_t n = w.text.size();
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
        if (msg == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) return false;
        if (GetFocus() != w.handle) return false;
        // The text starts 3 pixels in (see the screen's edit boxes).
        size_t at = caretAt(uiFont(), w.text, short(LOWORD(lParam)) - 3);
        // selStart is the fixed end of the selection and selEnd the caret. Shift leaves selStart
        // alone, so the selection grows from where it began.
        if (msg == WM_LBUTTONDOWN && !(wParam & MK_SHIFT)) w.selStart = at;
        w.selEnd = at;
        return true;
    }
    case WM_LBUTTONDBLCLK:
        w.selStart = 0, w.selEnd = n;
        return true;
    case WM_KEYDOWN: {
        bool shift = GetKeyState(VK_SHIFT) < 0;
        size_t caret = std::min(w.selEnd, n);
        if (wParam == WPARAM(VK_LEFT))
            caret = caret > 0 ? caret - 1 : 0;
        else if (wParam == WPARAM(VK_RIGHT))
            caret = std::min(caret + 1, n);
        else if (wParam == WPARAM(VK_HOME))
            caret = 0;
        else if (wParam == WPARAM(VK_END))
            caret = n;
        else if (wParam == WPARAM('A') && GetKeyState(VK_CONTROL) < 0) {
            w.selStart = 0, w.selEnd = n;
            return true;
        } else
            return false;
        // Without Shift, Left and Right first collapse a selection to its near side: with 2 to 6
        // selected, Left goes to 2 and Right to 6, not to 5 or 7.
        if (!shift && w.selStart != w.selEnd &&
            (wParam == WPARAM(VK_LEFT) || wParam == WPARAM(VK_RIGHT)))
            caret = wParam == WPARAM(VK_LEFT) ? std::min(w.selStart, w.selEnd)
                                              : std::max(w.selStart, w.selEnd);
        w.selEnd = caret;
        if (!shift) w.selStart = caret;
        return true;
    }
    default:
        return false;
    }
}

std::string stripMnemonic(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            // The second '&' is skipped, so it can't start a mnemonic of its own: "&&&x" gives
            // "&x". A single '&' at the end just disappears.
            if (i + 1 < s.size() && s[i + 1] == '&') r += '&', ++i;
            continue;
        }
        r += s[i];
    }
    return r;
}

} // namespace hostui
