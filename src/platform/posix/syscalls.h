// The system calls of the POSIX back end, routed through one table so that a
// test can replace any of them (fail the Nth write, pretend to be on vfat).
#ifndef VELLUMIX_POSIX_SYSCALLS_H
#define VELLUMIX_POSIX_SYSCALLS_H

#include <sys/stat.h>
#include <sys/statfs.h>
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
};

// The table in use; tests may overwrite entries and put the saved table back.
syscall_table& syscalls();
// The real system calls.
const syscall_table& real_syscalls();

} // namespace posix

#endif
