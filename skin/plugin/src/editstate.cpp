// What the open command panel edits.
#include "skinplugin/editstate.h"

SkinEditState skinEdit;
