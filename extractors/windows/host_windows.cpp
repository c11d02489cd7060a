// The extractor program's Windows side: the archive read with ReadFile at
// offsets, FILE_ID.DIZ written under a private name and moved into place
// only when whole, and 7-Zip's 7z.exe (from PATH, or where its installer
// puts it) run for what the readers do not decode, its output read through
// a pipe, bounded in size, time and memory.
#include "extractor_host.h"
#include "extract_member.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <windows.h>

#include "handle_source.h"
#include "system_message.h"
#include "command_line.h"

namespace {

constexpr const char *description_file = "FILE_ID.DIZ";
tool_time tool_limits = {3, 5, 30};                // see extractor_host.h
double tools_spent = 0;                            // seconds on the clock of every tool run so far
constexpr SIZE_T tool_memory = 512u * 1024 * 1024; // committed memory of the tool

handle_source archive_file;

bool write_all(HANDLE file, const unsigned char *bytes, std::size_t length)
{
    while (length > 0) {
        DWORD put = 0;
        DWORD chunk = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        if (!WriteFile(file, bytes, chunk, &put, nullptr) || put == 0) return false;
        bytes += put;
        length -= put;
    }
    return true;
}

// 7z.exe: along PATH (never the working directory, which may be a folder
// of uploads), else where 7-Zip's installer puts it.
bool find_seven_zip(char (&full_name)[MAX_PATH])
{
    static char path[32768];
    DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    if (length > 0 && length < sizeof path) {
        const char *element = path;
        while (element != nullptr) {
            const char *end = std::strchr(element, ';');
            std::size_t size =
                end != nullptr ? static_cast<std::size_t>(end - element) : std::strlen(element);
            bool separator = size > 0 && (element[size - 1] == '\\' || element[size - 1] == '/');
            if (size > 0 && size + 8 < sizeof full_name) {
                std::snprintf(full_name, sizeof full_name, "%.*s%s7z.exe", static_cast<int>(size),
                              element, separator ? "" : "\\");
                DWORD attributes = GetFileAttributesA(full_name);
                if (attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    return true;
            }
            element = end != nullptr ? end + 1 : nullptr;
        }
    }
    for (const char *variable : {"ProgramW6432", "ProgramFiles"}) {
        char folder[MAX_PATH];
        DWORD size = GetEnvironmentVariableA(variable, folder, sizeof folder);
        if (size == 0 || size >= sizeof folder) continue;
        std::snprintf(full_name, sizeof full_name, "%s\\7-Zip\\7z.exe", folder);
        DWORD attributes = GetFileAttributesA(full_name);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return true;
    }
    return false;
}

// What the reading thread fills from the tool's output.
struct tool_output {
    HANDLE pipe;
    member_buffer *member;
    bool too_large;
};

DWORD WINAPI read_output(void *data)
{
    auto *output = static_cast<tool_output *>(data);
    member_buffer &member = *output->member;
    for (;;) {
        DWORD room = static_cast<DWORD>(sizeof member.bytes - member.length);
        DWORD got = 0;
        if (room == 0) {
            output->too_large = true;
            break;
        }
        if (!ReadFile(output->pipe, member.bytes + member.length, room, &got, nullptr) || got == 0)
            break;
        member.length += got;
        if (member.length > description_limit) {
            output->too_large = true;
            break;
        }
    }
    return 0;
}

} // namespace

// Windows keeps its readers in this process: it has no reader process.
bool read_opened_archive(archive_kind kind, byte_source &archive, member_buffer &member,
                         read_outcome &outcome, tool_request &request)
{
    member.length = 0;
    outcome = reader_of(kind)(archive, member, request);
    return true;
}

byte_source *open_archive(const char *path, const char *&reason, tool_archive &reach)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = system_message(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    LARGE_INTEGER size;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        reason = "not a plain file";
        return nullptr;
    }
    archive_file = handle_source(file, static_cast<std::uint64_t>(size.QuadPart));
    reach = {path, -1}; // 7-Zip opens the archive by its name
    return &archive_file;
}

bool leave_description(const unsigned char *bytes, std::size_t length, const char *&reason)
{
    char name[64];
    std::snprintf(name, sizeof name, ".FILE_ID.DIZ-%lu-%lu",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetTickCount()));
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = system_message(GetLastError());
        return false;
    }
    DWORD error = write_all(file, bytes, length) ? 0 : GetLastError();
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    // Shown as a plain file once it has its name.
    if (error == 0 && !SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL)) error = GetLastError();
    if (error == 0 && !MoveFileExA(name, description_file, MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        // One left read-only is replaced too: it is no description of this archive.
        DWORD attributes = GetFileAttributesA(description_file);
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            SetFileAttributesA(description_file, FILE_ATTRIBUTE_NORMAL) &&
            MoveFileExA(name, description_file, MOVEFILE_REPLACE_EXISTING))
            error = 0;
    }
    if (error == 0) return true;
    DeleteFileA(name);
    reason = system_message(error);
    return false;
}

void set_tool_time(const tool_time &time)
{
    tool_limits = time;
}

tool_outcome run_tool(archive_kind kind, const tool_archive &target, const tool_request &request,
                      member_buffer &member, char *message, std::size_t message_size)
{
    const char *path = target.path;
    message[0] = '\0';
    member.length = 0;
    // The clock of this run: its own limit, or what is left of the
    // process's time for tools if that is less.
    double left_for_tools = tool_limits.run_seconds - tools_spent;
    if (left_for_tools <= 0) {
        std::snprintf(message, message_size, "not read: the run's time for outside tools is spent");
        return tool_outcome::budget_spent;
    }
    bool budget_ends_it = left_for_tools < tool_limits.wall_seconds;
    DWORD wall_milliseconds = static_cast<DWORD>(
        (budget_ends_it ? left_for_tools : static_cast<double>(tool_limits.wall_seconds)) * 1000);
    ULONGLONG began = GetTickCount64();
    char seven_zip[MAX_PATH];
    if (!find_seven_zip(seven_zip)) {
        std::snprintf(message, message_size,
                      "cannot run 7-Zip: install it (7z.exe on PATH) to read this archive");
        return tool_outcome::missing;
    }
    // 7-Zip is held to the format the name says, top-level names in any case.
    char format[8] = "-t";
    std::snprintf(format + 2, sizeof format - 2, "%s", format_of(kind).file_type);
    const char *words[] = {"7z.exe", "e",  "-so", format, "-bso0",      "-bsp0",
                           "-ssc-",  "-p", "--",  path,   "file_id.diz"};
    static windows::command_line line;
    windows::start_command_line(line);
    for (const char *word : words)
        if (!windows::append_argument(line, word)) {
            std::snprintf(message, message_size, "the archive's name is too long for 7-Zip");
            return tool_outcome::failed;
        }

    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
        std::snprintf(message, message_size, "cannot start 7-Zip: %s", system_message(GetLastError()));
        return tool_outcome::failed;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    // No input (an encrypted archive never waits for a password), no
    // messages on the screen: the output pipe is all it has.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = write_end;
    startup.hStdError = nothing;
    PROCESS_INFORMATION child = {};
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        // Past its processor time (user mode) the system ends the tool.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                                  JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                                  JOB_OBJECT_LIMIT_PROCESS_TIME;
        limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
            static_cast<LONGLONG>(tool_limits.processor_seconds) * 10000000; // 100 ns units
        limits.ProcessMemoryLimit = tool_memory;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    BOOL started =
        CreateProcessA(seven_zip, line.text, nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    DWORD start_error = started ? 0 : GetLastError();
    CloseHandle(write_end);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) {
        CloseHandle(read_end);
        if (job != nullptr) CloseHandle(job);
        std::snprintf(message, message_size, "cannot start 7-Zip: %s", system_message(start_error));
        return tool_outcome::failed;
    }
    if (job != nullptr) AssignProcessToJobObject(job, child.hProcess);
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);

    tool_output output = {read_end, &member, false};
    HANDLE reader = CreateThread(nullptr, 0, read_output, &output, 0, nullptr);
    bool timed_out = false;
    if (reader == nullptr) {
        read_output(&output);
    } else {
        HANDLE both[] = {reader, child.hProcess};
        // The output ends when the tool does, or too much of it ends the tool.
        timed_out = WaitForSingleObject(reader, wall_milliseconds) == WAIT_TIMEOUT;
        if (timed_out || output.too_large) TerminateProcess(child.hProcess, 1);
        WaitForMultipleObjects(2, both, TRUE, INFINITE);
        CloseHandle(reader);
    }
    if (output.too_large) TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    // A tool that failed with all its processor time used was ended by
    // that limit, whatever status it was ended with.
    FILETIME created, exited, kernel, user;
    bool processor_ended_it =
        status != 0 && GetProcessTimes(child.hProcess, &created, &exited, &kernel, &user) &&
        ((static_cast<ULONGLONG>(user.dwHighDateTime) << 32) | user.dwLowDateTime) >=
            static_cast<ULONGLONG>(tool_limits.processor_seconds) * 10000000;
    CloseHandle(child.hProcess);
    CloseHandle(read_end);
    if (job != nullptr) CloseHandle(job);

    tools_spent += static_cast<double>(GetTickCount64() - began) / 1000;

    if (output.too_large) return tool_outcome::too_large;
    if (timed_out && budget_ends_it) {
        std::snprintf(message, message_size, "not read: the run's time for outside tools is spent");
        return tool_outcome::budget_spent;
    }
    if (timed_out) {
        std::snprintf(message, message_size, "7-Zip took longer than %u s",
                      tool_limits.wall_seconds);
        return tool_outcome::timed_out;
    }
    if (processor_ended_it) {
        std::snprintf(message, message_size, "7-Zip took longer than %u s of processor time",
                      tool_limits.processor_seconds);
        return tool_outcome::timed_out;
    }
    if (status != 0) {
        std::snprintf(message, message_size, "7-Zip failed (status %lu)",
                      static_cast<unsigned long>(status));
        return tool_outcome::failed;
    }
    // The tool must give the member the archive's header describes.
    if (member.length != request.length) {
        std::snprintf(message, message_size, "7-Zip gave %llu bytes, the archive says %llu",
                      static_cast<unsigned long long>(member.length),
                      static_cast<unsigned long long>(request.length));
        return tool_outcome::failed;
    }
    return tool_outcome::extracted;
}

void limit_own_work()
{
    // Not bounded here yet: the readers' own work is bounded by their input.
}

const char *system_message(DWORD error)
{
    static char text[160];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    if (length == 0)
        std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    else
        text[length] = '\0';
    return text;
}
