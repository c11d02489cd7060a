// The terminal as the PC console: the pieces that turn console operations
// into bytes for a terminal, kept apart from the writing so they can be tested.
#ifndef VELLUMIX_POSIX_CONSOLE_H
#define VELLUMIX_POSIX_CONSOLE_H

#include <cstddef>
#include <cstdint>

namespace posix {

enum class console_kind {
    coloured, // a terminal that shows colour
    terminal, // a terminal, but NO_COLOR is set: cursor control without colour
    plain,    // no terminal (a log) or TERM=dumb: the bytes alone, no escapes
};

constexpr std::size_t console_bytes_room = 16;

// The ANSI SGR sequence for a PC attribute byte: foreground in bits 0-3,
// background in 4-6, blink in 7. Returns its length.
std::size_t select_graphic_rendition(std::uint8_t attribute, char (&out)[console_bytes_room]);

// What the console writes for one byte of a notice; returns its length.
std::size_t console_bytes(std::uint8_t byte, console_kind kind, char (&out)[console_bytes_room]);

// The kind of console for this output and environment.
console_kind console_kind_for(bool is_terminal, const char* no_color, const char* term);

} // namespace posix

#endif
