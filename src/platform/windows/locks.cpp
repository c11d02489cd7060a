// Locks that keep two runs from sharing a working directory or a list. The
// list's lock is a byte-range lock on one byte far beyond any real end of
// file, so that it holds across a network share while readers of the list
// are never refused (Windows enforces byte-range locks on the bytes they
// cover). The working directory's lock is a named mutex that names the
// folder by its volume and file index: it holds between the runs of one
// machine. A wait for either is bounded: whoever holds a lock (another run,
// or any process that opened the list or made a mutex of that name) cannot
// hold the run for ever.
#include <cstdio>
#include <initializer_list>

#include "handles.h"
#include "locks.h"
#include "platform/platform.h"
#include "win32.h"

namespace windows {
namespace {

// Where the lock byte is: 2^63 - 2.
OVERLAPPED lock_byte()
{
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

HANDLE working_directory_mutex;          // nullptr until the first try
constexpr DWORD lock_poll_interval = 50; // milliseconds between tries of the list's lock

platform::lock_result wait_for(HANDLE mutex, bool wait)
{
    switch (WaitForSingleObject(mutex, wait ? lock_wait_limit : 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: // a run that ended without letting go
        return platform::lock_result::taken;
    case WAIT_TIMEOUT:
        return platform::lock_result::busy;
    default:
        return platform::lock_result::failed;
    }
}

} // namespace

DWORD lock_wait_limit = 60000;

void unlock_list(HANDLE file)
{
    OVERLAPPED at = lock_byte();
    UnlockFileEx(file, 0, 1, 0, &at);
}

} // namespace windows

using namespace windows;

platform::lock_result platform::lock_working_directory(bool wait)
{
    if (working_directory_mutex == nullptr) {
        HANDLE folder = CreateFileA(".", FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) return lock_result::failed;
        BY_HANDLE_FILE_INFORMATION information;
        bool known = GetFileInformationByHandle(folder, &information) != 0;
        CloseHandle(folder);
        if (!known) return lock_result::failed;
        // Global, so that runs in other sessions see it; where that is
        // refused (a mutex a service made), this session's own.
        for (const char* space : {"Global", "Local"}) {
            char name[80];
            std::snprintf(name, sizeof name, "%s\\vellumix-%08lx-%08lx%08lx", space,
                          static_cast<unsigned long>(information.dwVolumeSerialNumber),
                          static_cast<unsigned long>(information.nFileIndexHigh),
                          static_cast<unsigned long>(information.nFileIndexLow));
            working_directory_mutex = CreateMutexA(nullptr, FALSE, name);
            if (working_directory_mutex != nullptr) break;
        }
        if (working_directory_mutex == nullptr) return lock_result::failed;
    }
    return wait_for(working_directory_mutex, wait);
}

platform::lock_result platform::lock_file(handle file, bool wait)
{
    HANDLE open = file_of(file);
    if (open == nullptr) return lock_result::failed;
    // A handle opened for synchronous use would wait in LockFileEx without a
    // bound: the lock is tried again and again instead, up to the limit.
    DWORD waited = 0;
    for (;;) {
        OVERLAPPED at = lock_byte();
        if (LockFileEx(open, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            mark_locked(file);
            return lock_result::taken;
        }
        DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return lock_result::failed;
        if (!wait || waited >= lock_wait_limit) return lock_result::busy;
        Sleep(lock_poll_interval);
        waited += lock_poll_interval;
    }
}
