// Finding an extractor by the DOS rules and running it with EXEC.
#include "bios.h"
#include "exec_blocks.h"
#include "platform/dosview/program_lookup.h"
#include "runtime.h"
#include "platform/platform.h"

namespace dos {
using namespace dosview; // the program lookup that the Windows back end shares
namespace {

constexpr std::uint16_t search_everything = 0x37; // read-only, hidden, system, directory, archive
constexpr std::size_t fcb_size = 37;

full_name found_program;
platform::find_record lookup_record; // its own record: the run's search is left alone

bool current_directory(char drive, char* out, std::size_t size)
{
    char directory[64];
    registers r = {0x4700, 0, 0, static_cast<std::uint16_t>(drive - 'A' + 1), near_offset(directory), 0};
    if (!int21(r)) return false;
    std::size_t i = 0;
    for (; directory[i] != '\0' && i + 1 < size; ++i) out[i] = directory[i];
    out[i] = '\0';
    return true;
}

char current_drive()
{
    registers r = {0x1900, 0, 0, 0, 0, 0};
    int21(r);
    return static_cast<char>('A' + (r.ax & 0xFF));
}

bool exists(const full_name& name)
{
    return platform::find_first(name.text, search_everything, lookup_record);
}

// The PATH value stays in DOS's environment block, from offset on; its
// elements (split at ';') are copied out into element one at a time. more
// says whether one is left and becomes false with the last. Returns false
// when none was left; an element too long for element (no DOS path is)
// comes back with fits false.
bool copy_next_path_element(std::uint16_t& offset, bool& more, char (&element)[full_name_limit + 1],
                            std::size_t& length, bool& fits)
{
    if (!more) return false;
    std::uint16_t segment = start_state.environment_segment;
    length = 0;
    fits = true;
    for (;;) {
        std::uint8_t c = offset < environment_size_limit ? far_peek(segment, offset) : 0;
        if (c == 0 || c == ';') {
            more = c == ';';
            if (more) ++offset;
            break;
        }
        ++offset;
        if (length < full_name_limit) {
            element[length++] = static_cast<char>(c);
        } else {
            fits = false;
        }
    }
    element[length] = '\0';
    return true;
}

// The EXEC parameter block: environment segment, then far pointers to the
// command tail and the two file control blocks.
struct [[gnu::packed]] parameter_block {
    std::uint16_t environment_segment;
    std::uint16_t tail_offset, tail_segment;
    std::uint16_t fcb1_offset, fcb1_segment;
    std::uint16_t fcb2_offset, fcb2_segment;
};
static_assert(sizeof(parameter_block) == 14, "DOS's EXEC parameter block is 14 bytes");

command_tail tail;
std::uint8_t fcb1[fcb_size];
std::uint8_t fcb2[fcb_size];
parameter_block block;

// Fills an FCB from the word at text with parse file name (2901h: skip
// leading separators); returns where parsing stopped.
std::uint16_t parse_into(std::uint16_t text, std::uint8_t* fcb)
{
    for (std::size_t i = 0; i < fcb_size; ++i) fcb[i] = 0;
    registers r = {0x2901, 0, 0, 0, text, near_offset(fcb)};
    int21(r);
    return r.si;
}

} // namespace
} // namespace dos

using namespace dos;

const char* platform::find_program(const char* program_name)
{
    char drive = current_drive();
    if (working_directory_candidate(drive, current_directory, program_name, found_program) &&
        exists(found_program))
        return found_program.text;
    std::uint16_t offset = 0;
    bool more = environment_value("PATH", offset);
    char element[full_name_limit + 1];
    std::size_t length = 0;
    bool fits = true;
    while (copy_next_path_element(offset, more, element, length, fits))
        if (fits &&
            path_element_candidate(element, length, drive, current_directory, program_name,
                                   found_program) &&
            exists(found_program))
            return found_program.text;
    return nullptr;
}

std::int16_t platform::execute_program(const char* full_name, const char*, const char* option,
                                       const char* archive_path, const char* member)
{
    const char* words[] = {option, archive_path, member};
    if (!build_command_tail(words, 3, tail)) return program_not_started;

    std::uint16_t segment = data_segment();
    std::uint16_t after_first = parse_into(near_offset(tail.bytes + 1), fcb1);
    parse_into(after_first, fcb2);
    // Segment 0: DOS copies the run's own environment for the child, whatever
    // its size, and puts the count and the program's full name behind it.
    block.environment_segment = 0;
    block.tail_offset = near_offset(tail.bytes);
    block.tail_segment = segment;
    block.fcb1_offset = near_offset(fcb1);
    block.fcb1_segment = segment;
    block.fcb2_offset = near_offset(fcb2);
    block.fcb2_segment = segment;
    if (dos_exec(near_offset(full_name), near_offset(&block)) != 0) return program_not_started;
    // Get return code: the exit code in AL, how the program ended in AH (0 by
    // itself; Ctrl-C, a critical error or staying resident otherwise).
    registers code = {0x4D00, 0, 0, 0, 0, 0};
    int21(code);
    if ((code.ax >> 8) != 0) return program_ended_abnormally;
    return static_cast<std::int16_t>(code.ax & 0xFF);
}
