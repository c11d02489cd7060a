// The found archive opened through the held target folder, and the record
// of child programs that decides how thoroughly FILE_ID.DIZ is cleared.
#include "found_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "syscalls.h"

namespace posix {
namespace {

bool full_clearing_needed = true;

} // namespace

int open_found_file(const char* dos_path)
{
    located_path where;
    if (locate(dos_path, where) != resolution::found) {
        errno = ENOENT;
        return -1;
    }
    struct stat status;
    return open_found_file(where, status);
}

int open_found_file(const located_path& where, struct stat& status)
{
    if (!where.in_target) {
        errno = ENOENT;
        return -1;
    }
    int file = syscalls().openat(where.directory, where.name.text,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (file < 0) return -1;
    if (syscalls().fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        is_found_file(where, status))
        return file;
    syscalls().close(file);
    errno = ESTALE; // another file than the one the search saw
    return -1;
}

void note_program_started()
{
    full_clearing_needed = true;
}

bool clearing_must_be_full()
{
    return full_clearing_needed;
}

void note_full_clearing()
{
    full_clearing_needed = false;
}

} // namespace posix
