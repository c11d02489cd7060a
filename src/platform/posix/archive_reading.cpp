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

kept_line reason; // the line of a failure, for the run's notice

// The archives handed to the reader ahead of their turn, in the order they
// were posted (the reader answers in that order): each open until its
// answer is taken, with the DOS path it will be asked for by.
struct posted_archive {
    char path[256];  // a longer path is read in its turn, not ahead
    char shown[256]; // the archive as it is spelled on disk, for its notice
    std::size_t format;
    int file;
    std::uint64_t size;
};
posted_archive posted[confined_window];
std::size_t posted_first = 0;
std::size_t posted_count = 0;

posted_archive& oldest()
{
    return posted[posted_first];
}

void forget_oldest()
{
    posted_first = (posted_first + 1) % confined_window;
    --posted_count;
}

// Takes and drops every answer still to come: the run asked for another
// archive than the next one posted.
void drop_posted()
{
    while (posted_count > 0) {
        confined_answer answer{};
        take_confined(member, answer);
        close(oldest().file);
        forget_oldest();
    }
}

// The answer for the archive at archive_path, when it is the next one
// posted: true with the descriptor (closed by the caller) and the reader's
// verdict in read (false when the reader died on it).
bool take_posted(std::size_t format, const char* archive_path, int& file, std::uint64_t& size,
                 confined_answer& answer, bool& read, host_path& shown)
{
    if (posted_count == 0) return false;
    if (oldest().format != format || std::strcmp(oldest().path, archive_path) != 0) {
        drop_posted();
        return false;
    }
    read = take_confined(member, answer);
    file = oldest().file;
    size = oldest().size;
    std::strcpy(shown.text, oldest().shown);
    forget_oldest();
    return true;
}

} // namespace
} // namespace posix

void platform::read_ahead(std::size_t format, const char* archive_path)
{
    using namespace posix;
    if (posted_count == confined_window || std::strlen(archive_path) >= sizeof posted[0].path)
        return;
    located_path located;
    if (locate(archive_path, located) != resolution::found) return;
    host_path shown;
    located_text(located, shown);
    if (std::strlen(shown.text) >= sizeof posted[0].shown) return;
    struct stat status;
    int file = open_found_file(located, status);
    if (file < 0) return;
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (!post_confined(static_cast<archive_kind>(format), file, size)) {
        close(file);
        return;
    }
    posted_archive& slot = posted[(posted_first + posted_count) % confined_window];
    std::strcpy(slot.path, archive_path);
    std::strcpy(slot.shown, shown.text);
    slot.format = format;
    slot.file = file;
    slot.size = size;
    ++posted_count;
}

void platform::read_archive(std::size_t format, const char* archive_path,
                            archive_description& description)
{
    using namespace posix;
    description = {archive_read::failed, nullptr, 0, nullptr};
    auto kind = static_cast<archive_kind>(format);
    int file = -1;
    std::uint64_t size = 0;
    confined_answer answer{};
    bool read = false;
    // The name told is the archive as it is spelled on disk.
    host_path shown;
    bool was_posted = take_posted(format, archive_path, file, size, answer, read, shown);
    errno = ENOENT;
    if (!was_posted) {
        located_path located;
        bool found = locate(archive_path, located) == resolution::found;
        if (found) {
            located_text(located, shown);
        } else {
            std::snprintf(shown.text, sizeof shown.text, "%s", archive_path);
            for (char* p = shown.text; *p != '\0'; ++p)
                if (*p == '\\') *p = '/';
        }
        struct stat status;
        file = found ? open_found_file(located, status) : -1;
        if (file >= 0) size = static_cast<std::uint64_t>(status.st_size);
    }
    if (file < 0) {
        const char* why = errno != 0 ? std::strerror(errno) : "not a plain file";
        report_failure(reason, shown.text, "cannot open", why, status_failed);
        description.reason = reason.text();
        return;
    }
    // The bytes are parsed in the reader process alone; one that dies on
    // them costs this archive, and the next gets a new reader.
    if (!was_posted) read = read_confined(kind, file, size, member, answer);
    if (!read) {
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
        description.result = archive_at_fault(answer.outcome, answer.request) ? archive_read::damaged
                                                                              : archive_read::failed;
        description.reason = reason.text();
        return;
    }
}
