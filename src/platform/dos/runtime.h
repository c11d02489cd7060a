// What the DOS start-up leaves for the rest of the back end: the PSP, and
// the copy of the environment that every extractor gets.
#ifndef VELLUMIX_DOS_RUNTIME_H
#define VELLUMIX_DOS_RUNTIME_H

#include <cstddef>
#include <cstdint>

namespace dos {

struct runtime {
    std::uint16_t psp_segment;
    std::uint8_t* environment;      // paragraph-aligned block, room for the program name
    std::size_t environment_length; // the strings with their closing NUL
    std::size_t environment_room;
};

extern runtime start_state;

// The value of the environment variable name ("PATH"), or nullptr.
const char* environment_value(const char* name);

void console_start();

} // namespace dos

#endif
