// The reader of each format, made from the format table, for the callers
// that pick one by kind (the extractor program's work, the reader process).
#include "member_reader.h"

namespace {

constexpr member_read readers[] = {
#define VELLUMIX_FORMAT(kind, type, program, word, reader, tool) reader,
#include "extract/formats.def"
#undef VELLUMIX_FORMAT
};
static_assert(sizeof readers / sizeof readers[0] == format_count, "one reader per format");

} // namespace

member_read reader_of(archive_kind kind)
{
    return readers[static_cast<std::size_t>(kind)];
}
