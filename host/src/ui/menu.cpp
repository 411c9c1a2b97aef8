// Menus: menu bars and popup menus, menus from resources, and popup tracking through the
// current HostUser.
#include "host/resources.h"
#include "wm.h"

#include <cstring>

namespace hostui {

// Keeps menus in one process-wide table from handle value to owned Menu and answers the menu calls
// from it. A submenu is linked by its handle, not by pointer, so walks down a tree go back through
// menuOf at each level. Calls that name an item by command or position share findItem, and
// resource menus are built with the same AppendMenuA that callers use. TrackPopupMenu copies the
// tree into plain entries, lets the current HostUser choose, and checks the answer before it
// reports a command.
static std::map<uintptr_t, std::unique_ptr<Menu>>& menus() {
    static std::map<uintptr_t, std::unique_ptr<Menu>> m;
    return m;
}

// Gives nullptr for a null, unknown or destroyed handle. The Menu sits behind a unique_ptr, so the
// pointer survives new menus being added and dies only when this menu is destroyed.
Menu* menuOf(HMENU menu) {
    auto it = menus().find(reinterpret_cast<uintptr_t>(menu));
    return it == menus().end() ? nullptr : it->second.get();
}

static HMENU newMenu(bool popup) {
    uintptr_t h = newHandle();
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    menus()[h] = std::move(m);
    return reinterpret_cast<HMENU>(h);
}

void destroyMenuTree(HMENU menu) {
    Menu* m = menuOf(menu);
    if (!m) return;
    // The items are moved out first because the erase below frees the Menu that holds them. With
    // the entry gone before the recursion, a submenu met a second time is simply not found.
    std::vector<MenuItem> items = std::move(m->items);
    menus().erase(reinterpret_cast<uintptr_t>(menu));
    for (auto& it : items)
        if (it.sub) destroyMenuTree(it.sub);
}

// Copies the tree by value, so the result stays usable if the menu changes later. An unknown
// handle gives an empty list.
std::vector<MenuEntry> menuEntries(HMENU menu) {
    std::vector<MenuEntry> out;
    Menu* m = menuOf(menu);
    if (!m) return out;
    for (auto& it : m->items) {
        MenuEntry e;
        e.text = it.text;
        // An entry that opens a submenu has no command of its own. It gets 0, the same value that
        // TrackPopupMenu reads as nothing chosen.
        e.id = it.sub ? 0 : UINT(it.id);
        e.flags = it.flags;
        if (it.sub) e.items = menuEntries(it.sub);
        out.push_back(std::move(e));
    }
    return out;
}

// The item at a position or with a command (searched through submenus), and its menu.
static MenuItem* findItem(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr,
                          size_t* index = nullptr) {
    Menu* m = menuOf(menu);
    if (!m) return nullptr;
    // A position counts only within this menu, while a command is searched depth first and the
    // first match wins. The returned pointer leads into the items vector, so an insert or erase
    // there makes it invalid.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = item;
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        // Submenu entries and separators never match a command, whatever number is asked for.
        if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
        if (it.sub)
            if (MenuItem* found = findItem(it.sub, item, flags, owner, index)) return found;
    }
    return nullptr;
}

static MenuItem makeItem(UINT flags, UINT_PTR idNewItem, LPCSTR text) {
    MenuItem it;
    // MF_BYPOSITION and its like steer a call and do not describe the item, so they are not stored
    // with it. MF_POPUP stays, and GetMenuState reports it.
    it.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
    // idNewItem has two meanings: a submenu handle with MF_POPUP, otherwise the command.
    if (flags & MF_POPUP)
        it.sub = reinterpret_cast<HMENU>(idNewItem);
    else
        it.id = idNewItem;
    if (!(flags & MF_SEPARATOR) && text) it.text = text;
    return it;
}

static HMENU buildMenu(const std::vector<MenuItemResource>& items, bool popup) {
    HMENU h = newMenu(popup);
    for (const auto& r : items) {
        // Having children is what makes an entry a submenu here. The child menu is built first,
        // because AppendMenuA refuses a popup handle that is not yet in the table.
        if (!r.items.empty()) {
            HMENU sub = buildMenu(r.items, true);
            AppendMenuA(h, MF_POPUP | r.flags, reinterpret_cast<UINT_PTR>(sub), r.text.c_str());
        } else if (r.text == "-" || (r.flags & MF_SEPARATOR)) {
            AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(h, MF_STRING | r.flags, r.id, r.text.c_str());
        }
    }
    return h;
}

static bool containsEnabledCommand(const std::vector<MenuEntry>& entries, UINT id) {
    for (auto& e : entries) {
        // A greyed submenu hides its whole branch: commands below it do not count, even if they
        // are enabled themselves.
        if (!e.enabled()) continue;
        if (!e.items.empty()) {
            if (containsEnabledCommand(e.items, id)) return true;
        } else if (!e.separator() && e.id == id) {
            return true;
        }
    }
    return false;
}

} // namespace hostui

using namespace hostui;

HMENU CreateMenu() {
    return newMenu(false);
}
HMENU CreatePopupMenu() {
    return newMenu(true);
}

BOOL DestroyMenu(HMENU menu) {
    if (!menuOf(menu)) return FALSE;
    // Windows that show this menu let go of it first, so none keeps its handle after the tree is
    // gone.
    for (auto& [k, w] : wm().windows)
        if (w->menu == menu) w->menu = nullptr;
    destroyMenuTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return menuOf(menu) != nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
    Menu* m = menuOf(menu);
    if (!m) return FALSE;
    // A submenu must exist before it is linked. Once linked, it is destroyed together with this
    // menu.
    if ((flags & MF_POPUP) && !menuOf(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
    m->items.push_back(makeItem(flags, idNewItem, text));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
    Menu* m = menuOf(menu);
    if (!m) return FALSE;
    if ((flags & MF_POPUP) && !menuOf(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        // UINT(-1) means the end, and a position past the end is pulled back to it: with 3 items,
        // 7 becomes 3.
        if (position != UINT(-1)) at = std::min<size_t>(position, m->items.size());
    } else {
        Menu* owner = nullptr;
        size_t index = 0;
        // The new item goes in front of the one with that command, in whichever submenu holds it.
        // If the command is not found, the item is added at the end of the given menu.
        if (findItem(menu, position, MF_BYCOMMAND, &owner, &index)) {
            owner->items.insert(owner->items.begin() + long(index),
                                makeItem(flags, idNewItem, text));
            return TRUE;
        }
    }
    m->items.insert(m->items.begin() + long(at), makeItem(flags, idNewItem, text));
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
    MenuItem* it = findItem(menu, position, flags);
    if (!it) return FALSE;
    // When a submenu entry becomes an ordinary one, its old tree is destroyed. This must come
    // before the assignment, which overwrites the only link to it.
    if (it->sub && !(flags & MF_POPUP)) destroyMenuTree(it->sub);
    *it = makeItem(flags, idNewItem, text);
    return TRUE;
}

static BOOL removeItem(HMENU menu, UINT position, UINT flags, bool destroy) {
    Menu* owner = nullptr;
    size_t index = 0;
    MenuItem* it = findItem(menu, position, flags, &owner, &index);
    if (!it) return FALSE;
    // The handle is copied out because the erase below makes the item pointer invalid.
    HMENU sub = it->sub;
    owner->items.erase(owner->items.begin() + long(index));
    if (sub && destroy) destroyMenuTree(sub);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return removeItem(menu, position, flags, true);
}
// The submenu is only unlinked here and its handle stays valid, so the caller can attach it again
// or destroy it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return removeItem(menu, position, flags, false);
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = menuOf(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
    return m->items[size_t(position)].sub;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = menuOf(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = menuOf(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
    const MenuItem& it = m->items[size_t(position)];
    // A submenu entry answers UINT(-1), the same as a bad position.
    return it.sub ? UINT(-1) : UINT(it.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = findItem(menu, item, flags);
    if (!it) return UINT(-1);
    UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP |
                              MF_HILITE | MF_DEFAULT);
    // The number of entries goes above the low eight flag bits: an enabled submenu with 3 entries
    // gives 0x300 | MF_POPUP, which is 0x310.
    if (it->sub) state |= UINT(GetMenuItemCount(it->sub)) << 8;
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buf, int maxCount, UINT flags) {
    MenuItem* it = findItem(menu, item, flags);
    if (!it) return 0;
    // Without a buffer the call reports the full length. With maxCount 5, "Options" is cut to
    // "Opti" and 4 is returned.
    if (!buf || maxCount <= 0) return int(it->text.size());
    size_t n = std::min(it->text.size(), size_t(maxCount - 1));
    std::memcpy(buf, it->text.data(), n);
    buf[n] = 0;
    return int(n);
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    MenuItem* it = findItem(menu, item, enable);
    if (!it) return DWORD(-1);
    DWORD old = it->flags & (MF_GRAYED | MF_DISABLED);
    // The enable argument carries both the lookup mode and the new state, so only the two grey
    // bits are taken from it. MF_ENABLED is 0 and clears both.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    MenuItem* it = findItem(menu, item, check);
    if (!it) return DWORD(-1);
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    bool found = false;
    // The range holds commands or positions, depending on flags, and gaps are skipped. With 10 to
    // 12 and check 11, items 10 and 12 lose their mark and 11 gets it.
    for (UINT i = first; i <= last; ++i) {
        if (MenuItem* it = findItem(menu, i, flags)) {
            found = true;
            it->flags = (it->flags & ~MF_CHECKED) | (i == check ? MF_CHECKED : 0);
        }
    }
    return found;
}

HMENU LoadMenuA(HINSTANCE hinst, LPCSTR name) {
    // Menus are registered by number only, so a name given as a string finds nothing.
    if (!IS_INTRESOURCE(name)) return nullptr;
    const MenuResource* r = FindMenuResource(hinst, LOWORD(reinterpret_cast<ULONG_PTR>(name)));
    if (!r) return nullptr;
    return buildMenu(r->items, false);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!menuOf(menu)) return FALSE;
    // Sent before the entries are copied, so that the owner can still grey, check or add items and
    // the person sees the result.
    if (!(flags & TPM_NONOTIFY) && win(owner))
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    PopupMenuRequest request{owner, x, y, flags, menuEntries(menu)};
    UINT chosen = GetHostUser()->popupMenu(request);
    if (chosen && !containsEnabledCommand(request.entries, chosen)) {
        hostLog("popup menu: command " + std::to_string(chosen) +
                " is no enabled entry of the menu; taken as dismissed");
        chosen = 0;
    }
    // The caller gets the command as the return value here, and no WM_COMMAND follows.
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    if (!chosen) return FALSE;
    // Posted rather than sent, so this call returns before the owner handles the command.
    PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}
