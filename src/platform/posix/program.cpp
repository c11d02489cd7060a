// Program lookup as POSIX does it (the directories of PATH in order, the
// working directory only where PATH names it; DOS names compared
// case-insensitively) and running a program with vfork and execve, no shell
// in between.
#include "program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "found_file.h"
#include "host_path.h"
#include "locks.h"
#include "platform/dosview/dos_names.h"
#include "platform/dosview/program_lookup.h"
#include "platform/platform.h"
#include "spelling_watch.h"
#include "syscalls.h"
#include "target_directory.h"

extern char** environ;

namespace posix {
using namespace dosview; // the DOS view of names, shared with the other back ends
namespace {

host_path program_full_name;

// Where the lookup stands, so that it can go on past a candidate that turns
// out not to start (a DOS program named PKUNZIP.EXE).
struct lookup_cursor {
    const char* program;   // the name looked up
    const char* path_rest; // PATH behind the current element
    char directory[PATH_MAX];
    bool in_directory;      // directory is being searched
    std::size_t handed_out; // runnable spellings of it already tried
};

lookup_cursor where;

bool join(const char* directory, const char* name, host_path& path)
{
    std::size_t length = std::strlen(directory);
    std::size_t name_length = std::strlen(name);
    bool slash = length > 0 && directory[length - 1] == '/';
    if (length + 1 + name_length >= sizeof path.text) return false;
    std::memcpy(path.text, directory, length);
    if (!slash) path.text[length++] = '/';
    std::memcpy(path.text + length, name, name_length + 1);
    return true;
}

// A regular file (links followed, as for any program) that the user may run.
bool runnable(const char* directory, const char* name)
{
    host_path path;
    if (!join(directory, name, path)) return false;
    struct stat status;
    return syscalls().fstatat(AT_FDCWD, path.text, &status, 0) == 0 && S_ISREG(status.st_mode) &&
           faccessat(AT_FDCWD, path.text, X_OK, AT_EACCESS) == 0;
}

// The spelling of the runnable file number wanted (0 for the first) among
// the spellings of program in directory, the exact one first and then the
// others in directory order, by reading the whole listing.
bool runnable_from_listing(const char* directory, const char* program, std::size_t wanted,
                           char* spelled, std::size_t size)
{
    std::size_t seen = 0;
    if (runnable(directory, program)) {
        if (wanted == 0 && std::strlen(program) < size) {
            std::strcpy(spelled, program);
            return true;
        }
        ++seen;
    }
    DIR* listing = opendir(directory);
    if (listing == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, program) == 0 || !same_dos_name(entry->d_name, program))
            continue;
        if (!runnable(directory, entry->d_name) || seen++ != wanted) continue;
        if (std::strlen(entry->d_name) < size) {
            std::strcpy(spelled, entry->d_name);
            found = true;
        }
        break;
    }
    closedir(listing);
    return found;
}

// Finds the runnable spelling number wanted of program in directory and
// writes its full name; false when there is none.
bool find_in(const char* directory, const char* program, std::size_t wanted)
{
    char spelled[NAME_MAX + 1];
    // The first one usually needs no listing: the exact spelling, or the one
    // variant the name cache knows.
    bool first_known = false;
    if (wanted == 0) {
        switch (find_in_directory(directory, program, spelled, sizeof spelled)) {
        case lookup::absent:
        case lookup::unreadable:
            return false;
        case lookup::found:
            first_known = runnable(directory, spelled);
            break;
        }
    }
    if (!first_known && !runnable_from_listing(directory, program, wanted, spelled, sizeof spelled))
        return false;
    return join(directory, spelled, program_full_name);
}

bool told_relative_path = false;

// As root, a relative PATH element (bin, ../tools) names a folder under
// whatever folder the run was started in, which may be an upload folder:
// it is passed over, and that is said once. "." and an empty element name
// the working directory itself, as the user wrote them.
bool passed_over_as_root(const char* directory)
{
    if (run_user() != 0 || directory[0] == '/' || std::strcmp(directory, ".") == 0) return false;
    if (!told_relative_path) {
        platform::set_attribute(platform::notice_colour);
        platform::formatted_write("PATH element %s passed over: relative, and the run is root\n\r",
                                  directory);
        platform::set_attribute(platform::normal_colour);
    }
    told_relative_path = true;
    return true;
}

// The next candidate for the program looked up; false when no place is left.
bool next_candidate()
{
    for (;;) {
        if (where.in_directory) {
            if (find_in(where.directory, where.program, where.handed_out)) {
                ++where.handed_out;
                return true;
            }
            where.in_directory = false;
        }
        bool fits = true;
        if (!next_path_element(where.path_rest, where.directory, sizeof where.directory, fits))
            return false;
        if (fits && passed_over_as_root(where.directory)) fits = false;
        where.in_directory = fits;
        where.handed_out = 0;
    }
}

// The errno of a failed execve, left by the child in the memory it shares
// with the run until it ends.
volatile int start_error = 0;

// Starts the program with vfork and execve: no copy of the run's memory, and
// none of posix_spawn's resetting of every signal. The child puts back at
// their defaults the two signals that the run ignores; the key wait's
// handlers are not installed while a program runs. Returns the child, or -1.
[[gnu::noinline]] pid_t start(const char* full_name, char* const* words)
{
    start_error = 0;
    pid_t parent = getpid();
    int folder_lock = folder_lock_descriptor();
    pid_t child = vfork();
    if (child == 0) {
        // The program dies with the run, and holds the run's folder lock
        // (the same open folder) while it lives: an orphan never writes
        // into the next run's folder.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        if (folder_lock >= 0) fcntl(folder_lock, F_SETFD, 0);
        struct sigaction by_default = {};
        by_default.sa_handler = SIG_DFL;
        sigaction(SIGXFSZ, &by_default, nullptr);
        sigaction(SIGPIPE, &by_default, nullptr);
        execve(full_name, words, environ);
        start_error = errno;
        _exit(127);
    }
    return child;
}

// Waits for the child to end; its exit status, or program_ended_abnormally.
std::int16_t wait_for(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return platform::program_ended_abnormally;
    if (!WIFEXITED(status)) return platform::program_ended_abnormally;
    return static_cast<std::int16_t>(WEXITSTATUS(status));
}

// What a file is, by device and inode.
struct identity {
    bool known;
    dev_t device;
    ino_t inode;
};

identity identity_of(const char* full_name)
{
    struct stat status;
    if (syscalls().fstatat(AT_FDCWD, full_name, &status, 0) != 0) return {false, 0, 0};
    return {true, status.st_dev, status.st_ino};
}

bool same(const identity& a, const identity& b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

constexpr const char* own_extractor_file = "vellumix-extract";

// The project's extractor program beside the running vellumix
// (build/vellumix-extract in the build tree, PREFIX/bin when installed),
// looked up once.
const identity& own_extractor()
{
    static bool looked_up = false;
    static identity own = {false, 0, 0};
    if (looked_up) return own;
    looked_up = true;
    // The name execve was given, unless it is a link itself (then only the
    // kernel knows where the file lies) or names no folder.
    char path[PATH_MAX];
    const char* executed = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct stat named;
    if (executed != nullptr && std::strchr(executed, '/') != nullptr &&
        std::strlen(executed) < sizeof path &&
        syscalls().fstatat(AT_FDCWD, executed, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(named.st_mode)) {
        std::strcpy(path, executed);
    } else {
        ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return own;
        path[length] = '\0';
    }
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr ||
        static_cast<std::size_t>(slash + 1 - path) + std::strlen(own_extractor_file) >= sizeof path)
        return own;
    std::strcpy(slash + 1, own_extractor_file);
    struct stat status;
    if (syscalls().fstatat(AT_FDCWD, path, &status, 0) != 0 || !S_ISREG(status.st_mode))
        return own;
    own = {true, status.st_dev, status.st_ino};
    return own;
}

// The place found for each extractor program, looked up once per run: its
// full name, what file it was, and whether that is the own extractor. A
// program to be started is checked to be the same file again first.
struct found_program {
    const char* program; // nullptr: not looked up yet
    bool found;
    bool own;
    identity file;
    host_path full_name;
};

constexpr std::size_t remembered_programs = 8;
found_program remembered[remembered_programs];

// The last place find_program gave, for reads_itself.
const found_program* last_found = nullptr;

} // namespace

bool next_path_element(const char*& cursor, char* element, std::size_t size, bool& fits)
{
    const char* start = nullptr;
    std::size_t count = 0;
    if (!dosview::next_path_element(cursor, ':', start, count)) return false;
    fits = true;
    if (count == 0) {
        std::strcpy(element, ".");
    } else if (count < size) {
        std::memcpy(element, start, count);
        element[count] = '\0';
    } else {
        fits = false;
        element[0] = '\0';
    }
    return true;
}

namespace {

// The PATH walk itself: the first runnable place of program_name.
const char* look_up(const char* program_name)
{
    const char* search_path = std::getenv("PATH");
    // Without PATH, the system's default list, as the shell's own lookup takes.
    static char default_path[256];
    if (search_path == nullptr) {
        std::size_t length = confstr(_CS_PATH, default_path, sizeof default_path);
        if (length == 0 || length > sizeof default_path) return nullptr;
        search_path = default_path;
    }
    where.program = program_name;
    where.path_rest = search_path;
    where.in_directory = false;
    return next_candidate() ? program_full_name.text : nullptr;
}

void remember(found_program& slot, const char* program_name, const char* full_name)
{
    slot.program = program_name;
    slot.found = full_name != nullptr && std::strlen(full_name) < sizeof slot.full_name.text;
    slot.file = {false, 0, 0};
    slot.own = false;
    if (!slot.found) return;
    std::strcpy(slot.full_name.text, full_name);
    slot.file = identity_of(full_name);
    slot.own = same(slot.file, own_extractor());
}

} // namespace
} // namespace posix

const char* platform::find_program(const char* program_name)
{
    using namespace posix;
    found_program* slot = nullptr;
    for (found_program& candidate : remembered)
        if (candidate.program == nullptr ||
            std::strcmp(candidate.program, program_name) == 0) {
            slot = &candidate;
            break;
        }
    if (slot == nullptr) {
        // More names than the run remembers (never with the format table's
        // few): looked up each time.
        last_found = nullptr;
        return look_up(program_name);
    }
    // Once per run; a program that is started is checked to be the same
    // file again when it is started (execute_program), not each time it is
    // asked for.
    if (slot->program == nullptr) remember(*slot, program_name, look_up(program_name));
    last_found = slot;
    return slot->found ? slot->full_name.text : nullptr;
}

bool platform::reads_itself(const char* full_name)
{
    using namespace posix;
    if (full_name == nullptr) return true;
    if (last_found != nullptr && last_found->found && full_name == last_found->full_name.text)
        return last_found->own;
    return same(identity_of(full_name), own_extractor());
}

std::int16_t platform::execute_program(const char* full_name, const char* program_name,
                                       const char* option, const char* archive_path,
                                       const char* member)
{
    using namespace posix;
    // A Linux program does not resolve names case-insensitively: hand it the
    // archive as it is spelled on disk, in the folder the search held.
    host_path archive;
    located_path located;
    if (locate(archive_path, located) == resolution::found) {
        located_text(located, archive);
    } else {
        std::strncpy(archive.text, archive_path, sizeof archive.text - 1);
        archive.text[sizeof archive.text - 1] = '\0';
        for (char* p = archive.text; *p != '\0'; ++p)
            if (*p == '\\') *p = '/';
    }
    // Any other program leaves FILE_ID.DIZ by name in the working directory,
    // where another user who can change the folder could swap it for another
    // file of the run's own: no such program is started there.
    struct stat here;
    if (syscalls().fstatat(AT_FDCWD, ".", &here, 0) != 0 || others_can_change(here))
        return program_refused;
    // What the program makes there is told by the watch from now on, so
    // that clearing after it needs no listing of the folder.
    watch_working_directory(here);
    // The program found earlier in the run must still be that file: if its
    // place now holds another, it is looked up again.
    for (found_program& slot : remembered)
        if (slot.program != nullptr && slot.found &&
            std::strcmp(slot.program, program_name) == 0 && full_name == slot.full_name.text &&
            !same(identity_of(full_name), slot.file)) {
            remember(slot, program_name, look_up(program_name));
            if (!slot.found) return program_not_started;
            full_name = slot.full_name.text;
        }
    char* words[] = {const_cast<char*>(program_name), const_cast<char*>(option), archive.text,
                     const_cast<char*>(member), nullptr};
    for (;;) {
        note_program_started();
        pid_t child = start(full_name, words);
        if (child < 0) return program_not_started;
        if (start_error == 0) return wait_for(child);
        int error = start_error;
        wait_for(child);
        // No format the system can run (a DOS program of that name): the
        // lookup goes on to the next candidate.
        if (error != ENOEXEC || !next_candidate()) return program_not_started;
        full_name = program_full_name.text;
        // The run goes on with the program that did start.
        for (found_program& slot : remembered)
            if (slot.program != nullptr && std::strcmp(slot.program, program_name) == 0)
                remember(slot, program_name, full_name);
    }
}
