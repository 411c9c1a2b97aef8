// The panel's remaining commands and the property codes, each through the loaded plug-in.
#include "fixture.h"

namespace skintest {
namespace {} // namespace
} // namespace skintest
