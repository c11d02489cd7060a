// The system's own reader in vellumix.exe's process: the own extractor
// programs told apart from any other program of that name by what their
// files are, the archive read through the handle held for it, 7-Zip (for
// the rare methods that need it) handed the archive's path, and the one
// line of a failure kept for the run to show.
#include "archive_reading.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "platform/platform.h"
#include "extract_member.h"
#include "handle_source.h"
#include "system_message.h"
#include "regular.h"

namespace windows {
namespace {

// Where the extractor programs are installed with vellumix.exe: beside it
// (the distribution), and in extractors\ beside it (the build tree).
constexpr const char* extractor_folders[] = {"", "extractors\\"};
constexpr std::size_t own_count =
    format_count * (sizeof extractor_folders / sizeof extractor_folders[0]);

struct file_identity {
    DWORD volume;
    std::uint64_t index;
};

// The identity of the file full_name names, links followed as starting it
// would follow them. False when it cannot be opened.
bool identity_of(const char* full_name, file_identity& identity)
{
    HANDLE file = CreateFileA(full_name, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information = {};
    bool known = GetFileInformationByHandle(file, &information) != 0 &&
                 (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    identity.volume = information.dwVolumeSerialNumber;
    identity.index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return known;
}

// The installed extractor programs' identities, looked up once.
struct own_files {
    bool looked_up;
    std::size_t count;
    file_identity files[own_count];
};
own_files own;

void look_up_own()
{
    own.looked_up = true;
    char folder[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return;
    char* end = folder + length;
    while (end > folder && end[-1] != '\\' && end[-1] != '/') --end;
    *end = '\0';
    for (const char* subfolder : extractor_folders)
        for (const format_row& format : format_table) {
            const char* file = format.program_name;
            char full_name[MAX_PATH];
            int written =
                std::snprintf(full_name, sizeof full_name, "%s%s%s", folder, subfolder, file);
            if (written <= 0 || static_cast<std::size_t>(written) >= sizeof full_name) continue;
            if (identity_of(full_name, own.files[own.count])) ++own.count;
        }
}

kept_line reason; // the line of a failure, for the run's notice
member_buffer member;

void failure(platform::archive_description& description, const char* shown, const char* why,
             const char* detail)
{
    report_failure(reason, shown, why, detail, status_failed);
    description.result = platform::archive_read::failed;
    description.reason = reason.text();
}

} // namespace
} // namespace windows

bool platform::reads_itself(const char* full_name)
{
    using namespace windows;
    if (full_name == nullptr) return true;
    if (!own.looked_up) look_up_own();
    file_identity found_file;
    if (own.count == 0 || !identity_of(full_name, found_file)) return false;
    for (std::size_t i = 0; i < own.count; ++i)
        if (own.files[i].volume == found_file.volume && own.files[i].index == found_file.index)
            return true;
    return false;
}

// The archives are read in this process, each when it is asked for.
void platform::read_ahead(std::size_t, const char*)
{
}

void platform::read_archive(std::size_t format, const char* archive_path,
                            archive_description& description)
{
    using namespace windows;
    description = {archive_read::failed, nullptr, 0, nullptr};
    // A tool never reads the archive's name as an option.
    char tool_path[MAX_PATH + 2];
    int written = std::snprintf(tool_path, sizeof tool_path, "%s%s",
                                archive_path[0] == '-' ? "./" : "", archive_path);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof tool_path)
        return failure(description, archive_path, "name too long", nullptr);
    HANDLE archive = hold_archive(archive_path);
    if (archive == INVALID_HANDLE_VALUE)
        return failure(description, archive_path, "cannot open", "not the file found");
    if (archive == nullptr) {
        // Not in the target directory: opened by its path.
        archive = CreateFileA(tool_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (archive == INVALID_HANDLE_VALUE)
            return failure(description, archive_path, "cannot open", system_message(GetLastError()));
    }
    LARGE_INTEGER size;
    if (!regular_file(archive, false) || !GetFileSizeEx(archive, &size)) {
        failure(description, archive_path, "cannot open", "not a plain file");
    } else {
        handle_source source(archive, static_cast<std::uint64_t>(size.QuadPart));
        tool_archive reach{tool_path, -1}; // 7-Zip opens the archive by its name
        auto kind = static_cast<archive_kind>(format);
        tool_request request{};
        member.length = 0;
        read_outcome outcome = reader_of(kind)(source, member, request);
        int result = finish_member(kind, archive_path, outcome, request, reach, member, reason);
        if (result == status_extracted) {
            description = {archive_read::extracted, member.bytes, member.length, nullptr};
        } else if (result == status_not_extracted) {
            description.result = archive_read::absent;
        } else {
            description.result = archive_at_fault(outcome, request) ? archive_read::damaged
                                                                    : archive_read::failed;
            description.reason = reason.text();
        }
    }
    CloseHandle(archive);
}
