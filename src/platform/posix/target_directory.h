// The folder that the run searched, held open for the whole run: the list is
// opened, the folder searched and every found archive opened relative to
// that handle, so that a folder on the way that is renamed or replaced by a
// link during the run never leads the run into another folder.
#ifndef VELLUMIX_POSIX_TARGET_DIRECTORY_H
#define VELLUMIX_POSIX_TARGET_DIRECTORY_H

#include <cstddef>
#include <sys/stat.h>

#include "host_path.h"

namespace posix {

// The user the run runs as (its effective user id), asked of the system
// once: the run never changes it.
uid_t run_user();

// What users other than root and the run's user can do in a folder. They
// can add names to it (a new file, a hard link to any file they may link)
// when one of them owns it or it is open to the writes of its group or of
// everyone, sticky or not; they can also remove or rename what is not
// theirs when it is not sticky.
bool others_can_add_to(const struct stat& folder);
bool others_can_change(const struct stat& folder);

// Opens the folder named by the DOS directory part (a path that ends in a
// separator, or empty for the working directory) one component at a time,
// each spelled as on disk, never through a link that another user could
// have put there: a link is followed only when it belongs to root or the
// run's user and lies in a folder that only they can change. spelled gets
// the on-disk path. Returns the open folder, or -1.
int open_directory_part(const char* dos_directory, std::size_t length, host_path& spelled);

// Makes directory (an open folder, now owned by this module) the held
// target for the DOS directory part dos_directory, spelled on disk as
// host_text; the one held before is closed.
void hold_target_directory(const char* dos_directory, std::size_t length, int directory,
                           const char* host_text);
// Closes the held folder (a test that starts afresh).
void release_target_directory();

// The held folder (-1 when none is held), its on-disk path, and whether it
// lies on a vfat or msdos mount.
int held_directory();
const char* held_directory_text();
bool held_directory_on_fat();

// A file the search delivered in the held folder: the found name and the
// file it was (device and inode, from a stat that followed no link). The
// latest few are kept: each is handled as soon as it is delivered.
void remember_found_file(const char* name, const struct stat& status);

// A DOS path of the run as the system calls take it: relative to directory
// (the held folder, or AT_FDCWD), name is one component when the path lies
// in the held folder or the working directory, else the whole on-disk path.
struct located_path {
    int directory;
    bool in_target; // directory is the held folder
    host_path name;
};

// Resolves dos_path as resolve_host_path does, but a path whose directory
// part is the held folder's is resolved inside that folder alone.
resolution locate(const char* dos_path, located_path& where);

// The on-disk path of a located file, for a program started with it.
void located_text(const located_path& where, host_path& text);

// True when the located file is one the search delivered under that name,
// the same device and inode.
bool is_found_file(const located_path& where, const struct stat& status);

} // namespace posix

#endif
