// Finding an extractor where Windows looks first (vellumix.exe's own
// folder), then by the DOS rules (the working directory, then PATH split
// at ';', with drives and relative directories), and running it with
// CreateProcess: no shell, no cmd.exe, the words quoted for the C runtime.
// The archive is held open while the extractor runs, and the extractor is
// tied to the run by a job object: it dies with vellumix.
#include <cstring>

#include "base/bytes.h"
#include "command_line.h"
#include "archive_reading.h"
#include "platform/dosview/program_lookup.h"
#include "platform/platform.h"
#include "regular.h"
#include "target.h"
#include "win32.h"

namespace windows {
using namespace dosview; // the program lookup shared with the DOS back end
namespace {

full_name found_program;

// The current directory of drive without "X:\", as DOS's 47h gives it.
bool current_directory(char drive, char* out, std::size_t size)
{
    char root[] = {drive, ':', '\\', '\0'};
    UINT type = GetDriveTypeA(root);
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return false;
    char relative[] = {drive, ':', '\0'};
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(relative, sizeof full, full, nullptr);
    if (length < 3 || length >= sizeof full || full[1] != ':') return false;
    if (length - 3 >= size) return false;
    std::memcpy(out, full + 3, length - 2);
    return true;
}

// The drive of the working directory, or '\0' when it has none (a UNC path).
char current_drive(char (&directory)[MAX_PATH])
{
    DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory) return '\0';
    return directory[1] == ':' ? bytes::upper(directory[0]) : '\0';
}

// Writes directory, a '\' unless it ends in one, and the program name.
bool join(const char* directory, std::size_t length, const char* program, full_name& name)
{
    std::size_t program_length = std::strlen(program);
    bool separator = length > 0 && (directory[length - 1] == '\\' || directory[length - 1] == '/');
    std::size_t total = length + (separator ? 0 : 1) + program_length;
    if (total > full_name_limit) return false;
    std::memcpy(name.text, directory, length);
    if (!separator) name.text[length++] = '\\';
    std::memcpy(name.text + length, program, program_length + 1);
    return true;
}

// A program this Windows can run: a file (hidden and system count) that is
// a 32-bit or 64-bit Windows program. A DOS or 16-bit Windows program of
// that name (an old PKUNZIP.EXE on PATH), which a 64-bit Windows cannot
// run, is passed over for the next place, as a file that is no program is.
bool runnable(const full_name& name)
{
    DWORD attributes = GetFileAttributesA(name.text);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    DWORD type = 0;
    return GetBinaryTypeA(name.text, &type) &&
           (type == SCS_32BIT_BINARY || type == SCS_64BIT_BINARY);
}

// program in the folder that holds vellumix.exe, where the Windows zip puts
// the extractors and where Windows itself looks first for a program.
bool own_folder_candidate(const char* program, full_name& name)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self) return false;
    while (length > 0 && self[length - 1] != '\\' && self[length - 1] != '/') --length;
    return length > 0 && join(self, length, program, name);
}

bool is_unc(const char* element, std::size_t length)
{
    return length >= 2 && (element[0] == '\\' || element[0] == '/') &&
           (element[1] == '\\' || element[1] == '/');
}

// A duplicate of a standard handle that the child can inherit, or the
// handle itself when there is none to duplicate.
HANDLE inheritable(DWORD which)
{
    HANDLE standard = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) return standard;
    if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return standard;
    return copy;
}

void release(HANDLE copy, DWORD which)
{
    if (copy != nullptr && copy != INVALID_HANDLE_VALUE && copy != GetStdHandle(which))
        CloseHandle(copy);
}

// The job that every extractor runs in: closed when the run ends, however it
// ends, and then every process in it is ended too, so no extractor outlives
// the run to write a FILE_ID.DIZ into the next one. nullptr when Windows
// gave none.
HANDLE extractor_job()
{
    static HANDLE job = nullptr;
    static bool tried = false;
    if (tried) return job;
    tried = true;
    HANDLE made = CreateJobObjectA(nullptr, nullptr);
    if (made == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(made);
        return nullptr;
    }
    job = made;
    return job;
}

// Starts the program with its command line on the run's console and
// standard handles, in the extractor job, and waits for it to end.
std::int16_t run_child(const char* full_name, char* command_line)
{
    HANDLE job = extractor_job();
    if (job == nullptr) return platform::program_not_started;
    // The extractor shares the run's console and standard handles; nothing
    // else of the run is inheritable.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child = {};
    // Suspended until it is in the job, so that nothing it starts escapes.
    // wine now and then refuses such a start with ERROR_INTERNAL_ERROR (about
    // one in a thousand on the test machine): it is tried again, twice.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessA(full_name, command_line, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                 nullptr, nullptr, &startup, &child);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    release(startup.hStdInput, STD_INPUT_HANDLE);
    release(startup.hStdOutput, STD_OUTPUT_HANDLE);
    release(startup.hStdError, STD_ERROR_HANDLE);
    if (!started) return platform::program_not_started;
    if (!AssignProcessToJobObject(job, child.hProcess) ||
        ResumeThread(child.hThread) == (DWORD)-1) {
        TerminateProcess(child.hProcess, platform::program_ended_abnormally);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        return platform::program_not_started;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    bool known = GetExitCodeProcess(child.hProcess, &status) != 0;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // An exit code beyond a byte is no status a program gives by itself: an
    // exception code (0xC0000005) or the end forced by Ctrl-C (0xC000013A).
    if (!known || status > 255) return platform::program_ended_abnormally;
    return static_cast<std::int16_t>(status);
}

} // namespace

// Held so that it cannot be changed, renamed or replaced while an extractor
// opens it by its name or the own reader reads it.
HANDLE hold_archive(const char* archive_path)
{
    const char* name = name_in_target(archive_path);
    if (name == nullptr) return nullptr;
    DWORD error = 0;
    HANDLE archive = open_in_target(name, GENERIC_READ, FILE_SHARE_READ, FILE_OPEN,
                                    FILE_NON_DIRECTORY_FILE, error);
    // One that a writer has open (an upload still coming in) cannot be
    // kept from changing, but still from being renamed or replaced.
    if (archive == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION)
        archive = open_in_target(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                                 FILE_NON_DIRECTORY_FILE, error);
    if (archive == INVALID_HANDLE_VALUE) return archive;
    if (!regular_file(archive, false) || !found_in_target(name, archive)) {
        CloseHandle(archive);
        return INVALID_HANDLE_VALUE;
    }
    return archive;
}

} // namespace windows

using namespace windows;

const char* platform::find_program(const char* program_name)
{
    if (own_folder_candidate(program_name, found_program) && runnable(found_program))
        return found_program.text;
    char working[MAX_PATH];
    char drive = current_drive(working);
    bool found = drive != '\0' ? working_directory_candidate(drive, current_directory, program_name,
                                                             found_program)
                               : join(working, std::strlen(working), program_name, found_program);
    if (found && runnable(found_program)) return found_program.text;

    char path[32768]; // the most an environment variable holds
    DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    if (length == 0 || length >= sizeof path) return nullptr;
    const char* cursor = path;
    const char* element = nullptr;
    std::size_t element_length = 0;
    while (dosview::next_path_element(cursor, ';', element, element_length)) {
        // A UNC element (\\server\share\dir) has no drive; DOS knew none.
        if (is_unc(element, element_length))
            found = join(element, element_length, program_name, found_program);
        else if (drive != '\0')
            found = path_element_candidate(element, element_length, drive, current_directory,
                                           program_name, found_program);
        else
            found = false;
        if (found && runnable(found_program)) return found_program.text;
    }
    return nullptr;
}

std::int16_t platform::execute_program(const char* full_name, const char* program_name,
                                       const char* option, const char* archive_path,
                                       const char* member)
{
    static command_line line;
    start_command_line(line);
    const char* words[] = {program_name, option, archive_path, member};
    for (const char* word : words)
        if (!append_argument(line, word)) return program_not_started;

    HANDLE archive = hold_archive(archive_path);
    if (archive == INVALID_HANDLE_VALUE) return program_not_started;
    std::int16_t status = run_child(full_name, line.text);
    if (archive != nullptr) CloseHandle(archive);
    return status;
}
