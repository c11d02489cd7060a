// The extractor program's work as one function: given the program (zip, arj
// or lzh) and the archive as a byte source, it finds the archive's
// top-level file_id.diz and decodes it into a member_buffer, its CRC
// checked, at most 64 KiB, or not at all, handing what a reader cannot
// decode to an installed tool. The standalone program leaves the bytes as
// FILE_ID.DIZ; vellumix can call it in its own process and keep them.
#ifndef VELLUMIX_EXTRACTORS_EXTRACT_MEMBER_H
#define VELLUMIX_EXTRACTORS_EXTRACT_MEMBER_H

#include <cstddef>

#include "extractor_host.h"
#include "member_reader.h"

// The program's exit statuses: 0 extracted; 1 the archive holds no usable
// top-level file_id.diz (nothing said: vellumix says so); 2 wrong words; 3 a
// failure, told in one line; 127 the tool it needed is not installed.
enum extractor_status {
    status_extracted = 0,
    status_not_extracted = 1,
    status_wrong_words = 2,
    status_failed = 3,
    status_tool_missing = 127,
};

// The extractor program's own view of the table: the format of the program
// called (the last part of argv[0], as "arj.exe" or "arj"), pkunzip.exe's
// for a name that is none of them.
archive_kind program_called(const char *called);

// True when the words after the program's name are the ones it answers:
// its command word, the archive, then file_id.diz in any case.
bool words_fit(archive_kind kind, const char *command_word, const char *member);

// The longest line a failure is told in: a name of 4,096 bytes, each shown
// as \xNN, and the rest.
constexpr std::size_t message_line_limit = 4096 * 4 + 1024;

// Where the one line of a failure goes ("ARCHIVE: reason[: detail]", no
// newline): standard error in both callers.
class message_sink {
public:
    virtual void put_line(const char *line) = 0;

protected:
    ~message_sink() = default;
};

// A sink that keeps the last line for a caller that shows it itself (the
// run's notice, when the back end reads an archive for the run).
class kept_line final : public message_sink {
public:
    void put_line(const char *line) override;
    const char *text() const { return text_; }

private:
    char text_[message_line_limit + 1];
};

// Reads the member of the format kind from archive (the open file that
// reach lets a tool open too). archive_name is the name told in the
// message. Returns status_extracted with the member in member,
// status_not_extracted, status_failed or status_tool_missing, the last two
// with their line handed to sink.
int extract_member(archive_kind kind, const char *archive_name, byte_source &archive,
                   const tool_archive &reach, member_buffer &member, message_sink &sink);

// The same after a reader has answered (in this process or in the reader
// process): the tool run for needs_tool, and the line of a failure told.
int finish_member(archive_kind kind, const char *archive_name, read_outcome outcome,
                  const tool_request &request, const tool_archive &reach, member_buffer &member,
                  message_sink &sink);

// True when a failure that finish_member reported for outcome (the reader's,
// with its request) was the archive's own: damaged, encrypted, a CRC that
// fails, a member too large or in several copies for a tool, as against a
// tool or the system failing.
bool archive_at_fault(read_outcome outcome, const tool_request &request);

// Hands sink the line "archive_name: reason[: detail]" with every byte that
// is not printable ASCII shown as \xNN, so that neither an archive's name
// nor a tool's message can drive the terminal. Returns result.
int report_failure(message_sink &sink, const char *archive_name, const char *reason,
                   const char *detail, int result);

#endif
