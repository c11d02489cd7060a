// The extractor program's work (extract_member) in vellumix.exe's process:
// the own extractor told apart from any other program of that name by what
// its file is, the archive read through the handle held for it, 7-Zip (for
// the rare methods that need it) handed the archive's path as the program
// hands it, the one line on standard error as the program writes it, and
// the description kept in memory for the back end's reads of FILE_ID.DIZ.
#include "in_process.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "platform/dosview/kept_description.h"
#include "extract_member.h"
#include "handle_source.h"
#include "system_message.h"
#include "regular.h"

namespace windows::in_process {
namespace {

// The longest line a failure is told in (a name of 4,096 bytes, each shown
// as \xNN, and the rest), with its CR LF.
constexpr std::size_t line_room = 4096 * 4 + 1024 + 2;
constexpr const char* extractor_files[] = {"pkunzip.exe", "arj.exe", "lha.exe"};
// Where the extractor programs are installed with vellumix.exe: beside it
// (the distribution), and in extractors\ beside it (the build tree).
constexpr const char* extractor_folders[] = {"", "extractors\\"};
constexpr std::size_t own_count = sizeof extractor_files / sizeof extractor_files[0] *
                                  (sizeof extractor_folders / sizeof extractor_folders[0]);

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
        for (const char* file : extractor_files) {
            char full_name[MAX_PATH];
            int written =
                std::snprintf(full_name, sizeof full_name, "%s%s%s", folder, subfolder, file);
            if (written <= 0 || static_cast<std::size_t>(written) >= sizeof full_name) continue;
            if (identity_of(full_name, own.files[own.count])) ++own.count;
        }
}

// The line goes to standard error in one write, ended as the program's C
// runtime ends a line on a text stream: CR LF.
class standard_error final : public message_sink {
public:
    void put_line(const char* line) override
    {
        static char text[line_room];
        std::size_t length = std::strlen(line);
        if (length > sizeof text - 2) length = sizeof text - 2;
        std::memcpy(text, line, length);
        text[length++] = '\r';
        text[length++] = '\n';
        HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
        DWORD put = 0;
        WriteFile(error, text, static_cast<DWORD>(length), &put, nullptr);
    }
};

std::int16_t usage(const program_row& row)
{
    char line[128];
    std::snprintf(line, sizeof line, "usage: %s %s ARCHIVE file_id.diz", row.name,
                  row.command_word);
    standard_error sink;
    sink.put_line(line);
    return status_wrong_words;
}

std::int16_t failure(message_sink& sink, const char* shown, const char* reason, const char* detail)
{
    return static_cast<std::int16_t>(report_failure(sink, shown, reason, detail, status_failed));
}

} // namespace

bool is_own_extractor(const char* program_name, const char* full_name)
{
    if (const char* remembered = dosview::remembered_extractor(program_name))
        if (std::strcmp(remembered, full_name) == 0) return true;
    if (!own.looked_up) look_up_own();
    file_identity found_file;
    if (own.count == 0 || !identity_of(full_name, found_file)) return false;
    for (std::size_t i = 0; i < own.count; ++i)
        if (own.files[i].volume == found_file.volume && own.files[i].index == found_file.index) {
            dosview::remember_extractor(program_name, full_name);
            return true;
        }
    return false;
}

std::int16_t run(const char* program_name, const char* option, const char* archive_path,
                 HANDLE archive, const char* member_word)
{
    const program_row& row = program_called(program_name);
    if (!words_fit(row, option, member_word)) return usage(row);
    standard_error sink;
    // A tool never reads the archive's name as an option.
    char tool_path[MAX_PATH + 2];
    int written = std::snprintf(tool_path, sizeof tool_path, "%s%s",
                                archive_path[0] == '-' ? "./" : "", archive_path);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof tool_path)
        return failure(sink, archive_path, "name too long", nullptr);
    HANDLE opened = nullptr; // the archive opened here, when none was held
    if (archive == nullptr) {
        opened = CreateFileA(tool_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            return failure(sink, archive_path, "cannot open", system_message(GetLastError()));
        archive = opened;
    }
    LARGE_INTEGER size;
    std::int16_t status = 0;
    if (!regular_file(archive, false) || !GetFileSizeEx(archive, &size)) {
        status = failure(sink, archive_path, "cannot open", "not a plain file");
    } else {
        handle_source source(archive, static_cast<std::uint64_t>(size.QuadPart));
        tool_archive reach{tool_path, -1}; // 7-Zip opens the archive by its name
        status = static_cast<std::int16_t>(
            extract_member(row, archive_path, source, reach, dosview::kept_member(), sink));
        if (status == status_extracted) dosview::keep_description();
    }
    if (opened != nullptr) CloseHandle(opened);
    return status;
}

} // namespace windows::in_process
