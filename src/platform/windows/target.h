// The folders the Windows back end works in, reached by handle: each one is
// walked to from its drive's root one component at a time, never through a
// reparse point (a link, a junction, a mount point), and the folder a run
// searches is held open for the rest of the run, so that it cannot be
// renamed or deleted under it; the files in it are opened relative to that
// handle, never by a path resolved again.
#ifndef VELLUMIX_WINDOWS_TARGET_H
#define VELLUMIX_WINDOWS_TARGET_H

#include <cstddef>
#include <cstdint>

#include "win32.h"

namespace windows {

// What an open file is, read from the handle alone (never through the name
// the file was opened by, which may have changed since): its attributes and
// how many names it has, and its index on its volume (its file id). False
// when the file system does not say.
bool file_attributes(HANDLE file, DWORD& attributes);
bool file_links(HANDLE file, DWORD& links);
bool file_index(HANDLE file, std::uint64_t& index);

// Opens the folder that directory names (its first length bytes: a drive,
// a path with or without a trailing separator; none for the working
// directory) for listing, as Windows would resolve it but with no reparse
// point followed. sharing is what others may do while the handle is open.
// Returns INVALID_HANDLE_VALUE when a component is missing, is no folder or
// is a reparse point, or the path cannot be walked (a \\?\ path).
HANDLE open_folder(const char* directory, std::size_t length, DWORD sharing);

// Makes folder, which directory (length bytes) spelled, the run's target
// directory: held until the process ends or the next hold replaces it.
// Returns the hold's number (never 0), or 0 when folder was not taken (and
// is closed).
std::uint32_t hold_target(HANDLE folder, const char* directory, std::size_t length);

// Closes the held target directory: a run holds it until it ends; a test
// lets go of it so.
void release_target();

// When path names a file directly in the held target directory (its
// directory part spelled as the search was given it), the file's name in
// it; nullptr for any other path.
const char* name_in_target(const char* path);

// Opens name in folder with NtCreateFile (disposition FILE_OPEN or
// FILE_CREATE, options beyond FILE_OPEN_REPARSE_POINT, which is always
// given). Returns INVALID_HANDLE_VALUE with error set to the Win32 error
// code when it cannot.
HANDLE open_relative(HANDLE folder, const char* name, ACCESS_MASK access, ULONG sharing,
                     ULONG disposition, ULONG options, DWORD& error);

// open_relative in the held target directory.
HANDLE open_in_target(const char* name, ACCESS_MASK access, ULONG sharing, ULONG disposition,
                      ULONG options, DWORD& error);

// Opens the file path names as itself, never following a reparse point:
// relative to the held target directory when it lies there, else by its
// path. create makes a new file (failing when one exists); options are
// NtCreateFile's (FILE_NON_DIRECTORY_FILE), for the held target only.
// Returns INVALID_HANDLE_VALUE with error set when it cannot.
HANDLE open_path(const char* path, ACCESS_MASK access, ULONG sharing, bool create, ULONG options,
                 DWORD& error);

// What the run's search delivered from the target directory of hold (a
// search of a folder held before is not noted): each name and its file id,
// the last platform::names_read_ahead and one more. found_in_target checks
// that an open file is the file the search saw last under that name (the
// same volume and file id).
void note_found(std::uint32_t hold, const char* name, std::uint64_t file_id);
bool found_in_target(const char* name, HANDLE file);

} // namespace windows

#endif
