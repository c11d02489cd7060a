// The extractor program's Linux side: the archive read with pread, the
// nameless file that becomes FILE_ID.DIZ only when whole, the installed
// tools run from the system's folders with their output through a bounded
// pipe, and the processor-time bound of the program's own work.
#include "extractor_host.h"
#include "confined_reader.h"
#include "descriptor_source.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char *description_file = "FILE_ID.DIZ";

descriptor_source archive_file;

// Writes all bytes; false with errno set when any write fails.
bool write_all(int file, const unsigned char *bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t done = write(file, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        bytes += done;
        length -= static_cast<std::size_t>(done);
    }
    return true;
}

// Names the nameless file FILE_ID.DIZ through /proc. Returns 0, or errno
// (ENOENT when there is no /proc).
int link_nameless(int file)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
    if (linkat(AT_FDCWD, self, AT_FDCWD, description_file, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return errno;
    if (unlink(description_file) != 0) return errno;
    return linkat(AT_FDCWD, self, AT_FDCWD, description_file, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The nameless file, linked once whole. Returns 0, -1 when this system
// cannot do it (no O_TMPFILE here, no /proc), or the errno of a failure.
int leave_nameless(const unsigned char *bytes, std::size_t length)
{
    int file = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (file < 0) return errno == ENOSPC || errno == EDQUOT || errno == EACCES ? errno : -1;
    if (!write_all(file, bytes, length)) {
        int error = errno;
        close(file);
        return error;
    }
    int error = link_nameless(file);
    if (error != 0) {
        close(file);
        return error == ENOENT ? -1 : error;
    }
    if (close(file) != 0) {
        error = errno;
        unlink(description_file);
        return error;
    }
    return 0;
}

// A uniquely named file beside it, renamed into place once whole. Returns
// 0 or the errno of the failure, and then leaves nothing.
int leave_named(const unsigned char *bytes, std::size_t length)
{
    char name[] = ".FILE_ID.DIZ-XXXXXX";
    int file = mkostemp(name, O_CLOEXEC);
    if (file < 0) return errno;
    mode_t mask = umask(0);
    umask(mask);
    int error = 0;
    if (fchmod(file, 0644 & ~mask) != 0 || !write_all(file, bytes, length)) error = errno;
    if (close(file) != 0 && error == 0) error = errno;
    if (error == 0 && rename(name, description_file) != 0) error = errno;
    if (error != 0) unlink(name);
    return error;
}

// Each fallback tool: what runs it, its name in a message and its Debian
// package, in the order of fallback_tool. Tools are taken from the system's
// own folders by their full names, never through PATH, which may name a
// folder that another user writes.
struct tool_row {
    const char *programs[3]; // tried in order; the first that exists runs
    const char *name;
    const char *package;
    int worst_success; // unzip's 1 is a warning (junk around the archive)
};

constexpr tool_row tools[] = {
    {{"/usr/bin/unzip", "/bin/unzip", nullptr}, "unzip", "unzip", 1},
    // 7-Zip's own binary, not the 7z shell script that starts it.
    {{"/usr/lib/p7zip/7z", "/usr/bin/7zz", nullptr}, "7-Zip", "p7zip-full", 0},
};

tool_time tool_limits = {3, 5, 30};                 // see extractor_host.h
double tools_spent = 0;                             // seconds on the clock of every tool run so far
constexpr rlim_t own_seconds = 20;                  // this program's own processor time
constexpr rlim_t tool_memory = 512ul * 1024 * 1024; // address space
constexpr int not_started = 127;

// In the child: no input, output to the pipes, no file written at all
// (RLIMIT_FSIZE and RLIMIT_CORE 0: the tool only ever writes to the pipe),
// bounded memory and processor time, and the open archive kept open for
// the tool when its name is that descriptor's. Does not return.
[[noreturn]] void start_tool(const tool_row &row, char **words, int output, int errors,
                             int inherited)
{
    setpgid(0, 0);
    // Should this program die, the tool dies with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    // Past the soft processor limit the tool gets SIGXCPU, past the hard
    // one (a second later, should it catch the first) SIGKILL.
    rlimit files{0, 0}, memory{tool_memory, tool_memory};
    rlimit seconds{static_cast<rlim_t>(tool_limits.processor_seconds),
                   static_cast<rlim_t>(tool_limits.processor_seconds) + 1};
    setrlimit(RLIMIT_FSIZE, &files);
    setrlimit(RLIMIT_AS, &memory);
    setrlimit(RLIMIT_CPU, &seconds);
    setrlimit(RLIMIT_CORE, &files); // a tool that dies leaves no core file either
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGXCPU, SIG_DFL);
    if (inherited >= 0) fcntl(inherited, F_SETFD, 0);
    for (const char *program : row.programs) {
        if (program == nullptr) break;
        words[0] = const_cast<char *>(program);
        if (access(program, X_OK) != 0) continue;
        execv(program, words);
    }
    _exit(not_started);
}

double now_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Keeps the first line of text that is not blank in message.
void keep_first_line(const char *text, std::size_t length, char *message, std::size_t size)
{
    if (message[0] != '\0' || size == 0) return;
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = start;
        while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
        std::size_t first = start;
        while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
        if (first < end) {
            std::size_t count = end - first < size - 1 ? end - first : size - 1;
            std::memcpy(message, text + first, count);
            message[count] = '\0';
            return;
        }
        start = end + 1;
    }
}

} // namespace

byte_source *open_archive(const char *path, const char *&reason, tool_archive &reach)
{
    // O_NONBLOCK: a FIFO under an archive's name does not hold the open up.
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        reason = "not a plain file";
        return nullptr;
    }
    archive_file = descriptor_source(file, static_cast<std::uint64_t>(status.st_size));
    // A tool is handed the open file itself where /proc shows it, so that
    // it reads what this program opened whatever happens to the name.
    static char descriptor_name[64];
    std::snprintf(descriptor_name, sizeof descriptor_name, "/proc/self/fd/%d", file);
    if (access(descriptor_name, F_OK) == 0) reach = {descriptor_name, file};
    return &archive_file;
}

bool read_opened_archive(archive_kind kind, byte_source &archive, member_buffer &member,
                         read_outcome &outcome, tool_request &request)
{
    confined_answer answer{};
    if (!read_confined(kind, archive_file.descriptor(), archive.size(), member, answer))
        return false;
    outcome = answer.outcome;
    request = answer.request;
    return true;
}

bool leave_description(const unsigned char *bytes, std::size_t length, const char *&reason)
{
    int error = leave_nameless(bytes, length);
    if (error == -1) error = leave_named(bytes, length);
    if (error == 0) return true;
    reason = std::strerror(error);
    return false;
}

void set_tool_time(const tool_time &time)
{
    tool_limits = time;
}

tool_outcome run_tool(archive_kind kind, const tool_archive &target, const tool_request &request,
                      member_buffer &member, char *message, std::size_t message_size)
{
    fallback_tool tool = fallback_of(kind);
    const tool_row &row = tools[static_cast<std::size_t>(tool)];
    message[0] = '\0';
    member.length = 0;
    // The clock of this run: its own limit, or what is left of the
    // process's time for tools if that is less.
    double left_for_tools = tool_limits.run_seconds - tools_spent;
    if (left_for_tools <= 0) {
        std::snprintf(message, message_size, "not read: the run's time for outside tools is spent");
        return tool_outcome::budget_spent;
    }
    double started = now_seconds();
    bool budget_ends_it = left_for_tools < tool_limits.wall_seconds;
    double deadline = started + (budget_ends_it ? left_for_tools : tool_limits.wall_seconds);
    char pipe_p[] = "-p", password[] = "-P", empty[] = "", extract[] = "e", to_output[] = "-so",
         quiet_output[] = "-bso0", no_progress[] = "-bsp0", any_case[] = "-ssc-",
         no_password[] = "-p", end[] = "--", name[] = "file_id.diz";
    // 7-Zip is told the format by its file type: -tarj, -tlzh.
    char format[8] = "-t";
    std::snprintf(format + 2, sizeof format - 2, "%s", format_of(kind).file_type);
    char *archive = const_cast<char *>(target.path);
    char stored[sizeof request.stored_name];
    std::memcpy(stored, request.stored_name, sizeof stored);
    // unzip matches the stored name exactly (it holds no wildcard); 7-Zip
    // is held to the format the name says, top-level names in any case.
    char *unzip_words[] = {nullptr, pipe_p, password, empty, archive, stored, nullptr};
    char *seven_words[] = {
        nullptr,      extract,     to_output, format,
        quiet_output, no_progress, any_case,  no_password,
        end,          archive,     name,      nullptr};
    char **words = tool == fallback_tool::unzip ? unzip_words : seven_words;

    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) return tool_outcome::failed;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return tool_outcome::failed;
    }
    pid_t child = fork();
    if (child == 0) start_tool(row, words, output[1], errors[1], target.inherited);
    // The tool leads a process group of its own (set on both sides of the
    // fork, whichever runs first), so that killing it takes whatever it
    // started too.
    if (child > 0) setpgid(child, child);
    close(output[1]);
    close(errors[1]);
    if (child < 0) {
        close(output[0]);
        close(errors[0]);
        std::snprintf(message, message_size, "cannot start a tool: %s", std::strerror(errno));
        return tool_outcome::failed;
    }

    bool too_large = false, timed_out = false;
    char error_text[1024];
    std::size_t error_length = 0;
    pollfd watched[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    int open_pipes = 2;
    while (open_pipes > 0 && !too_large) {
        double left = deadline - now_seconds();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        int ready = poll(watched, 2, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (pollfd &p : watched) {
            if (p.fd < 0 || p.revents == 0) continue;
            ssize_t got;
            if (p.fd == output[0]) {
                std::size_t room = sizeof member.bytes - member.length;
                got = read(p.fd, member.bytes + member.length, room);
                if (got > 0) member.length += static_cast<std::size_t>(got);
                if (member.length > description_limit) too_large = true;
            } else {
                char scratch[512];
                got = read(p.fd, scratch, sizeof scratch);
                for (ssize_t i = 0; i < got && error_length < sizeof error_text; ++i)
                    error_text[error_length++] = scratch[i];
            }
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                close(p.fd);
                p.fd = -1;
                --open_pipes;
            }
        }
    }
    if (too_large || timed_out) kill(-child, SIGKILL);
    for (pollfd &p : watched)
        if (p.fd >= 0) close(p.fd);
    // A tool that closed its output but goes on running is killed at the
    // same deadline. It is waited for without being reaped, so that its
    // process group can still be killed (what it started) before its
    // number is free again.
    for (;;) {
        siginfo_t info{};
        int waited = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited < 0 && errno == EINTR) continue;
        if (waited < 0 || info.si_pid == child) break;
        if (now_seconds() >= deadline) {
            timed_out = true;
            kill(-child, SIGKILL);
            continue;
        }
        timespec pause{0, 1000000}; // 1 ms
        nanosleep(&pause, nullptr);
    }
    kill(-child, SIGKILL); // nothing it started outlives it
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    tools_spent += now_seconds() - started;

    // A tool ended by a limit is told by the limit, never by what it
    // printed on the way (a warning before it began to loop).
    if (too_large) return tool_outcome::too_large;
    if (timed_out && budget_ends_it) {
        std::snprintf(message, message_size, "not read: the run's time for outside tools is spent");
        return tool_outcome::budget_spent;
    }
    if (timed_out) {
        std::snprintf(message, message_size, "the tool took longer than %u s",
                      tool_limits.wall_seconds);
        return tool_outcome::timed_out;
    }
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
        // Nothing here sent either: the processor limit did.
        std::snprintf(message, message_size, "the tool took longer than %u s of processor time",
                      tool_limits.processor_seconds);
        return tool_outcome::timed_out;
    }
    keep_first_line(error_text, error_length, message, message_size);
    if (WIFEXITED(status) && WEXITSTATUS(status) == not_started) {
        std::snprintf(message, message_size, "cannot run %s: install the Debian package %s",
                      row.name, row.package);
        return tool_outcome::missing;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > row.worst_success) {
        if (message[0] == '\0') {
            if (WIFEXITED(status))
                std::snprintf(message, message_size, "the tool failed (status %d)",
                              WEXITSTATUS(status));
            else
                std::snprintf(message, message_size, "the tool died (signal %d)", WTERMSIG(status));
        }
        return tool_outcome::failed;
    }
    // The tool must give the member the archive's header describes.
    if (member.length != request.length) {
        std::snprintf(message, message_size, "the tool gave %zu bytes, the archive says %llu",
                      member.length, static_cast<unsigned long long>(request.length));
        return tool_outcome::failed;
    }
    return tool_outcome::extracted;
}

void limit_own_work()
{
    // Past the soft limit the system sends SIGXCPU, which ends the program;
    // a hard limit already lower is left as it is.
    rlimit seconds{};
    if (getrlimit(RLIMIT_CPU, &seconds) != 0) return;
    if (seconds.rlim_max == RLIM_INFINITY || seconds.rlim_max > own_seconds + 1)
        seconds.rlim_max = own_seconds + 1;
    seconds.rlim_cur = own_seconds < seconds.rlim_max ? own_seconds : seconds.rlim_max;
    setrlimit(RLIMIT_CPU, &seconds);
    signal(SIGXCPU, SIG_DFL);
}
