// The person at the host. Every place where a person would act (a modal dialog's or window's
// loop, a message box, a popup menu, a file dialog, the select-by-name dialog, the colour
// picker, the host waiting in a pick mode) asks the current HostUser.
//
// - ScriptedUser (tests): a queue of expected interactions, each with its answer or its actions
//   on the dialog's controls, and a transcript of everything shown. An interaction it did not
//   expect, one that does not match, or an action that cannot be done (a disabled control, a
//   greyed menu entry) is a recorded failure, reported through onFailure at once and by
//   finish(); steps left unused are failures of finish(). It never throws: its answers reach
//   plug-in code. tests/support/hostuser_gtest.h turns its failures into test failures.
// - BatchUser (the application), with this policy:
//   * message boxes: written to its log, answered with the default button (MB_DEFBUTTONn);
//   * popup menus: the first queued choice whose text the menu holds (enabled), else dismissed;
//   * modal dialogs: the first queued script for that template ID; otherwise, and once a
//     script has run, Enter (the default button), then Escape, then a click on an enabled
//     push button captioned "Cancel", then the host ends the dialog with 0;
//   * file dialogs: the next queued path, cancelled when the queue is empty;
//   * select-by-name: the next queued list of names, cancelled when there is none;
//   * colour pickers: cancelled (the colour stays); idle: nothing to do.
// The default user, when none is set, is a BatchUser logging to stderr.
#pragma once

#include "host/win.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- What the person is shown --------------------------------------------------------------

struct MessageBoxRequest {
    HWND owner;
    std::string caption;
    std::string text;
    UINT style;
};

struct MenuEntry {
    std::string text;
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuEntry> items; // a popup's entries
    bool separator() const;
    bool enabled() const; // neither MF_GRAYED nor MF_DISABLED
    bool checked() const;
};

struct PopupMenuRequest {
    HWND owner;
    int x, y;
    UINT flags; // TPM_*
    std::vector<MenuEntry> entries;
    RECT opener{}; // the menu bar entry that opened it (empty for other menus)
};

struct FileDialogRequest {
    bool save;
    HWND owner;
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters; // description, pattern
    int filterIndex;
    std::string initialDir;
    std::string initialName;
    std::string defaultExt;
    DWORD flags;
};

struct SelectByNameRequest {
    HWND owner;
    std::string title;
    std::string buttonText;
    bool single;
    std::vector<std::string> listed;      // names the dialog lists, in order
    std::vector<std::string> highlighted; // names shown selected when it opens
};

struct ColorPickRequest {
    HWND owner;
    std::string title;
    COLORREF color;
};

// ---- The person's interface ----------------------------------------------------------------

class HostUser {
public:
    virtual ~HostUser() = default;
    // One of the style's buttons.
    virtual int messageBox(const MessageBoxRequest& request) = 0;
    // The command ID of the entry chosen, 0 when dismissed.
    virtual UINT popupMenu(const PopupMenuRequest& request) = 0;
    // A modal dialog or window waits: act on it with the person:: calls. false when the person
    // has nothing (more) to do with it; the host then ends it with 0.
    virtual bool actInModal(HWND dialog, int templateId) = 0;
    virtual bool fileDialog(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool selectByName(const SelectByNameRequest& request,
                              std::vector<std::string>& chosen) = 0;
    virtual bool pickColor(const ColorPickRequest& request, COLORREF& color) = 0;
    // The host waits outside any modal loop (a pick mode, a panel): act, or return false.
    virtual bool actWhileIdle() = 0;
    // Something else was shown: prompts, dialogs opening and closing.
    virtual void note(const std::string& line) = 0;
};

HostUser* GetHostUser();
// Returns the previous user; null restores the default batch user.
HostUser* SetHostUser(HostUser* user);
// Lets the current user act while the host waits (posted messages are delivered between its
// acts) until it has nothing more to do; returns the number of acts.
int HostRunIdle();

// Text forms used by transcripts: "MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2", "IDYES", menu
// entries as "Text", "Text (greyed)", "Text (checked)", "-" for a separator, "Text >" for a
// popup; "\n" and "\r" inside texts are written as those two-character escapes.
std::string DescribeMessageBoxStyle(UINT style);
std::string DescribeButtonId(int id);
std::string DescribeMenuEntry(const MenuEntry& entry);
std::string EscapeText(const std::string& text);
// The buttons a message box style offers, in order, and its default button.
std::vector<int> MessageBoxButtons(UINT style);
int MessageBoxDefaultButton(UINT style);

// ---- What the person does ------------------------------------------------------------------

// Each call acts as a person would, with the messages a desktop would send. It fails (false,
// with the reason in person::lastError()) when the person could not do it: no such control, a
// disabled or hidden one, a control of the wrong kind, an entry that is not there.
namespace person {
constexpr UINT SHIFT = 1;
constexpr UINT CTRL = 2;
constexpr UINT ALT = 4;

const std::string& lastError();
// Holds Shift, Ctrl and Alt (a combination of the constants above) until holdKeys is called
// again; each action adds its own modifiers for its duration.
void holdKeys(UINT modifiers);
// Selects the whole text and types the new one character by character (an ES_NUMBER edit
// refuses what is not a digit); a custom edit is then left with Enter.
bool typeText(HWND dlg, int id, const std::string& text);
// A click on a button, check box, radio button, custom button, colour swatch (its picker is
// asked of the current user) or a notifying static.
bool click(HWND dlg, int id);
bool setCheck(HWND dlg, int id, bool checked); // clicks when the state differs
bool pickCombo(HWND dlg, int id, int index);
bool pickCombo(HWND dlg, int id, const std::string& text);
// Clicks on the arrows of an up-down control or a spinner: positive clicks on the up arrow.
bool spin(HWND dlg, int id, int clicks);
// Drags a spinner by that many steps (positive upwards), one CC_SPINNER_CHANGE each.
bool dragSpinner(HWND dlg, int id, int steps);
// Mouse at a client point of a window (button VK_LBUTTON, VK_RBUTTON or VK_MBUTTON); the
// message goes to the window under the point, as on a desktop.
bool moveMouse(HWND hwnd, int x, int y, UINT modifiers = 0);
bool clickAt(HWND hwnd, int x, int y, int button = VK_LBUTTON, UINT modifiers = 0);
bool doubleClickAt(HWND hwnd, int x, int y, int button = VK_LBUTTON, UINT modifiers = 0);
// A click at a screen point, wherever it falls (outside an open modal window too).
bool clickScreen(int x, int y, int button = VK_LBUTTON, UINT modifiers = 0);
// A key pressed while the window (or, for a dialog, its focused control) has the keyboard:
// registered accelerator tables first, then a dialog's Enter, Escape and Tab.
bool pressKey(HWND hwnd, int vk, UINT modifiers = 0);
// A menu bar command: the path of entry texts, e.g. {"&Select", "&All"}.
bool chooseMenu(HWND hwnd, const std::vector<std::string>& path);
} // namespace person

// Host extras used by person::pressKey: accelerator tables registered for a window (the key
// reaches them when it is pressed in that window or one of its children).
void HostRegisterAccelerators(HWND hwnd, HACCEL accel);
void HostUnregisterAccelerators(HWND hwnd, HACCEL accel);

// ---- The scripted person -------------------------------------------------------------------

// Actions on a dialog's controls, done in order. Control IDs are those of the dialog; points
// are client coordinates of the dialog.
class DialogActions {
public:
    DialogActions& type(int id, const std::string& text);
    DialogActions& click(int id);
    DialogActions& press(int id) { return click(id); }
    DialogActions& check(int id) { return setCheck(id, true); }
    DialogActions& uncheck(int id) { return setCheck(id, false); }
    DialogActions& setCheck(int id, bool checked);
    DialogActions& pick(int id, int index);
    DialogActions& pick(int id, const std::string& text);
    DialogActions& spin(int id, int clicks);
    DialogActions& drag(int id, int steps);
    // Clicks the colour swatch and answers its picker with the colour.
    DialogActions& pickColor(int id, COLORREF color);
    DialogActions& moveTo(int x, int y, UINT modifiers = 0);
    DialogActions& clickAt(int x, int y, UINT modifiers = 0);
    DialogActions& rightClickAt(int x, int y, UINT modifiers = 0);
    DialogActions& doubleClickAt(int x, int y, UINT modifiers = 0);
    DialogActions& clickOutside(int screenX, int screenY, int button = VK_LBUTTON);
    DialogActions& key(int vk, UINT modifiers = 0);
    DialogActions& menu(const std::vector<std::string>& path);
    // Checks of what the dialog shows (a mismatch is a failure).
    DialogActions& expectText(int id, const std::string& text);
    DialogActions& expectChecked(int id, bool checked);
    DialogActions& expectEnabled(int id, bool enabled);
    // Anything else, with the dialog.
    DialogActions& run(std::function<void(HWND)> fn);

    // Runs the actions; false with the reason at the first that fails.
    bool runOn(HWND dlg, std::string& error) const;
    bool empty() const { return actions.empty(); }

private:
    std::vector<std::function<bool(HWND, std::string&)>> actions;
};

class ScriptedUser : public HostUser {
public:
    class Step;
    class MessageBoxStep;
    class MenuStep;
    class DialogStep;
    class FileStep;
    class SelectStep;
    class ColorStep;
    class IdleStep;

    ScriptedUser();           // becomes the current user
    ~ScriptedUser() override; // puts the previous user back
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // A message box with exactly this caption and body (and style, when given).
    MessageBoxStep& expectMessageBox(const std::string& caption, const std::string& body);
    MessageBoxStep& expectMessageBox(const std::string& caption, const std::string& body,
                                     UINT style);
    // A popup menu with exactly these entries (DescribeMenuEntry forms); empty: not checked.
    MenuStep& expectMenu(const std::vector<std::string>& entries = {});
    // A modal dialog of this template that opens, and the person's actions on it.
    DialogStep& expectDialog(int templateId);
    // More actions on the modal dialog of this template that is still open.
    DialogStep& continueDialog(int templateId);
    FileStep& expectOpenFile();
    FileStep& expectSaveFile();
    SelectStep& expectSelectByName(const std::string& title);
    ColorStep& expectColorPicker();
    // Actions while the host waits outside modal loops (HostRunIdle).
    IdleStep& expectIdle();

    const std::vector<std::string>& transcript() const { return lines; }
    std::string transcriptText() const; // the lines, each ending in '\n'
    void clearTranscript() { lines.clear(); }
    const std::vector<std::string>& failures() const { return failed; }
    // Failures so far plus one for every step left unused (those are then dropped).
    std::vector<std::string> finish();
    size_t pendingSteps() const { return steps.size(); }
    void onFailure(std::function<void(const std::string&)> handler) { failureHandler = handler; }

    int messageBox(const MessageBoxRequest& request) override;
    UINT popupMenu(const PopupMenuRequest& request) override;
    bool actInModal(HWND dialog, int templateId) override;
    bool fileDialog(const FileDialogRequest& request, std::string& path) override;
    bool selectByName(const SelectByNameRequest& request,
                      std::vector<std::string>& chosen) override;
    bool pickColor(const ColorPickRequest& request, COLORREF& color) override;
    bool actWhileIdle() override;
    void note(const std::string& line) override;

    void fail(const std::string& what);

private:
    // Queues a new step of type T and returns it for the script to fill in.
    template <class T> T& addStep();
    // The next step if it is a T, else null.
    template <class T> T* front();
    // Takes the next step off the queue; the caller keeps it alive while it reads it.
    std::unique_ptr<Step> takeFront();
    std::string describeNext() const;
    std::deque<std::unique_ptr<Step>> steps;
    std::vector<std::string> lines;
    std::vector<std::string> failed;
    std::function<void(const std::string&)> failureHandler;
    HostUser* previous;
};

class ScriptedUser::Step {
public:
    virtual ~Step() = default;
    virtual std::string describe() const = 0;
};

class ScriptedUser::MessageBoxStep : public Step {
public:
    MessageBoxStep& answer(int button) {
        reply = button;
        return *this;
    }
    std::string describe() const override;

private:
    friend class ScriptedUser;
    std::string caption, body;
    bool checkStyle = false;
    UINT style = 0;
    int reply = 0; // 0: the default button
};

class ScriptedUser::MenuStep : public Step {
public:
    MenuStep& choose(const std::string& text) {
        chosenText = text;
        position = 0;
        return *this;
    }
    MenuStep& choosePosition(int p) {
        position = p;
        chosenText.clear();
        return *this;
    } // 1-based
    MenuStep& dismiss() {
        position = 0;
        chosenText.clear();
        return *this;
    }
    std::string describe() const override;

private:
    friend class ScriptedUser;
    std::vector<std::string> entries;
    std::string chosenText;
    int position = 0;
};

class ScriptedUser::DialogStep : public Step, public DialogActions {
public:
    std::string describe() const override;

private:
    friend class ScriptedUser;
    int templateId = 0;
    bool opening = true;
};

class ScriptedUser::FileStep : public Step {
public:
    FileStep& answer(const std::string& path) {
        reply = path;
        cancelled = false;
        return *this;
    }
    FileStep& cancel() {
        cancelled = true;
        return *this;
    }
    FileStep& title(const std::string& t) {
        expectedTitle = t;
        checkTitle = true;
        return *this;
    }
    std::string describe() const override;

private:
    friend class ScriptedUser;
    bool save = false;
    bool cancelled = true;
    bool checkTitle = false;
    std::string expectedTitle, reply;
};

class ScriptedUser::SelectStep : public Step {
public:
    SelectStep& choose(const std::vector<std::string>& names) {
        reply = names;
        cancelled = false;
        return *this;
    }
    SelectStep& cancel() {
        cancelled = true;
        return *this;
    }
    // Checks the names listed and those highlighted (in order) when given.
    SelectStep& listing(const std::vector<std::string>& names) {
        expectedListed = names;
        checkListed = true;
        return *this;
    }
    SelectStep& highlighting(const std::vector<std::string>& names) {
        expectedHighlighted = names;
        checkHighlighted = true;
        return *this;
    }
    SelectStep& singleChoice(bool single) {
        expectedSingle = single, checkSingle = true;
        return *this;
    }
    std::string describe() const override;

private:
    friend class ScriptedUser;
    std::string title;
    bool cancelled = true;
    bool checkListed = false, checkHighlighted = false, checkSingle = false, expectedSingle = false;
    std::vector<std::string> reply, expectedListed, expectedHighlighted;
};

class ScriptedUser::ColorStep : public Step {
public:
    ColorStep& answer(COLORREF color) {
        reply = color;
        cancelled = false;
        return *this;
    }
    ColorStep& cancel() {
        cancelled = true;
        return *this;
    }
    ColorStep& title(const std::string& t) {
        expectedTitle = t;
        checkTitle = true;
        return *this;
    }
    std::string describe() const override;

private:
    friend class ScriptedUser;
    bool cancelled = true, checkTitle = false;
    COLORREF reply = 0;
    std::string expectedTitle;
};

class ScriptedUser::IdleStep : public Step {
public:
    // In the current pick mode: a click on the node of that name, a right click (see
    // host/interfaceui.h).
    IdleStep& pickNode(const std::string& name, UINT modifiers = 0);
    IdleStep& rightClickViewport();
    // A click at a viewport point (a pick there with a pick mode on, else the command mode's),
    // and a drag from one point to another.
    IdleStep& clickViewport(int x, int y, UINT modifiers = 0);
    IdleStep& dragViewport(int x0, int y0, int x1, int y1, UINT modifiers = 0);
    IdleStep& click(HWND dlg, int id);
    IdleStep& key(HWND hwnd, int vk, UINT modifiers = 0);
    IdleStep& run(std::function<void()> fn);
    std::string describe() const override { return "idle actions"; }
    bool runAll(std::string& error) const;
    void add(std::function<bool(std::string&)> action) { actions.push_back(std::move(action)); }

private:
    std::vector<std::function<bool(std::string&)>> actions;
};

// ---- The application's person --------------------------------------------------------------

class BatchUser : public HostUser {
public:
    explicit BatchUser(FILE* log = stderr);
    DialogActions& queueDialog(int templateId);
    void queueFile(const std::string& path);
    void queueSelectByName(const std::vector<std::string>& names);
    void queueMenuChoice(const std::string& text);
    void setVerbose(bool on) { verbose = on; } // also log menus, dialogs, files and prompts
    // Log a message box as its caption and text alone, as the plug-in wrote them (no answer).
    void setAnswersLogged(bool on) { answersLogged = on; }
    int messageBoxCount() const { return messageBoxes; }

    int messageBox(const MessageBoxRequest& request) override;
    UINT popupMenu(const PopupMenuRequest& request) override;
    bool actInModal(HWND dialog, int templateId) override;
    bool fileDialog(const FileDialogRequest& request, std::string& path) override;
    bool selectByName(const SelectByNameRequest& request,
                      std::vector<std::string>& chosen) override;
    bool pickColor(const ColorPickRequest& request, COLORREF& color) override;
    bool actWhileIdle() override { return false; }
    void note(const std::string& line) override;

private:
    struct QueuedDialog {
        int templateId;
        DialogActions actions;
    };
    struct Attempt {
        HWND dialog;
        int stage;
    };
    FILE* log;
    bool verbose = false;
    bool answersLogged = true;
    int messageBoxes = 0;
    std::deque<QueuedDialog> dialogs;
    std::deque<std::string> files;
    std::deque<std::vector<std::string>> selections;
    std::deque<std::string> menuChoices;
    std::vector<Attempt> attempts;
};

// ---- The person at a real screen -------------------------------------------------------------

// Every question becomes a window on the host's screen: message boxes, popup menus, the Open
// and Save dialogs (a list of the folder, a name field), select-by-name (a list, Ctrl adds), the
// colour picker (red, green and blue edits). It waits for the answer by running frames: frame()
// takes the person's input (HostInput...), paints and shows the screen, and returns false when
// the person closes the program (the question is then cancelled). A modal dialog of a plug-in
// runs frames until it ends.
class InteractiveUser : public HostUser {
public:
    InteractiveUser(std::function<bool()> frame, std::function<HWND()> owner);
    ~InteractiveUser() override; // puts the previous user back
    InteractiveUser(const InteractiveUser&) = delete;
    InteractiveUser& operator=(const InteractiveUser&) = delete;

    bool frame();
    HWND owner();
    // A menu at a screen point; the command chosen, 0 when dismissed. A press inside
    // keepOpenOver (the menu bar entry that opened it) does not dismiss it.
    int showMenu(const std::vector<MenuEntry>& entries, int x, int y, const RECT* keepOpenOver);
    const std::string& prompt() const { return promptText; }
    void setLog(FILE* f) { log = f; }

    int messageBox(const MessageBoxRequest& request) override;
    UINT popupMenu(const PopupMenuRequest& request) override;
    bool actInModal(HWND dialog, int templateId) override;
    bool fileDialog(const FileDialogRequest& request, std::string& path) override;
    bool selectByName(const SelectByNameRequest& request,
                      std::vector<std::string>& chosen) override;
    bool pickColor(const ColorPickRequest& request, COLORREF& color) override;
    bool actWhileIdle() override { return false; }
    void note(const std::string& line) override;

private:
    std::function<bool()> frameFunction;
    std::function<HWND()> ownerFunction;
    HostUser* previous = nullptr;
    FILE* log = nullptr;
    std::string promptText;
};
