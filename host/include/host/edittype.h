// How a spinner's linked edit reads and shows its number: named by the spinner control
// (host/custctrl.h) and by the parameter maps (host/interfaceui.h).
#pragma once

enum EditSpinnerType {
    EDITTYPE_INT = 1,
    EDITTYPE_FLOAT = 2,
    EDITTYPE_UNIVERSE = 3,
    EDITTYPE_POS_INT = 4,
    EDITTYPE_POS_FLOAT = 5,
    EDITTYPE_POS_UNIVERSE = 6,
    EDITTYPE_TIME = 7,
};
