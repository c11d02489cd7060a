// The program's entry on Linux: what it says and does differently from
// Windows for the entry they share (src/run/entry.cpp): its name, quoting
// for a shell that expands wildcards, where readme.1st lies, and writing to
// standard output and to the terminal or log on standard error.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "platform/platform.h"
#include "platform/dosview/find_record.h"
#include "platform/posix/spelling_watch.h"
#include "run/entry.h"

namespace {

// Where readme.1st lies: beside the installed program when it is there; in
// the source tree when the program runs from the build folder it was built
// in; else where an install of this build puts it.
const char* readme_path()
{
    static char found[PATH_MAX];
    const char* readme = VELLUMIX_INSTALL_PREFIX "/share/doc/vellumix/readme.1st";
    char program[PATH_MAX];
    char beside[PATH_MAX + 64];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        program[length] = '\0';
        char* slash = std::strrchr(program, '/');
        if (slash != nullptr) *slash = '\0';
        std::snprintf(beside, sizeof beside, "%s/../share/doc/vellumix/readme.1st", program);
        char build[PATH_MAX];
        if (realpath(beside, found) != nullptr)
            readme = found;
        else if (realpath(VELLUMIX_BUILD_DIR, build) != nullptr && std::strcmp(build, program) == 0)
            readme = VELLUMIX_SOURCE_DIR "/readme.1st";
    }
    return readme;
}

bool screen_seen()
{
    return isatty(STDERR_FILENO) != 0; // the screen is standard error
}

bool is_folder(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool write_output(const char* text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

void write_summary(const char* line)
{
    platform::formatted_write("%s\n\r", line);
}

const entry_system linux_system = {
    "vellumix",
    false, // "/?" is a path
    '/',
    "'",
    "'FILESPEC'",
    " --help | --version",
    "any case). Quote it, so that the shell hands it over unexpanded:\n"
    "\n"
    "    vellumix '*.ZIP'\n"
    "    vellumix --new '/srv/files/uploads/*.*'\n",
    "Notices go to standard error. A notice that waits ends in \" - press a key\":\n"
    "a key from standard input goes on (one byte of it when it is no terminal;\n"
    "at its end every wait ends at once). When standard error is no terminal\n"
    "(a log), nothing waits.\n",
    "the manual page vellumix(1)",
    "did the shell expand an unquoted wildcard?\n\r"
    "Quote the file specification, as in: vellumix '*.ZIP'",
    readme_path,
    screen_seen,
    is_folder,
    write_output,
    write_summary,
    posix::end_console_line,
    dosview::passed_over_names,
};

} // namespace

int main(int argc, char** argv)
{
    int status = entry_main(argc, argv, linux_system);
    posix::leave_watch_behind(); // the exit waits for no teardown of it
    return status;
}
