// The console on Windows: notices go to the console screen buffer (CONOUT$,
// never standard output, so redirection does not catch them), written as
// the PC screen takes bytes: LF one row down in the same column, CR to
// column 0, backspace one column left, bell; every other byte its code page
// 437 glyph in the current attribute. Without a console (redirected, a
// service, CI) notices go to standard error as a log of Windows text lines:
// a line feed or carriage return ends a line (CR LF), and so does the end
// of a found name after text, so a log holds one notice a line.
#include <cstring>

#include "console.h"
#include "platform/dosview/cp437.h"
#include "platform/dosview/format.h"
#include "platform/dosview/log_text.h"
#include "platform/platform.h"
#include "win32.h"

namespace windows {
namespace {

constexpr std::uint8_t normal_attribute = 0x07;
constexpr WORD background_bits = 0xF0;

struct console_state {
    bool opened;
    HANDLE screen;   // the console screen buffer, or nullptr without a console
    WORD own;        // the console's attributes as the run found them
    WORD attribute;  // the current attribute
    unsigned column; // the bytes of the log's current line (without a console)
};

console_state console;

console_state& screen()
{
    if (!console.opened) {
        console.opened = true;
        HANDLE output =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO information;
        if (output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &information)) {
            console.screen = output;
            // The attribute new text takes: the console's own, kept whole
            // (its bit 7 is a light background here, no blink).
            console.own = console.attribute = information.wAttributes;
        } else if (output != INVALID_HANDLE_VALUE) {
            CloseHandle(output);
        }
    }
    return console;
}

void write_plain(const char* text, std::size_t count)
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    while (count > 0) {
        DWORD put = 0;
        if (!WriteFile(error, text, static_cast<DWORD>(count), &put, nullptr) || put == 0)
            return; // standard error is gone; nothing to tell it with
        text += put;
        count -= put;
    }
}

// Glyphs collect here and are written in one call.
struct glyph_run {
    WCHAR text[256];
    DWORD used;
};

void flush(HANDLE output, glyph_run& run)
{
    DWORD put = 0;
    if (run.used > 0) WriteConsoleW(output, run.text, run.used, &put, nullptr);
    run.used = 0;
}

// One row down in the same column; at the bottom of the buffer the buffer
// scrolls up one row and the new row is spaces in the current attribute.
void line_feed(HANDLE output, WORD attribute)
{
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (!GetConsoleScreenBufferInfo(output, &information)) return;
    COORD cursor = information.dwCursorPosition;
    if (cursor.Y + 1 < information.dwSize.Y) {
        ++cursor.Y;
        SetConsoleCursorPosition(output, cursor);
        return;
    }
    SMALL_RECT whole = {0, 0, static_cast<SHORT>(information.dwSize.X - 1),
                        static_cast<SHORT>(information.dwSize.Y - 1)};
    CHAR_INFO fill;
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = attribute;
    COORD up = {0, -1};
    ScrollConsoleScreenBufferW(output, &whole, nullptr, up, &fill);
}

void move_to_column(HANDLE output, bool one_left)
{
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (!GetConsoleScreenBufferInfo(output, &information)) return;
    COORD cursor = information.dwCursorPosition;
    if (!one_left)
        cursor.X = 0;
    else if (cursor.X > 0)
        --cursor.X;
    SetConsoleCursorPosition(output, cursor);
}

void write_to_console(console_state& state, const char* text, std::size_t count)
{
    HANDLE output = state.screen;
    DWORD mode = 0;
    bool has_mode = GetConsoleMode(output, &mode) != 0;
    // Without processed output the console shows control bytes as glyphs
    // and adds no carriage return to a line feed; the moves are made here.
    DWORD glyph_mode =
        (mode & ~static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT)) | ENABLE_WRAP_AT_EOL_OUTPUT;
    if (has_mode) SetConsoleMode(output, glyph_mode);
    glyph_run run = {};
    for (std::size_t i = 0; i < count; ++i) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == 0x07 || byte == 0x08 || byte == 0x0A || byte == 0x0D) flush(output, run);
        switch (byte) {
        case 0x07: { // the bell rings only with processed output
            DWORD put = 0;
            if (has_mode) SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT);
            WriteConsoleW(output, L"\a", 1, &put, nullptr);
            if (has_mode) SetConsoleMode(output, glyph_mode);
            break;
        }
        case 0x08:
            move_to_column(output, true);
            break;
        case 0x0A:
            line_feed(output, state.attribute);
            break;
        case 0x0D:
            move_to_column(output, false);
            break;
        default:
            if (run.used == sizeof run.text / sizeof run.text[0]) flush(output, run);
            run.text[run.used++] = static_cast<WCHAR>(dosview::cp437_glyph[byte]);
        }
    }
    flush(output, run);
    if (has_mode) SetConsoleMode(output, mode);
}

void write_to_log(console_state& state, const char* text, std::size_t count)
{
    char buffer[512];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char out[dosview::log_bytes_room];
        std::size_t length =
            dosview::log_bytes(static_cast<std::uint8_t>(text[i]), state.column, "\r\n", out);
        if (used + length > sizeof buffer) {
            write_plain(buffer, used);
            used = 0;
        }
        for (std::size_t j = 0; j < length; ++j) buffer[used++] = out[j];
    }
    write_plain(buffer, used);
}

void write_text(const char* text, std::size_t count)
{
    console_state& state = screen();
    if (state.screen == nullptr)
        write_to_log(state, text, count);
    else
        write_to_console(state, text, count);
}

} // namespace

bool console_screen_present()
{
    return screen().screen != nullptr;
}

void end_console_line()
{
    console_state& state = screen();
    if (state.screen == nullptr) {
        if (state.column != 0) write_plain("\r\n", 2);
        state.column = 0;
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (GetConsoleScreenBufferInfo(state.screen, &information) &&
        information.dwCursorPosition.X != 0)
        write_to_console(state, "\n\r", 2);
}

WORD console_attribute(std::uint8_t pc_attribute, WORD own)
{
    if (pc_attribute == normal_attribute) return own;
    WORD background = (pc_attribute & 0x70) != 0 ? static_cast<WORD>(pc_attribute & background_bits)
                                                 : static_cast<WORD>(own & background_bits);
    return static_cast<WORD>((pc_attribute & 0x0F) | background);
}

} // namespace windows

using namespace windows;

void platform::set_attribute(std::uint8_t attribute)
{
    console_state& state = screen();
    if (state.screen == nullptr) return;
    // The PC attribute byte is the console's (blue 1, green 2, red 4,
    // intensity 8, the background in the high nibble), on the console's
    // own colours where the PC would have black or its normal grey.
    state.attribute = console_attribute(attribute, state.own);
    SetConsoleTextAttribute(state.screen, state.attribute);
}

void platform::formatted_write(const char* format, const char* argument)
{
    char buffer[512];
    std::size_t used = 0;
    dosview::expand_format(format, argument, [&](std::uint8_t byte) {
        if (used == sizeof buffer) {
            write_text(buffer, used);
            used = 0;
        }
        buffer[used++] = static_cast<char>(byte);
    });
    write_text(buffer, used);
}

// A console window holds the user's own output before the run, and the
// notices are what the user reads after it: nothing is erased, the line is
// ended (in a log too, which holds one notice a line).
void platform::clear_screen()
{
    end_console_line();
}
