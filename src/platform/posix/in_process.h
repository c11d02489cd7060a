// The project's own extractor program run inside vellumix: when the program
// that the lookup finds for pkunzip.exe, arj.exe or lha.exe is the
// vellumix-extract installed beside the running vellumix (the same file,
// by device and inode), its work runs in this process over the archive's
// open descriptor, and the FILE_ID.DIZ it would leave is kept in memory,
// where the back end's file calls read it. Any other program is started.
#ifndef VELLUMIX_POSIX_IN_PROCESS_H
#define VELLUMIX_POSIX_IN_PROCESS_H

#include <cstdint>

#include "platform/platform.h"
#include "target_directory.h"

namespace posix::in_process {

// True when full_name, found for program_name, is the project's own
// extractor program; a yes is remembered for program_name for the run.
bool is_own_extractor(const char *program_name, const char *full_name);

// Does the program's work in this process with the words it would be given
// (program_name, option, the archive, member). archive is the archive as
// the run's path located it (nullptr when it could not be), shown_name the
// name the program would be
// handed (and tells in its one line on standard error). Returns the
// program's exit status: 0 with the description kept, 1, 2, 3 or 127.
std::int16_t run(const char *program_name, const char *option, const located_path *archive,
                 const char *shown_name, const char *member);

} // namespace posix::in_process

#endif
