// The person at a real screen, for the studio.
#pragma once

#include "host/hostuser.h"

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
