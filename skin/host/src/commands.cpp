// The panel's commands beyond assigning bones (sub-object levels, refresh, selection, editing,
// dialogs, viewer, files) belong to the command panel's own work; until they are here, such a
// command is reported as handled and changes nothing.
#include "skinhost/panel.h"

INT_PTR dispatchEditingCommand(SkinModifier&, HWND, int, char) {
    return TRUE;
}
