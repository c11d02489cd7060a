// What a test of the reader process asks the system about processes: a
// field of /proc/PID/status, and whether this process has a child left.
#ifndef VELLUMIX_TESTS_PROCESS_STATUS_H
#define VELLUMIX_TESTS_PROCESS_STATUS_H

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/wait.h>

// A field of /proc/PID/status, without its name ("" when there is none).
inline std::string status_field(long pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            std::string value = line.substr(field.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return "";
}

// True when every child of this process has been reaped.
inline bool no_child_left()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

#endif
