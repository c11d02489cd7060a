// The test build's record of attribute calls: DOSBox answers 4301h with
// success and changes nothing, so the tests read CALLS.LOG instead: one line
// "4301 PATH WORD" per call, in the working directory.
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

} // namespace dos
