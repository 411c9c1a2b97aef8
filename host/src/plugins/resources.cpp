// The per-library resource registry and the string loader.
#include "host/resources.h"

#include "host/commctrl.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Keeps a registry of resources, keyed first by module handle and then by numeric id within one
// map per kind. RegisterResources fills it by copying from the caller's tables, and the Find
// functions hand out pointers to those stored copies, giving null when either the module or the id
// is unknown. LoadStringA sits on top of the string lookup and copies text into a caller's buffer.
// The rc builders are separate: they touch no registry state and only assemble DialogItem values.
struct Library {
    std::map<UINT, std::string> strings;
    std::map<int, DialogResource> dialogs;
    std::map<int, MenuResource> menus;
    std::map<int, CursorResource> cursors;
    std::map<int, BitmapResource> bitmaps;
    std::map<int, AcceleratorResource> accelerators;
};

// Built on first call, so registration that runs during static initialisation still finds a
// constructed map.
std::map<HINSTANCE, Library>& libraries() {
    static std::map<HINSTANCE, Library> l;
    return l;
}

// The result points into the map's own node. Later insertions leave it valid, but erasing the
// library ends its life.
template <class T, class K> const T* lookup(const std::map<K, T>& m, K key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

const Library* library(HINSTANCE hinst) {
    auto it = libraries().find(hinst);
    return it == libraries().end() ? nullptr : &it->second;
}

} // namespace

// The first call for a handle creates its entry, even when the tables are empty. Later calls
// merge: a repeated id replaces the stored value in place and other ids stay.
void RegisterResources(HINSTANCE hinst, const ResourceTables& t) {
    Library& lib = libraries()[hinst];
    for (auto& s : t.strings) lib.strings[s.id] = s.text;
    for (auto& d : t.dialogs) lib.dialogs[d.id] = d;
    for (auto& m : t.menus) lib.menus[m.id] = m;
    for (auto& c : t.cursors) lib.cursors[c.id] = c;
    for (auto& b : t.bitmaps) {
        // Negative sizes are clamped before the cast to size_t, where -4 would turn into an
        // enormous count. The resize also trims: a 2 by 2 bitmap given 6 pixels keeps the first 4.
        BitmapResource copy = b;
        copy.width = std::max(copy.width, 0);
        copy.height = std::max(copy.height, 0);
        // A short pixel table is padded with black rather than read past its end.
        copy.pixels.resize(size_t(copy.width) * size_t(copy.height), 0);
        lib.bitmaps[b.id] = std::move(copy);
    }
    for (auto& a : t.accelerators) lib.accelerators[a.id] = a;
}

// Every pointer obtained from the Find functions for this module dangles afterwards. An unknown
// handle is a no-op.
void UnregisterResources(HINSTANCE hinst) {
    libraries().erase(hinst);
}

const std::string* FindStringResource(HINSTANCE hinst, UINT id) {
    const Library* l = library(hinst);
    return l ? lookup(l->strings, id) : nullptr;
}
const DialogResource* FindDialogResource(HINSTANCE hinst, int id) {
    const Library* l = library(hinst);
    return l ? lookup(l->dialogs, id) : nullptr;
}
const MenuResource* FindMenuResource(HINSTANCE hinst, int id) {
    const Library* l = library(hinst);
    return l ? lookup(l->menus, id) : nullptr;
}
const CursorResource* FindCursorResource(HINSTANCE hinst, int id) {
    const Library* l = library(hinst);
    return l ? lookup(l->cursors, id) : nullptr;
}
const BitmapResource* FindBitmapResource(HINSTANCE hinst, int id) {
    const Library* l = library(hinst);
    return l ? lookup(l->bitmaps, id) : nullptr;
}
const AcceleratorResource* FindAcceleratorResource(HINSTANCE hinst, int id) {
    const Library* l = library(hinst);
    return l ? lookup(l->accelerators, id) : nullptr;
}

// Returns the characters copied, without the terminator. "Hello" with maxCount 4 gives n = min(5,
// 3) = 3, so the buffer holds "Hel" and the result is 3. An empty string and a missing one both
// return 0.
int LoadStringA(HINSTANCE hinst, UINT id, LPSTR buf, int maxCount) {
    if (!buf || maxCount <= 0) return 0;
    // Terminated before the lookup, so a missing id leaves empty text rather than the buffer's old
    // contents.
    buf[0] = 0;
    const std::string* s = FindStringResource(hinst, id);
    if (!s) return 0;
    size_t n = std::min(s->size(), size_t(maxCount - 1));
    std::memcpy(buf, s->data(), n);
    buf[n] = 0;
    return int(n);
}

namespace rc {

static DialogItem item(const std::string& cls, const std::string& text, int id, int x, int y,
                       int cx, int cy, DWORD style) {
    return DialogItem{cls, text, id, x, y, cx, cy, style | WS_VISIBLE | WS_CHILD, 0};
}

// Caller styles are ORed in, so they can add bits but not remove the defaults.
DialogItem pushButton(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_BUTTONA, text, id, x, y, cx, cy, BS_PUSHBUTTON | WS_TABSTOP | style);
}
DialogItem defPushButton(const std::string& text, int id, int x, int y, int cx, int cy,
                         DWORD style) {
    return item(WC_BUTTONA, text, id, x, y, cx, cy, BS_DEFPUSHBUTTON | WS_TABSTOP | style);
}
DialogItem checkBox(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_BUTTONA, text, id, x, y, cx, cy, BS_AUTOCHECKBOX | WS_TABSTOP | style);
}
// Unlike the other buttons, this adds no WS_TABSTOP; the caller passes it, and WS_GROUP, where a
// radio group starts.
DialogItem radioButton(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_BUTTONA, text, id, x, y, cx, cy, BS_AUTORADIOBUTTON | style);
}
DialogItem groupBox(const std::string& text, int id, int x, int y, int cx, int cy) {
    return item(WC_BUTTONA, text, id, x, y, cx, cy, BS_GROUPBOX);
}
// WS_GROUP on a label also ends any radio group listed before it.
DialogItem lText(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_STATICA, text, id, x, y, cx, cy, SS_LEFT | WS_GROUP | style);
}
DialogItem rText(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_STATICA, text, id, x, y, cx, cy, SS_RIGHT | WS_GROUP | style);
}
DialogItem cText(const std::string& text, int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_STATICA, text, id, x, y, cx, cy, SS_CENTER | WS_GROUP | style);
}
DialogItem editText(int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_EDITA, "", id, x, y, cx, cy,
                ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | style);
}
DialogItem comboBox(int id, int x, int y, int cx, int cy, DWORD style) {
    return item(WC_COMBOBOXA, "", id, x, y, cx, cy, style | WS_TABSTOP);
}
// The image id travels in the text field: 12 becomes "#12".
DialogItem bitmap(int imageId, int id, int x, int y, int cx, int cy) {
    return item(WC_STATICA, "#" + std::to_string(imageId), id, x, y, cx, cy, SS_BITMAP);
}
DialogItem control(const std::string& text, int id, const std::string& className, DWORD style,
                   int x, int y, int cx, int cy, DWORD exStyle) {
    DialogItem d = item(className, text, id, x, y, cx, cy, style);
    d.exStyle = exStyle;
    return d;
}

} // namespace rc
