// The person at the host. Every place where a person would act (a modal dialog's or window's
// loop, a message box, a popup menu, a file dialog, the select-by-name dialog, the colour
// picker, the host waiting in a pick mode) asks the current HostUser.
//
// - ScriptedUser (tests; host/scripteduser.h, in the persons library): a queue of expected
// interactions, each with its answer or its actions
//   on the dialog's controls, and a transcript of everything shown. An interaction it did not
//   expect, one that does not match, or an action that cannot be done (a disabled control, a
//   greyed menu entry) is a recorded failure, reported through onFailure at once and by
//   finish(); steps left unused are failures of finish(). It never throws: its answers reach
//   plug-in code. tests/support/hostuser_gtest.h turns its failures into test failures.
// - BatchUser (the application; host/batchuser.h, in the persons library), with this policy:
//   * message boxes: written to its log, answered with the default button (MB_DEFBUTTONn);
//   * popup menus: the first queued choice whose text the menu holds (enabled), else dismissed;
//   * modal dialogs: the first queued script for that template ID; otherwise, and once a
//     script has run, Enter (the default button), then Escape, then a click on an enabled
//     push button captioned "Cancel", then the host ends the dialog with 0;
//   * file dialogs: the next queued path, cancelled when the queue is empty;
//   * select-by-name: the next queued list of names, cancelled when there is none;
//   * colour pickers: cancelled (the colour stays); idle: nothing to do.
// - InteractiveUser (the studio; host/interactiveuser.h, in the persons library): every
//   question becomes a window on the host's screen.
// The default user, when none is set, is a BatchUser logging to stderr: the persons library
// installs it as it loads (SetDefaultHostUser). A program without that library has nobody at
// the host: each question gets its default answer (a message box its default button, a modal
// dialog ended with 0, everything else cancelled); a message box's caption and text go to stderr.
#pragma once

#include "host/win.h"

#include <functional>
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
// Returns the previous user; null restores the default user.
HostUser* SetHostUser(HostUser* user);
// The user when none is set (null: nobody).
void SetDefaultHostUser(HostUser* user);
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

// ---- Actions on a dialog --------------------------------------------------------------------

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
