// The influence viewer's menu bar and the accelerator table of the "Bones" rollup.
#include "skinres/resource.h"
#include "skinres/resources.h"

namespace skinres {

std::vector<MenuResource> skinMenus() {
    MenuResource viewer{IDR_VIEWER_MENU, {}};
    viewer.items = {
        {"&Select",
         0,
         0,
         {{"&All", ID_VIEWER_SELECT_ALL, 0, {}},
          {"&None", ID_VIEWER_SELECT_NONE, 0, {}},
          {"&Invert", ID_VIEWER_SELECT_INVERT, 0, {}},
          {"&List", ID_VIEWER_SELECT_LIST, 0, {}}}},
        {"&Visualize",
         0,
         0,
         {{"&All", ID_VIEWER_VISUALIZE_ALL, 0, {}}, {"&One", ID_VIEWER_VISUALIZE_ONE, 0, {}}}},
        {"E&xit", ID_VIEWER_EXIT, 0, {}},
    };
    return {viewer};
}

std::vector<AcceleratorResource> skinAccelerators() {
    // The plain V key (no Shift, Ctrl or Alt) opens the influence viewer.
    return {{IDR_ACCELERATORS, {{FVIRTKEY, WORD('V'), WORD(IDC_VISUALIZE_VIEWER)}}}};
}

} // namespace skinres
