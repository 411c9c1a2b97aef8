// The application's person: a stated policy instead of a script (see host/hostuser.h).
#include "host/batchuser.h"
#include "wm.h"

#include <algorithm>

using namespace hostui;

namespace {
// Installed as the library loads: the person of every program that links the persons, unless
// it sets another.
[[maybe_unused]] const bool installed = (SetDefaultHostUser([]() -> HostUser* {
                                             static BatchUser user(stderr);
                                             return &user;
                                         }()),
                                         true);
} // namespace

BatchUser::BatchUser(FILE* l) : log(l) {}

DialogActions& BatchUser::queueDialog(int templateId) {
    dialogs.push_back(QueuedDialog{templateId, {}});
    return dialogs.back().actions;
}

void BatchUser::queueFile(const std::string& path) {
    files.push_back(path);
}

void BatchUser::queueSelectByName(const std::vector<std::string>& names) {
    selections.push_back(names);
}

void BatchUser::queueMenuChoice(const std::string& text) {
    menuChoices.push_back(text);
}

void BatchUser::note(const std::string& line) {
    if (verbose && log) std::fprintf(log, "%s\n", line.c_str());
}

int BatchUser::messageBox(const MessageBoxRequest& request) {
    ++messageBoxes;
    int answer = MessageBoxDefaultButton(request.style);
    if (log && !answersLogged)
        std::fprintf(log, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    else if (log)
        std::fprintf(
            log, "%s: %s [%s -> %s]\n", request.caption.c_str(), EscapeText(request.text).c_str(),
            DescribeMessageBoxStyle(request.style).c_str(), DescribeButtonId(answer).c_str());
    return answer;
}

UINT BatchUser::popupMenu(const PopupMenuRequest& request) {
    UINT chosen = 0;
    std::string text;
    if (!menuChoices.empty()) {
        for (auto& e : request.entries)
            if (!e.separator() && e.enabled() && e.items.empty() && e.text == menuChoices.front()) {
                chosen = e.id;
                text = e.text;
                menuChoices.pop_front();
                break;
            }
    }
    if (verbose && log) {
        std::string shown;
        for (auto& e : request.entries) shown += (shown.empty() ? "" : ", ") + DescribeMenuEntry(e);
        std::fprintf(log, "menu [%s] -> %s\n", shown.c_str(),
                     chosen ? ("\"" + text + "\"").c_str() : "dismissed");
    }
    return chosen;
}

bool BatchUser::actInModal(HWND dialog, int templateId) {
    auto it = std::find_if(attempts.begin(), attempts.end(),
                           [&](const Attempt& a) { return a.dialog == dialog; });
    if (it == attempts.end()) {
        attempts.push_back(Attempt{dialog, 0});
        it = attempts.end() - 1;
    }
    int stage = it->stage++;
    if (stage == 0) {
        auto q = std::find_if(dialogs.begin(), dialogs.end(),
                              [&](const QueuedDialog& d) { return d.templateId == templateId; });
        if (q != dialogs.end()) {
            DialogActions actions = q->actions;
            dialogs.erase(q);
            std::string error;
            if (!actions.runOn(dialog, error) && log)
                std::fprintf(log, "dialog %d: %s\n", templateId, error.c_str());
            return true;
        }
        stage = it->stage++;
    }
    switch (stage) {
    case 1:
        note("dialog " + std::to_string(templateId) + ": Enter");
        return person::pressKey(dialog, VK_RETURN);
    case 2:
        note("dialog " + std::to_string(templateId) + ": Escape");
        return person::pressKey(dialog, VK_ESCAPE);
    case 3:
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            Window* w = win(c);
            if (w && w->kind == Kind::Button && (w->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON &&
                w->text == "Cancel" && IsWindowEnabled(c) && IsWindowVisible(c)) {
                note("dialog " + std::to_string(templateId) + ": Cancel");
                return person::click(dialog, w->id);
            }
        }
        [[fallthrough]];
    default:
        attempts.erase(std::remove_if(attempts.begin(), attempts.end(),
                                      [&](const Attempt& a) { return !IsWindow(a.dialog); }),
                       attempts.end());
        if (log) std::fprintf(log, "dialog %d could not be closed by the batch user\n", templateId);
        return false;
    }
}

bool BatchUser::fileDialog(const FileDialogRequest& request, std::string& path) {
    bool answered = !files.empty();
    if (answered) {
        path = files.front();
        files.pop_front();
    }
    note(std::string(request.save ? "save" : "open") + " file \"" + request.title + "\" -> " +
         (answered ? "\"" + path + "\"" : "cancelled"));
    return answered;
}

bool BatchUser::selectByName(const SelectByNameRequest& request, std::vector<std::string>& chosen) {
    bool answered = !selections.empty();
    if (answered) {
        chosen = selections.front();
        selections.pop_front();
    }
    note("select by name \"" + request.title + "\" -> " + (answered ? "answered" : "cancelled"));
    return answered;
}

bool BatchUser::pickColor(const ColorPickRequest& request, COLORREF&) {
    note("colour picker \"" + request.title + "\" -> cancelled");
    return false;
}
