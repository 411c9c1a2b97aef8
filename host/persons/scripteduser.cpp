// The scripted person of the tests: expected interactions in order, a transcript, and loud
// failures for anything unexpected.
#include "host/interfaceui.h"
#include "wm.h"

#include <algorithm>
#include <cstdio>

using namespace hostui;

namespace {

// Stands in for a person at the host's message boxes, menus, dialogs, pickers and viewport by
// answering from a queue. The expect methods append steps to that queue, and the returned
// reference lets the test refine the step. When the host asks something, the matching callback
// looks at the front step, takes it if the kind fits, compares it with the request and replies
// from it. A request of another kind leaves the queue alone and gets a cancelling or cautious
// answer. Requests, answers and failures go into one list of lines, and finish turns steps left
// over into failures.
std::string quoted(const std::string& s) {
    return "\"" + EscapeText(s) + "\"";
}

// Passes on the result of a person call and fetches the reason only on failure, so on success the
// caller's error text keeps what it had.
bool personDid(bool ok, std::string& error) {
    if (!ok) error = person::lastError();
    return ok;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
}

// Keeps the low 24 bits and pads them to six digits, so 0x12 prints as 0x000012. The text takes
// nine bytes with its terminator, well inside the buffer.
std::string hex(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", unsigned(c & 0xFFFFFF));
    return buf;
}

// The safest answer when nothing was expected: cancel, else no, else the only button.
int safeAnswer(UINT style) {
    std::vector<int> b = MessageBoxButtons(style);
    // The order of the ids decides: a yes/no/cancel box gives IDCANCEL, a yes/no box IDNO, and an
    // abort/retry/ignore box, which has neither, IDIGNORE. The fallback below serves boxes
    // offering none of the three, such as a lone OK, and needs a list that is not empty.
    for (int id : {IDCANCEL, IDNO, IDIGNORE})
        if (std::find(b.begin(), b.end(), id) != b.end()) return id;
    return b[0];
}

// Gives the form in which menus are compared and logged: a script's expected entries must be
// spelled exactly as DescribeMenuEntry writes them.
std::vector<std::string> entryTexts(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(DescribeMenuEntry(e));
    return out;
}

// Dialog windows actInModal has already been called for. A window missing from this list counts as
// just opening; one found in it is still open from an earlier call.
std::vector<HWND> seenDialogs;

} // namespace

// ---- Steps ---------------------------------------------------------------------------------

std::string ScriptedUser::MessageBoxStep::describe() const {
    return "message box " + quoted(caption) + " " + quoted(body) +
           (checkStyle ? " " + DescribeMessageBoxStyle(style) : "");
}
std::string ScriptedUser::MenuStep::describe() const {
    // A step with no entries accepts whatever menu appears, since popupMenu skips the comparison
    // for it.
    return entries.empty() ? "a popup menu" : "popup menu [" + join(entries) + "]";
}
std::string ScriptedUser::DialogStep::describe() const {
    return (opening ? "dialog " : "more actions on dialog ") + std::to_string(templateId);
}
std::string ScriptedUser::FileStep::describe() const {
    return std::string(save ? "save" : "open") + " file dialog" +
           (checkTitle ? " " + quoted(expectedTitle) : "");
}
std::string ScriptedUser::SelectStep::describe() const {
    return "select-by-name dialog " + quoted(title);
}
std::string ScriptedUser::ColorStep::describe() const {
    return "colour picker" + (checkTitle ? " " + quoted(expectedTitle) : "");
}

ScriptedUser::IdleStep& ScriptedUser::IdleStep::click(HWND dlg, int id) {
    // Nothing is clicked yet: the action is stored and runs in runAll. The window handle is copied
    // now, so the window must already exist when the step is written, not just when it runs.
    actions.push_back([=](std::string& e) { return personDid(person::click(dlg, id), e); });
    return *this;
}
ScriptedUser::IdleStep& ScriptedUser::IdleStep::key(HWND hwnd, int vk, UINT modifiers) {
    actions.push_back(
        [=](std::string& e) { return personDid(person::pressKey(hwnd, vk, modifiers), e); });
    return *this;
}
ScriptedUser::IdleStep& ScriptedUser::IdleStep::run(std::function<void()> fn) {
    actions.push_back([=](std::string&) {
        fn();
        return true;
    });
    return *this;
}
// Runs the actions in the order they were added and stops at the first failure, so later actions
// never act on a state the script did not reach. Numbers in the message count from one: if
// actions[1] fails, the text starts with "idle action 2".
bool ScriptedUser::IdleStep::runAll(std::string& error) const {
    for (size_t i = 0; i < actions.size(); ++i)
        if (!actions[i](error)) {
            error = "idle action " + std::to_string(i + 1) + ": " + error;
            return false;
        }
    return true;
}

// ---- The scripted user ---------------------------------------------------------------------

ScriptedUser::ScriptedUser() : previous(SetHostUser(this)) {}

ScriptedUser::~ScriptedUser() {
    // Puts the earlier user back only while this one is still installed; a user set later by
    // someone else stays in place.
    if (GetHostUser() == this) SetHostUser(previous);
}

template <class T> T& ScriptedUser::addStep() {
    auto s = std::make_unique<T>();
    // The step lives on the heap and the queue holds only its pointer, so this reference survives
    // the move and later additions. It ends when the step is taken from the queue and destroyed,
    // so tests should finish configuring a step before the host can reach it.
    T& r = *s;
    steps.push_back(std::move(s));
    return r;
}

// Needs a non-empty queue; callers make sure of it by getting a non-null result from front first.
std::unique_ptr<ScriptedUser::Step> ScriptedUser::takeFront() {
    std::unique_ptr<Step> s = std::move(steps.front());
    steps.pop_front();
    return s;
}

// Looks without removing. Null means either an empty queue or a step of another type, and callers
// treat both as an unexpected request. The step then remains for the request it was written for.
template <class T> T* ScriptedUser::front() {
    return steps.empty() ? nullptr : dynamic_cast<T*>(steps.front().get());
}

std::string ScriptedUser::describeNext() const {
    return steps.empty() ? "nothing more" : steps.front()->describe();
}

void ScriptedUser::fail(const std::string& what) {
    failed.push_back(what);
    lines.push_back("FAILURE: " + what);
    // The handler runs last, when both lists already hold the failure, so it can read a transcript
    // that includes it.
    if (failureHandler) failureHandler(what);
}

std::string ScriptedUser::transcriptText() const {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

std::vector<std::string> ScriptedUser::finish() {
    // Each leftover goes through fail, so the handler hears of it too. The step is described
    // before it is popped because popping destroys it. A second call finds an empty queue and
    // returns the same failures without adding more.
    while (!steps.empty()) {
        fail("unused step: " + steps.front()->describe());
        steps.pop_front();
    }
    return failed;
}

ScriptedUser::MessageBoxStep& ScriptedUser::expectMessageBox(const std::string& caption,
                                                             const std::string& body) {
    MessageBoxStep& r = addStep<MessageBoxStep>();
    r.caption = caption;
    r.body = body;
    return r;
}

ScriptedUser::MessageBoxStep& ScriptedUser::expectMessageBox(const std::string& caption,
                                                             const std::string& body, UINT style) {
    MessageBoxStep& s = expectMessageBox(caption, body);
    // With this flag messageBox compares the whole style value, so a different icon or default
    // button is a mismatch even when the buttons are the same.
    s.checkStyle = true;
    s.style = style;
    return s;
}

ScriptedUser::MenuStep& ScriptedUser::expectMenu(const std::vector<std::string>& entries) {
    MenuStep& r = addStep<MenuStep>();
    r.entries = entries;
    return r;
}

ScriptedUser::DialogStep& ScriptedUser::expectDialog(int templateId) {
    DialogStep& r = addStep<DialogStep>();
    r.templateId = templateId;
    return r;
}

// Scripts a further round on a dialog that stays open. After expectDialog(101) and
// continueDialog(101), the first actInModal call for the window takes the opening step and the
// next call for the same window takes this one.
ScriptedUser::DialogStep& ScriptedUser::continueDialog(int templateId) {
    DialogStep& s = expectDialog(templateId);
    s.opening = false;
    return s;
}

ScriptedUser::FileStep& ScriptedUser::expectOpenFile() {
    FileStep& r = addStep<FileStep>();
    return r;
}

ScriptedUser::FileStep& ScriptedUser::expectSaveFile() {
    // Open and save share one step type; fileDialog tells them apart by this flag and treats the
    // wrong kind as unexpected, leaving the step queued.
    FileStep& s = expectOpenFile();
    s.save = true;
    return s;
}

ScriptedUser::SelectStep& ScriptedUser::expectSelectByName(const std::string& title) {
    SelectStep& r = addStep<SelectStep>();
    r.title = title;
    return r;
}

ScriptedUser::ColorStep& ScriptedUser::expectColorPicker() {
    ColorStep& r = addStep<ColorStep>();
    return r;
}

ScriptedUser::IdleStep& ScriptedUser::expectIdle() {
    IdleStep& r = addStep<IdleStep>();
    return r;
}

int ScriptedUser::messageBox(const MessageBoxRequest& request) {
    std::string line = "message box " + quoted(request.caption) + " " + quoted(request.text) + " " +
                       DescribeMessageBoxStyle(request.style);
    int answer = safeAnswer(request.style);
    MessageBoxStep* s = front<MessageBoxStep>();
    if (!s) {
        lines.push_back(line + " -> " + DescribeButtonId(answer));
        fail("unexpected " + line + "; expected " + describeNext());
        return answer;
    }
    // Owns the step until the method returns, because s is a raw pointer into it and is still read
    // below. The queue has already moved on by the time a failure handler runs.
    std::unique_ptr<Step> keep = takeFront();
    std::vector<int> buttons = MessageBoxButtons(request.style);
    // A reply of zero means the script named no button, so the box's own default is pressed.
    int wanted = s->reply ? s->reply : MessageBoxDefaultButton(request.style);
    bool matches = s->caption == request.caption && s->body == request.text &&
                   (!s->checkStyle || s->style == request.style);
    bool offered = std::find(buttons.begin(), buttons.end(), wanted) != buttons.end();
    // A box other than the one expected gets the safe answer, not the script's.
    if (matches && offered) answer = wanted;
    lines.push_back(line + " -> " + DescribeButtonId(answer));
    if (!matches)
        fail("shown " + line + "; expected " + s->describe());
    else if (!offered)
        fail(line + " has no button " + DescribeButtonId(wanted) + " to press");
    return answer;
}

UINT ScriptedUser::popupMenu(const PopupMenuRequest& request) {
    std::vector<std::string> shown = entryTexts(request.entries);
    std::string line = "menu [" + join(shown) + "]";
    MenuStep* s = front<MenuStep>();
    if (!s) {
        lines.push_back(line + " -> dismissed");
        fail("unexpected " + line + "; expected " + describeNext());
        return 0;
    }
    std::unique_ptr<Step> keep = takeFront();
    // A wrong set of entries is recorded but does not end the exchange: the scripted choice is
    // still tried against the menu actually shown.
    if (!s->entries.empty() && s->entries != shown)
        fail("shown " + line + "; expected " + s->describe());
    int index = -1;
    if (!s->chosenText.empty()) {
        // Searches only the top level and takes the first entry with this text, so with duplicates
        // the later one has to be chosen by position.
        for (size_t i = 0; i < request.entries.size(); ++i)
            if (!request.entries[i].separator() && request.entries[i].text == s->chosenText) {
                index = int(i);
                break;
            }
        if (index < 0) {
            lines.push_back(line + " -> dismissed");
            fail(line + " has no entry " + quoted(s->chosenText) + " to choose");
            return 0;
        }
    } else if (s->position > 0) {
        // Positions count from one and include separators: position 3 is index 2, and in a menu of
        // two entries it fails the range check below. A position of zero with no chosen text
        // leaves index at -1, which dismisses the menu.
        index = s->position - 1;
        if (size_t(index) >= request.entries.size()) {
            lines.push_back(line + " -> dismissed");
            fail(line + " has no position " + std::to_string(s->position));
            return 0;
        }
    }
    if (index < 0) {
        lines.push_back(line + " -> dismissed");
        return 0;
    }
    const MenuEntry& e = request.entries[size_t(index)];
    // Separators, disabled entries and entries that hold a submenu give no command, so choosing
    // one fails and returns 0, the same value as a dismissed menu.
    if (e.separator() || !e.enabled() || !e.items.empty()) {
        lines.push_back(line + " -> dismissed");
        fail(line + ": entry " + std::to_string(index + 1) + " (" + DescribeMenuEntry(e) +
             ") cannot be chosen");
        return 0;
    }
    lines.push_back(line + " -> " + quoted(e.text));
    return e.id;
}

bool ScriptedUser::actInModal(HWND dialog, int templateId) {
    bool opening = std::find(seenDialogs.begin(), seenDialogs.end(), dialog) == seenDialogs.end();
    if (opening) seenDialogs.push_back(dialog);
    DialogStep* s = front<DialogStep>();
    // The opening flag must agree as well as the template: a step for a new dialog is not spent on
    // one that is still open, nor the reverse. The unmatched step stays queued, so describeNext
    // can name it.
    if (!s || s->templateId != templateId || s->opening != opening) {
        fail("dialog " + std::to_string(templateId) + " " + quoted(HostWindowText(dialog)) +
             (opening ? " opened" : " is still open") + "; expected " + describeNext());
        return false;
    }
    // Taken off before its actions run: if an action leads to another request, that request must
    // find the following step at the front, not this one.
    std::unique_ptr<Step> keep = takeFront();
    std::string error;
    if (!s->runOn(dialog, error)) {
        fail("dialog " + std::to_string(templateId) + ": " + error);
        return false;
    }
    return true;
}

bool ScriptedUser::fileDialog(const FileDialogRequest& request, std::string& path) {
    std::string filters;
    for (auto& [d, p] : request.filters) filters += (filters.empty() ? "" : "; ") + d + " " + p;
    std::string line = std::string(request.save ? "save" : "open") + " file " +
                       quoted(request.title) + " [" + filters + "] in " +
                       quoted(request.initialDir);
    FileStep* s = front<FileStep>();
    if (!s || s->save != request.save) {
        lines.push_back(line + " -> cancelled");
        fail("unexpected " + line + "; expected " + describeNext());
        return false;
    }
    std::unique_ptr<Step> keep = takeFront();
    // A wrong title is only recorded; the scripted path or cancellation still goes back to the
    // host. On every cancelled exit the caller's path is left as it was.
    if (s->checkTitle && s->expectedTitle != request.title)
        fail("shown " + line + "; expected " + s->describe());
    if (s->cancelled) {
        lines.push_back(line + " -> cancelled");
        return false;
    }
    lines.push_back(line + " -> " + quoted(s->reply));
    path = s->reply;
    return true;
}

bool ScriptedUser::selectByName(const SelectByNameRequest& request,
                                std::vector<std::string>& chosen) {
    std::vector<std::string> listed;
    for (auto& n : request.listed) {
        bool lit = std::find(request.highlighted.begin(), request.highlighted.end(), n) !=
                   request.highlighted.end();
        // The star marks highlighted names in the transcript only; the checks below compare the
        // plain lists, where order counts.
        listed.push_back(n + (lit ? "*" : ""));
    }
    std::string line = "select by name " + quoted(request.title) + " " +
                       quoted(request.buttonText) + (request.single ? " single" : " multiple") +
                       " [" + join(listed) + "]";
    SelectStep* s = front<SelectStep>();
    if (!s) {
        lines.push_back(line + " -> cancelled");
        fail("unexpected " + line + "; expected " + describeNext());
        return false;
    }
    std::unique_ptr<Step> keep = takeFront();
    // These checks are independent, so one dialog can record several failures and still get the
    // scripted answer. Only a reply the dialog could not give, an unlisted name or several names
    // in a single-choice list, turns into a cancel.
    if (s->title != request.title) fail("shown " + line + "; expected " + s->describe());
    if (s->checkListed && s->expectedListed != request.listed)
        fail(line + ": listed [" + join(request.listed) + "], expected [" +
             join(s->expectedListed) + "]");
    if (s->checkHighlighted && s->expectedHighlighted != request.highlighted)
        fail(line + ": highlighted [" + join(request.highlighted) + "], expected [" +
             join(s->expectedHighlighted) + "]");
    if (s->checkSingle && s->expectedSingle != request.single)
        fail(line + (request.single ? ": single choice" : ": multiple choice"));
    if (s->cancelled) {
        lines.push_back(line + " -> cancelled");
        return false;
    }
    for (auto& n : s->reply)
        if (std::find(request.listed.begin(), request.listed.end(), n) == request.listed.end()) {
            lines.push_back(line + " -> cancelled");
            fail(line + " does not list " + quoted(n));
            return false;
        }
    if (request.single && s->reply.size() > 1) {
        lines.push_back(line + " -> cancelled");
        fail(line + " takes one name, the script chose " + std::to_string(s->reply.size()));
        return false;
    }
    lines.push_back(line + " -> [" + join(s->reply) + "]");
    chosen = s->reply;
    return true;
}

bool ScriptedUser::pickColor(const ColorPickRequest& request, COLORREF& color) {
    std::string line = "colour picker " + quoted(request.title) + " " + hex(request.color);
    ColorStep* s = front<ColorStep>();
    if (!s) {
        lines.push_back(line + " -> cancelled");
        fail("unexpected " + line + "; expected " + describeNext());
        return false;
    }
    std::unique_ptr<Step> keep = takeFront();
    if (s->checkTitle && s->expectedTitle != request.title)
        fail("shown " + line + "; expected " + s->describe());
    if (s->cancelled) {
        lines.push_back(line + " -> cancelled");
        return false;
    }
    lines.push_back(line + " -> " + hex(s->reply));
    color = s->reply;
    return true;
}

bool ScriptedUser::actWhileIdle() {
    IdleStep* s = front<IdleStep>();
    // An idle step waits its turn: while a step of another kind is at the front, nothing is done
    // and false is returned.
    if (!s) return false;
    std::unique_ptr<Step> keep = takeFront();
    std::string error;
    // A failed action is recorded, yet the result is still true because the step was used up.
    if (!s->runAll(error)) fail(error);
    return true;
}

void ScriptedUser::note(const std::string& line) {
    lines.push_back(line);
}

// ---- Steps in the viewport -----------------------------------------------------------------

ScriptedUser::IdleStep& ScriptedUser::IdleStep::pickNode(const std::string& name, UINT modifiers) {
    // The person call reports only success or failure here, so the message lists the possible
    // causes itself. Name and modifiers are captured by value, since the action runs after this
    // call has returned.
    add([=](std::string& e) {
        if (person::pickNode(name, modifiers)) return true;
        e = "cannot pick \"" + name + "\" (no pick mode, no such node, or a modal window open)";
        return false;
    });
    return *this;
}

ScriptedUser::IdleStep& ScriptedUser::IdleStep::rightClickViewport() {
    add([=](std::string& e) {
        if (person::rightClickViewport()) return true;
        e = "right click in the viewport without a pick mode";
        return false;
    });
    return *this;
}

ScriptedUser::IdleStep& ScriptedUser::IdleStep::clickViewport(int x, int y, UINT modifiers) {
    add([=](std::string& e) {
        if (person::clickViewport(x, y, modifiers)) return true;
        e = "click in the viewport without a pick or command mode";
        return false;
    });
    return *this;
}

ScriptedUser::IdleStep& ScriptedUser::IdleStep::dragViewport(int x0, int y0, int x1, int y1,
                                                             UINT modifiers) {
    add([=](std::string& e) {
        if (person::dragViewport(x0, y0, x1, y1, modifiers)) return true;
        e = "drag in the viewport without a command mode";
        return false;
    });
    return *this;
}
