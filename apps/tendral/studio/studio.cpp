#include "studio.h"

#include "demoscene.h"
#include "importer.h"
#include "pluginfolder.h"
#include "sceneview.h"
#include "skinsteps.h"
#include "utilitysteps.h"

#include "blendcontract/contract.h"
#include "host/commdlg.h"
#include "host/gdi.h"
#include "host/hostuser.h"
#include "host/max.h"
#include "host/plugins.h"
#include "host/scenefile.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace tendral {

namespace {

using namespace studio;

constexpr int PANEL_WIDTH = 200;
constexpr int TABS_HEIGHT = 26;
constexpr int STACK_HEIGHT = 84;
constexpr int SLIDER_HEIGHT = 30;
constexpr int PROMPT_HEIGHT = 20;

enum MenuId : UINT {
    ID_OPEN = 100,
    ID_IMPORT,
    ID_SAVE,
    ID_SAVE_AS,
    ID_EXIT,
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
    ID_TAB_MODIFY = 200,
    ID_TAB_UTILITIES,
    ID_PLAY,
};

struct Studio {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> pixels;
    int width = 1280, height = 800;
    bool quit = false;
    bool dirty = true;

    HWND main = nullptr, viewport = nullptr, panel = nullptr, slider = nullptr, play = nullptr;
    HWND tabModify = nullptr, tabUtilities = nullptr, stack = nullptr, prompt = nullptr;
    WNDPROC mainProc = nullptr, viewportProc = nullptr;
    bool utilitiesTab = false;
    int openUtility = 0; // 1 Skeleton, 2 Stillmesh

    ViewCamera camera;
    SceneView view;
    HBITMAP viewBitmap = nullptr;
    uint32_t* viewBits = nullptr;
    int viewW = 0, viewH = 0;
    int redrawSeen = -1;

    bool playing = false;
    double playFrame = 0;
    std::chrono::steady_clock::time_point lastTick, lastPresent;

    enum class Nav { NONE, PAN, ORBIT, ZOOM } nav = Nav::NONE;
    POINT navFrom{0, 0};

    std::string scenePath;
    std::unique_ptr<InteractiveUser> user;
    std::string lastPrompt;
};

Studio& S() {
    static Studio s;
    return s;
}

Interface& ip() {
    return *GetCOREInterface();
}

// ---- Keys ----------------------------------------------------------------------------------

int virtualKey(SDL_Keycode k) {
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
        return VK_SUBTRACT;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    default:
        return 0;
    }
}

int mouseButton(Uint8 b) {
    return b == SDL_BUTTON_RIGHT ? VK_RBUTTON : b == SDL_BUTTON_MIDDLE ? VK_MBUTTON : VK_LBUTTON;
}

// ---- Layout --------------------------------------------------------------------------------

void layout() {
    Studio& s = S();
    HostSetScreenSize(s.width, s.height);
    SetWindowPos(s.main, nullptr, 0, 0, s.width, s.height, SWP_NOZORDER);
    RECT c;
    GetClientRect(s.main, &c);
    int vw = std::max<int>(64, c.right - PANEL_WIDTH);
    int vh = std::max<int>(64, c.bottom - SLIDER_HEIGHT - PROMPT_HEIGHT);
    SetWindowPos(s.viewport, nullptr, 0, 0, vw, vh, SWP_NOZORDER);
    SetWindowPos(s.slider, nullptr, 0, vh, vw - 64, SLIDER_HEIGHT, SWP_NOZORDER);
    SetWindowPos(s.play, nullptr, vw - 62, vh + 3, 58, SLIDER_HEIGHT - 6, SWP_NOZORDER);
    SetWindowPos(s.prompt, nullptr, 0, vh + SLIDER_HEIGHT, vw, PROMPT_HEIGHT, SWP_NOZORDER);
    SetWindowPos(s.tabModify, nullptr, vw + 4, 3, PANEL_WIDTH / 2 - 6, TABS_HEIGHT - 6,
                 SWP_NOZORDER);
    SetWindowPos(s.tabUtilities, nullptr, vw + PANEL_WIDTH / 2 + 2, 3, PANEL_WIDTH / 2 - 6,
                 TABS_HEIGHT - 6, SWP_NOZORDER);
    SetWindowPos(s.stack, nullptr, vw + 4, TABS_HEIGHT, PANEL_WIDTH - 8, STACK_HEIGHT - 4,
                 SWP_NOZORDER);
    SetWindowPos(s.panel, nullptr, vw, TABS_HEIGHT + STACK_HEIGHT, PANEL_WIDTH,
                 c.bottom - TABS_HEIGHT - STACK_HEIGHT, SWP_NOZORDER);
    InvalidateRect(nullptr, nullptr, TRUE);
    s.dirty = true;
}

// ---- The selection and the panel -----------------------------------------------------------

INode* selectedNode() {
    return ip().GetSelNodeCount() > 0 ? ip().GetSelNode(0) : nullptr;
}

// What the stack list shows of a node: world-space modifiers top first, then object-space
// ones, then the base object.
struct StackEntry {
    std::string name;
    BaseObject* object;
};

std::vector<StackEntry> stackOf(INode* n) {
    std::vector<StackEntry> out;
    if (!n) return out;
    auto add = [&](IDerivedObject* d) {
        for (int i = 0; d && i < d->NumModifiers(); ++i) {
            Modifier* m = d->GetModifier(i);
            TSTR name;
            m->GetClassName(name);
            out.push_back({name, m});
        }
    };
    add(n->GetWSMDerivedObject());
    Object* o = n->GetObjectRef();
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
        auto* d = static_cast<IDerivedObject*>(o);
        add(d);
        o = d->GetObjRef();
    }
    if (o) {
        TSTR name;
        o->GetClassName(name);
        out.push_back({name, o});
    }
    return out;
}

void refreshStack() {
    InvalidateRect(S().stack, nullptr, FALSE);
}

void showTab(bool utilities) {
    Studio& s = S();
    s.utilitiesTab = utilities;
    SendMessageA(s.tabModify, BM_SETCHECK, utilities ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageA(s.tabUtilities, BM_SETCHECK, utilities ? BST_CHECKED : BST_UNCHECKED, 0);
    if (utilities) {
        if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
        ip().EditObjectParams(nullptr);
    } else {
        ip().CloseUtility();
        std::vector<StackEntry> st = stackOf(selectedNode());
        if (!st.empty() && ip().GetCurEditObject() != st.front().object)
            ip().EditObjectParams(st.front().object);
        if (st.empty()) ip().EditObjectParams(nullptr);
    }
    refreshStack();
}

void selectionChanged() {
    Studio& s = S();
    if (!s.utilitiesTab) {
        std::vector<StackEntry> st = stackOf(selectedNode());
        BaseObject* want = st.empty() ? nullptr : st.front().object;
        if (ip().GetCurEditObject() != want) {
            if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
            ip().EditObjectParams(want);
        }
    }
    refreshStack();
    InvalidateRect(s.viewport, nullptr, FALSE);
}

void openUtility(const Class_ID& id) {
    showTab(true);
    ClassDesc* cd = ClassDirectory::Instance().Find(UTILITY_CLASS_ID, id);
    auto* u = cd ? static_cast<UtilityObj*>(cd->Create()) : nullptr;
    if (!u) {
        MessageBoxA(S().main, "That utility is not in the plug-in folder.", "Tendral studio",
                    MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ip().OpenUtility(u);
    S().openUtility = id == SKELETON_CLASS_ID ? 1 : 2;
    refreshStack();
}

void applyModifier(SClass_ID super, const Class_ID& id, const char* what) {
    INode* n = selectedNode();
    if (!n) {
        MessageBoxA(S().main, "Select a mesh first.", what, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto* m = static_cast<Modifier*>(ip().CreateInstance(super, id));
    if (!m) {
        MessageBoxA(S().main, "That modifier is not in the plug-in folder.", what,
                    MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (super == WSM_CLASS_ID)
        ip().AddModifier(*n, *m);
    else
        ip().AddModifierAboveWSM(*n, *m);
    showTab(false);
    if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
    ip().EditObjectParams(m);
    refreshStack();
    InvalidateRect(S().viewport, nullptr, FALSE);
}

// ---- Files ---------------------------------------------------------------------------------

void frameScene() {
    Studio& s = S();
    Box3 b = SceneView::sceneBox(ip(), ip().GetTime());
    if (!b.IsEmpty()) s.camera.frame(b);
    InvalidateRect(s.viewport, nullptr, FALSE);
}

void endEditing() {
    if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
    ip().EditObjectParams(nullptr);
    ip().CloseUtility();
}

bool openFile(const std::string& path, std::string& error) {
    endEditing();
    std::string ext = path.size() > 8 ? path.substr(path.size() - 8) : "";
    if (ext == ".tdscene") {
        SceneFileResult r = LoadSceneFile(&ip(), path);
        if (!r) {
            error = r.error;
            return false;
        }
        S().scenePath = path;
    } else {
        try {
            ip().ResetScene();
            importAsset(ip(), path);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        S().scenePath.clear();
    }
    SetWindowTextA(S().main, ("Tendral studio - " + path).c_str());
    frameScene();
    selectionChanged();
    return true;
}

std::string askFile(bool save, const char* title,
                    const std::vector<std::pair<std::string, std::string>>& filters) {
    OPENFILENAMEA ofn{};
    char buf[4096] = "";
    std::string filterText;
    for (auto& [d, p] : filters) filterText += d + '\0' + p + '\0';
    filterText += '\0';
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = S().main;
    ofn.lpstrFilter = filterText.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = sizeof buf;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = save ? "tdscene" : nullptr;
    ofn.Flags = save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    return ok ? std::string(buf) : std::string();
}

void saveTo(const std::string& path) {
    SceneFileResult r = SaveSceneFile(&ip(), path);
    if (!r) {
        MessageBoxA(S().main, ("Cannot save '" + path + "': " + r.error).c_str(), "Save",
                    MB_OK | MB_ICONHAND);
        return;
    }
    S().scenePath = path;
    SetWindowTextA(S().main, ("Tendral studio - " + path).c_str());
    ip().DisplayTempPrompt(("Saved " + path).c_str());
}

void command(UINT id) {
    Studio& s = S();
    switch (id) {
    case ID_OPEN: {
        std::string p =
            askFile(false, "Open",
                    {{"Scenes and assets", "*.tdscene;*.glb;*.gltf;*.fbx;*.dae;*.x;*.obj"},
                     {"All files", "*"}});
        std::string error;
        if (!p.empty() && !openFile(p, error))
            MessageBoxA(s.main, ("Cannot open '" + p + "': " + error).c_str(), "Open",
                        MB_OK | MB_ICONHAND);
        break;
    }
    case ID_IMPORT: {
        std::string p =
            askFile(false, "Import asset",
                    {{"Assets", "*.glb;*.gltf;*.fbx;*.dae;*.x;*.obj"}, {"All files", "*"}});
        if (p.empty()) break;
        endEditing();
        try {
            importAsset(ip(), p);
        } catch (const std::exception& e) {
            MessageBoxA(s.main, ("Cannot import '" + p + "': " + e.what()).c_str(), "Import asset",
                        MB_OK | MB_ICONHAND);
        }
        frameScene();
        selectionChanged();
        break;
    }
    case ID_SAVE:
        if (!s.scenePath.empty()) {
            saveTo(s.scenePath);
            break;
        }
        [[fallthrough]];
    case ID_SAVE_AS: {
        std::string p = askFile(true, "Save As", {{"Scenes (*.tdscene)", "*.tdscene"}});
        if (!p.empty()) saveTo(p);
        break;
    }
    case ID_EXIT:
        s.quit = true;
        break;
    case ID_SELECT_BY_NAME:
        ip().DoHitByNameDialog(nullptr);
        selectionChanged();
        break;
    case ID_CREATE_BOX: {
        auto* box =
            static_cast<Object*>(ip().CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
        if (!box) break;
        INode* n = ip().CreateObjectNode(box);
        if (n) ip().SelectNode(n);
        frameScene();
        selectionChanged();
        break;
    }
    case ID_SKIN:
        applyModifier(WSM_CLASS_ID, SKIN_CLASS_ID, "Tendral 2 WSM");
        break;
    case ID_BLEND:
        applyModifier(OSM_CLASS_ID, blendcontract::BLEND_CLASS_ID, "Blend");
        break;
    case ID_SKELETON:
        openUtility(SKELETON_CLASS_ID);
        break;
    case ID_STILLMESH:
        openUtility(STILLMESH_CLASS_ID);
        break;
    case ID_VIEW_PERSP:
    case ID_VIEW_FRONT:
    case ID_VIEW_SIDE:
    case ID_VIEW_TOP:
        s.camera.kind = ViewKind(id - ID_VIEW_PERSP);
        InvalidateRect(s.viewport, nullptr, FALSE);
        break;
    case ID_TAB_MODIFY:
        showTab(false);
        break;
    case ID_TAB_UTILITIES:
        showTab(true);
        break;
    case ID_PLAY:
        s.playing = !s.playing;
        s.playFrame = double(ip().GetTime()) / GetTicksPerFrame();
        s.lastTick = std::chrono::steady_clock::now();
        SetWindowTextA(s.play, s.playing ? "Stop" : "Play");
        break;
    default:
        break;
    }
}

// ---- Windows -------------------------------------------------------------------------------

HMENU buildMenuBar() {
    HMENU bar = CreateMenu();
    auto popup = [&](const char* title, std::vector<std::pair<UINT, const char*>> items) {
        HMENU p = CreatePopupMenu();
        for (auto& [id, text] : items) AppendMenuA(p, id ? MF_STRING : MF_SEPARATOR, id, text);
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(p), title);
    };
    popup("&File", {{ID_OPEN, "&Open..."},
                    {ID_IMPORT, "&Import asset..."},
                    {ID_SAVE, "&Save"},
                    {ID_SAVE_AS, "Save &As..."},
                    {0, ""},
                    {ID_EXIT, "E&xit"}});
    popup("&Edit", {{ID_SELECT_BY_NAME, "Select by &Name..."}});
    popup("&Create", {{ID_CREATE_BOX, "&Box"}});
    popup("&Modifiers", {{ID_SKIN, "&Tendral 2 WSM"}, {ID_BLEND, "&Blend"}});
    popup("&Utilities", {{ID_SKELETON, "&Skeleton"}, {ID_STILLMESH, "S&tillmesh"}});
    popup("&Views", {{ID_VIEW_PERSP, "&Perspective"},
                     {ID_VIEW_FRONT, "&Front"},
                     {ID_VIEW_SIDE, "&Side"},
                     {ID_VIEW_TOP, "&Top"}});
    return bar;
}

std::vector<MenuEntry> entriesOf(HMENU menu) {
    std::vector<MenuEntry> out;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        MenuEntry e;
        char buf[256] = "";
        GetMenuStringA(menu, UINT(i), buf, sizeof buf, MF_BYPOSITION);
        e.text = buf;
        e.id = GetMenuItemID(menu, i);
        e.flags = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) e.items = entriesOf(sub);
        out.push_back(e);
    }
    return out;
}

void openMenuBar(int index) {
    Studio& s = S();
    HMENU bar = GetMenu(s.main);
    HMENU sub = GetSubMenu(bar, index);
    RECT r;
    if (!sub || !HostMenuBarItemRect(s.main, index, &r)) return;
    HostSetMenuBarHighlight(s.main, index);
    int chosen = s.user->showMenu(entriesOf(sub), r.left, r.bottom, &r);
    HostSetMenuBarHighlight(s.main, -1);
    if (chosen) command(UINT(chosen));
}

int menuBarItemAt(POINT screen) {
    for (int i = 0;; ++i) {
        RECT r;
        if (!HostMenuBarItemRect(S().main, i, &r)) return -1;
        if (PtInRect(&r, screen)) return i;
    }
}

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Studio& s = S();
    switch (msg) {
    case WM_COMMAND:
        command(LOWORD(wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ClientToScreen(hwnd, &p);
        int item = menuBarItemAt(p);
        if (item >= 0) {
            ReleaseCapture();
            openMenuBar(item);
        }
        return 0;
    }
    default:
        return CallWindowProcA(s.mainProc, hwnd, msg, wParam, lParam);
    }
}

// The viewport: the scene drawn into an off-screen bitmap, navigation with the middle button.
void syncViewExp() {
    Studio& s = S();
    if (ViewExp* vpt = ip().GetActiveViewport()) {
        RECT rc;
        GetClientRect(s.viewport, &rc);
        vpt->SetSize(rc.right, rc.bottom);
        vpt->SetView(s.camera.viewTM(), s.camera.kind == ViewKind::PERSP, s.camera.fov,
                     s.camera.orthoWidth());
        vpt->getGW()->SetHWnd(s.viewport);
        ip().ReleaseViewport(vpt);
    }
}

void paintViewport(HWND hwnd) {
    Studio& s = S();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    if (!s.viewBitmap || s.viewW != rc.right || s.viewH != rc.bottom) {
        if (s.viewBitmap) DeleteObject(s.viewBitmap);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = rc.right;
        bi.bmiHeader.biHeight = -rc.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        s.viewBitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        s.viewBits = static_cast<uint32_t*>(bits);
        s.viewW = rc.right, s.viewH = rc.bottom;
    }
    syncViewExp();
    if (s.viewBits) {
        s.view.render(ip(), ip().GetTime(), s.camera, s.viewBits, s.viewW, s.viewW, s.viewH);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s.viewBitmap);
        static const char* names[] = {"Perspective", "Front", "Side", "Top"};
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, RGB(255, 255, 255));
        TextOutA(mem, 8, 6, names[int(s.camera.kind)], int(std::strlen(names[int(s.camera.kind)])));
        BitBlt(dc, 0, 0, s.viewW, s.viewH, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

void viewMenu(POINT screen) {
    static const char* names[] = {"Perspective", "Front", "Side", "Top"};
    std::vector<MenuEntry> entries;
    for (int i = 0; i < 4; ++i) {
        MenuEntry e;
        e.text = names[i];
        e.id = ID_VIEW_PERSP + UINT(i);
        e.flags = int(S().camera.kind) == i ? MF_CHECKED : 0;
        entries.push_back(e);
    }
    int chosen = S().user->showMenu(entries, screen.x, screen.y, nullptr);
    if (chosen) command(UINT(chosen));
}

LRESULT CALLBACK viewportWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Studio& s = S();
    POINT pt{short(LOWORD(lParam)), short(HIWORD(lParam))};
    bool modes = ip().GetCurPickMode() || ip().GetCommandMode();
    switch (msg) {
    case WM_PAINT:
        paintViewport(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MBUTTONDOWN:
        s.nav = (wParam & MK_CONTROL) && GetKeyState(VK_MENU) < 0 ? Studio::Nav::ZOOM
                : GetKeyState(VK_MENU) < 0                        ? Studio::Nav::ORBIT
                                                                  : Studio::Nav::PAN;
        s.navFrom = pt;
        SetCapture(hwnd);
        return 0;
    case WM_MBUTTONUP:
        s.nav = Studio::Nav::NONE;
        ReleaseCapture();
        return 0;
    case WM_MOUSEMOVE:
        if (s.nav != Studio::Nav::NONE) {
            float dx = float(pt.x - s.navFrom.x), dy = float(pt.y - s.navFrom.y);
            s.navFrom = pt;
            if (s.nav == Studio::Nav::ORBIT)
                s.camera.orbit(-dx, dy);
            else if (s.nav == Studio::Nav::PAN)
                s.camera.pan(dx, dy, s.viewW);
            else
                s.camera.zoom(-dy / 20.0f);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        s.camera.zoom(float(short(HIWORD(wParam))) / WHEEL_DELTA);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    case WM_LBUTTONDOWN:
        if (pt.x < 90 && pt.y < 22) {
            POINT p = pt;
            ClientToScreen(hwnd, &p);
            viewMenu(p);
            return 0;
        }
        if (!modes) {
            syncViewExp();
            // Meshes first: the bones' boxes are wireframes around them.
            struct NotBone : PickNodeCallback {
                std::set<INode*> bones;
                BOOL Filter(INode* n) override { return !bones.count(n); }
            } notBone;
            notBone.bones = skinBones(ip());
            INode* n = ip().PickNode(hwnd, IPoint2(pt.x, pt.y), &notBone);
            if (!n) n = ip().PickNode(hwnd, IPoint2(pt.x, pt.y));
            if (n)
                ip().SelectNode(n, (wParam & MK_CONTROL) ? 0 : 1);
            else if (!(wParam & MK_CONTROL))
                ip().ClearNodeSelection();
            selectionChanged();
            return 0;
        }
        syncViewExp();
        break;
    case WM_RBUTTONDOWN:
        if (!modes) {
            POINT p = pt;
            ClientToScreen(hwnd, &p);
            viewMenu(p);
            return 0;
        }
        syncViewExp();
        break;
    default:
        break;
    }
    return CallWindowProcA(s.viewportProc, hwnd, msg, wParam, lParam);
}

// The time slider: the animation range as a track, the thumb at the current frame.
void setFrame(int frame) {
    Interval r = ip().GetAnimRange();
    int tpf = GetTicksPerFrame();
    frame = std::clamp(frame, r.Start() / tpf, r.End() / tpf);
    if (frame * tpf == ip().GetTime()) return;
    ip().SetTime(frame * tpf);
    InvalidateRect(S().slider, nullptr, FALSE);
    InvalidateRect(S().viewport, nullptr, FALSE);
}

int frameAt(HWND hwnd, int x) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    Interval r = ip().GetAnimRange();
    int tpf = GetTicksPerFrame();
    int a = r.Start() / tpf, b = r.End() / tpf;
    int span = std::max(1, int(rc.right) - 60);
    return a + int(std::lround(double(x - 30) / span * (b - a)));
}

LRESULT CALLBACK sliderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        Interval r = ip().GetAnimRange();
        int tpf = GetTicksPerFrame();
        int a = r.Start() / tpf, b = r.End() / tpf, f = ip().GetTime() / tpf;
        int span = std::max(1, int(rc.right) - 60);
        RECT track{30, rc.bottom / 2 - 2, 30 + span, rc.bottom / 2 + 2};
        FillRect(dc, &track, GetSysColorBrush(COLOR_BTNSHADOW));
        for (int k = a; k <= b && b > a; k += std::max(1, (b - a) / 20)) {
            int x = 30 + int(double(k - a) / (b - a) * span);
            RECT tick{x, track.bottom + 2, x + 1, track.bottom + 6};
            FillRect(dc, &tick, GetSysColorBrush(COLOR_BTNTEXT));
        }
        int x = 30 + (b > a ? int(double(f - a) / (b - a) * span) : 0);
        RECT thumb{x - 26, 3, x + 26, rc.bottom - 3};
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &thumb, GetSysColorBrush(COLOR_BTNTEXT));
        char text[32];
        std::snprintf(text, sizeof text, "%d / %d", f, b);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        DrawTextA(dc, text, -1, &thumb, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        setFrame(frameAt(hwnd, short(LOWORD(lParam))));
        return 0;
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && GetCapture() == hwnd)
            setFrame(frameAt(hwnd, short(LOWORD(lParam))));
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// The stack list of the Modify tab, or the utilities of the Utilities tab.
LRESULT CALLBACK stackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Studio& s = S();
    constexpr int LINE = 16;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
        SetBkMode(dc, TRANSPARENT);
        std::vector<std::pair<std::string, bool>> lines;
        if (s.utilitiesTab) {
            lines.push_back({"Skeleton", s.openUtility == 1 && ip().GetCurUtility()});
            lines.push_back({"Stillmesh", s.openUtility == 2 && ip().GetCurUtility()});
        } else {
            INode* n = selectedNode();
            if (!n) lines.push_back({"(nothing selected)", false});
            for (auto& e : stackOf(n))
                lines.push_back({e.name, e.object == ip().GetCurEditObject()});
        }
        int y = 1;
        for (auto& [text, on] : lines) {
            RECT lr{1, y, rc.right - 1, y + LINE};
            if (on) FillRect(dc, &lr, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            lr.left += 4;
            DrawTextA(dc, text.c_str(), -1, &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            y += LINE;
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        int i = (short(HIWORD(lParam)) - 1) / LINE;
        if (s.utilitiesTab) {
            if (i == 0) openUtility(SKELETON_CLASS_ID);
            if (i == 1) openUtility(STILLMESH_CLASS_ID);
        } else {
            std::vector<StackEntry> st = stackOf(selectedNode());
            if (i >= 0 && size_t(i) < st.size() &&
                ip().GetCurEditObject() != st[size_t(i)].object) {
                if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
                ip().EditObjectParams(st[size_t(i)].object);
            }
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void registerClass(const char* name, WNDPROC proc, int background) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hInstance = reinterpret_cast<HINSTANCE>(&S);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(background + 1));
    RegisterClassA(&wc);
}

void createWindows() {
    Studio& s = S();
    HostSetScreenSize(s.width, s.height);
    s.main = ip().GetMAXHWnd();
    s.viewport = ip().GetViewportHWnd();
    s.panel = ip().GetCommandPanelHWnd();
    SetWindowLongPtrA(s.main, GWL_STYLE, LONG_PTR(WS_POPUP | WS_VISIBLE));
    SetMenu(s.main, buildMenuBar());
    SetWindowTextA(s.main, "Tendral studio");
    s.mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mainWindowProc)));
    s.viewportProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        s.viewport, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(viewportWindowProc)));
    registerClass("StudioTimeSlider", sliderProc, COLOR_BTNFACE);
    registerClass("StudioStackList", stackProc, COLOR_WINDOW);
    s.slider = CreateWindowExA(0, "StudioTimeSlider", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                               s.main, nullptr, nullptr, nullptr);
    s.play =
        CreateWindowExA(0, "BUTTON", "Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10,
                        s.main, reinterpret_cast<HMENU>(intptr_t(ID_PLAY)), nullptr, nullptr);
    s.prompt = CreateWindowExA(0, "STATIC", "",
                               WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN |
                                   SS_CENTERIMAGE,
                               0, 0, 10, 10, s.main, nullptr, nullptr, nullptr);
    s.tabModify = CreateWindowExA(
        0, "BUTTON", "Modify", WS_CHILD | WS_VISIBLE | BS_CHECKBOX | BS_PUSHLIKE, 0, 0, 10, 10,
        s.main, reinterpret_cast<HMENU>(intptr_t(ID_TAB_MODIFY)), nullptr, nullptr);
    s.tabUtilities = CreateWindowExA(
        0, "BUTTON", "Utilities", WS_CHILD | WS_VISIBLE | BS_CHECKBOX | BS_PUSHLIKE, 0, 0, 10, 10,
        s.main, reinterpret_cast<HMENU>(intptr_t(ID_TAB_UTILITIES)), nullptr, nullptr);
    s.stack = CreateWindowExA(WS_EX_CLIENTEDGE, "StudioStackList", "", WS_CHILD | WS_VISIBLE, 0, 0,
                              10, 10, s.main, nullptr, nullptr, nullptr);
    SendMessageA(s.tabModify, BM_SETCHECK, BST_CHECKED, 0);
    layout();
}

// ---- The frame -----------------------------------------------------------------------------

// For tests that drive the studio from outside (xdotool): every shown window with its class,
// control ID, text and screen rectangle, the scene's nodes at their projected centres, and the
// prompt, written to the file TENDRAL_STUDIO_WINDOWS names after each change of the screen.
void dumpWindow(FILE* f, HWND h) {
    if (!IsWindowVisible(h)) return;
    RECT r;
    GetWindowRect(h, &r);
    char cls[64] = "";
    GetClassNameA(h, cls, sizeof cls);
    std::string text = HostWindowText(h);
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::fprintf(f, "window %s %d %ld %ld %ld %ld %d %s\n", cls, int(GetWindowLongPtrA(h, GWLP_ID)),
                 long(r.left), long(r.top), long(r.right), long(r.bottom), HostDialogTemplateId(h),
                 text.c_str());
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) dumpWindow(f, c);
}

void dumpScreen() {
    static const char* path = std::getenv("TENDRAL_STUDIO_WINDOWS");
    if (!path) return;
    Studio& s = S();
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    HWND tops[64];
    int n = std::min(64, HostTopLevelWindows(tops, 64));
    for (int i = 0; i < n; ++i) dumpWindow(f, tops[i]);
    POINT origin{0, 0};
    ClientToScreen(s.viewport, &origin);
    INodeTab nodes;
    ip().GetAllNodes(nodes);
    if (ViewExp* vpt = ip().GetActiveViewport()) {
        GraphicsWindow* gw = vpt->getGW();
        for (int i = 0; i < nodes.Count(); ++i) {
            INode* node = nodes[i];
            Box3 b;
            const ObjectState& os = node->EvalWorldState(ip().GetTime());
            Matrix3 otm = node->GetObjectTM(ip().GetTime());
            if (os.obj && os.obj->SuperClassID() == GEOMOBJECT_CLASS_ID)
                os.obj->GetDeformBBox(ip().GetTime(), b, &otm);
            Point3 c = b.IsEmpty() ? node->GetNodeTM(ip().GetTime()).GetTrans() : b.Center();
            Point3 out;
            gw->setTransform(Matrix3());
            if (gw->transPoint(&c, &out))
                std::fprintf(f, "node %s %d %d\n", node->GetName(), int(out.x) + int(origin.x),
                             int(out.y) + int(origin.y));
        }
        ip().ReleaseViewport(vpt);
    }
    for (int i = 0; i < ip().NumRollupPages(); ++i) {
        HWND r = ip().GetRollupPage(i);
        RECT rc;
        GetWindowRect(r, &rc);
        // The title bar sits above the rollup's dialog.
        std::fprintf(f, "rollup %d %ld %ld %ld %ld %s\n", ip().IsRollupPanelOpen(r) ? 1 : 0,
                     long(rc.left), long(rc.top - 16), long(rc.right), long(rc.top - 2),
                     ip().GetRollupTitle(r).c_str());
    }
    RECT mr;
    for (int i = 0; HostMenuBarItemRect(s.main, i, &mr); ++i)
        std::fprintf(f, "menubar %d %ld %ld %ld %ld\n", i, long(mr.left), long(mr.top),
                     long(mr.right), long(mr.bottom));
    std::fprintf(f, "prompt %s\n", s.lastPrompt.c_str());
    std::fprintf(f, "time %d\n", ip().GetTime() / GetTicksPerFrame());
    std::fclose(f);
    std::rename(tmp.c_str(), path);
}

void present() {
    Studio& s = S();
    s.pixels.resize(size_t(s.width) * size_t(s.height));
    HostComposeScreen(s.pixels.data(), s.width, s.height, s.width);
    SDL_UpdateTexture(s.texture, nullptr, s.pixels.data(), s.width * 4);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    dumpScreen();
}

void handle(const SDL_Event& e) {
    Studio& s = S();
    s.dirty = true;
    switch (e.type) {
    case SDL_QUIT:
        s.quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            s.width = std::max(320, e.window.data1);
            s.height = std::max(240, e.window.data2);
            if (s.texture) SDL_DestroyTexture(s.texture);
            s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, s.width, s.height);
            layout();
        }
        break;
    case SDL_MOUSEMOTION:
        HostInputMouseMove(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        HostInputMouseButton(
            e.button.x, e.button.y, mouseButton(e.button.button), e.type == SDL_MOUSEBUTTONDOWN,
            e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks >= 2 && e.button.clicks % 2 == 0);
        break;
    case SDL_MOUSEWHEEL: {
        int x, y;
        SDL_GetMouseState(&x, &y);
        HostInputWheel(x, y, e.wheel.y * WHEEL_DELTA);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (s.user && std::getenv("TENDRAL_STUDIO_LOG"))
            std::fprintf(stderr, "key %s %s\n", SDL_GetKeyName(e.key.keysym.sym),
                         e.type == SDL_KEYDOWN ? "down" : "up");
        if (int vk = virtualKey(e.key.keysym.sym)) HostInputKey(vk, e.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        for (const char* c = e.text.text; *c; ++c)
            if (static_cast<unsigned char>(*c) < 128) HostInputChar(*c);
        break;
    default:
        break;
    }
}

bool frame() {
    Studio& s = S();
    SDL_Event e;
    bool waiting = !s.playing && !s.dirty;
    if (waiting && SDL_WaitEventTimeout(&e, 40)) handle(e);
    while (SDL_PollEvent(&e)) handle(e);
    HostInputTick();
    if (s.playing) {
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - s.lastTick).count();
        s.lastTick = now;
        Interval r = ip().GetAnimRange();
        int tpf = GetTicksPerFrame();
        double a = r.Start() / tpf, b = r.End() / tpf;
        s.playFrame += dt * double(TIME_TICKSPERSEC) / tpf;
        if (s.playFrame > b) s.playFrame = a;
        int f = int(s.playFrame);
        if (f * tpf != ip().GetTime()) setFrame(f);
        s.dirty = true;
    }
    if (ip().GetRedrawCount() != s.redrawSeen) {
        s.redrawSeen = ip().GetRedrawCount();
        InvalidateRect(s.viewport, nullptr, FALSE);
        refreshStack();
        s.dirty = true;
    }
    std::string p = ip().GetPromptText();
    if (p != s.lastPrompt) {
        s.lastPrompt = p;
        SetWindowTextA(s.prompt, (" " + p).c_str());
        s.dirty = true;
    }
    HostPumpMessages();
    // What a plug-in drew without any input (an image after a menu, say) shows within a tenth
    // of a second.
    auto now = std::chrono::steady_clock::now();
    if (s.dirty || now - s.lastPresent > std::chrono::milliseconds(100)) {
        present();
        s.dirty = false;
        s.lastPresent = now;
    }
    return !s.quit;
}

void buildDemo() {
    Interface& i = ip();
    DemoScene demo = buildDemoScene(i);
    SkinSettings settings;
    settings.inertia = settings.oscillation = demo.quivraApplied;
    {
        StepUser steps;
        skinMesh(i, SkinTarget{demo.mesh, demo.bones}, demo.bindTime, settings);
        if (i.GetSubObjectLevel() != 0) i.SetSubObjectLevel(0);
        i.EditObjectParams(nullptr);
    }
    i.ClearNodeSelection();
    i.SetTime(0);
}

} // namespace

const CommandSyntax& studioCommandSyntax() {
    static const CommandSyntax syntax{
        "studio",
        "[FILE]",
        "Opens the studio: the host on the screen, with its menus, a viewport, the time slider\n"
        "and the command panel, for a person with a mouse. FILE is an asset or a saved scene;\n"
        "without one the scene is empty.",
        {{"--demo", "", "open the built-in demo scene (the arm with its bones, skinned)"},
         {"--size", "WxH", "the window's size (default 1280x800)"}},
        "Needs a display (an X server or Wayland); without one it says so and exits with 1.\n"};
    return syntax;
}

int runStudio(const ParsedArgs& args) {
    Studio& s = S();
    if (args.has("--size")) {
        int w = 0, h = 0;
        if (std::sscanf(args.value("--size").c_str(), "%dx%d", &w, &h) != 2 || w < 320 || h < 240)
            throw AppError("--size wants WIDTHxHEIGHT, at least 320x240");
        s.width = w, s.height = h;
    }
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tendral studio: no display to open a window on (%s)\n",
                     SDL_GetError());
        return 1;
    }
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
    s.window = SDL_CreateWindow("Tendral studio", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                s.width, s.height, SDL_WINDOW_RESIZABLE);
    if (!s.window) {
        std::fprintf(stderr, "tendral studio: cannot open a window (%s)\n", SDL_GetError());
        return 1;
    }
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  s.width, s.height);
    SDL_StartTextInput();

    PluginLoader loader;
    struct Reset {
        ~Reset() {
            Interface& i = *GetCOREInterface();
            if (i.GetSubObjectLevel() != 0) i.SetSubObjectLevel(0);
            i.EditObjectParams(nullptr);
            i.CloseUtility();
            i.ResetScene();
            HostResetWindowManager();
        }
    } reset;
    std::vector<std::string> messages;
    loader.LoadFolder(pluginFolder(), messages);
    for (auto& m : messages) std::fprintf(stderr, "tendral studio: warning: %s\n", m.c_str());

    createWindows();
    std::string error;
    if (args.has("--demo")) {
        try {
            buildDemo();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tendral studio: the demo scene: %s\n", e.what());
        }
        SetWindowTextA(s.main, "Tendral studio - demo scene");
        frameScene();
    } else if (!args.operands.empty()) {
        // The person sees the window first; a file that cannot be opened is said in a box.
        s.user = std::make_unique<InteractiveUser>(frame, [] { return S().main; });
        if (!openFile(args.operands[0], error)) {
            std::fprintf(stderr, "tendral studio: cannot open '%s': %s\n", args.operands[0].c_str(),
                         error.c_str());
            return 1;
        }
    }
    if (!s.user) s.user = std::make_unique<InteractiveUser>(frame, [] { return S().main; });
    if (std::getenv("TENDRAL_STUDIO_LOG")) s.user->setLog(stderr);
    selectionChanged();
    frameScene();
    std::fprintf(stderr, "tendral studio: ready\n");
    while (frame()) {
    }
    s.user.reset();
    if (s.viewBitmap) DeleteObject(s.viewBitmap);
    SDL_DestroyTexture(s.texture);
    SDL_DestroyRenderer(s.renderer);
    SDL_DestroyWindow(s.window);
    return 0;
}

} // namespace tendral
