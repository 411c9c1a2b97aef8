// The studio's front end: one desktop window (SDL2) that shows the host's composed screen and
// brings the person's mouse and keys to the host as its real input.
#include "pluginfolder.h"
#include "studio.h"

#include "host/max.h"
#include "host/plugins.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace tendral {

namespace {

// The desktop window and what draws into it.
struct Desktop {
    // Null until runStudio fills them in after openStudio returns; handle and sdlShow both read
    // them through D().
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Read once, when D() builds its static on the first call; changing the variable later has no
    // effect. Any value, even an empty one, turns the key log on.
    bool logKeys = std::getenv("TENDRAL_STUDIO_LOG") != nullptr;
};

Desktop& D() {
    static Desktop d;
    return d;
}

// ---- Keys ----------------------------------------------------------------------------------

int virtualKey(SDL_Keycode k) {
    // SDL's codes for letters are the lower-case characters, while the host's virtual keys use the
    // upper-case ones: SDLK_c is two past SDLK_a and gives 'A' + 2, which is 'C'. Function keys
    // count up from 0x70 in the same way, so F5 gives 0x74.
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + int(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + int(k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + int(k - SDLK_F1);
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        // The main row's minus and period share the keypad's virtual keys. The typed character
        // itself travels separately, through SDL_TEXTINPUT.
        return VK_SUBTRACT;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    default:
        // Zero means the key has no counterpart here, and handle then sends no key event.
        return 0;
    }
}

int mouseButton(Uint8 b) {
    // Any button other than right and middle is passed on as the left one.
    return b == SDL_BUTTON_RIGHT ? VK_RBUTTON : b == SDL_BUTTON_MIDDLE ? VK_MBUTTON : VK_LBUTTON;
}

void sdlShow(const uint32_t* pixels, int width, int) {
    Desktop& s = D();
    // The pitch is in bytes, four for each pixel, so a row of 640 pixels takes 2560. The null
    // rectangle updates the whole texture, so the frame must have the size the texture was created
    // with.
    SDL_UpdateTexture(s.texture, nullptr, pixels, width * 4);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    std::string title = HostWindowText(GetCOREInterface()->GetMAXHWnd());
    // The title follows the host's main window and is set only when it differs, not on every
    // frame.
    if (title != SDL_GetWindowTitle(s.window)) SDL_SetWindowTitle(s.window, title.c_str());
}

void handle(const SDL_Event& e) {
    Desktop& s = D();
    switch (e.type) {
    case SDL_QUIT:
        studio::closeAsked();
        break;
    case SDL_WINDOWEVENT:
        studio::redrawStudio();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // The new size is held to at least 320 x 240, and the texture and the studio both take
            // this clamped size. They must stay equal, because sdlShow copies a whole studio frame
            // into the texture.
            int width = std::max(320, e.window.data1), height = std::max(240, e.window.data2);
            // A texture's size is fixed at creation, so a resize replaces it; the old one is
            // released first.
            if (s.texture) SDL_DestroyTexture(s.texture);
            s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, width, height);
            studio::resizeStudio(width, height);
        }
        break;
    case SDL_MOUSEMOTION:
        HostInputMouseMove(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // SDL counts clicks in a row, and every second press is reported as a double click:
        // presses 2 and 4 are, 1 and 3 are not. Releases never are.
        HostInputMouseButton(
            e.button.x, e.button.y, mouseButton(e.button.button), e.type == SDL_MOUSEBUTTONDOWN,
            e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks >= 2 && e.button.clicks % 2 == 0);
        break;
    case SDL_MOUSEWHEEL: {
        // The wheel's target is wherever the pointer is now, so the position is read from SDL's
        // mouse state. Each notch becomes one WHEEL_DELTA: two notches up send 2 * WHEEL_DELTA.
        int x, y;
        SDL_GetMouseState(&x, &y);
        HostInputWheel(x, y, e.wheel.y * WHEEL_DELTA);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (s.logKeys)
            std::fprintf(stderr, "key %s %s\n", SDL_GetKeyName(e.key.keysym.sym),
                         e.type == SDL_KEYDOWN ? "down" : "up");
        if (int vk = virtualKey(e.key.keysym.sym)) HostInputKey(vk, e.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        // The text is UTF-8 and only its ASCII bytes are passed on. Both bytes of an accented
        // letter such as é are above 127, so it sends nothing, while the plain letters around it
        // still arrive.
        for (const char* c = e.text.text; *c; ++c)
            if (static_cast<unsigned char>(*c) < 128) HostInputChar(*c);
        break;
    default:
        break;
    }
}

// Sleeps until the next event when nothing is due (waitMs < 0), at most waitMs otherwise.
bool sdlInput(int waitMs) {
    // With waitMs at 0 there is no wait and only the queue is drained. After a wait, the event
    // that ended it is handled first and then all others already queued, so one call catches up
    // with the input.
    SDL_Event e;
    if (waitMs != 0 && (waitMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, waitMs)))
        handle(e);
    while (SDL_PollEvent(&e)) handle(e);
    return true;
}
} // namespace

// Returns 1 with one line on stderr when no window can be opened or the file fails to open, and 0
// once the frame loop has ended.
int runStudio(const studio::StudioStart& start) {
    // Without a display server there is nothing to try (and the window system's libraries would
    // add their own lines).
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "tendral studio: no display to open a window on (set DISPLAY or "
                             "WAYLAND_DISPLAY)\n");
        return 1;
    }
    // With only an X display, X it is (no Wayland probing, which would talk on stderr).
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // A signal ends the program; only the window's close button asks about unsaved changes.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tendral studio: no display to open a window on (%s)\n",
                     SDL_GetError());
        return 1;
    }
    // From here on every return shuts SDL down. Being declared before the loader and reset, this
    // object is destroyed after them.
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdlQuit;
    // Drivers that draw nowhere a person sees are no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "evdev") == 0) {
        std::fprintf(stderr, "tendral studio: no display to open a window on (set DISPLAY or "
                             "WAYLAND_DISPLAY)\n");
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Tendral studio", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         start.width, start.height, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "tendral studio: cannot open a window (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    // The software renderer is preferred; if it cannot be made, SDL picks a driver itself.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    // Needed for the SDL_TEXTINPUT events from which handle takes typed characters.
    SDL_StartTextInput();

    PluginLoader loader;
    // Locals are destroyed in reverse order: the studio closes first, then the window manager is
    // reset, and only then does the loader go, followed by SDL. Keep this declared after loader.
    struct Reset {
        ~Reset() {
            studio::closeStudio();
            HostResetWindowManager();
        }
    } reset;
    std::vector<std::string> messages;
    // Plug-ins are loaded before the studio opens its file. Whatever the loader reports is printed
    // as a warning and does not stop the start.
    loader.LoadFolder(pluginFolder(), messages);
    for (auto& m : messages) std::fprintf(stderr, "tendral studio: warning: %s\n", m.c_str());

    std::string error;
    bool opened = studio::openStudio(start, sdlInput, sdlShow, error);
    Desktop& s = D();
    s.window = window, s.renderer = renderer;
    s.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  start.width, start.height);
    if (!opened) {
        std::fprintf(stderr, "tendral studio: cannot open '%s': %s\n", start.file.c_str(),
                     error.c_str());
        return 1;
    }
    std::fprintf(stderr, "tendral studio: ready\n");
    // The body is empty because studioFrame does the work of a frame itself; its first false ends
    // the program.
    while (studio::studioFrame()) {
    }
    // Released in the reverse order of creation, before sdlQuit shuts SDL down.
    SDL_DestroyTexture(s.texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return 0;
}

} // namespace tendral
