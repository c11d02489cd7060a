// DOS file services over POSIX files: opens, reads and writes on handles,
// attributes and deletes, every path resolved as DOS resolves it.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "attributes.h"
#include "base/bytes.h"
#include "found_file.h"
#include "host_path.h"
#include "platform/dosview/dos_names.h"
#include "platform/platform.h"
#include "spelling_watch.h"
#include "syscalls.h"
#include "target_directory.h"

namespace posix {
namespace {

// A write beyond the file size limit must come back as an error, not kill
// the run before it can say so.
[[gnu::constructor]] void ignore_file_size_signal()
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

enum class owner { anyone, this_user };

// Why the last open of a description or clearing of one gave nothing, for
// the run's notice; nullptr when the file simply was not there.
const char* description_failure = nullptr;

const char* reason_of(int error)
{
    switch (error) {
    case EMFILE:
    case ENFILE:
        return "too many open files";
    case EISDIR:
        return "a folder of that name is in the way";
    case EACCES:
    case EPERM:
        return "a file of that name cannot be removed or read";
    case EROFS:
        return "the working directory is read-only";
    case ENOSPC:
        return "the disk is full";
    default:
        return "it cannot be opened";
    }
}

// Why the last open or creation of the description list failed, for the
// line before the run's notice; nullptr when nothing more is known.
const char* list_failure = nullptr;

// The line for an errno of opening the list (creating: making it new).
const char* list_reason_of(int error, bool creating)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return creating ? "the folder is not writable" : "descript.ion: permission denied";
    case EROFS:
        return "descript.ion: read-only file system";
    case EISDIR:
        return "descript.ion: a folder of that name is in the way";
    case EMLINK:
        return "descript.ion: it has other names (hard links), which root does not write";
    case EMFILE:
    case ENFILE:
        return "descript.ion: too many open files";
    case ENOSPC:
    case EDQUOT:
        return "descript.ion: the disk is full";
    default:
        return nullptr;
    }
}

// FILE_ID.DIZ is missing: say why when the working directory could not
// have taken one (not writable, or its disk full), else nothing.
const char* reason_for_absence()
{
    if (syscalls().faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno == EROFS ? "the working directory is read-only"
                              : "the working directory is not writable";
    int here = syscalls().openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (here < 0) return reason_of(errno);
    struct statvfs room;
    bool full = syscalls().fstatvfs(here, &room) == 0 &&
                ((run_user() == 0 ? room.f_bfree : room.f_bavail) == 0 ||
                 (room.f_files != 0 && room.f_favail == 0));
    syscalls().close(here);
    return full ? "the disk of the working directory is full" : nullptr;
}

// Root appends to no list with a second name: the other name may lie in a
// folder that the run was never asked to touch.
bool has_one_link_for_root(const struct stat& status)
{
    return run_user() != 0 || status.st_nlink <= 1;
}

// The list is not opened for writing where other users could link it
// elsewhere: this is said for it.
constexpr const char* linked_list_refused =
    "descript.ion not written: other users can link files into this folder";

// True when the kernel keeps users from hard-linking files that they do not
// own (fs.protected_hardlinks is 1); false when it lets them, or when that
// cannot be read.
bool hard_links_protected()
{
    int file = syscalls().openat(AT_FDCWD, syscalls().protected_hardlinks,
                                 O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (file < 0) return false;
    char value[3] = {};
    ssize_t got = syscalls().read(file, value, sizeof value);
    syscalls().close(file);
    return (got == 1 || (got == 2 && value[1] == '\n')) && value[0] == '1';
}

// True when root must not write the list at where: another user can add
// names to its folder, and the kernel lets them hard-link root's files
// there. Such a user can make the name a link to a root file elsewhere (a
// script, say) and take the extra link away again between the run's open
// and its check of the link count, which no check of the open file then
// tells from a list of its own. FAT keeps no hard links at all. A folder
// that cannot be looked at is taken for one that others can write.
bool others_may_link_the_list(const located_path& where)
{
    if (run_user() != 0) return false;
    char folder_name[sizeof where.name.text];
    std::size_t cut = 0;
    for (std::size_t i = 0; where.name.text[i] != '\0'; ++i)
        if (where.name.text[i] == '/') cut = i;
    if (where.name.text[cut] == '/') {
        std::size_t keep = cut == 0 ? 1 : cut; // "/" for a name at the root
        for (std::size_t i = 0; i < keep; ++i) folder_name[i] = where.name.text[i];
        folder_name[keep] = '\0';
    } else {
        folder_name[0] = '.';
        folder_name[1] = '\0';
    }
    int folder =
        syscalls().openat(where.directory, folder_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0) return true;
    struct stat status;
    bool open = syscalls().fstat(folder, &status) != 0 ||
                (others_can_add_to(status) && !on_fat_file_system(folder));
    syscalls().close(folder);
    return open && !hard_links_protected();
}

// Opens name in directory as a regular file, never through a symbolic link
// and never blocking on a FIFO; with owner::this_user only one that belongs
// to the user the run runs as. Returns -1 for anything else, errno saying
// why (ENOENT: nothing of that name).
int open_checked(int directory, const char* name, int flags, owner whose)
{
    int file = syscalls().openat(directory, name,
                                 flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (file < 0) return -1;
    struct stat status = {};
    bool regular = syscalls().fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    // Read-only is the owner's write bit, and it holds for root as on DOS.
    bool updating = (flags & O_ACCMODE) != O_RDONLY;
    bool write_bit = !updating || (status.st_mode & S_IWUSR) != 0;
    bool one_name = !updating || has_one_link_for_root(status);
    bool writable = write_bit && one_name;
    // FAT keeps no owners: every file shows the one the mount names.
    bool owned = whose == owner::anyone || status.st_uid == run_user() || on_fat_file_system(file);
    if (regular && writable && owned) return file;
    syscalls().close(file);
    // Another user's file, a file of more names than root may write, or a
    // folder, a device or a FIFO in its place.
    errno = !regular                 ? (S_ISDIR(status.st_mode) ? EISDIR : EINVAL)
            : write_bit && !one_name ? EMLINK
                                     : EACCES;
    return -1;
}

// The same for a DOS path, resolved first.
int open_regular(const char* dos_path, int flags, owner whose = owner::anyone)
{
    located_path path;
    switch (locate(dos_path, path)) {
    case resolution::found:
        break;
    case resolution::leaf_missing:
    case resolution::missing:
        errno = ENOENT;
        return -1;
    case resolution::failed:
        if (errno == 0) errno = EIO;
        return -1;
    }
    return open_checked(path.directory, path.name.text, flags, whose);
}

// Opens the file a program left as name in the working directory by the
// spellings the watch tells, in the order a look-up tries them: the name as
// given, then in lower case and in upper case, then the one other spelling
// made. Returns the file or -1 as open_checked does; answered is false when
// the watch cannot say (its events no longer tell every spelling, or more
// than one other spelling was made, where the look-up's listing decides).
int open_watched_spelling(const char* name, bool& answered)
{
    answered = true;
    int file = open_checked(AT_FDCWD, name, O_RDONLY, owner::this_user);
    if (file >= 0) note_spelling_present(name);
    if (file >= 0 || errno != ENOENT) return file;
    if (!take_events()) {
        answered = false;
        return -1;
    }
    char lower[NAME_MAX + 1], upper[NAME_MAX + 1];
    std::size_t length = 0;
    for (; name[length] != '\0' && length < NAME_MAX; ++length) {
        lower[length] = bytes::lower(name[length]);
        upper[length] = bytes::upper(name[length]);
    }
    lower[length] = upper[length] = '\0';
    const char* other = nullptr; // the one spelling made beside those three
    const char* in_case[] = {lower, upper};
    for (const char* tried : in_case) {
        bool made = false;
        for (std::size_t i = 0; i < watched_spelling_count(); ++i)
            made |= std::strcmp(watched_spelling(i), tried) == 0;
        if (!made || std::strcmp(tried, name) == 0) continue;
        file = open_checked(AT_FDCWD, tried, O_RDONLY, owner::this_user);
        if (file >= 0 || errno != ENOENT) return file;
    }
    for (std::size_t i = 0; i < watched_spelling_count(); ++i) {
        const char* spelling = watched_spelling(i);
        if (std::strcmp(spelling, name) == 0 || std::strcmp(spelling, lower) == 0 ||
            std::strcmp(spelling, upper) == 0)
            continue;
        if (other != nullptr) {
            answered = false;
            return -1;
        }
        other = spelling;
    }
    if (other == nullptr) {
        errno = ENOENT;
        return -1;
    }
    char spelled[NAME_MAX + 1];
    std::strcpy(spelled, other);
    return open_checked(AT_FDCWD, spelled, O_RDONLY, owner::this_user);
}

// Removes every spelling of name that the watch tells may be in the working
// directory, and takes its events again, until they show none left, with
// no listing. False when the watch cannot tell, a spelling cannot be
// removed (a folder, no permission) or new ones keep coming: the full
// clearing then looks at the folder itself and says why one stays.
bool clear_watched_spellings(const char* name)
{
    if (!spellings_watched(name)) return false;
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        while (watched_spelling_count() > 0) {
            char spelled[NAME_MAX + 1];
            std::strcpy(spelled, watched_spelling(0));
            // Unlinking removes a link itself and never opens what it names.
            if (syscalls().unlinkat(AT_FDCWD, spelled, 0) != 0 && errno != ENOENT) return false;
            note_spelling_gone(spelled);
        }
        if (!take_events()) return false;
        if (watched_spelling_count() == 0) return true;
    }
    return false;
}

// Unlinks every spelling of name in the working directory, reading the
// whole listing; false when one of them stays (a folder, no permission).
bool remove_from_listing(const char* name)
{
    int base = syscalls().openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (base < 0) return false;
    DIR* listing = fdopendir(base);
    if (listing == nullptr) {
        syscalls().close(base);
        return false;
    }
    bool all_gone = true;
    while (dirent* entry = readdir(listing))
        if (dosview::same_dos_name(entry->d_name, name) &&
            syscalls().unlinkat(base, entry->d_name, 0) != 0 && errno != ENOENT)
            all_gone = false;
    closedir(listing);
    return all_gone;
}

} // namespace
} // namespace posix

using namespace posix;

platform::probe platform::get_file_attributes(const char* path, std::uint8_t& attributes)
{
    located_path where;
    switch (locate(path, where)) {
    case resolution::found:
        break;
    case resolution::leaf_missing:
    case resolution::missing:
        return probe::missing;
    case resolution::failed:
        return probe::failed;
    }
    struct stat status;
    if (syscalls().fstatat(where.directory, where.name.text, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? probe::missing : probe::failed;
    int file = syscalls().openat(where.directory, where.name.text,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    bool fat = file >= 0 && on_fat_file_system(file);
    if (file >= 0) syscalls().close(file);
    host_path text;
    located_text(where, text);
    attributes = read_dos_attributes(text.text, status, fat);
    return probe::exists;
}

bool platform::set_file_attributes(const char* path, std::uint16_t attributes)
{
    located_path where;
    if (locate(path, where) != resolution::found) return false;
    int file = syscalls().openat(where.directory, where.name.text,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (file < 0) return false;
    bool changed = write_dos_attributes(file, static_cast<std::uint8_t>(attributes));
    syscalls().close(file);
    return changed;
}

bool platform::delete_file(const char* path)
{
    located_path where;
    if (locate(path, where) != resolution::found) return false;
    return syscalls().unlinkat(where.directory, where.name.text, 0) == 0;
}

bool platform::remove_every_spelling(const char* name)
{
    description_failure = nullptr;
    if (!clearing_must_be_full()) {
        // No program ran since the last full clearing: only the spellings
        // that programs give are looked at, with no listing. Anything else
        // there is refused when it is opened (not the run user's own file).
        char lower[NAME_MAX + 1];
        std::size_t length = 0;
        for (; name[length] != '\0' && length < NAME_MAX; ++length)
            lower[length] = bytes::lower(name[length]);
        lower[length] = '\0';
        const char* spellings[] = {name, lower};
        for (const char* spelling : spellings)
            if (syscalls().unlinkat(AT_FDCWD, spelling, 0) != 0 && errno != ENOENT) {
                description_failure = reason_of(errno);
                return false;
            }
        return true;
    }
    // After a program, the watch's events tell what it made: no listing.
    if (clear_watched_spellings(name)) {
        note_full_clearing();
        return true;
    }
    // The folder is listed; a watch that was up before the listing tells
    // every spelling made after it.
    bool watched = watch_before_listing(name);
    // Another process re-creating the file as fast as it goes is given up on
    // after a few rounds: what stays is then nobody's description.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        char spelled[NAME_MAX + 1];
        switch (find_in_directory_at(AT_FDCWD, name, spelled, sizeof spelled)) {
        case lookup::absent:
            note_full_clearing();
            if (watched) watch_after_listing();
            return true;
        case lookup::unreadable:
            description_failure = reason_of(errno);
            return false;
        case lookup::found:
            break;
        }
        // Unlinking removes a link itself and never opens what it names.
        if (syscalls().unlinkat(AT_FDCWD, spelled, 0) != 0 && errno != ENOENT) {
            description_failure = reason_of(errno);
            bool gone =
                remove_from_listing(name) &&
                find_in_directory_at(AT_FDCWD, name, spelled, sizeof spelled) == lookup::absent;
            if (gone) {
                description_failure = nullptr;
                note_full_clearing();
                if (watched) watch_after_listing();
            }
            return gone;
        }
    }
    description_failure = "another process keeps making one";
    return false;
}

platform::handle platform::open_for_reading_raw(const char* path)
{
    return open_regular(path, O_RDONLY);
}

platform::handle platform::open_own_file(const char* path)
{
    bool answered = false;
    int file = -1;
    if (spellings_watched(path)) file = open_watched_spelling(path, answered);
    if (!answered) file = open_regular(path, O_RDONLY, owner::this_user);
    if (file >= 0) {
        description_failure = nullptr;
        return file;
    }
    // Not there at all: no reason to give unless the working directory
    // could not have taken one. Another user's file is nobody's description.
    description_failure = errno == ENOENT   ? reason_for_absence()
                          : errno == EACCES ? nullptr
                                            : reason_of(errno);
    return no_handle;
}

const char* platform::description_failure_reason()
{
    return description_failure;
}

platform::handle platform::open_for_update(const char* path)
{
    list_failure = nullptr;
    located_path where;
    if (run_user() == 0 && locate(path, where) == resolution::found &&
        others_may_link_the_list(where)) {
        list_failure = linked_list_refused;
        return no_handle;
    }
    // Append mode: the kernel puts every write at the end, so that two
    // writers never land inside each other's entries.
    int file = open_regular(path, O_RDWR | O_APPEND);
    list_failure = file >= 0 ? nullptr : list_reason_of(errno, false);
    return file;
}

platform::handle platform::create_file(const char* path)
{
    list_failure = nullptr;
    located_path where;
    if (locate(path, where) != resolution::leaf_missing) return no_handle;
    // No list is begun where none may be written: the next run would have
    // to open it for update there.
    if (others_may_link_the_list(where)) {
        list_failure = linked_list_refused;
        return no_handle;
    }
    spell_new_dos_name(where.name);
    int file = syscalls().openat(
        where.directory, where.name.text,
        O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (file < 0) list_failure = list_reason_of(errno, true);
    return file < 0 ? no_handle : file;
}

const char* platform::list_failure_reason()
{
    return list_failure;
}

bool platform::list_open_refused()
{
    return list_failure == linked_list_refused;
}

std::int32_t platform::read_file(handle file, void* buffer, std::uint16_t count)
{
    ssize_t got;
    do got = syscalls().read(file, buffer, count);
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

std::int32_t platform::write_file(handle file, const void* buffer, std::uint16_t count)
{
    ssize_t put;
    do put = syscalls().write(file, buffer, count);
    while (put < 0 && errno == EINTR);
    return put < 0 ? -1 : static_cast<std::int32_t>(put);
}

bool platform::seek_to_end(handle file, std::uint32_t& position)
{
    off_t end = syscalls().lseek(file, 0, SEEK_END);
    if (end < 0 || end > static_cast<off_t>(0xFFFFFFFFu)) return false;
    position = static_cast<std::uint32_t>(end);
    return true;
}

bool platform::seek_to(handle file, std::uint32_t position)
{
    return syscalls().lseek(file, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool platform::file_size(handle file, std::uint64_t& size)
{
    struct stat status;
    if (syscalls().fstat(file, &status) != 0 || status.st_size < 0) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool platform::truncate_file(handle file, std::uint32_t length)
{
    return syscalls().ftruncate(file, static_cast<off_t>(length)) == 0;
}

bool platform::close_file(handle file)
{
    return syscalls().close(file) == 0;
}

bool platform::set_open_file_attributes(handle file, const char* path, std::uint16_t attributes)
{
    // The name must still be the file this run wrote: a list replaced during
    // the run (by a hard link to another file, say) is not what it hides.
    located_path where;
    if (locate(path, where) != resolution::found) return false;
    struct stat named, open;
    if (syscalls().fstatat(where.directory, where.name.text, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        syscalls().fstat(file, &open) != 0 || named.st_dev != open.st_dev ||
        named.st_ino != open.st_ino)
        return false;
    return write_dos_attributes(file, static_cast<std::uint8_t>(attributes));
}

bool platform::discard_created_file(handle file, const char* path)
{
    located_path where;
    if (locate(path, where) != resolution::found) return false;
    struct stat named, open;
    if (syscalls().fstatat(where.directory, where.name.text, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        syscalls().fstat(file, &open) != 0 || named.st_dev != open.st_dev ||
        named.st_ino != open.st_ino || open.st_size != 0)
        return false;
    return syscalls().unlinkat(where.directory, where.name.text, 0) == 0;
}
