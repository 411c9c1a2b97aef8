// The nine cursors of the skin plug-in, 32 x 32, drawn as character art ('X' black, 'o' white,
// '.' transparent) and composed from a few glyphs: the pointing hand (finger tip on the top
// row), the bone beside it, the letters U and V on its palm, the hourglasses and the disk.
#include "skinres/resource.h"
#include "skinres/resources.h"

namespace skinres {

namespace {

using Glyph = std::vector<std::string>;

const Glyph HAND = {
    "...XX...........", "..XooX..........", "..XooX..........", "..XooX..........",
    "..XooX..........", "..XooXXX........", "..XooXooXXX.....", "..XooXooXooXX...",
    "XXXooXooXooXoX..", "XooXoooooooXooX.", "XoooXoooooooooX.", ".XooXoooooooooX.",
    "..XooooooooooX..", "..XooooooooooX..", "...XooooooooX...", "...XooooooooX...",
    "....XooooooX....", "....XXXXXXXX....",
};

const Glyph BONE = {
    ".XX.XX.", "XooXooX", "XoooooX", ".XoooX.", "..XoX..", "..XoX..", "..XoX..",
    "..XoX..", "..XoX..", "..XoX..", ".XoooX.", "XoooooX", "XooXooX", ".XX.XX.",
};

const Glyph LETTER_U = {
    "XX..XX", "XX..XX", "XX..XX", "XX..XX", "XXXXXX", ".XXXX.",
};

const Glyph LETTER_V = {
    "XX..XX", "XX..XX", "XX..XX", ".XXXX.", ".XXXX.", "..XX..",
};

const Glyph HOURGLASS = {
    "XXXXXXXXXXXXXXX", "XoooooooooooooX", ".XXXXXXXXXXXXX.", ".XoooooooooooX.", ".XoXXXXXXXXXoX.",
    "..XoXXXXXXXoX..", "...XoXXXXXoX...", "....XoXXXoX....", ".....XoXoX.....", "......XoX......",
    ".....XoooX.....", "....XoooooX....", "...XoooXoooX...", "..XoooXXXoooX..", ".XoooXXXXXoooX.",
    ".XoooooooooooX.", ".XXXXXXXXXXXXX.", "XoooooooooooooX", "XXXXXXXXXXXXXXX",
};

const Glyph SMALL_HOURGLASS = {
    "XXXXXXXXXXXXX", "XoooooooooooX", ".XoooooooooX.", "..XoXXXXXoX..", "...XoXXXoX...",
    "....XoXoX....", ".....XoX.....", "....XoooX....", "...XoooooX...", "..XoooXoooX..",
    ".XoooXXXoooX.", "XoooooooooooX", "XXXXXXXXXXXXX",
};

const Glyph DISK = {
    "XXXXXXXXXXX.", "XoXooooXoXoX", "XoXooooXoXoX", "XoXooooXXXoX", "XoXXXXXXXXoX", "XooooooooooX",
    "XoXXXXXXXXoX", "XoXooooooXoX", "XoXooooooXoX", "XoXooooooXoX", "XoXooooooXoX", "XXXXXXXXXXXX",
};

constexpr int SIZE = 32;
// The hand glyph's finger tip is at column 3 of its top row.
constexpr int HAND_TIP_X = 3;

Glyph blank() {
    return Glyph(SIZE, std::string(SIZE, '.'));
}

void put(Glyph& canvas, const Glyph& g, int x, int y) {
    for (int r = 0; r < int(g.size()); ++r)
        for (int k = 0; k < int(g[r].size()); ++k)
            if (g[r][k] != '.' && y + r >= 0 && y + r < SIZE && x + k >= 0 && x + k < SIZE)
                canvas[y + r][x + k] = g[r][k];
}

// The hand with its finger tip at (tipX, 0), an optional letter on the palm and the bone to
// its right.
CursorResource handCursor(int id, int tipX, const Glyph* letter, bool bone) {
    Glyph c = blank();
    int x = tipX - HAND_TIP_X;
    put(c, HAND, x, 0);
    if (letter) put(c, *letter, x + 6, 10);
    if (bone) put(c, BONE, x + 17, 12);
    return CursorResource{id, tipX, 0, c};
}

} // namespace

std::vector<CursorResource> skinCursors() {
    Glyph wait = blank();
    put(wait, HOURGLASS, 9, 7);
    Glyph diskWait = blank();
    put(diskWait, SMALL_HOURGLASS, 0, 5);
    put(diskWait, DISK, 14, 17);
    return {
        handCursor(IDCUR_PICK_OVER_BONE, 11, nullptr, true),
        handCursor(IDCUR_PICK, 3, nullptr, true),
        CursorResource{IDCUR_WAIT, 16, 16, wait},
        handCursor(IDCUR_UNLINKED, 3, &LETTER_U, true),
        handCursor(IDCUR_UNLINKED_OVER_BONE, 11, &LETTER_U, true),
        handCursor(IDCUR_VIEW_OVER_BONE, 11, &LETTER_V, true),
        handCursor(IDCUR_VIEW, 3, &LETTER_V, true),
        CursorResource{IDCUR_DISK_WAIT, 6, 11, diskWait},
        handCursor(IDCUR_LINK, 3, nullptr, false),
    };
}

} // namespace skinres
