// SCREEN.COM for the DOSBox tests: writes the text screen, character and
// attribute of every cell of the 80 by 25 colour screen, to C:\SCREEN.BIN.
#include <cstdint>

#include "bios.h"

namespace {
std::uint8_t cells[80 * 25 * 2];
}

extern "C" int dos_main()
{
    for (std::uint16_t i = 0; i < sizeof cells; ++i) cells[i] = dos::far_peek(0xB800, i);
    static const char name[] = "C:\\SCREEN.BIN";
    dos::registers create = {0x3C00, 0, 0, dos::near_offset(name), 0, 0};
    if (!dos::int21(create)) return 1;
    dos::registers write = {0x4000, create.ax, sizeof cells, dos::near_offset(cells), 0, 0};
    dos::int21(write);
    dos::registers close = {0x3E00, create.ax, 0, 0, 0, 0};
    dos::int21(close);
    return 0;
}
