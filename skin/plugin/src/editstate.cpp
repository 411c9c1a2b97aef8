// What the open command panel edits.
#include "skinplugin/editstate.h"

namespace skinplugin {

using namespace engine;

SkinEditState skinEdit;

} // namespace skinplugin
