// DOS file services over POSIX files: opens, reads and writes on handles,
// attributes and deletes, every path resolved as DOS resolves it.
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "attributes.h"
#include "host_path.h"
#include "in_process.h"
#include "platform/dosview/dos_names.h"
#include "platform/platform.h"
#include "syscalls.h"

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

// Opens a resolved regular file, never through a symbolic link and never
// blocking on a FIFO; with owner::this_user only one that belongs to the
// user the run runs as. Returns -1 for anything else.
int open_regular(const char* dos_path, int flags, owner whose = owner::anyone)
{
    host_path path;
    if (resolve_host_path(dos_path, path) != resolution::found) return -1;
    int file = syscalls().openat(AT_FDCWD, path.text,
                                 flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (file < 0) return -1;
    struct stat status;
    bool regular = syscalls().fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    // Read-only is the owner's write bit, and it holds for root as on DOS.
    bool writable = (flags & O_ACCMODE) == O_RDONLY || (status.st_mode & S_IWUSR) != 0;
    // FAT keeps no owners: every file shows the one the mount names.
    bool owned = whose == owner::anyone || status.st_uid == geteuid() || on_fat_file_system(file);
    if (regular && writable && owned) return file;
    syscalls().close(file);
    return -1;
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

// The working directory, held open for the run's lock on it.
int working_directory_lock = -1;

platform::lock_result take_lock(int file, bool wait)
{
    int done;
    do done = flock(file, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (done != 0 && errno == EINTR);
    if (done == 0) return platform::lock_result::taken;
    return errno == EWOULDBLOCK ? platform::lock_result::busy : platform::lock_result::failed;
}

} // namespace
} // namespace posix

using namespace posix;

platform::probe platform::get_file_attributes(const char* path, std::uint8_t& attributes)
{
    host_path host;
    switch (resolve_host_path(path, host)) {
    case resolution::found:
        break;
    case resolution::leaf_missing:
    case resolution::missing:
        return probe::missing;
    case resolution::failed:
        return probe::failed;
    }
    struct stat status;
    if (syscalls().fstatat(AT_FDCWD, host.text, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? probe::missing : probe::failed;
    int file = syscalls().openat(AT_FDCWD, host.text, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    bool fat = file >= 0 && on_fat_file_system(file);
    if (file >= 0) syscalls().close(file);
    attributes = read_dos_attributes(host.text, status, fat);
    return probe::exists;
}

bool platform::set_file_attributes(const char* path, std::uint16_t attributes)
{
    host_path host;
    if (resolve_host_path(path, host) != resolution::found) return false;
    int file = syscalls().openat(AT_FDCWD, host.text, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (file < 0) return false;
    bool changed = write_dos_attributes(file, static_cast<std::uint8_t>(attributes));
    syscalls().close(file);
    return changed;
}

bool platform::delete_file(const char* path)
{
    host_path host;
    if (resolve_host_path(path, host) != resolution::found) return false;
    return syscalls().unlinkat(AT_FDCWD, host.text, 0) == 0;
}

bool platform::remove_every_spelling(const char* name)
{
    // Another process re-creating the file as fast as it goes is given up on
    // after a few rounds: what stays is then nobody's description.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        char spelled[NAME_MAX + 1];
        switch (find_in_directory(".", name, spelled, sizeof spelled)) {
        case lookup::absent:
            return true;
        case lookup::unreadable:
            return false;
        case lookup::found:
            break;
        }
        // Unlinking removes a link itself and never opens what it names.
        if (syscalls().unlinkat(AT_FDCWD, spelled, 0) != 0 && errno != ENOENT)
            return remove_from_listing(name) &&
                   find_in_directory(".", name, spelled, sizeof spelled) == lookup::absent;
    }
    return false;
}

platform::handle platform::open_for_reading_raw(const char* path)
{
    return open_regular(path, O_RDONLY);
}

platform::handle platform::open_own_file(const char* path)
{
    if (in_process::answers_for(path)) return in_process::open_description();
    return open_regular(path, O_RDONLY, owner::this_user);
}

platform::handle platform::open_for_update(const char* path)
{
    // Append mode: the kernel puts every write at the end, so that two
    // writers never land inside each other's entries.
    return open_regular(path, O_RDWR | O_APPEND);
}

platform::handle platform::create_file(const char* path)
{
    host_path host;
    if (resolve_host_path(path, host) != resolution::leaf_missing) return no_handle;
    spell_new_dos_name(host);
    int file = syscalls().openat(
        AT_FDCWD, host.text,
        O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    return file < 0 ? no_handle : file;
}

std::int32_t platform::read_file(handle file, void* buffer, std::uint16_t count)
{
    if (in_process::is_description(file)) return in_process::read_description(buffer, count);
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

bool platform::truncate_file(handle file, std::uint32_t length)
{
    return syscalls().ftruncate(file, static_cast<off_t>(length)) == 0;
}

bool platform::close_file(handle file)
{
    if (in_process::is_description(file)) {
        in_process::close_description();
        return true;
    }
    return syscalls().close(file) == 0;
}

bool platform::set_open_file_attributes(handle file, const char* path, std::uint16_t attributes)
{
    // The name must still be the file this run wrote: a list replaced during
    // the run (by a hard link to another file, say) is not what it hides.
    host_path host;
    if (resolve_host_path(path, host) != resolution::found) return false;
    struct stat named, open;
    if (syscalls().fstatat(AT_FDCWD, host.text, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        syscalls().fstat(file, &open) != 0 || named.st_dev != open.st_dev ||
        named.st_ino != open.st_ino)
        return false;
    return write_dos_attributes(file, static_cast<std::uint8_t>(attributes));
}

platform::lock_result platform::lock_working_directory(bool wait)
{
    if (working_directory_lock < 0)
        working_directory_lock =
            syscalls().openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (working_directory_lock < 0) return lock_result::failed;
    return take_lock(working_directory_lock, wait);
}

platform::lock_result platform::lock_file(handle file, bool wait)
{
    return take_lock(file, wait);
}
