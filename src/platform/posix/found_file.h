// Opening an archive that the directory search found, as the file the
// search saw: relative to the run's target folder, never through a link.
#ifndef VELLUMIX_POSIX_FOUND_FILE_H
#define VELLUMIX_POSIX_FOUND_FILE_H

namespace posix {

// Opens the archive at dos_path for reading without following a link and
// checks that it is a regular file. Returns the descriptor (close on exec),
// or -1 with errno set (0 when what is there is not a regular file).
int open_found_file(const char *dos_path);

} // namespace posix

#endif
