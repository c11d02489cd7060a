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

// What the search's one listing of its folder saw, so that a look-up in that
// folder need not list it again: the listing notes every name of up to
// noted_name_limit characters that is neither all lower nor all upper case
// (the exact, lower-case and upper-case spellings of a name are tried with
// one stat each before any listing is needed). A look-up there whose tries
// all miss is answered from those names while the folder's modification
// time is what it was when the listing began. A listing made within moments
// of the folder's last change answers only until the search moves on from
// its first name (note_listing_used): a change made in the same clock tick
// would leave the same time behind, and only the look-ups that follow the
// listing at once (the run's list, a leftover FILE_ID.DIZ) may take it as
// their own. More mixed-case names than the listing keeps, or a listing cut
// short by an error, answers nothing.
constexpr std::size_t noted_name_limit = 12;
void begin_noted_listing(int directory);
void note_listed_name(const char* name);
void end_noted_listing(bool complete);
void note_listing_used();

} // namespace posix

#endif
