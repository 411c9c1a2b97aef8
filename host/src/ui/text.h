// Text for the host's windows: DejaVu Sans through FreeType, glyphs cached per size and weight.
// Strings are bytes read as Latin-1. Without the font file nothing is drawn and widths are
// estimated, so headless runs behave alike on any machine.
#pragma once

#include "host/win.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostui {

struct FontSpec {
    int pixelHeight = 10; // the em size in pixels
    bool bold = false;
    bool operator<(const FontSpec& o) const {
        return pixelHeight != o.pixelHeight ? pixelHeight < o.pixelHeight : bold < o.bold;
    }
};

// The font the windows' own texts use.
inline FontSpec uiFont() {
    return FontSpec{};
}

struct FontMetrics {
    int ascent = 9;  // baseline below the line's top
    int height = 13; // line height
};

FontMetrics fontMetrics(const FontSpec& font);
int textWidth(const FontSpec& font, const char* s, size_t n);
inline int textWidth(const FontSpec& font, const std::string& s) {
    return textWidth(font, s.data(), s.size());
}
// Whether the font file was found (tests of pixels skip without it).
bool fontAvailable();

// Where text and the window manager's own drawing go: 0x00RRGGBB pixels, rows top-down.
struct Canvas {
    uint32_t* px = nullptr;
    int width = 0, height = 0, stride = 0;
    RECT clip{}; // inside 0..width, 0..height
    void fill(RECT r, uint32_t rgb) const;
    void hline(int x0, int x1, int y, uint32_t rgb) const; // x1 excluded
    void vline(int x, int y0, int y1, uint32_t rgb) const; // y1 excluded
    void pixel(int x, int y, uint32_t rgb) const;
    // A line of text whose box has its top-left corner at (x, y).
    void text(int x, int y, const FontSpec& font, const char* s, size_t n, uint32_t rgb) const;
    void text(int x, int y, const FontSpec& font, const std::string& s, uint32_t rgb) const {
        text(x, y, font, s.data(), s.size(), rgb);
    }
};

// Lines of text: split at line feeds (a CR before one is dropped) and, with wordBreak, at the
// spaces where a line would grow wider than width.
std::vector<std::string> wrapText(const FontSpec& font, const std::string& text, int width,
                                  bool wordBreak);

// The character boundary nearest to x pixels into a line of text.
size_t caretAt(const FontSpec& font, const std::string& text, int x);
// The person's caret and selection in an edit: a click places the caret (Shift extends the
// selection), a drag selects, a double click selects everything; Left, Right, Home and End
// move the caret (Shift selects), Ctrl+A selects everything. False for other messages.
struct Window;
bool editCaretKeys(Window& w, UINT msg, WPARAM wParam, LPARAM lParam);

// The '&' of a mnemonic removed ("&&" gives one '&').
std::string stripMnemonic(const std::string& s);

} // namespace hostui
