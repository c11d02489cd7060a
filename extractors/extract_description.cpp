// pkunzip.exe, arj.exe and lha.exe for Linux: one small program under three
// names that does the one thing vellumix relies on. Given the words
// "-o ARCHIVE file_id.diz" (pkunzip.exe) or "e ARCHIVE file_id.diz" (arj.exe,
// lha.exe), it leaves the archive's top-level member file_id.diz, matched in
// any case, as FILE_ID.DIZ in the working directory: whole, its CRC checked,
// at most 64 KiB, or not at all.
//
// The program reads the three formats itself (zlib for zip, liblhasa for lzh
// and for arj's compressed methods); what it does not decode goes to the
// installed tool (unzip, 7-Zip) through a bounded pipe. The work itself is
// extract_member, which vellumix also calls in its own process.
//
// Exit status: 0 extracted; 1 the archive holds no usable top-level
// file_id.diz (nothing printed: vellumix says so); 2 wrong words; 3 a
// failure, told on standard error in one line; 127 the tool it needed is
// not installed.
#include <cstdio>
#include <cstring>

#include "extract_member.h"
#include "extractor_host.h"
#include "member_reader.h"

namespace {

const char *base_name(const char *path)
{
    const char *last = path;
    for (const char *p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') last = p + 1;
    return last;
}

class standard_error final : public message_sink {
public:
    void put_line(const char *line) override
    {
        std::fputs(line, stderr);
        std::fputc('\n', stderr);
    }
};

member_buffer member;

} // namespace

int main(int argc, char **argv)
{
    archive_kind kind = program_called(base_name(argc > 0 ? argv[0] : ""));
    if (argc != 4 || !words_fit(kind, argv[1], argv[3])) {
        std::fprintf(stderr, "usage: %s %s ARCHIVE file_id.diz\n", format_of(kind).program_name,
                     format_of(kind).option);
        return status_wrong_words;
    }
    limit_own_work();
    standard_error sink;
    // A tool never reads the archive's name as an option.
    char archive[4096];
    int length =
        std::snprintf(archive, sizeof archive, "%s%s", argv[2][0] == '-' ? "./" : "", argv[2]);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof archive)
        return report_failure(sink, argv[2], "name too long", nullptr, status_failed);

    const char *reason = "";
    tool_archive reach{archive, -1};
    byte_source *source = open_archive(archive, reason, reach);
    if (source == nullptr)
        return report_failure(sink, argv[2], "cannot open", reason, status_failed);
    // The archive's bytes are parsed where a fault costs nothing else (the
    // confined reader process on Linux); what is written, and the tools,
    // stay on this side.
    read_outcome outcome = read_outcome::damaged;
    tool_request request{};
    if (!read_opened_archive(kind, *source, member, outcome, request))
        return report_failure(sink, argv[2], "reader failed", nullptr, status_failed);
    int status = finish_member(kind, argv[2], outcome, request, reach, member, sink);
    if (status != status_extracted) return status;
    if (!leave_description(member.bytes, member.length, reason))
        return report_failure(sink, argv[2], "cannot write FILE_ID.DIZ", reason, status_failed);
    return status_extracted;
}
