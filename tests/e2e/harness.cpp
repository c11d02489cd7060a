// The end-to-end harness: temporary workspaces, stand-in extractors and
// running the program with and without a terminal.
#include "harness.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

// Runs the program under test as a real child process inside a throwaway directory and gathers
// what it printed and how it ended. Both ways of running build the environment before forking and
// end in the same exec step in the child; the parent then reads until the child's side closes,
// reaps it and decodes the wait status. One way separates standard output from standard error, the
// other gives the child a pseudo-terminal and lets a callback answer it. Switching to another user
// has to come before the runs it should affect, since it replaces the stored program path and user
// id.
extern char** environ;

namespace {

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes,
                                          const std::string& root)
{
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        auto equals = entry.find('=');
        if (equals != std::string::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    variables.erase("NO_COLOR");
    variables["TERM"] = "xterm";
    variables["PATH"] = root + "/bin:/usr/bin:/bin";
    for (const auto& [name, value] : changes) {
        if (value == "<unset>")
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

// Builds argv and envp, changes to root, becomes uid (unless -1) and
// replaces the process with words[0] (vellumix unless given).
[[noreturn]] void exec_program(const std::string& root, const std::vector<std::string>& words,
                               const std::vector<std::string>& environment, long uid)
{
    std::vector<char*> argv;
    // The arrays only borrow the strings' storage, so words and environment must stay unchanged
    // until execve, which copies them into the new image.
    for (const std::string& a : words) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (chdir(root.c_str()) != 0) _exit(125);
    if (uid >= 0) {
        auto id = static_cast<uid_t>(uid);
        // The order matters: once setuid has given up root, the groups and the group id can no
        // longer be changed. The separate exit codes 124, 125 and 126 show up in outcome.status
        // and tell which step failed.
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(124);
    }
    // execve does not search PATH, so words[0] must be a path; a relative one would be resolved
    // from root after the chdir above.
    execve(argv[0], argv.data(), envp.data());
    _exit(126);
}

std::vector<std::string> program_words(const std::string& program,
                                       const std::vector<std::string>& arguments)
{
#ifdef VELLUMIX_EMULATOR
    // The Windows build runs through its emulator (wine), the program its first word.
    std::vector<std::string> words{VELLUMIX_EMULATOR, program};
#else
    std::vector<std::string> words{program};
#endif
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// An exit with 7 gives status 7 and signal 0; a death by SIGKILL gives status -1 and signal 9.
void record_end(int status, outcome& result)
{
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = -1;
        result.signal = WTERMSIG(status);
    }
}

} // namespace

workspace::workspace()
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vellumix-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    make_directory("bin");
}

workspace::~workspace()
{
    // Write permission comes back first because rm cannot empty a folder its user may not write
    // to. The semicolon lets rm run even when chmod fails.
    std::string command = "chmod -R u+w '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
}

bool kernel_protects_hard_links()
{
    std::ifstream in("/proc/sys/fs/protected_hardlinks");
    std::string value;
    return std::getline(in, value) && value == "1";
}

void workspace::write(const std::string& name, const std::string& content) const
{
    std::ofstream out(path(name), std::ios::binary);
    out << content;
}

// A missing file reads as "", the same as an empty one; use exists() where the difference matters.
std::string workspace::read(const std::string& name) const
{
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool workspace::exists(const std::string& name) const
{
    // lstat looks at the name itself, so a symbolic link to nowhere still counts as existing.
    struct stat status;
    return lstat(path(name).c_str(), &status) == 0;
}

void workspace::make_directory(const std::string& name) const
{
    mkdir(path(name).c_str(), 0755);
}

std::string workspace::dos_attribute(const std::string& name) const
{
    char value[64];
    ssize_t length = lgetxattr(path(name).c_str(), "user.DOSATTRIB", value, sizeof value);
    // Built from the returned length because the value may hold a NUL byte, as the four bytes
    // "0x2\0" do; a plain C string would lose it.
    return length < 0 ? "" : std::string(value, static_cast<std::size_t>(length));
}

void workspace::stand_in_extractor(const std::string& name) const
{
    std::string command = "cp '" STAND_IN "' '" + path(name) + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot copy the stand-in");
}

outcome workspace::run(const std::vector<std::string>& arguments, const std::string& input,
                       const std::map<std::string, std::string>& environment,
                       long file_size_limit) const
{
    std::vector<std::string> envp = environment_with(environment, root_);
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    // With standard output going to a file, only one pipe has to be drained, so the child cannot
    // block on a second one that nobody reads.
    FILE* output = std::tmpfile(); // outside root, so that no search sees it
    if (output == nullptr) throw std::runtime_error("tmpfile failed");
    pid_t child = fork();
    if (child == 0) {
        setsid(); // no controlling terminal: the console is standard error
        dup2(to_child[0], 0);
        dup2(fileno(output), 1);
        dup2(from_child[1], 2);
        // If the child kept this write end, its own standard input would never reach end of file.
        close(to_child[1]);
        close(from_child[0]);
        if (file_size_limit >= 0) {
            // Soft limit only: the stand-in extractor lifts it for itself.
            struct rlimit limit = {static_cast<rlim_t>(file_size_limit), RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
#ifdef VELLUMIX_EMULATOR
            // A Windows program cannot ignore SIGXFSZ itself; ignored here
            // (exec keeps it so), a write beyond the limit fails as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
#endif
        }
        exec_program(root_, program_words(program_, arguments), envp, uid_);
    }
    close(to_child[0]);
    // The read loop below ends only when no write end is left open, so the parent has to drop its
    // own copy.
    close(from_child[1]);
    // A child that exits without reading its input then makes the write fail with EPIPE instead of
    // killing the test process. The setting holds for the whole process and stays after the run.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && ::write(to_child[1], input.data(), input.size()) < 0) {
    }
    close(to_child[1]);
    outcome result;
    char buffer[4096];
    ssize_t got;
    // Reading comes before waitpid: a child with more to say than the pipe holds would otherwise
    // block while the parent waits for it to exit.
    while ((got = ::read(from_child[0], buffer, sizeof buffer)) > 0)
        result.screen.append(buffer, static_cast<std::size_t>(got));
    close(from_child[0]);
    int status = 0;
    waitpid(child, &status, 0);
    record_end(status, result);
    // Parent and child share one file offset through the fork, so it stands at the end of what the
    // child wrote.
    std::rewind(output);
    while ((got = static_cast<ssize_t>(std::fread(buffer, 1, sizeof buffer, output))) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    std::fclose(output);
    return result;
}

bool workspace::run_as(unsigned uid)
{
    if (geteuid() != 0) return false;
    std::string copy = root_ + "/.program";
    // The copy is made before chown -R so that it changes hands too. Files the test writes
    // afterwards belong to the test's own user again.
    std::string command = "mkdir -p '" + copy + "' && cp '" + program_ + "' '" + copy + "/' && chown -R " +
                          std::to_string(uid) + ":" + std::to_string(uid) + " '" + root_ + "'";
    if (std::system(command.c_str()) != 0) return false;
    // "/build/vellumix" becomes root_ + "/.program/vellumix". Both members change only after the
    // command has succeeded, so a false return leaves later runs as they were.
    program_ = copy + "/" + program_.substr(program_.find_last_of('/') + 1);
    uid_ = uid;
    return true;
}

outcome workspace::run_in_terminal(const std::vector<std::string>& arguments,
                                   const std::function<void(const std::string&, int, int)>& on_output,
                                   const std::map<std::string, std::string>& environment,
                                   const std::string& log) const
{
    return drive_terminal(program_words(program_, arguments), on_output, environment, log);
}

outcome workspace::run_script_in_terminal(const std::string& script,
                                          const std::function<void(const std::string&, int, int)>& on_output,
                                          const std::map<std::string, std::string>& environment) const
{
    std::map<std::string, std::string> with_program = environment;
    with_program["VELLUMIX"] = program_;
    return drive_terminal({"/bin/dash", "-c", script}, on_output, with_program);
}

outcome workspace::drive_terminal(const std::vector<std::string>& words,
                                  const std::function<void(const std::string&, int, int)>& on_output,
                                  const std::map<std::string, std::string>& environment,
                                  const std::string& log) const
{
    std::vector<std::string> envp = environment_with(environment, root_);
    int master = -1;
    struct winsize size = {25, 80, 0, 0};
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        if (!log.empty()) {
            // Opened before exec_program changes the user, so the log is created with the test's
            // own rights. Standard input stays on the terminal, and result.screen then holds only
            // what is written to the terminal directly.
            int file = open(path(log).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, 1);
            dup2(file, 2);
        }
        exec_program(root_, words, envp, uid_);
    }

    outcome result;
    std::size_t logged_size = 0;
    // The limit covers the whole run and is not extended by new output.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        // The 50 ms timeout keeps the loop turning while the terminal is silent, so that the log
        // and the deadline are still checked.
        int ready = poll(&p, 1, 50);
        if (ready > 0) {
            ssize_t got = ::read(master, buffer, sizeof buffer);
            // On Linux, reading the master fails with EIO once the last open terminal side is
            // closed, so an error is the usual end here, not only 0.
            if (got <= 0) break; // the child has closed the terminal
            result.screen.append(buffer, static_cast<std::size_t>(got));
            if (log.empty()) on_output(result.screen, master, child);
        }
        if (!log.empty()) {
            std::string logged = read(log);
            if (logged.size() > logged_size) on_output(logged, master, child);
            logged_size = logged.size();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL); // a hang: the test fails on the status
            break;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    record_end(status, result);
    struct termios after;
    // The master side still reports the pair's settings after the child has gone, which shows
    // whether the program restored them; this must happen before the close.
    if (tcgetattr(master, &after) == 0) result.terminal_flags = after.c_lflag;
    close(master);
    return result;
}
