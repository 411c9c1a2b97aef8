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
#include <functional>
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
    ID_TAB_MODIFY = 200,
    ID_TAB_UTILITIES,
    ID_PLAY,
    ID_TAB_SCENE,
};

// The scene as it was before a change, in its saved form.
struct Snapshot {
    std::string name; // what the person did, e.g. "Set Weight"
    std::vector<uint8_t> bytes;
};
constexpr size_t UNDO_LEVELS = 50;

struct Studio {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> pixels;
    int width = 1280, height = 800;
    bool quit = false;
    bool closeAsked = false; // the desktop window's close button
    bool dirty = true;
    std::function<bool(int)> input; // the person's next input, waiting up to the ms given
    std::function<void()> show;     // the composed screen to the desktop window
    unsigned shownGeneration = ~0u;

    HWND main = nullptr, viewport = nullptr, panel = nullptr, slider = nullptr, play = nullptr;
    HWND tabModify = nullptr, tabUtilities = nullptr, tabScene = nullptr, stack = nullptr;
    HWND prompt = nullptr, outliner = nullptr, rename = nullptr;
    WNDPROC editProc = nullptr;
    INode* renaming = nullptr;
    int outlinerTop = 0; // the first row shown
    WNDPROC mainProc = nullptr, viewportProc = nullptr;
    enum class Tab { MODIFY, UTILITIES, SCENE } tab = Tab::MODIFY;
    int openUtility = 0; // 1 Skeleton, 2 Stillmesh

    ViewCamera camera;
    SceneView view;
    HBITMAP viewBitmap = nullptr;
    uint32_t* viewBits = nullptr;
    int viewW = 0, viewH = 0;
    int redrawSeen = -1;

    bool playing = false;
    double playFrame = 0;
    std::chrono::steady_clock::time_point lastTick;

    enum class Nav { NONE, PAN, ORBIT, ZOOM } nav = Nav::NONE;
    POINT navFrom{0, 0};

    std::string scenePath, sceneName; // sceneName: the title's name of an unsaved scene
    std::unique_ptr<InteractiveUser> user;
    std::string lastPrompt;

    std::vector<Snapshot> undo, redo;
    std::vector<uint8_t> current; // the scene's saved form now
    std::vector<uint8_t> saved;   // ... as it was last opened or saved (the title's mark)
    unsigned actsSeen = 0;
    std::string actName; // what the person's latest act was on
};

Studio& S() {
    static Studio s;
    return s;
}

Interface& ip() {
    return *GetCOREInterface();
}

void setFrame(int frame);
void command(UINT id);
bool askSaveChanges(const char* caption);
void noteActs();
void noteChange(const std::string& name);
void resetHistory();
bool modified();
const char* undoName(UINT id);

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
    int third = (PANEL_WIDTH - 8) / 3;
    HWND tabs[3] = {s.tabModify, s.tabUtilities, s.tabScene};
    for (int i = 0; i < 3; ++i)
        SetWindowPos(tabs[i], nullptr, vw + 4 + i * third, 3, third - 2, TABS_HEIGHT - 6,
                     SWP_NOZORDER);
    SetWindowPos(s.stack, nullptr, vw + 4, TABS_HEIGHT, PANEL_WIDTH - 8, STACK_HEIGHT - 4,
                 SWP_NOZORDER);
    SetWindowPos(s.outliner, nullptr, vw + 4, TABS_HEIGHT, PANEL_WIDTH - 8,
                 c.bottom - TABS_HEIGHT - 4, SWP_NOZORDER);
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
    InvalidateRect(S().outliner, nullptr, FALSE);
}

void showTab(Studio::Tab tab) {
    Studio& s = S();
    s.tab = tab;
    SendMessageA(s.tabModify, BM_SETCHECK, tab == Studio::Tab::MODIFY, 0);
    SendMessageA(s.tabUtilities, BM_SETCHECK, tab == Studio::Tab::UTILITIES, 0);
    SendMessageA(s.tabScene, BM_SETCHECK, tab == Studio::Tab::SCENE, 0);
    bool scene = tab == Studio::Tab::SCENE;
    ShowWindow(s.outliner, scene ? SW_SHOW : SW_HIDE);
    ShowWindow(s.stack, scene ? SW_HIDE : SW_SHOW);
    ShowWindow(s.panel, scene ? SW_HIDE : SW_SHOW);
    if (tab != Studio::Tab::MODIFY) {
        if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
        ip().EditObjectParams(nullptr);
        if (scene) ip().CloseUtility();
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
    if (s.tab == Studio::Tab::MODIFY) {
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
    showTab(Studio::Tab::UTILITIES);
    ClassDesc* cd = ClassDirectory::Instance().Find(UTILITY_CLASS_ID, id);
    auto* u = cd ? static_cast<UtilityObj*>(cd->Create()) : nullptr;
    if (!u) {
        MessageBoxA(S().main, "That utility is not in the plug-in folder.", "Tendral studio",
                    MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ip().OpenUtility(u);
    // A utility's rollup without a title of its own bears the utility's name.
    for (int i = 0; i < ip().NumRollupPages(); ++i)
        if (ip().GetRollupTitle(ip().GetRollupPage(i)).empty())
            ip().SetRollupTitle(ip().GetRollupPage(i), cd->ClassName());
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
    showTab(Studio::Tab::MODIFY);
    if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
    ip().EditObjectParams(m);
    refreshStack();
    InvalidateRect(S().viewport, nullptr, FALSE);
}

// ---- Files ---------------------------------------------------------------------------------

// Which way is up in the views: the asset's (assimp gives Y up), the host's Z for its own scenes,
// unless the scene is plainly taller along the other axis.
void chooseUpAxis(bool asset) {
    Box3 b = SceneView::sceneBox(ip(), ip().GetTime());
    Point3 size = b.IsEmpty() ? Point3(0, 0, 0) : b.Width();
    S().camera.yUp = asset ? !(size.z > size.y) : size.y > size.z;
}

SIZE viewSize() {
    RECT rc;
    GetClientRect(S().viewport, &rc);
    return SIZE{rc.right, rc.bottom};
}

void frameScene() {
    Studio& s = S();
    Box3 b = SceneView::sceneBox(ip(), ip().GetTime());
    if (!b.IsEmpty()) s.camera.frame(b, viewSize().cx, viewSize().cy);
    InvalidateRect(s.viewport, nullptr, FALSE);
}

void endEditing() {
    if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
    ip().EditObjectParams(nullptr);
    ip().CloseUtility();
}

// The time slider and the viewport after the scene or its animation range changed.
void timeChanged() {
    Interval r = ip().GetAnimRange();
    TimeValue t = std::clamp(ip().GetTime(), r.Start(), r.End());
    if (t != ip().GetTime()) ip().SetTime(t);
    InvalidateRect(S().slider, nullptr, FALSE);
    InvalidateRect(S().viewport, nullptr, FALSE);
}

bool isSceneFile(const std::string& path) {
    return path.size() > 8 && path.compare(path.size() - 8, 8, ".tdscene") == 0;
}

// Opens a saved scene or an asset in place of the scene; on failure the scene and the panel stay
// as they were.
bool openFile(const std::string& path, std::string& error) {
    endEditing();
    if (isSceneFile(path)) {
        SceneFileResult r = LoadSceneFile(&ip(), path);
        if (!r) {
            error = r.error;
            selectionChanged();
            return false;
        }
        S().scenePath = path;
    } else {
        std::vector<uint8_t> before;
        SaveSceneBytes(&ip(), before);
        try {
            ip().ResetScene();
            importAsset(ip(), path);
        } catch (const std::exception& e) {
            error = e.what();
            LoadSceneBytes(&ip(), before.data(), before.size());
            selectionChanged();
            return false;
        }
        S().scenePath.clear();
        S().sceneName = path;
    }
    chooseUpAxis(!isSceneFile(path));
    frameScene();
    selectionChanged();
    timeChanged();
    resetHistory();
    return true;
}

// Adds an asset to the scene; the scene's animation range grows to hold the asset's.
void importFile(const std::string& path) {
    Studio& s = S();
    endEditing();
    Interval before = ip().GetAnimRange();
    bool empty = ip().GetRootNode()->NumberOfChildren() == 0;
    try {
        importAsset(ip(), path);
    } catch (const std::exception& e) {
        MessageBoxA(s.main, ("Cannot import '" + path + "': " + e.what()).c_str(), "Import asset",
                    MB_OK | MB_ICONHAND);
    }
    if (!empty) {
        Interval added = ip().GetAnimRange();
        ip().SetAnimRange(
            Interval(std::min(before.Start(), added.Start()), std::max(before.End(), added.End())));
    }
    if (empty) chooseUpAxis(true);
    frameScene();
    selectionChanged();
    timeChanged();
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

// ---- Changes: undo, redo and the mark of unsaved changes ------------------------------------

// What of the saved form is the scene itself: the current frame and the selection are left out
// (moving in time or selecting is no change to undo or to save).
std::vector<uint8_t> sceneKey(const std::vector<uint8_t>& b) {
    auto u16 = [&](size_t o) { return unsigned(b[o]) | unsigned(b[o + 1]) << 8; };
    auto u32 = [&](size_t o) {
        return (uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 |
                uint32_t(b[o + 3]) << 24) &
               0x7FFFFFFFu;
    };
    if (b.size() < 6) return b;
    std::vector<uint8_t> key;
    size_t end = std::min<size_t>(b.size(), u32(2));
    for (size_t o = 6; o + 6 <= end;) {
        size_t len = u32(o + 2);
        if (len < 6 || o + len > end) break;
        unsigned id = u16(o);
        if (id != SCENEFILE_SELECTION) {
            size_t first = key.size();
            key.insert(key.end(), b.begin() + long(o), b.begin() + long(o + len));
            // The header's current time: 6 bytes of chunk header, "TNDSCENE", then five words.
            constexpr size_t TIME_AT = 6 + 8 + 4 * 4;
            if (id == SCENEFILE_HEADER && len >= TIME_AT + 4)
                std::fill_n(key.begin() + long(first + TIME_AT), 4, 0);
        }
        o += len;
    }
    return key;
}

bool modified() {
    return sceneKey(S().current) != sceneKey(S().saved);
}

void updateTitle() {
    Studio& s = S();
    std::string name = s.scenePath.empty() ? s.sceneName : s.scenePath;
    std::string title = "Tendral studio";
    if (!name.empty()) title += " - " + name;
    if (modified()) title += " *";
    if (HostWindowText(s.main) != title) SetWindowTextA(s.main, title.c_str());
}

// The scene as it is now becomes the one without changes and without history.
void resetHistory() {
    Studio& s = S();
    s.undo.clear();
    s.redo.clear();
    s.current.clear();
    SaveSceneBytes(&ip(), s.current);
    s.saved = s.current;
    s.actName.clear();
    s.actsSeen = HostInputActs();
    updateTitle();
}

// When the scene differs from its last saved form, that form becomes the step to undo.
void noteChange(const std::string& name) {
    Studio& s = S();
    std::vector<uint8_t> now;
    if (!SaveSceneBytes(&ip(), now)) return;
    if (sceneKey(now) != sceneKey(s.current)) {
        s.undo.push_back({name, std::move(s.current)});
        if (s.undo.size() > UNDO_LEVELS) s.undo.erase(s.undo.begin());
        s.redo.clear();
    }
    s.current = std::move(now);
    updateTitle();
}

// The name of what the pointer is on: a button's caption, a field's label.
std::string nameOfAct() {
    POINT p;
    GetCursorPos(&p);
    HWND h = WindowFromPoint(p);
    if (h == S().viewport) return "Select";
    std::string cls = HostWindowClass(h);
    std::string text = HostWindowText(h);
    if (cls != "Button" && cls != "CustButton") {
        // A field is named by the label before it.
        HWND label = h ? GetWindow(h, GW_HWNDPREV) : nullptr;
        if (!label || HostWindowClass(label) != "Static") return "";
        text = HostWindowText(label);
    }
    std::string out;
    for (char c : text)
        if (c != '&' && c != '\n' && c != '\r' && c != '\t' && c != '.') out += c;
    while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
    return out.size() > 40 ? "" : out;
}

// After the person acted (outside any question), what the act changed becomes a step to undo.
void noteActs() {
    Studio& s = S();
    if (HostInputActs() == s.actsSeen) return;
    if (s.actName.empty()) s.actName = nameOfAct();
    if (HostActiveModal()) return;
    s.actsSeen = HostInputActs();
    std::string name = s.actName.empty() ? "Change" : s.actName;
    s.actName.clear();
    noteChange(name);
}

// Undo (from the undo list to the redo list) or redo: the scene comes back whole from its saved
// form; the frame stays where it is.
void restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    Studio& s = S();
    noteChange("Change");
    if (from.empty()) return;
    TimeValue t = ip().GetTime();
    // The panel comes back on the same entry of the stack, at the same level.
    std::vector<StackEntry> st = stackOf(selectedNode());
    auto edited = std::find_if(st.begin(), st.end(),
                               [](const StackEntry& e) { return e.object == ip().GetCurEditObject(); });
    size_t entry = size_t(edited - st.begin());
    int level = ip().GetSubObjectLevel();
    endEditing();
    SceneFileResult r = LoadSceneBytes(&ip(), from.back().bytes.data(), from.back().bytes.size());
    if (!r) {
        MessageBoxA(s.main, ("Cannot undo: " + r.error).c_str(), "Undo", MB_OK | MB_ICONHAND);
        selectionChanged();
        return;
    }
    to.push_back({from.back().name, std::move(s.current)});
    s.current = std::move(from.back().bytes);
    from.pop_back();
    ip().SetTime(t);
    selectionChanged();
    st = stackOf(selectedNode());
    if (s.tab == Studio::Tab::MODIFY && entry < st.size()) {
        if (ip().GetCurEditObject() != st[entry].object) ip().EditObjectParams(st[entry].object);
        if (level) ip().SetSubObjectLevel(level);
    }
    timeChanged();
    updateTitle();
}

bool saveTo(const std::string& path) {
    Studio& s = S();
    noteChange("Change");
    SceneFileResult r = SaveSceneFile(&ip(), path);
    if (!r) {
        MessageBoxA(s.main, ("Cannot save '" + path + "': " + r.error).c_str(), "Save",
                    MB_OK | MB_ICONHAND);
        return false;
    }
    s.scenePath = path;
    s.saved = s.current;
    updateTitle();
    ip().DisplayTempPrompt(("Saved " + path).c_str());
    return true;
}

// Save, or Save As when the scene has no file yet (or as is set); false when nothing was saved.
bool saveScene(bool as) {
    Studio& s = S();
    if (!as && !s.scenePath.empty()) return saveTo(s.scenePath);
    std::string p = askFile(true, "Save As", {{"Scenes (*.tdscene)", "*.tdscene"}});
    return !p.empty() && saveTo(p);
}

// Before the scene goes (Exit, Open, New): false when the person cancels.
bool askSaveChanges(const char* caption) {
    noteChange("Change");
    if (!modified()) return true;
    int r = MessageBoxA(S().main, "Save changes?", caption, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (r == IDYES) return saveScene(false);
    return r == IDNO;
}

// ---- Commands ------------------------------------------------------------------------------

void deleteSelection() {
    std::vector<INode*> nodes;
    for (int i = 0; i < ip().GetSelNodeCount(); ++i) nodes.push_back(ip().GetSelNode(i));
    if (nodes.empty()) return;
    endEditing();
    ip().ClearNodeSelection();
    for (INode* n : nodes) ip().DeleteNode(n);
    selectionChanged();
}

void frameSelection() {
    Studio& s = S();
    Box3 all;
    for (int i = 0; i < ip().GetSelNodeCount(); ++i) {
        INode* n = ip().GetSelNode(i);
        Box3 b;
        const ObjectState& os = n->EvalWorldState(ip().GetTime());
        Matrix3 otm = n->GetObjectTM(ip().GetTime());
        if (os.obj && os.obj->SuperClassID() == GEOMOBJECT_CLASS_ID)
            os.obj->GetDeformBBox(ip().GetTime(), b, &otm);
        if (b.IsEmpty()) b += n->GetNodeTM(ip().GetTime()).GetTrans();
        all += b;
    }
    if (all.IsEmpty()) return frameScene();
    s.camera.frame(all, viewSize().cx, viewSize().cy);
    InvalidateRect(s.viewport, nullptr, FALSE);
}

void togglePlay() {
    Studio& s = S();
    s.playing = !s.playing;
    s.playFrame = double(ip().GetTime()) / GetTicksPerFrame();
    s.lastTick = std::chrono::steady_clock::now();
    SetWindowTextA(s.play, s.playing ? "Stop" : "Play");
}

void showKeys() {
    MessageBoxA(S().main,
                "Ctrl+N\tNew scene\n"
                "Ctrl+O\tOpen\n"
                "Ctrl+S\tSave\n"
                "Ctrl+Shift+S\tSave As\n"
                "Ctrl+Z\tUndo\n"
                "Ctrl+Y\tRedo\n"
                "Space\tPlay / Stop\n"
                "Left, Right\tA frame back, forward\n"
                "Home\tFrame all\n"
                "F\tFrame the selection\n"
                "Delete\tDelete the selected objects\n"
                "Alt + left or middle drag\tOrbit\n"
                "Middle drag\tPan\n"
                "Wheel, Ctrl + Alt + middle drag\tZoom",
                "Keys", MB_OK);
}

void command(UINT id) {
    Studio& s = S();
    // A step to undo carries the name of the command that made it.
    if (const char* name = undoName(id)) s.actName = name;
    switch (id) {
    case ID_NEW:
        if (!askSaveChanges("New")) break;
        endEditing();
        ip().ResetScene();
        s.scenePath.clear();
        s.sceneName.clear();
        s.camera = ViewCamera{};
        selectionChanged();
        timeChanged();
        resetHistory();
        break;
    case ID_OPEN: {
        if (!askSaveChanges("Open")) break;
        std::string p =
            askFile(false, "Open",
                    {{"Scenes and assets", "*.tdscene;*.glb;*.gltf;*.fbx;*.dae;*.x;*.b3d;*.obj"},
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
                    {{"Assets", "*.glb;*.gltf;*.fbx;*.dae;*.x;*.b3d;*.obj"}, {"All files", "*"}});
        if (!p.empty()) importFile(p);
        break;
    }
    case ID_SAVE:
    case ID_SAVE_AS:
        saveScene(id == ID_SAVE_AS);
        break;
    case ID_EXIT:
        if (askSaveChanges("Exit")) s.quit = true;
        break;
    case ID_UNDO:
        restore(s.undo, s.redo);
        break;
    case ID_REDO:
        restore(s.redo, s.undo);
        break;
    case ID_DELETE:
        deleteSelection();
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
    case ID_FRAME_ALL:
        frameScene();
        break;
    case ID_FRAME_SELECTION:
        frameSelection();
        break;
    case ID_PREV_FRAME:
    case ID_NEXT_FRAME:
        setFrame(ip().GetTime() / GetTicksPerFrame() + (id == ID_NEXT_FRAME ? 1 : -1));
        break;
    case ID_KEYS:
        showKeys();
        break;
    case ID_TAB_MODIFY:
        showTab(Studio::Tab::MODIFY);
        break;
    case ID_TAB_UTILITIES:
        showTab(Studio::Tab::UTILITIES);
        break;
    case ID_TAB_SCENE:
        showTab(Studio::Tab::SCENE);
        break;
    case ID_PLAY:
        togglePlay();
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
    popup("&File", {{ID_NEW, "&New\tCtrl+N"},
                    {ID_OPEN, "&Open...\tCtrl+O"},
                    {ID_IMPORT, "&Import asset..."},
                    {ID_SAVE, "&Save\tCtrl+S"},
                    {ID_SAVE_AS, "Save &As...\tCtrl+Shift+S"},
                    {0, ""},
                    {ID_EXIT, "E&xit"}});
    popup("&Edit", {{ID_UNDO, "&Undo\tCtrl+Z"},
                    {ID_REDO, "&Redo\tCtrl+Y"},
                    {0, ""},
                    {ID_DELETE, "&Delete\tDel"},
                    {ID_SELECT_BY_NAME, "Select by &Name..."}});
    popup("&Create", {{ID_CREATE_BOX, "&Box"}});
    popup("&Modifiers", {{ID_SKIN, "&Tendral 2 WSM"}, {ID_BLEND, "&Blend"}});
    popup("&Utilities", {{ID_SKELETON, "&Skeleton"}, {ID_STILLMESH, "S&tillmesh"}});
    popup("&Views", {{ID_VIEW_PERSP, "&Perspective"},
                     {ID_VIEW_FRONT, "&Front"},
                     {ID_VIEW_SIDE, "&Side"},
                     {ID_VIEW_TOP, "&Top"},
                     {0, ""},
                     {ID_FRAME_ALL, "Frame &All\tHome"},
                     {ID_FRAME_SELECTION, "Frame S&election\tF"}});
    popup("&Help", {{ID_KEYS, "&Keys"}});
    return bar;
}

// Ctrl combinations work wherever the keyboard is in the studio; the plain keys too, except
// while a field takes the typing (the host leaves those keys to it).
HACCEL buildAccelerators() {
    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'N', WORD(ID_NEW)},
        {FVIRTKEY | FCONTROL, 'O', WORD(ID_OPEN)},
        {FVIRTKEY | FCONTROL, 'S', WORD(ID_SAVE)},
        {FVIRTKEY | FCONTROL | FSHIFT, 'S', WORD(ID_SAVE_AS)},
        {FVIRTKEY | FCONTROL, 'Z', WORD(ID_UNDO)},
        {FVIRTKEY | FCONTROL, 'Y', WORD(ID_REDO)},
        {FVIRTKEY, VK_SPACE, WORD(ID_PLAY)},
        {FVIRTKEY, VK_LEFT, WORD(ID_PREV_FRAME)},
        {FVIRTKEY, VK_RIGHT, WORD(ID_NEXT_FRAME)},
        {FVIRTKEY, VK_HOME, WORD(ID_FRAME_ALL)},
        {FVIRTKEY, 'F', WORD(ID_FRAME_SELECTION)},
        {FVIRTKEY, VK_DELETE, WORD(ID_DELETE)},
    };
    return CreateAcceleratorTableA(keys, int(sizeof keys / sizeof keys[0]));
}

// The name an undo step of a studio command gets; null for commands that change no scene.
const char* undoName(UINT id) {
    switch (id) {
    case ID_IMPORT:
        return "Import asset";
    case ID_DELETE:
        return "Delete";
    case ID_CREATE_BOX:
        return "Create Box";
    case ID_SKIN:
        return "Tendral 2 WSM";
    case ID_BLEND:
        return "Blend";
    default:
        return nullptr;
    }
}

// The Edit menu names what Undo and Redo would do.
void initEditMenu(HMENU menu) {
    Studio& s = S();
    auto set = [&](UINT id, const char* verb, const std::vector<Snapshot>& list, const char* key) {
        std::string text =
            std::string(verb) + (list.empty() ? "" : " " + list.back().name) + "\t" + key;
        ModifyMenuA(menu, id, MF_BYCOMMAND | MF_STRING, id, text.c_str());
        EnableMenuItem(menu, id, MF_BYCOMMAND | (list.empty() ? MF_GRAYED : MF_ENABLED));
    };
    noteChange("Change");
    set(ID_UNDO, "&Undo", s.undo, "Ctrl+Z");
    set(ID_REDO, "&Redo", s.redo, "Ctrl+Y");
    EnableMenuItem(menu, ID_DELETE,
                   MF_BYCOMMAND | (ip().GetSelNodeCount() ? MF_ENABLED : MF_GRAYED));
}

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Studio& s = S();
    switch (msg) {
    case WM_COMMAND:
        command(LOWORD(wParam));
        return 0;
    case WM_INITMENUPOPUP: {
        auto menu = reinterpret_cast<HMENU>(wParam);
        if (GetMenuState(menu, ID_UNDO, MF_BYCOMMAND) != UINT(-1)) initEditMenu(menu);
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

// The rectangle a selection drag spans: dots that alternate black and white, seen on any
// background.
void drawDottedRect(const RECT& r) {
    Studio& s = S();
    auto dot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < s.viewW && y < s.viewH)
            s.viewBits[size_t(y) * size_t(s.viewW) + size_t(x)] = ((x + y) / 2) % 2 ? 0xFFFFFF : 0;
    };
    for (int x = r.left; x < r.right; ++x) dot(x, r.top), dot(x, r.bottom - 1);
    for (int y = r.top; y < r.bottom; ++y) dot(r.left, y), dot(r.right - 1, y);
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
        RECT drag;
        if (HostViewportDragRect(&drag)) drawDottedRect(drag);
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
    case WM_LBUTTONUP:
        if (s.nav == Studio::Nav::ORBIT) {
            s.nav = Studio::Nav::NONE;
            ReleaseCapture();
            return 0;
        }
        break;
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
        if (GetKeyState(VK_MENU) < 0 && !modes) {
            s.nav = Studio::Nav::ORBIT;
            s.navFrom = pt;
            SetCapture(hwnd);
            return 0;
        }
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
        if (s.tab == Studio::Tab::UTILITIES) {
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
        if (s.tab == Studio::Tab::UTILITIES) {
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

// The outliner (the Scene tab): the scene's nodes as a tree, each with its object's type. A
// click selects (Ctrl adds or takes away), a double click renames.
struct OutlinerRow {
    INode* node;
    int depth;
};
constexpr int OUTLINER_LINE = 16;

void outlinerRows(INode* parent, int depth, std::vector<OutlinerRow>& out) {
    for (int i = 0; i < parent->NumberOfChildren(); ++i) {
        INode* c = parent->GetChildNode(i);
        out.push_back({c, depth});
        outlinerRows(c, depth + 1, out);
    }
}

std::vector<OutlinerRow> outlinerRows() {
    std::vector<OutlinerRow> rows;
    outlinerRows(ip().GetRootNode(), 0, rows);
    return rows;
}

std::string typeOf(INode* n) {
    Object* o = n->GetObjectRef();
    while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID)
        o = static_cast<IDerivedObject*>(o)->GetObjRef();
    TSTR name;
    if (o) o->GetClassName(name);
    return name;
}

// The name typed in the outliner's field: taken (unless another node has it) or dropped.
void endRename(bool take) {
    Studio& s = S();
    HWND field = s.rename;
    INode* n = s.renaming;
    if (!field) return;
    std::string name = HostWindowText(field);
    s.rename = nullptr, s.renaming = nullptr;
    DestroyWindow(field);
    if (take && n && !name.empty() && name != n->GetName()) {
        INode* other = ip().GetINodeByName(name.c_str());
        if (other && other != n)
            MessageBoxA(s.main, ("There is a node named '" + name + "' already.").c_str(), "Rename",
                        MB_OK | MB_ICONEXCLAMATION);
        else {
            s.actName = "Rename";
            n->SetName(name.c_str());
        }
    }
    refreshStack();
}

constexpr UINT WM_END_RENAME = WM_APP + 1; // wParam: 1 takes the name

LRESULT CALLBACK renameFieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND outliner = S().outliner;
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        PostMessageA(outliner, WM_END_RENAME, wParam == VK_RETURN, 0);
        return 0;
    }
    if (msg == WM_KILLFOCUS) PostMessageA(outliner, WM_END_RENAME, 1, 0);
    return CallWindowProcA(S().editProc, hwnd, msg, wParam, lParam);
}

void startRename(HWND hwnd, INode* n, int row) {
    Studio& s = S();
    endRename(true);
    RECT rc;
    GetClientRect(hwnd, &rc);
    int y = 1 + (row - s.outlinerTop) * OUTLINER_LINE;
    s.renaming = n;
    s.rename =
        CreateWindowExA(0, "EDIT", n->GetName(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, y - 2,
                        rc.right - 2, OUTLINER_LINE + 4, hwnd, nullptr, nullptr, nullptr);
    s.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.rename, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(renameFieldProc)));
    SetFocus(s.rename);
    SendMessageA(s.rename, EM_SETSEL, 0, -1);
}

void paintOutliner(HWND hwnd) {
    Studio& s = S();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    std::vector<OutlinerRow> rows = outlinerRows();
    if (rows.empty()) {
        RECT lr{5, 1, rc.right, 1 + OUTLINER_LINE};
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, "(the scene is empty)", -1, &lr, DT_SINGLELINE | DT_VCENTER);
    }
    for (size_t i = size_t(std::max(0, s.outlinerTop)); i < rows.size(); ++i) {
        int y = 1 + (int(i) - s.outlinerTop) * OUTLINER_LINE;
        if (y > rc.bottom) break;
        bool on = rows[i].node->Selected();
        RECT lr{1, y, rc.right - 1, y + OUTLINER_LINE};
        if (on) FillRect(dc, &lr, GetSysColorBrush(COLOR_HIGHLIGHT));
        lr.left += 4 + 12 * rows[i].depth;
        SetTextColor(dc, GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        std::string name = rows[i].node->GetName();
        DrawTextA(dc, name.c_str(), -1, &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SIZE sz{};
        GetTextExtentPoint32A(dc, name.c_str(), int(name.size()), &sz);
        lr.left += sz.cx + 8;
        SetTextColor(dc, GetSysColor(on ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
        std::string type = typeOf(rows[i].node);
        DrawTextA(dc, type.c_str(), -1, &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK outlinerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Studio& s = S();
    switch (msg) {
    case WM_PAINT:
        paintOutliner(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        endRename(true);
        std::vector<OutlinerRow> rows = outlinerRows();
        int i = s.outlinerTop + (short(HIWORD(lParam)) - 1) / OUTLINER_LINE;
        INode* n = i >= 0 && size_t(i) < rows.size() ? rows[size_t(i)].node : nullptr;
        if (msg == WM_LBUTTONDBLCLK && n) {
            startRename(hwnd, n, i);
            return 0;
        }
        if (n && (wParam & MK_CONTROL) && n->Selected())
            ip().DeselectNode(n);
        else if (n)
            ip().SelectNode(n, (wParam & MK_CONTROL) ? 0 : 1);
        else if (!(wParam & MK_CONTROL))
            ip().ClearNodeSelection();
        selectionChanged();
        return 0;
    }
    case WM_MOUSEWHEEL: {
        int rows = int(outlinerRows().size());
        s.outlinerTop = std::clamp(s.outlinerTop - short(HIWORD(wParam)) / WHEEL_DELTA * 3, 0,
                                   std::max(0, rows - 1));
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    case WM_END_RENAME:
        endRename(wParam != 0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void registerClass(const char* name, WNDPROC proc, int background) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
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
    registerClass("StudioOutliner", outlinerProc, COLOR_WINDOW);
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
    s.tabScene = CreateWindowExA(
        0, "BUTTON", "Scene", WS_CHILD | WS_VISIBLE | BS_CHECKBOX | BS_PUSHLIKE, 0, 0, 10, 10,
        s.main, reinterpret_cast<HMENU>(intptr_t(ID_TAB_SCENE)), nullptr, nullptr);
    s.outliner = CreateWindowExA(WS_EX_CLIENTEDGE, "StudioOutliner", "", WS_CHILD, 0, 0, 10, 10,
                                 s.main, nullptr, nullptr, nullptr);
    SendMessageA(s.tabModify, BM_SETCHECK, BST_CHECKED, 0);
    HostRegisterAccelerators(s.main, buildAccelerators());
    // The keys reach the studio before any click.
    SetForegroundWindow(s.main);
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
    if (s.show) {
        s.pixels.resize(size_t(s.width) * size_t(s.height));
        HostComposeScreen(s.pixels.data(), s.width, s.height, s.width);
        s.show();
    }
    dumpScreen();
}

void sdlShow() {
    Studio& s = S();
    SDL_UpdateTexture(s.texture, nullptr, s.pixels.data(), s.width * 4);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    std::string title = HostWindowText(s.main);
    if (title != SDL_GetWindowTitle(s.window)) SDL_SetWindowTitle(s.window, title.c_str());
}

void handle(const SDL_Event& e) {
    Studio& s = S();
    switch (e.type) {
    case SDL_QUIT:
        s.closeAsked = true;
        break;
    case SDL_WINDOWEVENT:
        s.dirty = true;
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

// Sleeps until the next event when nothing is due (waitMs < 0), at most waitMs otherwise.
bool sdlInput(int waitMs) {
    SDL_Event e;
    if (waitMs != 0 && (waitMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, waitMs)))
        handle(e);
    while (SDL_PollEvent(&e)) handle(e);
    return true;
}

void advancePlaying() {
    Studio& s = S();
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
}

bool frame() {
    Studio& s = S();
    // Idle, the studio sleeps until the person acts (or a tooltip is due).
    int wait = 0;
    if (s.playing)
        wait = 5;
    else if (!s.dirty && HostScreenGeneration() == s.shownGeneration)
        wait = HostInputWaitMs();
    if (!s.input(wait)) s.closeAsked = true;
    if (s.closeAsked && !HostActiveModal()) {
        s.closeAsked = false;
        if (askSaveChanges("Exit")) s.quit = true;
    }
    HostInputTick();
    if (s.playing) advancePlaying();
    if (ip().GetRedrawCount() != s.redrawSeen) {
        s.redrawSeen = ip().GetRedrawCount();
        InvalidateRect(s.viewport, nullptr, FALSE);
        refreshStack();
    }
    std::string p = ip().GetPromptText();
    if (p != s.lastPrompt) {
        s.lastPrompt = p;
        SetWindowTextA(s.prompt, (" " + p).c_str());
    }
    HostPumpMessages();
    noteActs();
    if (s.dirty || HostScreenGeneration() != s.shownGeneration) {
        present();
        s.dirty = false;
        s.shownGeneration = HostScreenGeneration();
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

namespace studio {

bool openStudio(const StudioStart& start, std::function<bool(int)> input,
                std::function<void()> show, std::string& error) {
    Studio& s = S();
    s = Studio{};
    s.width = start.width, s.height = start.height;
    s.input = std::move(input);
    s.show = std::move(show);
    createWindows();
    s.user = std::make_unique<InteractiveUser>(frame, [] { return S().main; });
    if (std::getenv("TENDRAL_STUDIO_LOG")) s.user->setLog(stderr);
    if (start.demo) {
        try {
            buildDemo();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tendral studio: the demo scene: %s\n", e.what());
        }
        s.sceneName = "demo scene";
    } else if (!start.file.empty() && !openFile(start.file, error)) {
        return false;
    }
    selectionChanged();
    frameScene();
    resetHistory();
    return true;
}

bool studioFrame() {
    return frame();
}

void closeStudio() {
    Studio& s = S();
    endEditing();
    ip().ResetScene();
    s.user.reset();
    if (s.viewBitmap) DeleteObject(s.viewBitmap);
    s.viewBitmap = nullptr;
    s.undo.clear();
    s.redo.clear();
}

bool studioModified() {
    return modified();
}

} // namespace studio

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
    studio::StudioStart start;
    if (args.has("--size")) {
        int w = 0, h = 0;
        if (std::sscanf(args.value("--size").c_str(), "%dx%d", &w, &h) != 2 || w < 320 || h < 240)
            throw AppError("--size wants WIDTHxHEIGHT, at least 320x240");
        start.width = w, start.height = h;
    }
    start.demo = args.has("--demo");
    if (!start.demo && !args.operands.empty()) start.file = args.operands[0];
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
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_StartTextInput();

    PluginLoader loader;
    struct Reset {
        ~Reset() {
            studio::closeStudio();
            HostResetWindowManager();
        }
    } reset;
    std::vector<std::string> messages;
    loader.LoadFolder(pluginFolder(), messages);
    for (auto& m : messages) std::fprintf(stderr, "tendral studio: warning: %s\n", m.c_str());

    std::string error;
    bool opened = studio::openStudio(start, sdlInput, sdlShow, error);
    Studio& s = S();
    s.window = window, s.renderer = renderer;
    s.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  s.width, s.height);
    if (!opened) {
        std::fprintf(stderr, "tendral studio: cannot open '%s': %s\n", start.file.c_str(),
                     error.c_str());
        return 1;
    }
    std::fprintf(stderr, "tendral studio: ready\n");
    while (frame()) {
    }
    SDL_DestroyTexture(s.texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return 0;
}

} // namespace tendral
