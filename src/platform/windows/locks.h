// How long the Windows back end waits for a lock that another process holds.
#ifndef VELLUMIX_WINDOWS_LOCKS_H
#define VELLUMIX_WINDOWS_LOCKS_H

#include "win32.h"

namespace windows {

// The longest wait, in milliseconds, for the working directory's lock or the
// list's (60 seconds); after it the lock is busy. Tests make it shorter.
extern DWORD lock_wait_limit;

} // namespace windows

#endif
