// File dialogs, path helpers and file wrappers on the POSIX calls.
#include "foundation/filehelpers.h"

#include "host/commdlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace foundation {

char LastFileDirectory[1024] = "";

namespace {

// Shared by the three formatting wrappers, so a path from formatPath holds only until the next
// call; each wrapper opens its file at once.
char pathBuffer[1024];

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The formatted path in the shared buffer, or null when it does not fit.
const char* formatPath(const char* format, va_list args) {
    if (!format) return nullptr;
    // The result is the full length without the terminator, even when the text was cut. A length
    // of 1023 therefore just fits, and 1024 is refused.
    int n = std::vsnprintf(pathBuffer, sizeof pathBuffer, format, args);
    if (n < 0 || size_t(n) >= sizeof pathBuffer) return nullptr;
    return pathBuffer;
}

int pickFile(HWND owner, char* fileName, const char* filter, const char* defaultExt,
             const char* title, bool save) {
    if (!fileName) return 0;
    // The buffer is also the dialog's input, so it must hold an empty string before the call or
    // its old contents would be offered as the file name.
    fileName[0] = 0;
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = fileName;
    ofn.nMaxFile = 1024;
    ofn.lpstrFileTitle = nullptr;
    ofn.lpstrInitialDir = LastFileDirectory;
    ofn.lpstrTitle = title;
    ofn.Flags = save ? OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR : OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    // The default extension applies to saving only; for opening it stays null from the memset.
    if (save) ofn.lpstrDefExt = defaultExt;
    SetForegroundWindow(owner);
    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!ok) {
        fileName[0] = 0; // a failure may have left the needed size in the first bytes
        return 0;
    }
    // The path is copied before it is cut, so the caller's fileName keeps the full path.
    std::snprintf(LastFileDirectory, sizeof LastFileDirectory, "%s", fileName);
    CutAtLastBackslash(LastFileDirectory);
    return 1;
}

} // namespace

int PickFileToOpen(HWND owner, char* fileName, const char* filter, const char* title) {
    return pickFile(owner, fileName, filter, nullptr, title, false);
}

int PickFileToSave(HWND owner, char* fileName, const char* filter, const char* defaultExt,
                   const char* title) {
    return pickFile(owner, fileName, filter, defaultExt, title, true);
}

// Works in place and removes the separator too: "/a/b.txt" becomes "/a", and "/b.txt" becomes an
// empty string.
char* CutAtLastBackslash(char* path) {
    if (!path) return nullptr;
    char* last = nullptr;
    for (char* p = path; *p; ++p)
        if (isSeparator(*p)) last = p;
    if (last) *last = 0;
    return path;
}

char* SetTrailingBackslash(char* path, int flag, size_t size) {
    if (!path) return nullptr;
    size_t n = strnlen(path, size);
    // n equal to size means that no terminator was found within the buffer, and such a path is
    // left alone. Appending below needs room for the separator and a new terminator, so with 1024
    // bytes the longest path extended has 1022 characters.
    if (n == 0 || n >= size) return path;
    bool ends = isSeparator(path[n - 1]);
    if (!flag) {
        if (ends) path[n - 1] = 0;
    } else if (!ends && n + 2 <= size) {
        // A path without any separator gets '/', as does one that mixes both kinds.
        bool backslashOnly = std::strchr(path, '\\') && !std::strchr(path, '/');
        path[n] = backslashOnly ? '\\' : '/';
        path[n + 1] = 0;
    }
    return path;
}

// Seeks to the end and back, so the handle must be seekable; a pipe fails the first lseek and
// gives 0. A result of 0 thus means either an empty file or a failure.
long FileLength(int handle) {
    if (handle == -1) return 0;
    off_t here = ::lseek(handle, 0, SEEK_CUR);
    if (here < 0) return 0;
    off_t end = ::lseek(handle, 0, SEEK_END);
    ::lseek(handle, here, SEEK_SET);
    return end < 0 ? 0 : long(end);
}

int OpenForReadF(long* length, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* path = formatPath(format, args);
    va_end(args);
    if (!path) return -1;
    int fd = ::open(path, O_RDONLY);
    // When opening fails, the caller's length is not written, so the handle has to be checked
    // first.
    if (fd != -1 && length) *length = FileLength(fd);
    return fd;
}

int CreateForWriteF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* path = formatPath(format, args);
    va_end(args);
    if (!path) return -1;
    // An existing file loses its contents here, before anything is written. The mode 0666 is
    // reduced by the process's umask and matters only for a new file.
    return ::open(path, O_CREAT | O_TRUNC | O_WRONLY, 0666);
}

int ReadIfOpen(int handle, void* buffer, unsigned count) {
    if (handle == -1) return -1;
    // May return fewer bytes than asked for, and 0 at the end of the file.
    return int(::read(handle, buffer, count));
}

int WriteIfOpen(int handle, const void* buffer, unsigned count) {
    if (handle == -1) return -1;
    // The count written can be smaller than count, so comparing with -1 alone does not show that
    // everything was stored.
    return int(::write(handle, buffer, count));
}

void CloseIfOpen(int* handle) {
    // Because the handle becomes -1 after closing, a second call does nothing and cannot close a
    // descriptor number that has since been reused.
    if (!handle || *handle == -1) return;
    ::close(*handle);
    *handle = -1;
}

FILE* OpenTextForWriteF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* path = formatPath(format, args);
    va_end(args);
    return path ? std::fopen(path, "w") : nullptr;
}

void CloseTextFile(FILE** stream) {
    // As in CloseIfOpen, the cleared stream makes a repeated call harmless; a second fclose on it
    // would be undefined.
    if (!stream || !*stream) return;
    std::fclose(*stream);
    *stream = nullptr;
}

} // namespace foundation
