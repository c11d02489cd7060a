// Building the command tail and the environment block for EXEC.
#include "exec_blocks.h"

namespace dos {

bool build_command_tail(const char* const* words, std::size_t count, command_tail& tail)
{
    std::size_t used = 0;
    for (std::size_t w = 0; w < count; ++w) {
        if (used + 1 > tail_text_limit) return false;
        tail.bytes[1 + used++] = ' ';
        for (const char* p = words[w]; *p != '\0'; ++p) {
            if (used + 1 > tail_text_limit) return false;
            tail.bytes[1 + used++] = static_cast<std::uint8_t>(*p);
        }
    }
    tail.bytes[0] = static_cast<std::uint8_t>(used);
    tail.bytes[1 + used] = '\r';
    return true;
}

std::size_t environment_strings_length(const std::uint8_t* strings, std::size_t limit)
{
    // An empty environment is its closing NUL alone.
    for (std::size_t i = 0; i < limit; ++i) {
        if (strings[i] != 0) continue;
        if (i == 0 || strings[i - 1] == 0) return i + 1;
    }
    return 0;
}

std::size_t build_environment(const std::uint8_t* strings, std::size_t strings_length,
                              const char* program, std::uint8_t* block, std::size_t room)
{
    std::size_t name_length = 0;
    while (program[name_length] != '\0') ++name_length;
    std::size_t total = strings_length + 2 + name_length + 1;
    if (strings_length == 0 || total >= environment_limit || total > room) return 0;
    std::size_t used = 0;
    for (std::size_t i = 0; i < strings_length; ++i) block[used++] = strings[i];
    block[used++] = 1; // one string follows: the program's full name
    block[used++] = 0;
    for (std::size_t i = 0; i <= name_length; ++i) block[used++] = static_cast<std::uint8_t>(program[i]);
    return used;
}

} // namespace dos
