// Turning a DOS path of the run (\ or / between components, any case) into
// the path of the file on the Linux file system, each component spelled as
// it is on disk.
#ifndef VELLUMIX_POSIX_HOST_PATH_H
#define VELLUMIX_POSIX_HOST_PATH_H

#include <climits>
#include <cstddef>

namespace posix {

struct host_path {
    char text[PATH_MAX];
};

enum class resolution {
    found,        // every component exists; text is the on-disk path
    leaf_missing, // the directory exists, the last component does not; text
                  // ends in the spelling the path gave
    missing,      // a directory on the way does not exist
    failed,       // a drive part, a path too long, or a directory unreadable
};

// Each component is looked up with its exact spelling first, then among the
// directory's names case-insensitively.
resolution resolve_host_path(const char* dos_path, host_path& result);

// Appends count bytes of text behind the used bytes of path and
// NUL-terminates. Returns false, leaving path as it was, when they do not fit.
bool append(host_path& path, std::size_t& used, const char* text, std::size_t count);

// The spelling of a file the run creates: a DOS 8.3 name in capitals, such
// as DESCRIPT.ION, becomes lower case (descript.ion), as Samba spells new
// 8.3 names, so that readers that look for the lower-case name alone find
// it; DOS sees no difference. Any other last component stays as it is.
void spell_new_dos_name(host_path& path);

enum class lookup { found, absent, unreadable };

// Looks name up in directory (exact spelling first, then case-insensitively)
// and writes the on-disk spelling to found. Returns absent when no name
// matches, unreadable when the directory cannot be opened or listed.
lookup find_in_directory(const char* directory, const char* name, char* found, std::size_t size);
// The same in the open folder directory (AT_FDCWD for the working directory).
// What a listing found is remembered for the run (see host_path.cpp).
lookup find_in_directory_at(int directory, const char* name, char* found, std::size_t size);
// Forgets what earlier look-ups found (a test that starts afresh).
void forget_lookups();

} // namespace posix

#endif
