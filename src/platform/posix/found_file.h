// Opening an archive that the directory search found, as the file the
// search saw, and knowing when a program started by the run may have left
// files behind in the working directory.
#ifndef VELLUMIX_POSIX_FOUND_FILE_H
#define VELLUMIX_POSIX_FOUND_FILE_H

#include <sys/stat.h>

#include "target_directory.h"

namespace posix {

// Opens for reading the archive at dos_path (the target directory and a
// found name, as the run composed it) relative to the run's held target
// folder, never through a link, without blocking, close-on-exec, and only
// when it is the regular file that the search delivered under that name
// (same device and inode). Returns the descriptor, or -1 (errno says why).
int open_found_file(const char* dos_path);
// The same for a path the caller has located already; status is what fstat
// gave for the descriptor returned.
int open_found_file(const located_path& where, struct stat& status);

// Says that a child program was started: the next clearing of FILE_ID.DIZ
// must look at every spelling in the working directory again.
void note_program_started();

// True when the clearing must read the whole working directory: at its
// first call and after a child program ran since the last full clearing.
// Between those, only the run's own in-process extractor could have made a
// FILE_ID.DIZ, and it makes none by name.
bool clearing_must_be_full();
// The full clearing is done.
void note_full_clearing();

} // namespace posix

#endif
