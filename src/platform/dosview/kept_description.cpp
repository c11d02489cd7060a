// The description an in-process extraction keeps, read as a file, and the
// own extractor's full names remembered for the run.
#include "kept_description.h"

#include "base/bytes.h"

namespace dosview {
namespace {

constexpr const char* description_name = "FILE_ID.DIZ";
// No descriptor or Windows handle the back ends give out takes this value.
constexpr platform::handle description_handle = 0x7FFF0000;

enum class kept { nothing_run, none, description };
kept state = kept::nothing_run;
member_buffer member;
std::size_t read_offset;

constexpr std::size_t extractor_count = 3;    // pkunzip.exe, arj.exe, lha.exe
constexpr std::size_t program_room = 16;      // a program name and its NUL
constexpr std::size_t full_name_room = 4096;  // the longest full name either system gives

struct remembered {
    char program[program_room];
    char full_name[full_name_room];
};
remembered found[extractor_count];

} // namespace

void begin_extraction(bool in_process)
{
    state = in_process ? kept::none : kept::nothing_run;
    member.length = 0;
    read_offset = 0;
}

member_buffer& kept_member()
{
    return member;
}

void keep_description()
{
    state = kept::description;
}

bool kept_answers_for(const char* path)
{
    return state != kept::nothing_run && bytes::equal_ignoring_case(path, description_name);
}

platform::handle open_kept_description()
{
    if (state != kept::description) return platform::no_handle;
    read_offset = 0;
    return description_handle;
}

bool is_kept_description(platform::handle file)
{
    return file == description_handle;
}

std::int32_t read_kept_description(void* buffer, std::uint16_t count)
{
    if (state != kept::description) return -1;
    std::size_t left = member.length - read_offset;
    std::size_t moved = count < left ? count : left;
    auto* to = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < moved; ++i) to[i] = member.bytes[read_offset + i];
    read_offset += moved;
    return static_cast<std::int32_t>(moved);
}

void close_kept_description()
{
    read_offset = 0;
}

const char* remembered_extractor(const char* program_name)
{
    for (const remembered& r : found)
        if (r.program[0] != '\0' && bytes::equal(r.program, program_name)) return r.full_name;
    return nullptr;
}

void remember_extractor(const char* program_name, const char* full_name)
{
    std::size_t program_length = bytes::length(program_name);
    std::size_t full_length = bytes::length(full_name);
    if (remembered_extractor(program_name) != nullptr || program_length >= program_room ||
        full_length >= full_name_room)
        return;
    for (remembered& r : found)
        if (r.program[0] == '\0') {
            bytes::append(r.program, 0, program_room - 1, program_name, program_length);
            bytes::append(r.full_name, 0, full_name_room - 1, full_name, full_length);
            return;
        }
}

} // namespace dosview
