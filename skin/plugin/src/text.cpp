// String-table texts and message boxes of the plug-in.
#include "skinplugin/text.h"

#include "foundation/uihelpers.h"
#include "host/resources.h"
#include "skinplugin/plugin.h"

#include <cstdarg>
#include <cstdio>

namespace skinplugin {

using namespace foundation;

// An ID missing from the table gives an empty text, never null, so callers can format it directly.
const char* skinText(UINT id) {
    const std::string* s = FindStringResource(GetModuleInstance(), id);
    return s ? s->c_str() : "";
}

int skinMessage(UINT style, UINT id, ...) {
    char text[2048];
    va_list args;
    va_start(args, id);
    int n = std::vsnprintf(text, sizeof text, skinText(id), args);
    va_end(args);
    if (n < 0) return 0;
    // Passed through "%s" so that a percent sign in the finished text is not formatted again.
    return ShowMessage(skinHost.mainWindow, style, "%s", text);
}

} // namespace skinplugin
