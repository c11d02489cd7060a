// The console on Windows as the entry and the tests see it beyond the
// platform contract: whether notices reach a console at all, ending its
// line before the summary, and how a PC attribute becomes a console one.
#ifndef VELLUMIX_WINDOWS_CONSOLE_H
#define VELLUMIX_WINDOWS_CONSOLE_H

#include <cstdint>

#include "win32.h"

namespace windows {

// True when notices go to a console screen buffer, where someone sees
// them; false when they go to standard error as a log.
bool console_screen_present();

// Ends the line the console's cursor (or the log's last notice) is in, so
// that what follows starts a line of its own.
void end_console_line();

// The console attribute for a PC attribute byte, given the console's own
// attributes as the run found them: the normal colour 07h is the console's
// own, and a black background is the console's own background, so a run
// on a light or coloured console keeps its colours.
WORD console_attribute(std::uint8_t pc_attribute, WORD own);

} // namespace windows

#endif
