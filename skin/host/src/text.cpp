// String-table texts and message boxes of the plug-in.
#include "skinhost/text.h"

#include "host/resources.h"
#include "skinhost/plugin.h"

#include <cstdarg>
#include <cstdio>
#include <string>

const char* skinText(UINT id) {
    const std::string* s = FindStringResource(skinPlugin.hInstance, id);
    return s ? s->c_str() : "";
}

int skinMessage(UINT style, UINT id, ...) {
    char text[2048];
    va_list args;
    va_start(args, id);
    int n = std::vsnprintf(text, sizeof text, skinText(id), args);
    va_end(args);
    if (n < 0) return 0;
    HWND owner = skinHost.mainWindow;
    SetForegroundWindow(owner);
    // The caption ends at the first bar; without one the caption is a single space.
    std::string all(text);
    size_t bar = all.find('|');
    std::string caption = bar == std::string::npos ? " " : all.substr(0, bar);
    std::string body = bar == std::string::npos ? all : all.substr(bar + 1);
    return MessageBoxA(owner, body.c_str(), caption.c_str(), style);
}
