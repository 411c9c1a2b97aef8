// The application's person: a stated policy instead of a script (its policy is in
// host/hostuser.h). The persons library installs one, logging to stderr, as the default user.
#pragma once

#include "host/hostuser.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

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
