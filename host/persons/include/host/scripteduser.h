// The scripted person of the tests (see host/hostuser.h for what it does): the interactions it
// expects, in order, and the transcript of what it was shown.
#pragma once

#include "host/hostuser.h"

#include <deque>
#include <memory>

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
