// What a person does on a dialog's controls, in order (DialogActions): the batch user runs the
// scripts queued for a dialog with them, the scripted person of the tests its steps' actions.
#include "host/hostuser.h"
#include "wm.h"

using namespace hostui;

namespace {

std::string quoted(const std::string& s) {
    return "\"" + EscapeText(s) + "\"";
}

// The person's last error is read only after a failure, so `error` keeps its earlier value when
// the step worked.
bool personDid(bool ok, std::string& error) {
    if (!ok) error = person::lastError();
    return ok;
}

} // namespace

// Like the other builder methods, this one only appends a closure and returns the object for
// chaining; the dialog is first touched in runOn. The closure captures copies, so the caller's
// text may be gone by then.
DialogActions& DialogActions::type(int id, const std::string& text) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::typeText(d, id, text), e); });
    return *this;
}
DialogActions& DialogActions::click(int id) {
    actions.push_back([=](HWND d, std::string& e) { return personDid(person::click(d, id), e); });
    return *this;
}
DialogActions& DialogActions::setCheck(int id, bool checked) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::setCheck(d, id, checked), e); });
    return *this;
}
DialogActions& DialogActions::pick(int id, int index) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::pickCombo(d, id, index), e); });
    return *this;
}
DialogActions& DialogActions::pick(int id, const std::string& text) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::pickCombo(d, id, text), e); });
    return *this;
}
DialogActions& DialogActions::spin(int id, int clicks) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::spin(d, id, clicks), e); });
    return *this;
}
DialogActions& DialogActions::drag(int id, int steps) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::dragSpinner(d, id, steps), e); });
    return *this;
}
DialogActions& DialogActions::pickColor(int id, COLORREF color) {
    // The window class is tested before the colour is queued, so a wrong id fails without leaving
    // an answer behind.
    actions.push_back([=](HWND d, std::string& e) {
        HWND c = GetDlgItem(d, id);
        if (HostWindowClass(c) != COLORSWATCHWINDOWCLASS) {
            e = "control " + std::to_string(id) + " is no colour swatch";
            return false;
        }
        // Queued ahead of the click, because the click is what calls for the answer.
        queueColorAnswer(color);
        return personDid(person::click(d, id), e);
    });
    return *this;
}
DialogActions& DialogActions::moveTo(int x, int y, UINT modifiers) {
    actions.push_back([=](HWND d, std::string& e) {
        return personDid(person::moveMouse(d, x, y, modifiers), e);
    });
    return *this;
}
DialogActions& DialogActions::clickAt(int x, int y, UINT modifiers) {
    actions.push_back([=](HWND d, std::string& e) {
        return personDid(person::clickAt(d, x, y, VK_LBUTTON, modifiers), e);
    });
    return *this;
}
DialogActions& DialogActions::rightClickAt(int x, int y, UINT modifiers) {
    actions.push_back([=](HWND d, std::string& e) {
        return personDid(person::clickAt(d, x, y, VK_RBUTTON, modifiers), e);
    });
    return *this;
}
DialogActions& DialogActions::doubleClickAt(int x, int y, UINT modifiers) {
    actions.push_back([=](HWND d, std::string& e) {
        return personDid(person::doubleClickAt(d, x, y, VK_LBUTTON, modifiers), e);
    });
    return *this;
}
DialogActions& DialogActions::clickOutside(int screenX, int screenY, int button) {
    // The dialog handle goes unused: the point is in screen coordinates and may lie outside the
    // dialog.
    actions.push_back([=](HWND, std::string& e) {
        return personDid(person::clickScreen(screenX, screenY, button), e);
    });
    return *this;
}
DialogActions& DialogActions::key(int vk, UINT modifiers) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::pressKey(d, vk, modifiers), e); });
    return *this;
}
DialogActions& DialogActions::menu(const std::vector<std::string>& path) {
    actions.push_back(
        [=](HWND d, std::string& e) { return personDid(person::chooseMenu(d, path), e); });
    return *this;
}
DialogActions& DialogActions::expectText(int id, const std::string& text) {
    actions.push_back([=](HWND d, std::string& e) {
        HWND c = GetDlgItem(d, id);
        // The comma expression sets the message first and then gives false as the result of the
        // action.
        if (!c) return e = "control " + std::to_string(id) + " does not exist", false;
        std::string shown = HostWindowText(c);
        if (shown == text) return true;
        e = "control " + std::to_string(id) + " shows " + quoted(shown) + ", expected " +
            quoted(text);
        return false;
    });
    return *this;
}
DialogActions& DialogActions::expectChecked(int id, bool checked) {
    actions.push_back([=](HWND d, std::string& e) {
        HWND c = GetDlgItem(d, id);
        if (!c) return e = "control " + std::to_string(id) + " does not exist", false;
        bool state;
        // A custom button is asked through its own interface, other controls by message. The
        // interface is released before the states are compared, so both ways out leave none held.
        if (ICustButton* b = GetICustButton(c)) {
            state = b->IsChecked();
            ReleaseICustButton(b);
        } else {
            // A button in the indeterminate state counts as not checked here.
            state = SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
        }
        if (state == checked) return true;
        // `state` is what was found, so the message tells the actual state.
        e = "control " + std::to_string(id) + (state ? " is checked" : " is not checked");
        return false;
    });
    return *this;
}
DialogActions& DialogActions::expectEnabled(int id, bool enabled) {
    actions.push_back([=](HWND d, std::string& e) {
        HWND c = GetDlgItem(d, id);
        if (!c) return e = "control " + std::to_string(id) + " does not exist", false;
        // IsWindowEnabled may give a nonzero value other than 1, hence the conversion before the
        // comparison.
        if (bool(IsWindowEnabled(c)) == enabled) return true;
        // `enabled` is what was expected. As the two differ at this point, expecting an enabled
        // control means that it was found disabled.
        e = "control " + std::to_string(id) + (enabled ? " is disabled" : " is enabled");
        return false;
    });
    return *this;
}
// The action reports success whatever `fn` does, so a check made inside `fn` has to report its
// failure by its own means.
DialogActions& DialogActions::run(std::function<void(HWND)> fn) {
    actions.push_back([=](HWND d, std::string&) {
        fn(d);
        return true;
    });
    return *this;
}

// Runs the actions in order and stops at the first failure. The list is not used up, so the same
// object can be run again.
bool DialogActions::runOn(HWND dlg, std::string& error) const {
    for (size_t i = 0; i < actions.size(); ++i) {
        // Tested before each action, because the one before may have closed or hidden the dialog.
        // Nothing is tested after the last, so a final click that closes the dialog is a success.
        if (!IsWindow(dlg) || !IsWindowVisible(dlg)) {
            // With 5 actions and a dialog that closes during the second, the test fails at i = 2
            // and reports 3 left.
            error = std::to_string(actions.size() - i) + " action(s) left after the dialog closed";
            return false;
        }
        if (!actions[i](dlg, error)) {
            // The number counts from 1 in the order the builder methods were called.
            error = "action " + std::to_string(i + 1) + ": " + error;
            return false;
        }
    }
    return true;
}
