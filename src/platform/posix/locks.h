// The locks that keep runs from sharing a working directory or a list at
// once, each wait bounded, and the folder lock's descriptor, which a
// program the run starts inherits so that the lock lasts while it lives.
#ifndef VELLUMIX_POSIX_LOCKS_H
#define VELLUMIX_POSIX_LOCKS_H

namespace posix {

// How long a run waits for a lock that another process holds.
constexpr long lock_wait_seconds = 60;

// The open working directory that holds the run's folder lock, or -1.
int folder_lock_descriptor();

} // namespace posix

#endif
