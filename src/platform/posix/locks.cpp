// Locks on the working directory (flock on the open folder) and on the list
// (an open-file-description write lock, which needs the list open for
// writing), each wait ending after lock_wait_seconds.
#include "locks.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>

#include "platform/platform.h"
#include "syscalls.h"

namespace posix {
namespace {

// The working directory, held open for the run's lock on it.
int working_directory_lock = -1;

bool is_busy(int error)
{
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

platform::lock_result try_folder_lock(int folder)
{
    int done;
    do done = syscalls().flock(folder, LOCK_EX | LOCK_NB);
    while (done != 0 && errno == EINTR);
    if (done == 0) return platform::lock_result::taken;
    return is_busy(errno) ? platform::lock_result::busy : platform::lock_result::failed;
}

// The list's lock is a write lock over the whole file. Anyone who can read
// the list can hold a read lock over it, which no run ever takes: a list
// held only so is gone on with unlocked, as on a file system without locks
// (append mode keeps every entry whole all the same).
platform::lock_result try_list_lock(int list)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int done;
    do done = syscalls().lock_record(list, F_OFD_SETLK, &lock);
    while (done != 0 && errno == EINTR);
    if (done == 0) return platform::lock_result::taken;
    if (!is_busy(errno)) return platform::lock_result::failed;
    struct flock holder = {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    if (syscalls().lock_record(list, F_OFD_GETLK, &holder) == 0 && holder.l_type == F_RDLCK)
        return platform::lock_result::failed;
    return platform::lock_result::busy;
}

double seconds(const timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Tries until taken, failed, or lock_wait_seconds have gone by (busy).
platform::lock_result take(platform::lock_result (*attempt)(int), int file, bool wait)
{
    platform::lock_result result = attempt(file);
    if (!wait || result != platform::lock_result::busy) return result;
    timespec start = {}, now = {};
    syscalls().clock_gettime(CLOCK_MONOTONIC, &start);
    long pause_ns = 1000000; // 1 ms, growing to 50 ms
    for (;;) {
        timespec pause = {0, pause_ns};
        syscalls().nanosleep(&pause, nullptr);
        if (pause_ns < 50000000) pause_ns *= 2;
        result = attempt(file);
        if (result != platform::lock_result::busy) return result;
        syscalls().clock_gettime(CLOCK_MONOTONIC, &now);
        if (seconds(now) - seconds(start) >= static_cast<double>(lock_wait_seconds)) return result;
    }
}

} // namespace

int folder_lock_descriptor()
{
    return working_directory_lock;
}

} // namespace posix

platform::lock_result platform::lock_working_directory(bool wait)
{
    using namespace posix;
    if (working_directory_lock < 0)
        working_directory_lock =
            syscalls().openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (working_directory_lock < 0) return lock_result::failed;
    return take(try_folder_lock, working_directory_lock, wait);
}

platform::lock_result platform::lock_file(handle file, bool wait)
{
    return posix::take(posix::try_list_lock, file, wait);
}
