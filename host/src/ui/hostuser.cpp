// The current person, the text forms of what is shown, and the host's log into the transcript.
#include "wm.h"

#include <cstdio>

namespace hostui {

// Routes questions meant for a person, such as message boxes, file dialogs and colour choices, to
// whichever HostUser is in force, and turns styles, menu entries and button ids into text.
// GetHostUser looks first at the user set by SetHostUser, then at the installed default, then at a
// built-in one that answers as if nothing were pressed. Log lines take the same path through
// note(). Users are held by pointer and not deleted here, so an installed one must stay alive
// until it is replaced.
static HostUser*& current() {
    static HostUser* user = nullptr;
    return user;
}

// Nobody at the host: what a person who presses nothing would get. What a message box says goes
// to stderr, so that no message is lost.
class Nobody final : public HostUser {
public:
    int messageBox(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return MessageBoxDefaultButton(request.style);
    }
    UINT popupMenu(const PopupMenuRequest&) override { return 0; }
    bool actInModal(HWND, int) override { return false; }
    bool fileDialog(const FileDialogRequest&, std::string&) override { return false; }
    bool selectByName(const SelectByNameRequest&, std::vector<std::string>&) override {
        return false;
    }
    bool pickColor(const ColorPickRequest&, COLORREF&) override { return false; }
    bool actWhileIdle() override { return false; }
    void note(const std::string&) override {}
};

static HostUser*& installedDefault() {
    static HostUser* user = nullptr;
    return user;
}

static HostUser& defaultUser() {
    static Nobody nobody;
    return installedDefault() ? *installedDefault() : nobody;
}

void hostLog(const std::string& line) {
    GetHostUser()->note(line);
}

static std::vector<COLORREF>& pendingColors() {
    static std::vector<COLORREF> p;
    return p;
}

void queueColorAnswer(COLORREF color) {
    pendingColors().push_back(color);
}

// A queued answer is used up by one request and logged with the old and new colour; the user's own
// pickColor is then not called. With nothing queued the current user decides.
bool askPickColor(const ColorPickRequest& request, COLORREF& color) {
    if (!pendingColors().empty()) {
        color = pendingColors().back();
        pendingColors().pop_back();
        char buf[64];
        std::snprintf(buf, sizeof buf, " 0x%06X -> 0x%06X", unsigned(request.color),
                      unsigned(color));
        hostLog("colour picker \"" + request.title + "\"" + buf);
        return true;
    }
    return GetHostUser()->pickColor(request, color);
}

} // namespace hostui

using namespace hostui;

HostUser* GetHostUser() {
    return current() ? current() : &defaultUser();
}

void SetDefaultHostUser(HostUser* user) {
    installedDefault() = user;
}

HostUser* SetHostUser(HostUser* user) {
    HostUser* old = GetHostUser();
    // The default user is stored as null, not as a pointer. Handing back the value returned by an
    // earlier call therefore restores "no user set", and a later SetDefaultHostUser still takes
    // effect.
    current() = user == &defaultUser() ? nullptr : user;
    return old;
}

// Messages are pumped before the first act and after each one, so the user acts on an up-to-date
// interface. The result is the number of acts; the cap of 100000 ends the loop if the user never
// runs out of them.
int HostRunIdle() {
    int n = 0;
    HostPumpMessages();
    while (n < 100000 && GetHostUser()->actWhileIdle()) {
        ++n;
        HostPumpMessages();
    }
    return n;
}

bool MenuEntry::separator() const {
    return (flags & MF_SEPARATOR) != 0;
}
bool MenuEntry::enabled() const {
    return !(flags & (MF_GRAYED | MF_DISABLED));
}
bool MenuEntry::checked() const {
    return (flags & MF_CHECKED) != 0;
}

// A line break becomes a backslash and an n, which keeps a text on one transcript line.
// Backslashes already in the text pass unchanged, so the result cannot be reliably turned back.
std::string EscapeText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// The style is split by its masks: 0x124 gives MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2. Bits
// outside the three masks are added as one hexadecimal number.
std::string DescribeMessageBoxStyle(UINT style) {
    static const char* types[] = {"MB_OK",          "MB_OKCANCEL", "MB_ABORTRETRYIGNORE",
                                  "MB_YESNOCANCEL", "MB_YESNO",    "MB_RETRYCANCEL"};
    UINT type = style & MB_TYPEMASK;
    std::string s = type < 6 ? types[type] : "MB_TYPE" + std::to_string(type);
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        s += "|MB_ICONSTOP";
        break;
    case MB_ICONQUESTION:
        s += "|MB_ICONQUESTION";
        break;
    case MB_ICONEXCLAMATION:
        s += "|MB_ICONEXCLAMATION";
        break;
    case MB_ICONASTERISK:
        s += "|MB_ICONINFORMATION";
        break;
    default:
        break;
    }
    if ((style & MB_DEFMASK) == MB_DEFBUTTON2)
        s += "|MB_DEFBUTTON2";
    else if ((style & MB_DEFMASK) == MB_DEFBUTTON3)
        s += "|MB_DEFBUTTON3";
    UINT rest = style & ~(MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK);
    if (rest) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "|0x%X", rest);
        s += buf;
    }
    return s;
}

std::string DescribeButtonId(int id) {
    // The position in the table is the button's id, so the order must not change.
    static const char* names[] = {"0",        "IDOK",  "IDCANCEL", "IDABORT", "IDRETRY",
                                  "IDIGNORE", "IDYES", "IDNO",     "IDCLOSE", "IDHELP"};
    if (id >= 0 && id < 10) return names[id];
    return std::to_string(id);
}

std::string DescribeMenuEntry(const MenuEntry& e) {
    if (e.separator()) return "-";
    std::string s = e.text;
    if (!e.items.empty()) s += " >";
    if (!e.enabled()) s += " (greyed)";
    if (e.checked()) s += " (checked)";
    return s;
}

// The order matters: MessageBoxDefaultButton uses the default-button number as an index into this
// list.
std::vector<int> MessageBoxButtons(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultButton(UINT style) {
    std::vector<int> b = MessageBoxButtons(style);
    // The default-button field counts in steps of 0x100, so the shift gives a zero-based index.
    // For 0x124 it is 1, which picks IDNO from Yes and No; an index past the last button falls
    // back to the first.
    size_t k = (style & MB_DEFMASK) >> 8;
    return k < b.size() ? b[k] : b[0];
}
