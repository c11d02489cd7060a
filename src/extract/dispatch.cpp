// The way each archive's description is had: the system's own reader where
// it has one, else the extractor program found for the kind, after which
// FILE_ID.DIZ is read from the working directory; and the clearing of a
// FILE_ID.DIZ left there.
#include "dispatch.h"

#include "base/bytes.h"
#include "platform/platform.h"

namespace {

constexpr const char* member_name = "file_id.diz";

// A program was started since the last clearing of FILE_ID.DIZ: only a
// program leaves one by name, so only then is there anything to clear.
bool program_ran = true;

// The system's own reader over the archive.
void read_itself(std::size_t index, const char* archive_path, extractor_outcome& got)
{
    platform::archive_description read;
    platform::read_archive(index, archive_path, read);
    got.reason = read.reason;
    switch (read.result) {
    case platform::archive_read::extracted:
        got.result = extraction::in_memory;
        got.bytes = read.bytes;
        got.length = read.length;
        break;
    case platform::archive_read::absent:
        got.result = extraction::absent;
        break;
    case platform::archive_read::damaged:
        got.result = extraction::damaged;
        break;
    case platform::archive_read::failed:
        got.result = extraction::failed;
        break;
    }
}

} // namespace

const format_row* extractor_for(const char* file_type)
{
    for (const format_row& row : format_table)
        if (bytes::equal(file_type, row.file_type)) return &row;
    return nullptr;
}

void make_archive_argument(const char* archive_path, archive_argument& argument)
{
    std::size_t used = 0;
    argument.text[0] = '\0';
    if (archive_path[0] == '-') used = bytes::append(argument.text, 0, 2, ".\\", 2);
    bytes::append(argument.text, used, sizeof argument.text - 1, archive_path,
                  bytes::length(archive_path));
}

bool clear_leftover_description()
{
    bool cleared = platform::remove_every_spelling(description_file_name);
    program_ran = !cleared; // one that stays is looked at again next time
    return cleared;
}

bool clear_if_left()
{
    return program_ran ? clear_leftover_description() : true;
}

void announce_archive(const char* file_type, const char* archive_path)
{
    const format_row* row = extractor_for(file_type);
    if (!platform::has_own_reader || row == nullptr ||
        !platform::reads_itself(platform::find_program(row->program_name)))
        return;
    platform::read_ahead(static_cast<std::size_t>(row - format_table), archive_path);
}

void run_extractor(const char* file_type, const char* archive_path, extractor_outcome& got)
{
    got = extractor_outcome{};
    const format_row* row = extractor_for(file_type);
    if (row == nullptr) return; // nothing_run
    got.row = row;
    got.row_index = static_cast<std::size_t>(row - format_table);
    const char* full_name = platform::find_program(row->program_name);
    if (platform::has_own_reader && platform::reads_itself(full_name))
        return read_itself(got.row_index, archive_path, got);
    got.result = extraction::not_found;
    if (full_name == nullptr) return;
    // Only this archive's own FILE_ID.DIZ may be read after the program; one
    // that cannot be cleared away first is nobody's.
    got.cleared = clear_if_left();
    archive_argument argument;
    make_archive_argument(archive_path, argument);
    std::int16_t status = platform::execute_program(full_name, row->program_name, row->option,
                                                    argument.text, member_name);
    got.result = extraction::refused;
    if (status == platform::program_refused) return;
    // Whatever its status, what the program left is read: a program that
    // says it failed may still have extracted the member.
    program_ran = got.by_program = true;
    got.result = status == extractor_extracted || status == extractor_found_none
                     ? extraction::left_file
                     : extraction::failed;
}
