// The studio's commands on the host's main window: files, undo and redo with the mark of unsaved
// changes, the menu bar and the keys, and the round of a frame.
#include "studio.h"
#include "studioapp.h"

#include "demoscene.h"
#include "importer.h"
#include "skinsteps.h"
#include "utilitysteps.h"
#include "viewframe.h"

#include "blendcontract/contract.h"
#include "host/commdlg.h"
#include "host/gdi.h"
#include "host/mainwindow.h"
#include "host/scenefile.h"

#include <algorithm>

namespace tendral::studio {

namespace {

// A step holds a whole saved copy of the scene, so the limit bounds memory. noteChange() drops the
// oldest step when a 51st comes; restore() just moves steps between the two lists, so undo and
// redo together stay within 50.
constexpr size_t UNDO_LEVELS = 50;

bool askSaveChanges(const char* caption);
void noteChange(const std::string& name);
void resetHistory();
bool modified();
const char* undoName(UINT id);

// Needs a selected node and a class the host can create; otherwise it tells the person and changes
// nothing. The text in what is just the caption of those messages: the undo step gets its name
// from undoName().
void applyModifier(SClass_ID super, const Class_ID& id, const char* what) {
    INode* n = hostmain::selectedNode();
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
    hostmain::showTab(hostmain::Tab::MODIFY);
    // Back to the object level first, so that the new modifier is not opened at a sub-object level
    // chosen for the entry edited before.
    if (ip().GetSubObjectLevel() != 0) ip().SetSubObjectLevel(0);
    ip().EditObjectParams(m);
    hostmain::refreshLists();
    InvalidateRect(S().viewport, nullptr, FALSE);
}

// ---- Files ---------------------------------------------------------------------------------

// Which way is up in the views: the asset's (assimp gives Y up), the host's Z for its own scenes,
// unless the scene is plainly taller along the other axis.
void chooseUpAxis(bool asset) {
    Box3 b = SceneView::sceneBox(ip(), ip().GetTime());
    // An empty box has no usable corners, so an empty scene counts as a single point at the
    // origin.
    Point3 lo = b.IsEmpty() ? Point3(0, 0, 0) : b.pmin, hi = b.IsEmpty() ? lo : b.pmax;
    ViewFrame f = frameBox(lo, hi, ViewDirection::FRONT, asset ? UpAxis::Y : UpAxis::Z);
    // An up vector along Y has y = 1 and one along Z has y = 0, so one half tells the two apart.
    S().view.camera.yUp = f.up.y > 0.5f;
}

void frameScene() {
    Studio& s = S();
    Box3 b = SceneView::sceneBox(ip(), ip().GetTime());
    if (!b.IsEmpty()) s.view.camera.frame(b, viewSize().cx, viewSize().cy);
    InvalidateRect(s.viewport, nullptr, FALSE);
}

bool isSceneFile(const std::string& path) {
    // The extension is 8 characters long and something must stand before it: "a.tdscene" passes, a
    // bare ".tdscene" does not. Case counts, so "a.TDSCENE" is opened as an asset.
    return path.size() > 8 && path.compare(path.size() - 8, 8, ".tdscene") == 0;
}

// Opens a saved scene or an asset in place of the scene; on failure the scene and the panel stay
// as they were.
bool openFile(const std::string& path, std::string& error) {
    // The panel lets go of what it edits before the scene under it is replaced. Each way out below
    // calls selectionChanged() to bring the panel up to date again, the failures too.
    hostmain::endEditing();
    if (isSceneFile(path)) {
        SceneFileResult r = LoadSceneFile(&ip(), path);
        // Nothing is put back here, unlike in the asset branch: this path relies on the loader to
        // leave the scene as it was when it fails.
        if (!r) {
            error = r.error;
            hostmain::selectionChanged();
            return false;
        }
        S().scenePath = path;
    } else {
        // The scene must be emptied before the import, which can throw halfway. These bytes are
        // then the one copy of the old scene, and the catch block loads them back.
        std::vector<uint8_t> before;
        SaveSceneBytes(&ip(), before);
        try {
            ip().ResetScene();
            importAsset(ip(), path);
        } catch (const std::exception& e) {
            error = e.what();
            LoadSceneBytes(&ip(), before.data(), before.size());
            hostmain::selectionChanged();
            return false;
        }
        // An asset is no scene file: with an empty scenePath, Save asks for a name instead of
        // writing over the asset. The asset's path serves for the title alone.
        S().scenePath.clear();
        S().sceneName = path;
    }
    chooseUpAxis(!isSceneFile(path));
    frameScene();
    hostmain::selectionChanged();
    hostmain::timeChanged();
    resetHistory();
    return true;
}

// Adds an asset to the scene; the scene's animation range grows to hold the asset's.
void importFile(const std::string& path) {
    Studio& s = S();
    hostmain::endEditing();
    // Taken before the import, which may set the range to the asset's own; the old one is needed
    // below to join the two.
    Interval before = ip().GetAnimRange();
    bool empty = ip().GetRootNode()->NumberOfChildren() == 0;
    try {
        importAsset(ip(), path);
    } catch (const std::exception& e) {
        // The function goes on after a failure, so that the range, the view and the panel match
        // whatever the import left in the scene.
        MessageBoxA(s.main, ("Cannot import '" + path + "': " + e.what()).c_str(), "Import asset",
                    MB_OK | MB_ICONHAND);
    }
    // A range of frames 0 to 100 joined with an asset's 20 to 160 gives 0 to 160; with 0 to 40 it
    // stays 0 to 100. A scene that was empty has no range worth keeping and takes what the import
    // set.
    if (!empty) {
        Interval added = ip().GetAnimRange();
        ip().SetAnimRange(
            Interval(std::min(before.Start(), added.Start()), std::max(before.End(), added.End())));
    }
    // A scene that already had nodes keeps the up axis the person is working with.
    if (empty) chooseUpAxis(true);
    frameScene();
    hostmain::selectionChanged();
    hostmain::timeChanged();
}

// Gives the chosen path, or an empty string when the dialog is cancelled or fails. The dialog
// itself asks before overwriting and insists on an existing file when opening, so the callers do
// not check.
std::string askFile(bool save, const char* title,
                    const std::vector<std::pair<std::string, std::string>>& filters) {
    OPENFILENAMEA ofn{};
    char buf[4096] = "";
    std::string filterText;
    // The dialog wants description and pattern each ended by a zero, and one more zero after the
    // last pair: {"All files", "*"} becomes "All files\0*\0\0". The explicit '\0' characters are
    // needed because joining strings adds none.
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
    // Reads four bytes, lowest first, and masks off the top bit so that it does not count towards
    // a chunk's length.
    auto u32 = [&](size_t o) {
        return (uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 |
                uint32_t(b[o + 3]) << 24) &
               0x7FFFFFFFu;
    };
    // Too short for even one chunk header, so the bytes are their own key and can still be
    // compared.
    if (b.size() < 6) return b;
    std::vector<uint8_t> key;
    // The outer chunk has a 2-byte id and a 4-byte length, so its children start at byte 6. Its
    // own header stays out of the key, because its length changes with the selection chunk inside.
    // The smaller of the two sizes keeps a cut-off buffer from being read past its end.
    size_t end = std::min<size_t>(b.size(), u32(2));
    for (size_t o = 6; o + 6 <= end;) {
        size_t len = u32(o + 2);
        // A length below the 6 bytes of a chunk header could leave the loop standing still, and
        // one past the end would read outside the buffer. Either ends the walk, and the chunks
        // copied so far make the key.
        if (len < 6 || o + len > end) break;
        unsigned id = u16(o);
        if (id != SCENEFILE_SELECTION) {
            size_t first = key.size();
            key.insert(key.end(), b.begin() + long(o), b.begin() + long(o + len));
            // The header's current time: 6 bytes of chunk header, "TNDSCENE", then five words.
            constexpr size_t TIME_AT = 6 + 8 + 4 * 4;
            // TIME_AT is 6 + 8 + 16 = 30, so bytes 30 to 33 of the copied header become zero, and
            // two forms that differ just in the current frame give equal keys. A header shorter
            // than 34 bytes has no such word and is kept as it is.
            if (id == SCENEFILE_HEADER && len >= TIME_AT + 4)
                std::fill_n(key.begin() + long(first + TIME_AT), 4, 0);
        }
        o += len;
    }
    return key;
}

bool modified() {
    // Comparing contents instead of keeping a flag means that undoing back to the saved state also
    // clears the mark. It sees the last noted form, not the live scene, so a caller that needs the
    // latest state calls noteChange() first.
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
    // The acts that led here are counted as dealt with and their name is dropped, so that the
    // click which opened a file does not lend its name to the next step.
    s.actName.clear();
    s.actsSeen = HostInputActs();
    updateTitle();
}

// When the scene differs from its last saved form, that form becomes the step to undo.
void noteChange(const std::string& name) {
    Studio& s = S();
    std::vector<uint8_t> now;
    // If the scene cannot be saved to bytes, the history stays untouched.
    if (!SaveSceneBytes(&ip(), now)) return;
    if (sceneKey(now) != sceneKey(s.current)) {
        // The step keeps the scene from before the change, under the name of the change that led
        // away from it. The moved-out form is filled again below.
        s.undo.push_back({name, std::move(s.current)});
        if (s.undo.size() > UNDO_LEVELS) s.undo.erase(s.undo.begin());
        // The redo steps lead on from a state the scene has now left, so a new change makes them
        // void.
        s.redo.clear();
    }
    // Taken even when the keys are equal, so that the form kept for the next step has the latest
    // frame and selection.
    s.current = std::move(now);
    updateTitle();
}

// The name of what the pointer is on: a button's caption, a field's label.
std::string nameOfAct() {
    POINT p;
    GetCursorPos(&p);
    HWND h = WindowFromPoint(p);
    // Selecting alone is no change to undo, so this name is seen only when a click in the viewport
    // changed something more.
    if (h == S().viewport) return "Select";
    std::string cls = HostWindowClass(h);
    std::string text = HostWindowText(h);
    if (cls != "Button" && cls != "CustButton") {
        // A field is named by the label before it.
        HWND label = h ? GetWindow(h, GW_HWNDPREV) : nullptr;
        if (!label || HostWindowClass(label) != "Static") return "";
        text = HostWindowText(label);
    }
    // Drops the mnemonic mark, line breaks, tabs and dots, then colons and spaces at the end:
    // "&Apply..." gives "Apply" and "Weight: " gives "Weight".
    std::string out;
    for (char c : text)
        if (c != '&' && c != '\n' && c != '\r' && c != '\t' && c != '.') out += c;
    while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
    // A text over 40 characters is too long for a menu item; the empty name makes noteActs() fall
    // back to "Change".
    return out.size() > 40 ? "" : out;
}

// After the person acted (outside any question), what the act changed becomes a step to undo.
void noteActs() {
    Studio& s = S();
    if (HostInputActs() == s.actsSeen) return;
    // The name is taken at the first round after the act, while the pointer is still on what was
    // used. A name already set by command() or by a utility's step takes precedence.
    if (s.actName.empty()) s.actName = nameOfAct();
    // While a question is open the acts stay unseen and the name is kept, so the act and its
    // answers become one step, noted once the question has closed.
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
    // A change not yet noted becomes a step of its own first, or it would be lost. Before a redo
    // such a change also clears the redo list, and the next line then ends the call.
    noteChange("Change");
    if (from.empty()) return;
    // The saved form carries the frame it was taken at, so the present one is remembered here and
    // set again after the load.
    TimeValue t = ip().GetTime();
    // The panel comes back on the same entry of the stack, at the same level.
    hostmain::PanelPlace place = hostmain::panelPlace();
    hostmain::endEditing();
    SceneFileResult r = LoadSceneBytes(&ip(), from.back().bytes.data(), from.back().bytes.size());
    if (!r) {
        // On failure both lists and the current form stay as they were, so the step is still there
        // to try again.
        MessageBoxA(s.main, ("Cannot undo: " + r.error).c_str(), "Undo", MB_OK | MB_ICONHAND);
        hostmain::selectionChanged();
        return;
    }
    // The state being left goes to the other list under the same name. If "Delete" led from A to
    // B, undo holds {Delete, A} and the current form is B; undoing puts {Delete, B} on the redo
    // list and makes A current.
    to.push_back({from.back().name, std::move(s.current)});
    s.current = std::move(from.back().bytes);
    from.pop_back();
    ip().SetTime(t);
    hostmain::selectionChanged();
    hostmain::restorePanelPlace(place);
    hostmain::timeChanged();
    updateTitle();
}

bool saveTo(const std::string& path) {
    Studio& s = S();
    // Brings s.current up to the live scene, which is about to be written, so that it can become
    // s.saved below.
    noteChange("Change");
    SceneFileResult r = SaveSceneFile(&ip(), path);
    if (!r) {
        MessageBoxA(s.main, ("Cannot save '" + path + "': " + r.error).c_str(), "Save",
                    MB_OK | MB_ICONHAND);
        return false;
    }
    // Set only once the file is written: after a failed Save As the scene still belongs to its old
    // file.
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
    // modified() looks at the last noted form, so the live scene has to be noted before it is
    // asked.
    noteChange("Change");
    if (!modified()) return true;
    int r = MessageBoxA(S().main, "Save changes?", caption, MB_YESNOCANCEL | MB_ICONQUESTION);
    // Yes goes on only if the scene was really saved: a cancelled Save As or a failed write
    // returns false and keeps the scene, just as Cancel does.
    if (r == IDYES) return saveScene(false);
    return r == IDNO;
}
// ---- Commands ------------------------------------------------------------------------------

void deleteSelection() {
    // The nodes are collected first because clearing the selection would empty the list being
    // walked.
    std::vector<INode*> nodes;
    for (int i = 0; i < ip().GetSelNodeCount(); ++i) nodes.push_back(ip().GetSelNode(i));
    if (nodes.empty()) return;
    hostmain::endEditing();
    ip().ClearNodeSelection();
    for (INode* n : nodes) ip().DeleteNode(n);
    hostmain::selectionChanged();
}

void frameSelection() {
    Studio& s = S();
    Box3 all;
    for (int i = 0; i < ip().GetSelNodeCount(); ++i) {
        all += SceneView::nodeBox(ip().GetSelNode(i), ip().GetTime());
    }
    // With nothing selected, or a selection without extent, the whole scene is framed.
    if (all.IsEmpty()) return frameScene();
    s.view.camera.frame(all, viewSize().cx, viewSize().cy);
    InvalidateRect(s.viewport, nullptr, FALSE);
}

// This text is not built from the table in buildAccelerators(), so a changed key has to be changed
// in both, and in the menu texts that show it.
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
void newScene() {
    Studio& s = S();
    // Asked before anything is touched, so that a cancel leaves the scene and the panel alone.
    if (!askSaveChanges("New")) return;
    hostmain::endEditing();
    ip().ResetScene();
    s.scenePath.clear();
    s.sceneName.clear();
    s.view.camera = ViewCamera{};
    hostmain::selectionChanged();
    hostmain::timeChanged();
    // Comes last, because it takes the emptied scene as the one without changes and builds the
    // title from the names cleared above.
    resetHistory();
}

void openChosenFile() {
    if (!askSaveChanges("Open")) return;
    std::string p =
        askFile(false, "Open",
                {{"Scenes and assets", "*.tdscene;*.glb;*.gltf;*.fbx;*.dae;*.x;*.b3d;*.obj"},
                 {"All files", "*"}});
    std::string error;
    if (!p.empty() && !openFile(p, error))
        MessageBoxA(S().main, ("Cannot open '" + p + "': " + error).c_str(), "Open",
                    MB_OK | MB_ICONHAND);
}

void importChosenFile() {
    // No question about unsaved changes here: an import adds to the scene and can be undone as a
    // step.
    std::string p =
        askFile(false, "Import asset",
                {{"Assets", "*.glb;*.gltf;*.fbx;*.dae;*.x;*.b3d;*.obj"}, {"All files", "*"}});
    if (!p.empty()) importFile(p);
}

void createBox() {
    auto* box = static_cast<Object*>(ip().CreateInstance(GEOMOBJECT_CLASS_ID, boxObjectClassID));
    if (!box) return;
    INode* n = ip().CreateObjectNode(box);
    if (n) ip().SelectNode(n);
    frameScene();
    hostmain::selectionChanged();
}

void setView(ViewKind kind) {
    S().view.camera.kind = kind;
    InvalidateRect(S().viewport, nullptr, FALSE);
}

// The commands of the File and Edit menus.
bool fileOrEditCommand(UINT id) {
    // The result tells whether the id was one of these commands, not whether it succeeded: a
    // cancelled Save still returns true.
    Studio& s = S();
    switch (id) {
    case ID_NEW:
        newScene();
        return true;
    case ID_OPEN:
        openChosenFile();
        return true;
    case ID_IMPORT:
        importChosenFile();
        return true;
    case ID_SAVE:
    case ID_SAVE_AS:
        saveScene(id == ID_SAVE_AS);
        return true;
    case ID_EXIT:
        // Just a flag: frame() finishes its round and then returns false.
        if (askSaveChanges("Exit")) s.quit = true;
        return true;
    case ID_UNDO:
        restore(s.undo, s.redo);
        return true;
    case ID_REDO:
        restore(s.redo, s.undo);
        return true;
    case ID_DELETE:
        deleteSelection();
        return true;
    case ID_SELECT_BY_NAME:
        ip().DoHitByNameDialog(nullptr);
        hostmain::selectionChanged();
        return true;
    default:
        return false;
    }
}

// The commands of the Create, Modifiers, Utilities, Views and Help menus and of the keys.
bool sceneCommand(UINT id) {
    switch (id) {
    case ID_CREATE_BOX:
        createBox();
        return true;
    case ID_SKIN:
        applyModifier(WSM_CLASS_ID, SKIN_CLASS_ID, "Tendral 2 WSM");
        return true;
    case ID_BLEND:
        applyModifier(OSM_CLASS_ID, blendcontract::BLEND_CLASS_ID, "Blend");
        return true;
    case ID_SKELETON:
    case ID_STILLMESH:
        hostmain::openUtility(id == ID_SKELETON ? SKELETON_CLASS_ID : STILLMESH_CLASS_ID);
        return true;
    case ID_VIEW_PERSP:
    case ID_VIEW_FRONT:
    case ID_VIEW_SIDE:
    case ID_VIEW_TOP:
        // Counts from ID_VIEW_PERSP, so the four view ids must be consecutive and in the order of
        // ViewKind.
        setView(ViewKind(id - ID_VIEW_PERSP));
        return true;
    case ID_FRAME_ALL:
        frameScene();
        return true;
    case ID_FRAME_SELECTION:
        frameSelection();
        return true;
    case ID_PREV_FRAME:
    case ID_NEXT_FRAME:
        // The division drops any part of a frame: at 160 ticks a frame, time 500 is frame 3, so
        // the keys lead to 4 or 2.
        hostmain::setFrame(ip().GetTime() / GetTicksPerFrame() + (id == ID_NEXT_FRAME ? 1 : -1));
        return true;
    case ID_KEYS:
        showKeys();
        return true;
    default:
        return false;
    }
}

} // namespace

Studio& S() {
    static Studio s;
    return s;
}

Interface& ip() {
    return *GetCOREInterface();
}

SIZE viewSize() {
    RECT rc;
    GetClientRect(S().viewport, &rc);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    return SIZE{rc.right, rc.bottom};
}

bool command(UINT id) {
    // A step to undo carries the name of the command that made it.
    if (const char* name = undoName(id)) S().actName = name;
    return fileOrEditCommand(id) || sceneCommand(id);
}

namespace {

// ---- Windows -------------------------------------------------------------------------------

HMENU buildMenuBar() {
    HMENU bar = CreateMenu();
    auto popup = [&](const char* title, std::vector<std::pair<UINT, const char*>> items) {
        HMENU p = CreatePopupMenu();
        // An id of 0 stands for a separator, so no command may use it. The text after the tab is
        // mere display; the keys themselves come from buildAccelerators().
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
        {FVIRTKEY, VK_SPACE, WORD(hostmain::ID_PLAY)},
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
    // New and Open are missing because they start the history afresh. Skeleton and Stillmesh just
    // open a utility, whose steps give their names through the callback passed to
    // hostmain::build().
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
        // With "Delete" as the last step the item reads "Undo Delete"; with an empty list it is a
        // plain "Undo" and grayed.
        std::string text =
            std::string(verb) + (list.empty() ? "" : " " + list.back().name) + "\t" + key;
        ModifyMenuA(menu, id, MF_BYCOMMAND | MF_STRING, id, text.c_str());
        // Follows ModifyMenuA, which replaces the item along with its state, so graying it earlier
        // would be lost.
        EnableMenuItem(menu, id, MF_BYCOMMAND | (list.empty() ? MF_GRAYED : MF_ENABLED));
    };
    // Notes a pending change before the items are named, so that the menu shows the step restore()
    // will take, as that makes the same call first.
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
        // Ids that command() does not know go on to the host's own procedure below.
        if (command(LOWORD(wParam))) return 0;
        break;
    case WM_INITMENUPOPUP: {
        auto menu = reinterpret_cast<HMENU>(wParam);
        // GetMenuState gives -1 for a menu without the item, so this picks out the Edit menu
        // without keeping its handle.
        if (GetMenuState(menu, ID_UNDO, MF_BYCOMMAND) != UINT(-1)) initEditMenu(menu);
        return 0;
    }
    default:
        break;
    }
    return CallWindowProcA(s.mainProc, hwnd, msg, wParam, lParam);
}

// Returns the procedure that was there before; the caller must keep it and pass on the messages it
// does not handle itself.
WNDPROC subclass(HWND hwnd, WNDPROC proc) {
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

void layout() {
    Studio& s = S();
    hostmain::layout(s.width, s.height);
    s.dirty = true;
}

// The host's main window with the studio's menu bar, keys and viewport.
void createWindows() {
    Studio& s = S();
    HostSetScreenSize(s.width, s.height);
    hostmain::build({"Tendral studio",
                     {{"Skeleton", SKELETON_CLASS_ID}, {"Stillmesh", STILLMESH_CLASS_ID}},
                     [](const char* step) { S().actName = step; }});
    s.main = ip().GetMAXHWnd();
    s.viewport = ip().GetViewportHWnd();
    SetMenu(s.main, buildMenuBar());
    SetWindowTextA(s.main, "Tendral studio");
    s.mainProc = subclass(s.main, mainWindowProc);
    s.view.proc = subclass(s.viewport, viewportWindowProc);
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
    // Each window takes one line of the file, so breaks and tabs in its text become spaces. The
    // text comes last because it may hold spaces itself.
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
    // Written under another name and renamed at the end, so that a reader does not meet a
    // half-written file.
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    HWND tops[64];
    int n = std::min(64, HostTopLevelWindows(tops, 64));
    for (int i = 0; i < n; ++i) dumpWindow(f, tops[i]);
    POINT origin{0, 0};
    // Projected points are relative to the viewport's client area; adding its origin on the screen
    // puts them in the same coordinates as the windows.
    ClientToScreen(s.viewport, &origin);
    INodeTab nodes;
    ip().GetAllNodes(nodes);
    if (ViewExp* vpt = ip().GetActiveViewport()) {
        GraphicsWindow* gw = vpt->getGW();
        for (int i = 0; i < nodes.Count(); ++i) {
            INode* node = nodes[i];
            Point3 c = SceneView::nodeBox(node, ip().GetTime()).Center();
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
    std::fprintf(f, "prompt %s\n", hostmain::prompt().c_str());
    std::fprintf(f, "time %d\n", ip().GetTime() / GetTicksPerFrame());
    std::fclose(f);
    std::rename(tmp.c_str(), path);
}

void present() {
    Studio& s = S();
    if (s.show) {
        s.pixels.resize(size_t(s.width) * size_t(s.height));
        HostComposeScreen(s.pixels.data(), s.width, s.height, s.width);
        s.show(s.pixels.data(), s.width, s.height);
    }
    dumpScreen();
}

bool frame() {
    Studio& s = S();
    // Idle, the studio sleeps until the person acts (or a tooltip is due).
    int wait = 0;
    // Playing waits 5 ms at most to keep the animation moving. A screen that needs painting does
    // not wait at all.
    if (hostmain::playing())
        wait = 5;
    else if (!s.dirty && HostScreenGeneration() == s.shownGeneration)
        wait = HostInputWaitMs();
    if (!s.input(wait)) s.closeAsked = true;
    // A wish to close is held while a question is open. The flag is cleared before asking, so that
    // a Cancel does not bring the question back the next round.
    if (s.closeAsked && !HostActiveModal()) {
        s.closeAsked = false;
        if (askSaveChanges("Exit")) s.quit = true;
    }
    HostInputTick();
    hostmain::advancePlaying();
    hostmain::sync();
    HostPumpMessages();
    // Runs after the messages are handled, when the commands and edits of this round have already
    // changed the scene.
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
        // Leaves the sub-object level and closes the panel's entry, so that the demo starts with
        // nothing being edited.
        if (i.GetSubObjectLevel() != 0) i.SetSubObjectLevel(0);
        i.EditObjectParams(nullptr);
    }
    i.ClearNodeSelection();
    i.SetTime(0);
}

} // namespace

bool openStudio(const StudioStart& start, std::function<bool(int)> input, ScreenShow show,
                std::string& error) {
    Studio& s = S();
    // The Studio object lives as long as the process, so a second opening needs a fresh one to
    // carry nothing over. The size must be set before createWindows(), which reads it.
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
            // A demo that cannot be built does not stop the studio: it reports the reason and
            // opens with whatever is there.
            std::fprintf(stderr, "tendral studio: the demo scene: %s\n", e.what());
        }
        s.sceneName = "demo scene";
    } else if (!start.file.empty() && !openFile(start.file, error)) {
        return false;
    }
    hostmain::selectionChanged();
    frameScene();
    // What was built or loaded at the start is no unsaved change and no step to undo. The demo's
    // name is set by now, so the title shows it.
    resetHistory();
    return true;
}

bool studioFrame() {
    return frame();
}

void closeStudio() {
    Studio& s = S();
    // Editing ends before the scene is reset, so that the panel does not hold on to objects that
    // are going away.
    hostmain::endEditing();
    ip().ResetScene();
    s.user.reset();
    if (s.view.bitmap) DeleteObject(s.view.bitmap);
    // Cleared so that a second close does not delete the same bitmap again.
    s.view.bitmap = nullptr;
    s.undo.clear();
    s.redo.clear();
}

bool studioModified() {
    // Judged by the last noted form, so a change counts once a round of the studio or a command
    // has noted it.
    return modified();
}

void resizeStudio(int width, int height) {
    Studio& s = S();
    s.width = width, s.height = height;
    layout();
}

void redrawStudio() {
    // This also keeps the next round from sleeping, so the screen is shown again without waiting
    // for input.
    S().dirty = true;
}

void closeAsked() {
    // The question about unsaved changes is left to the next round of frame().
    S().closeAsked = true;
}

} // namespace tendral::studio
