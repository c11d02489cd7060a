// The system's own reader on Linux: the archive opened through the held
// target folder as the file the search saw, its descriptor handed to the
// confined reader process (which alone parses the stranger's bytes), what
// the reader leaves to an installed tool handed to that tool through the
// descriptor's /proc name, and the one line of a failure kept for the run
// to show.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "confined_reader.h"
#include "extract_member.h"
#include "found_file.h"
#include "host_path.h"
#include "platform/platform.h"
#include "target_directory.h"

namespace posix {
namespace {

member_buffer member;

// The line of a failure, kept for the run's notice.
class kept_line final : public message_sink {
public:
    void put_line(const char* line) override
    {
        std::size_t length = std::strlen(line);
        if (length > sizeof text_ - 1) length = sizeof text_ - 1;
        std::memcpy(text_, line, length);
        text_[length] = '\0';
    }
    const char* text() const { return text_; }

private:
    char text_[message_line_limit + 1];
};

kept_line reason;

} // namespace
} // namespace posix

void platform::read_archive(std::size_t format, const char* archive_path,
                            archive_description& description)
{
    using namespace posix;
    description = {archive_read::failed, nullptr, 0, nullptr};
    auto kind = static_cast<archive_kind>(format);
    // The name told is the archive as it is spelled on disk.
    located_path located;
    host_path shown;
    bool found = locate(archive_path, located) == resolution::found;
    if (found) {
        located_text(located, shown);
    } else {
        std::snprintf(shown.text, sizeof shown.text, "%s", archive_path);
        for (char* p = shown.text; *p != '\0'; ++p)
            if (*p == '\\') *p = '/';
    }
    errno = ENOENT;
    struct stat status;
    int file = found ? open_found_file(located, status) : -1;
    if (file < 0) {
        const char* why = errno != 0 ? std::strerror(errno) : "not a plain file";
        report_failure(reason, shown.text, "cannot open", why, status_failed);
        description.reason = reason.text();
        return;
    }
    // The bytes are parsed in the reader process alone; one that dies on
    // them costs this archive, and the next gets a new reader.
    confined_answer answer{};
    if (!read_confined(kind, file, static_cast<std::uint64_t>(status.st_size), member, answer)) {
        close(file);
        report_failure(reason, shown.text, "reader failed", nullptr, status_failed);
        description.result = archive_read::damaged;
        description.reason = reason.text();
        return;
    }
    // A tool reads the same open file through its /proc name, the
    // descriptor kept open for it across its start.
    char descriptor_name[64];
    std::snprintf(descriptor_name, sizeof descriptor_name, "/proc/self/fd/%d", file);
    tool_archive reach{descriptor_name, file};
    int result = finish_member(kind, shown.text, answer.outcome, answer.request, reach, member,
                               reason);
    close(file);
    switch (result) {
    case status_extracted:
        description = {archive_read::extracted, member.bytes, member.length, nullptr};
        return;
    case status_not_extracted:
        description.result = archive_read::absent;
        return;
    default:
        description.result = last_failure_was_archive() ? archive_read::damaged : archive_read::failed;
        description.reason = reason.text();
        return;
    }
}
