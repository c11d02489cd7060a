// The archive a search found, opened by its resolved name without following
// a link, and held to be a regular file.
#include "found_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "host_path.h"
#include "syscalls.h"

int posix::open_found_file(const char *dos_path)
{
    host_path path;
    if (resolve_host_path(dos_path, path) != resolution::found) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK: a FIFO under an archive's name does not hold the open up.
    int file = syscalls().openat(AT_FDCWD, path.text,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (file < 0) return -1;
    struct stat status;
    if (syscalls().fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        syscalls().close(file);
        errno = 0;
        return -1;
    }
    return file;
}
