// Formatting the summary line and finding the folder it names, by hand: the
// core calls no library.
#include "summary.h"

#include "base/bytes.h"

namespace {

struct line_writer {
    char* text;
    std::size_t used;
    std::size_t limit; // characters, the NUL not counted
};

void put(line_writer& line, const char* text)
{
    line.used = bytes::append(line.text, line.used, line.limit, text, bytes::length(text));
}

void put_number(line_writer& line, std::uint32_t value)
{
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char in_order[11];
    for (std::size_t i = 0; i < count; ++i) in_order[i] = digits[count - 1 - i];
    in_order[count] = '\0';
    put(line, in_order);
}

// ", 3 not DOS names": one count and its words, plural_end after a count of
// more than one ("" where the words stay the same).
void put_count(line_writer& line, std::uint32_t value, const char* words, const char* plural_end)
{
    if (value == 0) return;
    put(line, ", ");
    put_number(line, value);
    put(line, words);
    if (value != 1) put(line, plural_end);
}

// The notice that ended the run, as words in the line: its first letter in
// lower case ("No files found" is "no files found").
void put_notice(line_writer& line, const char* notice)
{
    char first[2] = {bytes::lower(notice[0]), '\0'};
    put(line, first);
    if (notice[0] != '\0') put(line, notice + 1);
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

void specification_folder(const char* specification, char (&folder)[path_limit + 1])
{
    std::size_t count = bytes::length(specification);
    std::size_t start = count >= 2 && specification[1] == ':' ? 2 : 0; // after a drive
    std::size_t end = start;                                           // after the last separator
    for (std::size_t i = start; i < count; ++i)
        if (is_separator(specification[i])) end = i + 1;
    const char* leaf = specification + end;
    bool names_folder =
        bytes::equal(leaf, ".") || bytes::equal(leaf, ".."); // the search's folder itself
    if (names_folder) end = count;
    // "a/b/" is a/b, but "/" and "C:\" stay the root they name.
    while (end > start + 1 && is_separator(specification[end - 1])) --end;
    bytes::append(folder, 0, path_limit, specification, end);
}

std::size_t format_summary(const run_counts& counts, std::uint32_t not_dos_names,
                           const char* folder, char (&line)[summary_room])
{
    line_writer writer = {line, 0, summary_room - 1};
    line[0] = '\0';
    put(writer, "vellumix: ");
    if (folder != nullptr && folder[0] != '\0') {
        put(writer, folder);
        put(writer, ": ");
    }
    if (!counts.walked) {
        put_notice(writer, counts.ended_by != nullptr ? counts.ended_by : "nothing done");
        return writer.used;
    }
    put_number(writer, counts.described);
    put(writer, " described");
    put_count(writer, counts.without_description, " without file_id.diz", "");
    put_count(writer, counts.extractor_failures, " extractor failure", "s");
    put_count(writer, counts.damaged, " damaged", "");
    put_count(writer, not_dos_names, " not DOS name", "s");
    put_count(writer, counts.lines_cut, " cut at 40 columns", "");
    put_count(writer, counts.already_listed, " already listed", "");
    if (counts.ended_by != nullptr) {
        put(writer, "; ");
        put_notice(writer, counts.ended_by);
    }
    return writer.used;
}
