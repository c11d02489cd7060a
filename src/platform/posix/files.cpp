// DOS file services over POSIX files: opens, reads and writes on handles,
// attributes and deletes, every path resolved as DOS resolves it.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "attributes.h"
#include "host_path.h"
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

// Opens a resolved regular file, never through a symbolic link and never
// blocking on a FIFO; returns -1 for anything else.
int open_regular(const char* dos_path, int flags)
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
    if (regular && writable) return file;
    syscalls().close(file);
    return -1;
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

platform::handle platform::open_for_reading_raw(const char* path)
{
    return open_regular(path, O_RDONLY);
}

platform::handle platform::open_for_update(const char* path)
{
    return open_regular(path, O_RDWR);
}

platform::handle platform::create_file(const char* path)
{
    host_path host;
    if (resolve_host_path(path, host) != resolution::leaf_missing) return no_handle;
    int file = syscalls().openat(AT_FDCWD, host.text,
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    return file < 0 ? no_handle : file;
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

bool platform::truncate_file(handle file, std::uint32_t length)
{
    return syscalls().ftruncate(file, static_cast<off_t>(length)) == 0;
}

bool platform::close_file(handle file)
{
    return syscalls().close(file) == 0;
}
