// The watch on the working directory through the syscall table, for tests:
// the descriptor inotify gave is noted, inotify or a watch can be missing,
// and reads of the events can find them lost (the queue overflowed).
#ifndef VELLUMIX_TESTS_WATCH_SEAMS_H
#define VELLUMIX_TESTS_WATCH_SEAMS_H

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/inotify.h>
#include <sys/types.h>

#include "platform/posix/syscalls.h"

namespace watch_seams {

inline int events_descriptor = -1; // what the last inotify_init1 gave
// Reads of the events still to find them lost; below zero, every one.
inline int reads_lost = 0;

inline int recording_inotify_init1(int flags)
{
    events_descriptor = posix::real_syscalls().inotify_init1(flags);
    return events_descriptor;
}

inline int no_inotify(int)
{
    errno = ENOSYS;
    return -1;
}

inline int no_watch_left(int, const char*, std::uint32_t)
{
    errno = ENOSPC;
    return -1;
}

inline ssize_t losing_read(int file, void* buffer, size_t count)
{
    if (file != events_descriptor || reads_lost == 0)
        return posix::real_syscalls().read(file, buffer, count);
    if (reads_lost > 0) --reads_lost;
    inotify_event overflow = {};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    std::memcpy(buffer, &overflow, sizeof overflow);
    return sizeof overflow;
}

} // namespace watch_seams

#endif
