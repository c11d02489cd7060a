// The project's own extractor program run inside vellumix.exe: when the
// program that the lookup finds for pkunzip.exe, arj.exe or lha.exe is one
// of the extractor programs installed with vellumix.exe (the same file, by
// volume serial and file id), its work runs in this process over the
// archive's open handle, and the FILE_ID.DIZ it would leave is kept in
// memory, where the back end's file calls read it. Any other program is
// started as a child.
#ifndef VELLUMIX_WINDOWS_IN_PROCESS_H
#define VELLUMIX_WINDOWS_IN_PROCESS_H

#include <cstdint>

#include "platform/platform.h"
#include "win32.h"

namespace windows::in_process {

// True when full_name, found for program_name, is the project's own
// extractor program; a yes is remembered for program_name for the run.
bool is_own_extractor(const char* program_name, const char* full_name);

// Does the program's work in this process with the words it would be given
// (program_name, option, archive_path, member). archive is the archive held
// open for it, or nullptr when there is none and it is opened by its path.
// Returns the program's exit status: 0 with the description kept, 1, 2, 3
// or 127, its one line (if any) on standard error as the program writes it.
std::int16_t run(const char* program_name, const char* option, const char* archive_path,
                 HANDLE archive, const char* member);

} // namespace windows::in_process

#endif
