// The terminal as the PC console: the pieces that turn console operations
// into bytes for a terminal or a log, kept apart from the writing so they can
// be tested.
#ifndef VELLUMIX_POSIX_CONSOLE_H
#define VELLUMIX_POSIX_CONSOLE_H

#include <cstddef>
#include <cstdint>

namespace posix {

enum class console_kind {
    coloured, // a terminal that shows colour
    terminal, // a terminal, but NO_COLOR is set: cursor control without colour
    plain,    // no terminal (a log) or TERM=dumb: text alone, one notice a line
};

constexpr std::size_t console_bytes_room = 16;

// The ANSI SGR sequence for a PC attribute byte: foreground in bits 0-3,
// background in 4-6, blink in 7. The normal colour 07h is the terminal's own
// default (SGR 0), so that a run leaves the user's colours as they were, and
// a black background is the terminal's own background (no SGR 40).
// Returns its length.
std::size_t select_graphic_rendition(std::uint8_t attribute, char (&out)[console_bytes_room]);

// What the console writes for one byte of a notice with the cursor in
// column, which it moves on. Without a terminal a line feed ends the line
// and a carriage return starts a new one unless the line is empty, so a log
// never holds a bare CR. Returns the length, 0 when nothing is written.
std::size_t console_bytes(std::uint8_t byte, console_kind kind, unsigned& column,
                          char (&out)[console_bytes_room]);

// The kind of console for this output and environment.
console_kind console_kind_for(bool is_terminal, const char* no_color, const char* term);

// Ends the console's line when the cursor is not at its start, so that what
// comes after the run (the shell's prompt) starts on a line of its own.
void end_console_line();

// For a signal that ends or stops the run at a key wait, while the notice
// colour is on: on a terminal, its own colours back and the line ended, so
// that the shell's prompt is neither blue nor glued to the notice. Writes
// fixed bytes only, so a signal handler may call it.
void end_console_after_signal();

// After the run was continued from a stop at a key wait: the line the
// cursor was in (the waiting notice, in its colour), ended or not by
// end_console_after_signal, shown again from the start of the row, so that
// the notice is in view under the shell's lines. Writes kept bytes only,
// so a signal handler may call it; nothing on a log, or when the line was
// longer than the copy holds.
void show_console_line_again();

} // namespace posix

#endif
