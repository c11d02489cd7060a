// The format table as the run and the hosts see it: one row per archive
// kind, made from formats.def, with the kind's index and the count of kinds.
#ifndef VELLUMIX_FORMATS_H
#define VELLUMIX_FORMATS_H

#include <cstddef>

// The archive kinds, in the order of the table.
enum class archive_kind {
#define VELLUMIX_FORMAT(kind, type, program, word, reader, tool) kind,
#include "extract/formats.def"
#undef VELLUMIX_FORMAT
};

struct format_row {
    const char* file_type;    // lower case, compared byte for byte
    const char* program_name; // the extractor program looked for, and its word 0
    const char* option;       // the word before the archive path
};

constexpr format_row format_table[] = {
#define VELLUMIX_FORMAT(kind, type, program, word, reader, tool) {type, program, word},
#include "extract/formats.def"
#undef VELLUMIX_FORMAT
};

constexpr std::size_t format_count = sizeof format_table / sizeof format_table[0];

constexpr const format_row& format_of(archive_kind kind)
{
    return format_table[static_cast<std::size_t>(kind)];
}

#endif
