/*
 * Shows and removes a utility's rollup page, keeping its state in variables reached through slots,
 * and builds a custom button item and a cursor drawn as text rows.
 */
#include "foundation/utility.h"

#include "foundation/uihelpers.h"
#include "host/custctrl.h"
#include "host/interface.h"

namespace foundation {

// The interface and utility are stored before the page is added, so proc can read them if it runs
// during creation; the rollup slot is filled only afterwards. A zero titleId gives an empty title.
void RollupUtility::BeginEditParams(Interface* ip, IUtil* iu) {
    *slots.ip = ip;
    *slots.iu = iu;
    *slots.rollup = ip->AddRollupPage(*slots.hInstance, MAKEINTRESOURCE(dialogId), proc,
                                      titleId ? GetResString(titleId) : "");
}

// Clears the slots only after deletion, so proc can still use them while the page closes. A null
// rollup skips the deletion.
void RollupUtility::EndEditParams(Interface* ip, IUtil*) {
    if (*slots.rollup) ip->DeleteRollupPage(*slots.rollup);
    *slots.rollup = nullptr;
    *slots.ip = nullptr;
    *slots.iu = nullptr;
}

// InitCustomControls must have run before a dialog holding this item opens.
DialogItem customButton(const std::string& text, int id, int x, int y, int cx, int cy) {
    return rc::control(text, id, CUSTBUTTONWINDOWCLASS, WS_TABSTOP, x, y, cx, cy);
}

CursorResource linkCursorResource(int id) {
    return CursorResource{id,
                          3,
                          0,
                          {
                              "...XX",
                              "..XooX",
                              "..XooX",
                              "..XooX",
                              "..XooXXX",
                              "..XooXooXXX",
                              "..XooXooXooXX",
                              "XXXooXooXooXoX",
                              "XooXoooooooooX",
                              "XooXoooooooooX",
                              ".XoooooooooooX",
                              "..XooooooooooX",
                              "..XoooooooooX",
                              "...XoooooooX",
                              "...XoooooooX",
                              "...XXXXXXXXX",
                          }};
}

} // namespace foundation
