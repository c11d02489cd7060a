// What EXEC hands an extractor: the command tail in the DOS form and the
// environment block with the program's full name behind it.
#ifndef VELLUMIX_DOS_EXEC_BLOCKS_H
#define VELLUMIX_DOS_EXEC_BLOCKS_H

#include <cstddef>
#include <cstdint>

namespace dos {

constexpr std::size_t tail_text_limit = 126;
constexpr std::size_t environment_limit = 8192; // the whole block stays below this

// Count byte, a space and the word for each word, then CR (not counted).
struct command_tail {
    std::uint8_t bytes[1 + tail_text_limit + 1];
};

// Returns false when the text would exceed 126 characters.
bool build_command_tail(const char* const* words, std::size_t count, command_tail& tail);

// The length of an environment's strings: each NUL-terminated, then the
// closing NUL, which is counted. Returns 0 when no closing NUL comes within
// limit bytes.
std::size_t environment_strings_length(const std::uint8_t* strings, std::size_t limit);

// Writes the strings (strings_length bytes, closing NUL included), then the
// 16-bit count 1, low byte first, and the NUL-terminated full program name.
// Returns the block's length, or 0 when it would not stay under 8,192 bytes
// or not fit in room.
std::size_t build_environment(const std::uint8_t* strings, std::size_t strings_length,
                              const char* program, std::uint8_t* block, std::size_t room);

} // namespace dos

#endif
