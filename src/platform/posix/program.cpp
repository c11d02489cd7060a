// Program lookup as POSIX does it (the directories of PATH in order, the
// working directory only where PATH names it; DOS names compared
// case-insensitively) and running a program with vfork and execve, no shell
// in between.
#include "platform/dosview/kept_description.h"
#include "program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "found_file.h"
#include "host_path.h"
#include "locks.h"
#include "platform/dosview/dos_names.h"
#include "platform/dosview/program_lookup.h"
#include "in_process.h"
#include "platform/platform.h"
#include "run/run.h"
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
    if (geteuid() != 0 || directory[0] == '/' || std::strcmp(directory, ".") == 0) return false;
    if (!told_relative_path) {
        platform::set_attribute(notice_colour);
        platform::formatted_write("PATH element %s passed over: relative, and the run is root\n\r",
                                  directory);
        platform::set_attribute(normal_colour);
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

} // namespace posix

const char* platform::find_program(const char* program_name)
{
    using namespace posix;
    if (const char* own = dosview::remembered_extractor(program_name)) return own;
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

std::int16_t platform::execute_program(const char* full_name, const char* program_name,
                                       const char* option, const char* archive_path,
                                       const char* member)
{
    using namespace posix;
    // A Linux program does not resolve names case-insensitively: hand it the
    // archive as it is spelled on disk, in the folder the search held.
    host_path archive;
    located_path located;
    bool found = locate(archive_path, located) == resolution::found;
    if (found) {
        located_text(located, archive);
    } else {
        std::strncpy(archive.text, archive_path, sizeof archive.text - 1);
        archive.text[sizeof archive.text - 1] = '\0';
        for (char* p = archive.text; *p != '\0'; ++p)
            if (*p == '\\') *p = '/';
    }
    // The project's own extractor does its work in this process, where the
    // description stays in memory and nothing is left by name.
    if (in_process::is_own_extractor(program_name, full_name))
        return in_process::run(program_name, option, found ? &located : nullptr, archive.text,
                               member);
    dosview::begin_extraction(false);
    // Any other program leaves FILE_ID.DIZ by name in the working directory,
    // where another user who can change the folder could swap it for another
    // file of the run's own: no such program is started there.
    struct stat here;
    if (syscalls().fstatat(AT_FDCWD, ".", &here, 0) != 0 || others_can_change(here))
        return program_refused;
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
    }
}
