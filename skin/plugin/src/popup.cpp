// Popup menus of the panel.
#include "skinplugin/popup.h"

#include "skinplugin/text.h"
#include "skinres/resource.h"

namespace skinplugin {

// Returns the 1-based position of the chosen entry, or 0 for Cancel or a dismissed menu. With
// Select, Deselect, separator, Cancel, the second entry gives 2 and Cancel's 4 becomes 0.
int popupAtMouse(HWND owner, std::initializer_list<PopupEntry> entries) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    UINT id = 0;
    for (const PopupEntry& e : entries) {
        // Separators use up a number too, so callers can count straight down their entry list.
        ++id;
        if (e.text == 0)
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenu(menu, MF_STRING | (e.enabled ? MF_ENABLED : MF_GRAYED), id,
                       skinText(e.text));
    }
    POINT p{0, 0};
    GetCursorPos(&p);
    int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON, p.x, p.y, 0,
                                owner, nullptr);
    DestroyMenu(menu);
    // The last entry of every menu is "Cancel".
    const PopupEntry* last = entries.size() ? entries.end() - 1 : nullptr;
    if (last && last->text == IDS_CANCEL && chosen == int(entries.size())) return 0;
    return chosen;
}

} // namespace skinplugin
