// The extractor table, the program run for each archive kind, and the
// clearing of a leftover FILE_ID.DIZ.
#include "dispatch.h"

#include "platform/platform.h"
#include "base/bytes.h"

namespace {

constexpr const char* member_name = "file_id.diz";

constexpr extractor_row extractor_table[extractor_count] = {
    {"zip", "pkunzip.exe", "-o"},
    {"arj", "arj.exe", "e"},
    {"lzh", "lha.exe", "e"},
};

} // namespace

const extractor_row* extractor_for(const char* file_type)
{
    for (const extractor_row& row : extractor_table)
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
    return platform::remove_every_spelling(description_file_name);
}

extractor_outcome run_extractor(const char* file_type, const char* archive_path)
{
    const extractor_row* row = extractor_for(file_type);
    if (row == nullptr) return {extraction::nothing_run, nullptr, 0};
    auto index = static_cast<std::size_t>(row - extractor_table);
    const char* full_name = platform::find_program(row->program_name);
    if (full_name == nullptr) return {extraction::not_found, row, index};
    archive_argument argument;
    make_archive_argument(archive_path, argument);
    std::int16_t status = platform::execute_program(full_name, row->program_name, row->option,
                                                    argument.text, member_name);
    if (status == extractor_extracted || status == extractor_found_none)
        return {extraction::done, row, index};
    if (status == platform::program_refused) return {extraction::refused, row, index};
    return {extraction::failed, row, index};
}
