// The console on POSIX is standard error: colours and cursor control when it
// is a terminal, plain text with one notice a line when it is a log or a
// pipe. Standard output stays the extractors'.
#include "console.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/dosview/cp437.h"
#include "platform/dosview/format.h"
#include "platform/dosview/log_text.h"
#include "platform/platform.h"
#include "syscalls.h"

namespace posix {
namespace {

// PC colour numbers (blue 1, green 2, red 4) against ANSI's (red 1, green 2, blue 4).
constexpr std::uint8_t ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t normal_attribute = 0x07;

constexpr std::size_t line_copy_room = 1024;

struct console_state {
    bool opened;
    console_kind kind;
    unsigned column; // where the cursor stands, as far as the run's own writes tell
    // The bytes of the line the cursor is in, colours included, to show it
    // again after a stop (the shell's own lines then stand below it).
    char line[line_copy_room];
    std::size_t line_used;
    bool line_cut;           // a byte of the line did not fit in line
    bool ended_by_signal;    // end_console_after_signal ended the line
    unsigned stopped_column; // where the line's cursor stood then
};

console_state console;

console_state& screen()
{
    if (!console.opened) {
        console.opened = true;
        console.kind = console_kind_for(isatty(STDERR_FILENO) != 0, std::getenv("NO_COLOR"),
                                        std::getenv("TERM"));
    }
    return console;
}

void keep_in_line(const char* text, std::size_t count)
{
    if (console.line_used + count > line_copy_room) {
        console.line_cut = true;
        return;
    }
    std::memcpy(console.line + console.line_used, text, count);
    console.line_used += count;
}

void start_line()
{
    console.line_used = 0;
    console.line_cut = false;
}

void write_all(const char* text, std::size_t count)
{
    constexpr int file = STDERR_FILENO;
    while (count > 0) {
        ssize_t put = syscalls().write(file, text, count);
        if (put <= 0) return; // the screen is gone; nothing to tell it with
        text += put;
        count -= static_cast<std::size_t>(put);
    }
}

std::size_t put_number(char* out, unsigned value)
{
    char digits[4];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

std::size_t utf8(std::uint16_t code, char* out)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

} // namespace

console_kind console_kind_for(bool is_terminal, const char* no_color, const char* term)
{
    if (!is_terminal || (term != nullptr && std::strcmp(term, "dumb") == 0))
        return console_kind::plain;
    if (no_color != nullptr && no_color[0] != '\0') return console_kind::terminal;
    return console_kind::coloured;
}

std::size_t select_graphic_rendition(std::uint8_t attribute, char (&out)[console_bytes_room])
{
    std::size_t used = 0;
    out[used++] = '\x1b';
    out[used++] = '[';
    out[used++] = '0';
    if (attribute == normal_attribute) {
        out[used++] = 'm';
        return used;
    }
    out[used++] = ';';
    if (attribute & 0x80) {
        out[used++] = '5';
        out[used++] = ';';
    }
    unsigned foreground = ansi_colour[attribute & 7] + ((attribute & 8) ? 90u : 30u);
    used += put_number(out + used, foreground);
    // The PC's black background is the terminal's own, so that a notice on
    // a light terminal is no black band; any other background is set.
    unsigned background = (attribute >> 4) & 7;
    if (background != 0) {
        out[used++] = ';';
        used += put_number(out + used, ansi_colour[background] + 40u);
    }
    out[used++] = 'm';
    return used;
}

std::size_t console_bytes(std::uint8_t byte, console_kind kind, unsigned& column,
                          char (&out)[console_bytes_room])
{
    if (kind == console_kind::plain) {
        char log[dosview::log_bytes_room];
        std::size_t length = dosview::log_bytes(byte, column, "\n", log);
        std::memcpy(out, log, length);
        return length;
    }
    switch (byte) {
    case 0x07: // bell
        out[0] = static_cast<char>(byte);
        return 1;
    case 0x08: // one column left, nothing erased, never past column 0
        if (column > 0) --column;
        out[0] = static_cast<char>(byte);
        return 1;
    case 0x0D: // to column 0
        column = 0;
        out[0] = static_cast<char>(byte);
        return 1;
    case 0x0A: // one row down in the same column, scrolling at the bottom: index
        out[0] = '\x1b';
        out[1] = 'D';
        return 2;
    default:
        // Every other byte is its glyph, control bytes included, so that no
        // byte of a notice can reach the terminal as a control of its own.
        ++column;
        return utf8(dosview::cp437_glyph[byte], out);
    }
}

namespace {

// The line end itself; the copy of the line stays (a stop shows it again).
void write_line_end()
{
    if (!console.opened || console.column == 0) return;
    char line_feed[console_bytes_room];
    char carriage_return[console_bytes_room];
    std::size_t feed = console_bytes(0x0A, console.kind, console.column, line_feed);
    std::size_t back = console_bytes(0x0D, console.kind, console.column, carriage_return);
    write_all(line_feed, feed);
    write_all(carriage_return, back);
}

} // namespace

void end_console_line()
{
    if (!console.opened || console.column == 0) return;
    write_line_end();
    start_line();
}

void end_console_after_signal()
{
    if (!console.opened || console.kind == console_kind::plain) return; // a log has no prompt
    if (console.kind == console_kind::coloured) {
        char out[console_bytes_room];
        write_all(out, select_graphic_rendition(normal_attribute, out));
    }
    console.stopped_column = console.column;
    console.ended_by_signal = true;
    write_line_end();
}

void show_console_line_again()
{
    if (!console.opened || console.kind == console_kind::plain || console.line_cut) return;
    if (console.line_used == 0) return;
    // From the start of the row the cursor is in: on the shell's fresh line
    // after fg, or over the same bytes when nothing moved it.
    write_all("\r", 1);
    write_all(console.line, console.line_used);
    if (console.ended_by_signal) console.column = console.stopped_column;
    console.ended_by_signal = false;
}

} // namespace posix

using namespace posix;

void platform::set_attribute(std::uint8_t attribute)
{
    if (screen().kind != console_kind::coloured) return;
    char out[console_bytes_room];
    std::size_t length = select_graphic_rendition(attribute, out);
    keep_in_line(out, length);
    write_all(out, length);
}

void platform::formatted_write(const char* format, const char* argument)
{
    console_state& state = screen();
    char buffer[512];
    std::size_t used = 0;
    auto put = [&](std::uint8_t byte) {
        char out[console_bytes_room];
        std::size_t count = console_bytes(byte, state.kind, state.column, out);
        if (byte == 0x0A || byte == 0x0D)
            start_line(); // a new row, or its start: what was before is no longer this line
        else
            keep_in_line(out, count);
        if (used + count > sizeof buffer) {
            write_all(buffer, used);
            used = 0;
        }
        std::memcpy(buffer + used, out, count);
        used += count;
    };
    dosview::expand_format(format, argument, put);
    write_all(buffer, used);
}

// A terminal holds the user's own output before the run, and the notices
// are what the user reads after it: nothing is erased, the line is ended
// (in a log too, which holds one notice a line).
void platform::clear_screen()
{
    screen();
    end_console_line();
}
