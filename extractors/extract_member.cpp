// The extractor program's work over an open archive: the reader of its
// format, the installed tool for what the reader does not decode, and the
// one line a failure is told in.
#include "extract_member.h"

#include <cstring>

#include "base/bytes.h"

namespace {

// True when the program was called as name, or as name without its ".exe"
// (a Windows command line typed "arj e ..." gives argv[0] so).
bool called_as(const char *called, const char *name)
{
    if (bytes::equal_ignoring_case(called, name)) return true;
    std::size_t length = std::strlen(called);
    // Every program_name must end in a four-character extension for this subtraction to hold:
    // "arj.exe" gives 7 - 4 = 3, the length "arj" must have.
    std::size_t stem = std::strlen(name) - 4; // without ".exe"
    if (std::strchr(called, '.') != nullptr || length != stem) return false;
    for (std::size_t i = 0; i < stem; ++i) {
        char a = called[i], b = name[i];
        // Only the called name is folded, so the table's names must be in lower case: "ARJ"
        // matches "arj.exe" here.
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// One static buffer that each report_failure call overwrites, so a sink that keeps the line must
// copy it, as kept_line does.
char line[message_line_limit];

void append_visible(std::size_t &used, const char *text)
{
    static const char digits[] = "0123456789ABCDEF";
    // Read as unsigned, a byte above 0x7F stays positive, so its high half is a valid index into
    // digits: 0xE9 gives \xE9.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p) {
        // Five is one whole \xNN and the final zero. Asking for that much even before a printable
        // byte means that an escape is never cut in half.
        if (used + 5 > sizeof line) return; // the rest does not fit: cut, never overrun
        if (*p >= 0x20 && *p < 0x7F) {
            line[used++] = static_cast<char>(*p);
        } else {
            line[used++] = '\\';
            line[used++] = 'x';
            line[used++] = digits[*p >> 4];
            line[used++] = digits[*p & 0x0F];
        }
    }
}

// For the fixed separators only: nothing is escaped here. One byte is left for the final zero.
void append_plain(std::size_t &used, const char *text)
{
    for (; *text != '\0' && used + 1 < sizeof line; ++text) line[used++] = *text;
}

} // namespace

archive_kind program_called(const char *called)
{
    std::size_t found = 0;
    for (std::size_t i = 0; i < format_count; ++i)
        if (called_as(called, format_table[i].program_name)) found = i;
    // The index becomes the kind, so format_table must keep the order of archive_kind's values.
    return static_cast<archive_kind>(found);
}

bool words_fit(archive_kind kind, const char *command_word, const char *member)
{
    // The command word must match in case too: "E" is refused where "e" is the option.
    return std::strcmp(command_word, format_of(kind).option) == 0 &&
           bytes::equal_ignoring_case(member, "file_id.diz");
}

void kept_line::put_line(const char *line)
{
    std::size_t length = std::strlen(line);
    if (length > sizeof text_ - 1) length = sizeof text_ - 1;
    std::memcpy(text_, line, length);
    text_[length] = '\0';
}

bool archive_at_fault(read_outcome outcome, const tool_request &request)
{
    // The outcome here is the reader's own, since finish_member changes only its copy. After
    // needs_tool with single set the answer is therefore false, whatever the tool did.
    if (outcome == read_outcome::extracted || outcome == read_outcome::absent) return false;
    return outcome != read_outcome::needs_tool || !request.single;
}

int report_failure(message_sink &sink, const char *archive_name, const char *reason,
                   const char *detail, int result)
{
    std::size_t used = 0;
    append_visible(used, archive_name);
    append_plain(used, ": ");
    append_visible(used, reason);
    if (detail != nullptr && detail[0] != '\0') {
        append_plain(used, ": ");
        append_visible(used, detail);
    }
    // Both append functions leave used at sizeof line - 1 or less, so the zero always fits.
    line[used] = '\0';
    sink.put_line(line);
    return result;
}

int extract_member(archive_kind kind, const char *archive_name, byte_source &archive,
                   const tool_archive &reach, member_buffer &member, message_sink &sink)
{
    tool_request request{};
    // Cleared first, so that a length left from an earlier archive is not taken for this one's.
    member.length = 0;
    read_outcome outcome = reader_of(kind)(archive, member, request);
    return finish_member(kind, archive_name, outcome, request, reach, member, sink);
}

int finish_member(archive_kind kind, const char *archive_name, read_outcome outcome,
                  const tool_request &request, const tool_archive &reach, member_buffer &member,
                  message_sink &sink)
{
    if (outcome == read_outcome::absent) return status_not_extracted;
    if (outcome == read_outcome::needs_tool) {
        // A tool asked for the name gives every member of that name.
        if (!request.single)
            return report_failure(sink, archive_name, "unsupported method",
                                  "several file_id.diz members", status_failed);
        char message[256];
        // Extracted and too_large go on to the check below, where too_large gets the same words as
        // when a reader finds it. The other outcomes return here with the tool's message, which
        // report_failure copies before this buffer goes.
        switch (run_tool(kind, reach, request, member, message, sizeof message)) {
        case tool_outcome::extracted:
            outcome = read_outcome::extracted;
            break;
        case tool_outcome::too_large:
            outcome = read_outcome::too_large;
            break;
        case tool_outcome::missing:
            return report_failure(sink, archive_name, message, nullptr, status_tool_missing);
        case tool_outcome::failed:
            return report_failure(sink, archive_name, "the tool failed", message, status_failed);
        case tool_outcome::timed_out:
        case tool_outcome::budget_spent:
            return report_failure(sink, archive_name, message, nullptr, status_failed);
        }
    }
    if (outcome != read_outcome::extracted) {
        // Whatever was decoded before the failure must not pass for a member.
        member.length = 0;
        return report_failure(sink, archive_name, outcome_reason(outcome), nullptr, status_failed);
    }
    return status_extracted;
}
