// Why FILE_ID.DIZ could not be had, as the Windows back end tells it to the
// run (platform::description_failure_reason): set by the clearing and by
// the open of a description, in files.cpp and attributes.cpp.
#ifndef VELLUMIX_WINDOWS_REASONS_H
#define VELLUMIX_WINDOWS_REASONS_H

#include "win32.h"

namespace windows {

// The reason of the last clearing or open of a description; nullptr when
// the file simply was not there (or was only another user's).
extern const char* description_failure;

// A Win32 error in the few words of a notice ("too many open files").
const char* reason_of(DWORD error);

} // namespace windows

#endif
