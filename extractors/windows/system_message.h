// A Win32 error as the system words it, in one line: what the extractor
// program tells after "cannot open" and "cannot start 7-Zip", in its own
// process or in vellumix.exe's.
#ifndef VELLUMIX_EXTRACTORS_SYSTEM_MESSAGE_H
#define VELLUMIX_EXTRACTORS_SYSTEM_MESSAGE_H

#include <windows.h>

// The system's message for error without its line end and final full stop,
// or "error N" where the system has none; valid until the next call.
const char* system_message(DWORD error);

#endif
