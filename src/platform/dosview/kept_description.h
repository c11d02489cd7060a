// What the POSIX and Windows back ends share when they do the project's own
// extractor program's work in their own process: the FILE_ID.DIZ that such
// a run keeps in memory, which the back end's file calls then answer as the
// working directory's FILE_ID.DIZ, and the full names found to be the own
// extractor, remembered for the run per program name.
#ifndef VELLUMIX_DOSVIEW_KEPT_DESCRIPTION_H
#define VELLUMIX_DOSVIEW_KEPT_DESCRIPTION_H

#include <cstddef>
#include <cstdint>

#include "member_reader.h"
#include "platform/platform.h"

namespace dosview {

// Starts what the next extractor run leaves: in_process true for a run in
// this process (FILE_ID.DIZ is then the kept description or none, never a
// file on disk), false for a program started as a child or for the
// clearing before a found name (FILE_ID.DIZ is the file on disk again).
void begin_extraction(bool in_process);
// The buffer an in-process run decodes the member into.
member_buffer& kept_member();
// The in-process run left its member whole in kept_member().
void keep_description();

// True when FILE_ID.DIZ (path) is answered from memory: after a run in
// this process and before the next begin_extraction(false).
bool kept_answers_for(const char* path);
// The kept description's handle, or no_handle when the run kept none.
platform::handle open_kept_description();
bool is_kept_description(platform::handle file);
// Like read_file: the bytes moved, 0 at its end, -1 when none is kept.
std::int32_t read_kept_description(void* buffer, std::uint16_t count);
void close_kept_description();

// The full name found earlier for program_name to be the own extractor, or
// nullptr; remember_extractor records one (a name that does not fit is not
// remembered, and is looked up again next time).
const char* remembered_extractor(const char* program_name);
void remember_extractor(const char* program_name, const char* full_name);

} // namespace dosview

#endif
