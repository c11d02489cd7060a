// The system's own reader on Windows, in vellumix.exe's own process: the
// archive held open as the file the search saw, read by the format's
// reader. What the back end's program start shares with it: holding that
// archive open while a program reads it.
#ifndef VELLUMIX_WINDOWS_ARCHIVE_READING_H
#define VELLUMIX_WINDOWS_ARCHIVE_READING_H

#include "win32.h"

namespace windows {

// The archive at archive_path opened as itself, when it lies in the target
// directory, checked to be the plain file the search saw under that name
// (the same volume and file id), and held, others allowed to read it only.
// Returns nullptr for an archive elsewhere (nothing to hold),
// INVALID_HANDLE_VALUE when it is not that file.
HANDLE hold_archive(const char* archive_path);

} // namespace windows

#endif
