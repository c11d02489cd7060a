// Remembers, for a few directories, which case variants of a looked-up name
// they hold, so that a case-insensitive lookup need not read a large
// directory again for every found name. inotify keeps the memory true: every
// create, delete and rename in a watched directory is applied to it, and
// anything the cache cannot follow (a lost event, the directory gone)
// forgets it. Without inotify nothing is remembered and every lookup scans.
#ifndef VELLUMIX_POSIX_NAME_CACHE_H
#define VELLUMIX_POSIX_NAME_CACHE_H

#include <cstddef>
#include <sys/stat.h>

namespace posix {

enum class cached_lookup {
    unknown, // read the directory
    absent,  // no case variant of the name is there
    one,     // exactly one variant is there, spelled as returned
};

cached_lookup recall_variants(const struct stat& directory, const char* name, char* variant,
                              std::size_t size);

// Starts watching directory for name before it is read, so that no change
// made while it is read is missed. Returns a token for remember_variants, or -1.
int watch_directory(const char* directory_path, const struct stat& directory, const char* name);

// Records what reading the directory found: count variants of name, the
// first of them spelled variant (count 0 or 1 is remembered; more is not).
void remember_variants(int token, const char* name, std::size_t count, const char* variant);

} // namespace posix

#endif
