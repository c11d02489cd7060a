// The system calls of the POSIX back end, routed through one table so that a
// test can replace any of them (fail the Nth write, pretend to be on vfat).
#ifndef VELLUMIX_POSIX_SYSCALLS_H
#define VELLUMIX_POSIX_SYSCALLS_H

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace posix {

struct syscall_table {
    int (*openat)(int directory, const char* path, int flags, mode_t mode);
    int (*close)(int file);
    ssize_t (*read)(int file, void* buffer, size_t count);
    ssize_t (*write)(int file, const void* buffer, size_t count);
    off_t (*lseek)(int file, off_t offset, int whence);
    int (*ftruncate)(int file, off_t length);
    int (*fstat)(int file, struct stat* status);
    int (*fstatat)(int directory, const char* path, struct stat* status, int flags);
    int (*fstatfs)(int file, struct statfs* status);
    int (*ioctl)(int file, unsigned long request, void* argument);
    ssize_t (*fgetxattr)(int file, const char* name, void* value, size_t size);
    ssize_t (*lgetxattr)(const char* path, const char* name, void* value, size_t size);
    int (*fsetxattr)(int file, const char* name, const void* value, size_t size, int flags);
    int (*fchmod)(int file, mode_t mode);
    int (*unlinkat)(int directory, const char* path, int flags);
    // Locks and the clock that bounds a wait for one.
    int (*flock)(int file, int operation);
    int (*lock_record)(int file, int command, struct flock* lock); // fcntl F_OFD_*
    int (*clock_gettime)(clockid_t clock, struct timespec* now);
    int (*nanosleep)(const struct timespec* length, struct timespec* left);
    // Why a file could not be made in the working directory.
    int (*faccessat)(int directory, const char* path, int mode, int flags);
    int (*fstatvfs)(int file, struct statvfs* status);
    // The watch on the working directory that tells which names were made
    // and removed in it (its events are taken with read above).
    int (*inotify_init1)(int flags);
    int (*inotify_add_watch)(int watch, const char* path, std::uint32_t mask);
    // The kernel's switch (fs.protected_hardlinks) that keeps users from
    // hard-linking files they do not own: the file it is read from.
    const char* protected_hardlinks;
};

// The table in use; tests may overwrite entries and put the saved table back.
syscall_table& syscalls();
// The real system calls.
const syscall_table& real_syscalls();

} // namespace posix

#endif
