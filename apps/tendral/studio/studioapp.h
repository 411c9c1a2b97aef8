// Inside the studio: its state, its commands and its viewport window, shared by studio.cpp (the
// commands, files, undo and the frame), viewwindow.cpp (the viewport) and frontend.cpp (SDL).
#pragma once

#include "sceneview.h"
#include "studio.h"

#include "host/interactiveuser.h"
#include "host/max.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tendral::studio {

enum MenuId : UINT {
    ID_OPEN = 100,
    ID_IMPORT,
    ID_SAVE,
    ID_SAVE_AS,
    ID_EXIT,
    ID_NEW,
    ID_UNDO,
    ID_REDO,
    ID_DELETE,
    ID_SELECT_BY_NAME,
    ID_CREATE_BOX,
    ID_SKIN,
    ID_BLEND,
    ID_SKELETON,
    ID_STILLMESH,
    ID_VIEW_PERSP,
    ID_VIEW_FRONT,
    ID_VIEW_SIDE,
    ID_VIEW_TOP,
    ID_FRAME_ALL,
    ID_FRAME_SELECTION,
    ID_PREV_FRAME,
    ID_NEXT_FRAME,
    ID_KEYS,
};

// The scene as it was before a change, in its saved form.
struct Snapshot {
    std::string name; // what the person did, e.g. "Set Weight"
    std::vector<uint8_t> bytes;
};

// The viewport window: the scene drawn into an off-screen bitmap through the camera.
struct ViewWindow {
    ViewCamera camera;
    SceneView view;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    int width = 0, height = 0;
    enum class Nav { NONE, PAN, ORBIT, ZOOM } nav = Nav::NONE;
    POINT navFrom{0, 0};
    WNDPROC proc = nullptr; // the host's viewport window under it
};

struct Studio {
    std::vector<uint32_t> pixels;
    int width = 1280, height = 800;
    bool quit = false;
    bool closeAsked = false; // the desktop window's close button
    bool dirty = true;
    std::function<bool(int)> input; // the person's next input, waiting up to the ms given
    ScreenShow show;                // the composed screen to the desktop window
    unsigned shownGeneration = ~0u;

    HWND main = nullptr, viewport = nullptr;
    WNDPROC mainProc = nullptr; // the host's main window under the studio's commands
    ViewWindow view;

    std::string scenePath, sceneName; // sceneName: the title's name of an unsaved scene
    std::unique_ptr<InteractiveUser> user;

    std::vector<Snapshot> undo, redo;
    std::vector<uint8_t> current; // the scene's saved form now
    std::vector<uint8_t> saved;   // ... as it was last opened or saved (the title's mark)
    unsigned actsSeen = 0;
    std::string actName; // what the person's latest act was on
};

Studio& S();
Interface& ip();
// Runs a command of the menu bar, the keys or the view menu; false for one that is not the
// studio's.
bool command(UINT id);

// The viewport window's procedure, over the host's.
LRESULT CALLBACK viewportWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The client size of the viewport window.
SIZE viewSize();

} // namespace tendral::studio
