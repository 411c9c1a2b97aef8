// `tendral studio`: the host on a real screen. One desktop window (SDL2, frontend.cpp) shows the
// host's main window (host/mainwindow.h: the time slider, the prompt line, the command panel
// and its tabs) with the studio's menu bar, keys and commands (studio.cpp) and its viewport
// (viewwindow.cpp over sceneview.cpp); the host's own window manager and GDI draw everything
// inside it, and the person's mouse and keys reach the windows as desktop messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tendral {

namespace studio {

// The studio's windows, scene and person without the desktop window, as the tests drive them
// in process (the plug-ins loaded by the caller).
struct StudioStart {
    bool demo = false; // the demo scene
    std::string file;  // else an asset or a saved scene to open; empty: an empty scene
    int width = 1280, height = 800;
};
// Puts the composed screen (width x height pixels, 0x00RRGGBB) on the desktop.
using ScreenShow = std::function<void(const uint32_t* pixels, int width, int height)>;
// input brings the person's next input (HostInput... calls), waiting at most the milliseconds
// it is given (-1: until there is some); false when the person closes the program. show puts
// the composed screen on the desktop (none: the screen is not composed). false, with the
// reason, when the file cannot be opened.
bool openStudio(const StudioStart& start, std::function<bool(int)> input, ScreenShow show,
                std::string& error);
// One round of the studio: input, time, painting; false once the person has left it.
bool studioFrame();
void closeStudio();
// Whether the scene has changes that were not saved.
bool studioModified();
// What the desktop window tells: its new size, that it must be shown again, that the person
// closes it (the studio asks about unsaved changes).
void resizeStudio(int width, int height);
void redrawStudio();
void closeAsked();

} // namespace studio

// Opens the desktop window and runs the studio in it until the person leaves; the exit status
// (1, with a line on standard error, when there is no display or the file cannot be opened).
int runStudio(const studio::StudioStart& start);

} // namespace tendral
