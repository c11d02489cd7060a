// The inotify watch on the working directory and the spellings of the
// cleared name that its events say may be there.
#include "spelling_watch.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/dosview/dos_names.h"
#include "syscalls.h"

namespace posix {
namespace {

// Every way a name comes into the folder (made, linked, renamed into it)
// and leaves it (removed, renamed away); nothing of the files themselves.
constexpr std::uint32_t name_events = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

// The spellings kept: a program leaves one or two; more than this many at
// once are left to a listing.
constexpr std::size_t spellings_kept = 4;

// The largest event the kernel hands over: its head and a name of NAME_MAX
// bytes, NUL-padded to a multiple of the head's size.
constexpr std::size_t largest_event =
    sizeof(inotify_event) +
    (NAME_MAX + 1 + sizeof(inotify_event) - 1) / sizeof(inotify_event) * sizeof(inotify_event);

// Reads one look may take before it gives up and leaves the folder to a
// listing: a folder where others make names as fast as the run reads them
// costs no more than that.
constexpr int reads_per_look = 16;

struct watch_state {
    int events = -1;    // the inotify descriptor, -1 when none is open
    bool tried = false; // a watch was tried for the folder below
    dev_t device = 0;   // the folder watched or tried
    ino_t inode = 0;
    bool complete = false; // the events tell every spelling of name
    char name[NAME_MAX + 1] = {};
    std::size_t count = 0; // spellings that may be there
    char spellings[spellings_kept][NAME_MAX + 1] = {};
};

watch_state watch;

alignas(inotify_event) char event_block[4096 + largest_event];

// The events no longer tell every spelling: none is kept until the next
// full clearing.
void forget_spellings()
{
    watch.complete = false;
    watch.count = 0;
}

void close_watch()
{
    if (watch.events >= 0) syscalls().close(watch.events);
    watch.events = -1;
    forget_spellings();
}

bool add_spelling(const char* spelling)
{
    for (std::size_t i = 0; i < watch.count; ++i)
        if (std::strcmp(watch.spellings[i], spelling) == 0) return true;
    if (watch.count == spellings_kept || std::strlen(spelling) > NAME_MAX) return false;
    std::strcpy(watch.spellings[watch.count++], spelling);
    return true;
}

void remove_spelling(const char* spelling)
{
    for (std::size_t i = 0; i < watch.count; ++i) {
        if (std::strcmp(watch.spellings[i], spelling) != 0) continue;
        --watch.count;
        if (i != watch.count) std::strcpy(watch.spellings[i], watch.spellings[watch.count]);
        return;
    }
}

// Goes through the events of one read, in the order the folder changed,
// applying each to the spellings when tell is set. False when they cannot
// tell every spelling from now on (with tell unset: only when the watch is
// gone); lost says the watch itself is gone.
bool go_through_events(const char* block, std::size_t length, bool tell, bool& lost)
{
    std::size_t at = 0;
    while (at < length) {
        inotify_event event;
        if (length - at < sizeof event) return false; // cut
        std::memcpy(&event, block + at, sizeof event);
        if (event.len > length - at - sizeof event) return false; // cut
        const char* name = block + at + sizeof event;
        at += sizeof event + event.len;
        if ((event.mask & (IN_IGNORED | IN_UNMOUNT)) != 0) {
            lost = true;
            return false;
        }
        if (!tell) continue;
        if ((event.mask & IN_Q_OVERFLOW) != 0) return false;
        // The kernel pads every name with NUL bytes; one that has none is cut.
        if (event.len == 0 || name[event.len - 1] != '\0') return false;
        if (!dosview::same_dos_name(name, watch.name)) continue;
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
            if (!add_spelling(name)) return false;
        } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
            remove_spelling(name);
        }
    }
    return true;
}

// Reads every event queued, applying each to the spellings when tell is
// set. False when the queue cannot be read to its end or its events cannot
// tell every spelling (with tell unset: when the watch is gone).
bool read_queue(bool tell)
{
    for (int round = 0; round < reads_per_look; ++round) {
        ssize_t got = syscalls().read(watch.events, event_block, sizeof event_block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno == EAGAIN; // none waiting
        if (got == 0) return false;
        bool lost = false;
        if (!go_through_events(event_block, static_cast<std::size_t>(got), tell, lost)) {
            if (lost) close_watch();
            return false;
        }
        // The kernel hands over events while the next one fits: with room
        // left for the largest, the queue was empty when the read ended, and
        // a second read would only say so.
        if (sizeof event_block - static_cast<std::size_t>(got) >= largest_event) return true;
    }
    return false;
}

} // namespace

void watch_working_directory(const struct stat& here)
{
    bool same_folder = watch.tried && watch.device == here.st_dev && watch.inode == here.st_ino;
    if (same_folder) return;
    stop_watching_working_directory();
    watch.tried = true;
    watch.device = here.st_dev;
    watch.inode = here.st_ino;
    int events = syscalls().inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0) return;
    // "." is the working directory itself, whatever path led to it.
    if (syscalls().inotify_add_watch(events, ".", name_events | IN_ONLYDIR) < 0) {
        syscalls().close(events);
        return;
    }
    watch.events = events;
}

void stop_watching_working_directory()
{
    close_watch();
    watch.tried = false;
}

void leave_watch_behind()
{
    if (watch.events < 0) return;
    std::fflush(nullptr); // nothing buffered is the helper's to write
    pid_t run = getpid();
    pid_t helper = fork();
    if (helper == 0) {
        // Killed as the run ends; until then it holds the watch alone, not
        // the run's folder lock, list or console.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == run && dup2(watch.events, 0) == 0 &&
            syscall(SYS_close_range, 1u, ~0u, 0u) == 0)
            for (;;) pause();
        _exit(0);
    }
    // With the helper holding it, this is not the close that waits.
    close_watch();
}

bool watch_before_listing(const char* name)
{
    forget_spellings();
    if (watch.events < 0 || std::strlen(name) > NAME_MAX) return false;
    std::strcpy(watch.name, name);
    // The listing that follows sees every name these events tell of: they
    // are read only to make room, and a queue that overflowed before it is
    // no loss.
    return read_queue(false);
}

void watch_after_listing()
{
    // Events made while the listing ran are still queued: the next look
    // applies them, so a spelling made behind the listing is not missed.
    watch.complete = watch.events >= 0;
}

bool spellings_watched(const char* name)
{
    return watch.complete && std::strcmp(name, watch.name) == 0;
}

bool take_events()
{
    if (!watch.complete) return false;
    if (read_queue(true)) return true;
    forget_spellings();
    return false;
}

std::size_t watched_spelling_count()
{
    return watch.count;
}

const char* watched_spelling(std::size_t index)
{
    return watch.spellings[index];
}

void note_spelling_present(const char* spelling)
{
    if (watch.complete && !add_spelling(spelling)) forget_spellings();
}

void note_spelling_gone(const char* spelling)
{
    remove_spelling(spelling);
}

} // namespace posix
