// File dialogs, path helpers and thin wrappers of the C run-time file calls.
//
// This host's paths use '/', so the "backslash" rules below apply to '/' and '\' alike.
// Formatted paths go through one 1024-byte buffer per plug-in; a path that does not fit is
// refused (the wrapper fails as for a file that cannot be opened), never cut, so that no other
// file is opened or truncated in its place.
#pragma once

#include "host/win.h"

#include <cstdio>

namespace foundation {

// The folder of the last file picked in either dialog (empty at start); both dialogs open in it.
extern char LastFileDirectory[1024];

// The common Open / Save dialog with an empty file name; 1 and the full path in fileName (1024
// bytes), or 0 when cancelled (LastFileDirectory unchanged then).
int PickFileToOpen(HWND owner, char* fileName, const char* filter, const char* title);
int PickFileToSave(HWND owner, char* fileName, const char* filter, const char* defaultExt,
                   const char* title);

// Ends the string at its last separator (a path without one is unchanged); null gives null.
char* CutAtLastBackslash(char* path);
// flag 0: removes one trailing separator; otherwise appends one ('/' unless the path uses only
// '\') when the path does not end with one and a character fits in its size. An empty path is
// left as it is.
char* SetTrailingBackslash(char* path, int flag, size_t size = 1024);

// Length of the open file, the position unchanged; 0 for -1 or when seeking fails.
long FileLength(int handle);
// Opens the formatted path for reading; stores the length through length when given. The
// handle, or -1.
int OpenForReadF(long* length, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Creates or truncates the formatted path for writing. The handle, or -1.
int CreateForWriteF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// read / write, or -1 without any call for the handle -1.
int ReadIfOpen(int handle, void* buffer, unsigned count);
int WriteIfOpen(int handle, const void* buffer, unsigned count);
// Closes the handle and sets it to -1, unless the pointer is null or the handle is -1.
void CloseIfOpen(int* handle);
// fopen of the formatted path for text writing, or null.
FILE* OpenTextForWriteF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// fclose and sets the stream to null, unless the pointer or the stream is null.
void CloseTextFile(FILE** stream);

} // namespace foundation
