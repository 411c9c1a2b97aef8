// Message boxes and the common Open and Save dialogs, answered by the current HostUser.
#include "host/commdlg.h"
#include "wm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

using namespace hostui;

// Passes message boxes and file dialogs to the current HostUser and checks the answers before the
// program sees them. A message box answer that is not among its buttons is replaced by the default
// button. A file dialog completes the path, asks again when the name is not acceptable, and then
// fills in the caller's structure. Its own questions go through MessageBoxA, so the same user
// answers them.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxRequest request{owner, caption ? caption : "Error", text ? text : "", type};
    int answer = GetHostUser()->messageBox(request);
    std::vector<int> buttons = MessageBoxButtons(type);
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
        int fallback = MessageBoxDefaultButton(type);
        hostLog("message box: " + DescribeButtonId(answer) + " is no button of " +
                DescribeMessageBoxStyle(type) + "; taken as " + DescribeButtonId(fallback));
        answer = fallback;
    }
    return answer;
}

BOOL MessageBeep(UINT) {
    return TRUE;
}

namespace {

// Reset at the start of each file dialog, so 0 after a FALSE return means cancelled rather than
// failed.
DWORD lastError = 0;

bool exists(const std::string& path) {
    struct stat st;
    // A folder of that name does not count as an existing file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

size_t nameStart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

BOOL runFileDialog(LPOPENFILENAMEA ofn, bool save) {
    lastError = 0;
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    FileDialogRequest request;
    request.save = save;
    request.owner = ofn->hwndOwner;
    request.title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    // The filter is a run of zero-terminated pairs closed by an empty string: "Text\0*.txt\0\0"
    // yields one pair. An empty pattern ends the loop, because f would then be past the end of the
    // list.
    for (const char* f = ofn->lpstrFilter; f && *f;) {
        std::string description = f;
        f += description.size() + 1;
        std::string pattern = f;
        f += pattern.size() + 1;
        request.filters.emplace_back(description, pattern);
        if (pattern.empty()) break;
    }
    request.filterIndex = int(ofn->nFilterIndex);
    request.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    // The buffer may lack a terminator, so the length is limited to its size.
    request.initialName.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, size_t(ofn->nMaxFile)));
    request.defaultExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    request.flags = ofn->Flags;
    // The limit keeps a user who goes on giving unusable names from looping forever; after 100
    // tries the result is the same as a cancel.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path;
        if (!GetHostUser()->fileDialog(request, path)) return FALSE;
        if (path.empty()) continue;
        bool absolute = path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':');
        if (!absolute && !request.initialDir.empty()) {
            char last = request.initialDir.back();
            path = request.initialDir + (last == '/' || last == '\\' ? "" : "/") + path;
        }
        // Taken after the folder is put in front, as the offsets stored below count from the start
        // of the full path.
        size_t name = nameStart(path);
        // The search begins at the name, so a dot in a folder does not count: "a.b/file" with
        // "txt" becomes "a.b/file.txt".
        if (!request.defaultExt.empty() && path.find('.', name) == std::string::npos)
            path += "." + request.defaultExt;
        if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists(path)) {
            MessageBoxA(ofn->hwndOwner,
                        (path.substr(name) +
                         "\nFile not found.\nPlease verify the correct file name was given.")
                            .c_str(),
                        request.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists(path)) {
            int r = MessageBoxA(ofn->hwndOwner,
                                (path + " already exists.\nDo you want to replace it?").c_str(),
                                request.title.c_str(), MB_YESNO | MB_ICONEXCLAMATION);
            if (r != IDYES) continue;
        }
        // The terminator needs room too. When the path does not fit, the first two bytes of the
        // buffer receive the size needed, capped at 65535, instead of a name.
        if (path.size() + 1 > ofn->nMaxFile) {
            lastError = FNERR_BUFFERTOOSMALL;
            if (ofn->nMaxFile >= 2) {
                WORD need = WORD(std::min<size_t>(path.size() + 1, 0xFFFF));
                std::memcpy(ofn->lpstrFile, &need, 2);
            }
            return FALSE;
        }
        std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
        ofn->nFileOffset = WORD(name);
        size_t dot = path.find_last_of('.');
        // For "dir/a.max" the name starts at 4 and the extension at 6; 0 stands for a name without
        // a dot.
        ofn->nFileExtension = WORD(dot != std::string::npos && dot >= name ? dot + 1 : 0);
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
            std::string title = path.substr(name);
            // A long title is cut to leave room for the terminator, without failing the call.
            size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
            std::memcpy(ofn->lpstrFileTitle, title.data(), n);
            ofn->lpstrFileTitle[n] = 0;
        }
        return TRUE;
    }
    return FALSE;
}

} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return runFileDialog(ofn, false);
}
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return runFileDialog(ofn, true);
}
DWORD CommDlgExtendedError() {
    return lastError;
}
