// The test build's records. DOSBox answers 4301h with success and changes
// nothing, so the tests read CALLS.LOG instead: one line "4301 PATH WORD"
// per call, in the working directory. And since redirected input ends every
// key wait at once and the screen is cleared after it, the screen as it
// stands at the first key wait is kept in WAITSCR.BIN (80 by 25 cells).
#include <cstddef>

#include "bios.h"

namespace dos {

void log_attribute_call(const char* path, std::uint16_t attributes)
{
    static const char log_name[] = "CALLS.LOG";
    char line[128];
    std::size_t used = 0;
    for (const char* p = "4301 "; *p != '\0'; ++p) line[used++] = *p;
    for (const char* p = path; *p != '\0' && used < 110; ++p) line[used++] = *p;
    line[used++] = ' ';
    const char* digits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) line[used++] = digits[(attributes >> shift) & 0xF];
    line[used++] = '\r';
    line[used++] = '\n';

    registers open = {0x3D01, 0, 0, near_offset(log_name), 0, 0};
    if (!int21(open)) {
        registers create = {0x3C00, 0, 0, near_offset(log_name), 0, 0};
        if (!int21(create)) return;
        open.ax = create.ax;
    }
    std::uint16_t file = open.ax;
    registers seek = {0x4202, file, 0, 0, 0, 0};
    int21(seek);
    registers write = {0x4000, file, static_cast<std::uint16_t>(used), near_offset(line), 0, 0};
    int21(write);
    registers close = {0x3E00, file, 0, 0, 0, 0};
    int21(close);
}

void keep_waiting_screen()
{
    static bool kept = false;
    if (kept) return;
    kept = true;
    static const char name[] = "WAITSCR.BIN";
    registers create = {0x3C00, 0, 0, near_offset(name), 0, 0};
    if (!int21(create)) return;
    std::uint8_t row[80 * 2]; // a row at a time, to keep the program small in memory
    for (std::uint16_t r = 0; r < 25; ++r) {
        for (std::uint16_t i = 0; i < sizeof row; ++i)
            row[i] = far_peek(0xB800, static_cast<std::uint16_t>(r * sizeof row + i));
        registers write = {0x4000, create.ax, sizeof row, near_offset(row), 0, 0};
        int21(write);
    }
    registers close = {0x3E00, create.ax, 0, 0, 0, 0};
    int21(close);
}

} // namespace dos
