// The extractor program's work (extract_member) in vellumix's process: the
// own extractor told apart from any other program of that name by what its
// file is, the archive read through the descriptor held for it, the
// fallback tools handed that descriptor's /proc name, the one line on
// standard error as the program would write it, and the description kept
// in memory for the back end's reads of FILE_ID.DIZ.
#include "in_process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/bytes.h"
#include "platform/dosview/kept_description.h"
#include "descriptor_source.h"
#include "extract_member.h"
#include "found_file.h"

namespace posix::in_process {
namespace {

constexpr const char *extractor_file = "vellumix-extract";

// The installed extractor's identity, looked up once.
struct own_file {
    bool looked_up;
    bool known;
    dev_t device;
    ino_t inode;
};
own_file own;

// vellumix-extract beside the running program (build/vellumix and
// build/vellumix-extract in the build tree, PREFIX/bin when installed).
void look_up_own()
{
    own.looked_up = true;
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return;
    path[length] = '\0';
    char *slash = std::strrchr(path, '/');
    if (slash == nullptr ||
        static_cast<std::size_t>(slash + 1 - path) + std::strlen(extractor_file) >= sizeof path)
        return;
    std::strcpy(slash + 1, extractor_file);
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return;
    own.known = true;
    own.device = status.st_dev;
    own.inode = status.st_ino;
}

// The line goes to standard error in one write, as the program's would.
class standard_error final : public message_sink {
public:
    void put_line(const char *line) override
    {
        static char text[message_line_limit + 1];
        std::size_t length = std::strlen(line);
        if (length > sizeof text - 1) length = sizeof text - 1;
        std::memcpy(text, line, length);
        text[length++] = '\n';
        const char *rest = text;
        while (length > 0) {
            ssize_t put = write(STDERR_FILENO, rest, length);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            rest += put;
            length -= static_cast<std::size_t>(put);
        }
    }
};

std::int16_t usage(const program_row &row)
{
    char line[128];
    std::snprintf(line, sizeof line, "usage: %s %s ARCHIVE file_id.diz", row.name,
                  row.command_word);
    standard_error sink;
    sink.put_line(line);
    return status_wrong_words;
}

} // namespace

bool is_own_extractor(const char *program_name, const char *full_name)
{
    if (const char *remembered = dosview::remembered_extractor(program_name))
        if (std::strcmp(remembered, full_name) == 0) return true;
    if (!own.looked_up) look_up_own();
    if (!own.known) return false;
    struct stat status;
    if (stat(full_name, &status) != 0 || status.st_dev != own.device || status.st_ino != own.inode)
        return false;
    dosview::remember_extractor(program_name, full_name);
    return true;
}

std::int16_t run(const char *program_name, const char *option, const located_path *located,
                 const char *shown_name, const char *member_word)
{
    dosview::begin_extraction(true);
    const char *called = std::strrchr(program_name, '/');
    const program_row &row = program_called(called != nullptr ? called + 1 : program_name);
    if (!words_fit(row, option, member_word)) return usage(row);
    standard_error sink;
    errno = ENOENT;
    struct stat status;
    int file = located != nullptr ? open_found_file(*located, status) : -1;
    if (file < 0) {
        const char *reason = errno != 0 ? std::strerror(errno) : "not a plain file";
        return static_cast<std::int16_t>(
            report_failure(sink, shown_name, "cannot open", reason, status_failed));
    }
    descriptor_source archive(file, static_cast<std::uint64_t>(status.st_size));
    // A tool reads the same open file through its /proc name, the
    // descriptor kept open for it across its start.
    char descriptor_name[64];
    std::snprintf(descriptor_name, sizeof descriptor_name, "/proc/self/fd/%d", file);
    tool_archive reach{descriptor_name, file};
    int result = extract_member(row, shown_name, archive, reach, dosview::kept_member(), sink);
    close(file);
    if (result == status_extracted) dosview::keep_description();
    return static_cast<std::int16_t>(result);
}

} // namespace posix::in_process
