// The real system calls behind the back end's syscall table.
#include "syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace posix {
namespace {

// The C library declares openat with a variable argument list, so its address does not fit the
// table's fixed signature; mode counts only when flags can create a file.
int real_openat(int directory, const char* path, int flags, mode_t mode)
{
    return ::openat(directory, path, flags, mode);
}

int real_ioctl(int file, unsigned long request, void* argument)
{
    return ::ioctl(file, request, argument);
}

int real_lock_record(int file, int command, struct flock* lock)
{
    return ::fcntl(file, command, lock);
}

// Filled by position: entries must keep the order of syscall_table's fields. Swapping close and
// inotify_init1, both int(int), would still compile.
const syscall_table real_table = {
    real_openat, ::close,   ::read,           ::write,         ::lseek,     ::ftruncate, ::fstat,
    ::fstatat,   ::fstatfs, real_ioctl,       ::fgetxattr,     ::lgetxattr, ::fsetxattr, ::fchmod,
    ::unlinkat,  ::flock,   real_lock_record, ::clock_gettime, ::nanosleep, ::faccessat, ::fstatvfs,
    ::inotify_init1, ::inotify_add_watch, "/proc/sys/fs/protected_hardlinks",
};

// A copy, so overwriting an entry here leaves real_table intact to restore from.
syscall_table table_in_use = real_table;

} // namespace

syscall_table& syscalls()
{
    return table_in_use;
}

const syscall_table& real_syscalls()
{
    return real_table;
}

} // namespace posix
