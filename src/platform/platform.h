// The whole contract between the vellumix core and the system it runs on.
// The core (run, extract, desclist) calls only what is declared here; each
// back end (posix/, dos/) implements all of it, and the build picks one.
#ifndef VELLUMIX_PLATFORM_H
#define VELLUMIX_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace platform {

// DOS file attribute bits, as the attribute byte of a directory entry holds them.
constexpr std::uint8_t attribute_read_only = 0x01;
constexpr std::uint8_t attribute_hidden = 0x02;
constexpr std::uint8_t attribute_system = 0x04;
constexpr std::uint8_t attribute_volume = 0x08;
constexpr std::uint8_t attribute_directory = 0x10;
constexpr std::uint8_t attribute_archive = 0x20;

// The 43-byte record that find first fills and find next goes on from:
// bytes 0 to 20 belong to the back end's search state, then attribute (21),
// time (22-23), date (24-25), size (26-29) and the NUL-terminated found name
// in bytes 30 to 42.
constexpr std::size_t find_record_size = 43;
constexpr std::size_t find_state_size = 21;
constexpr std::size_t find_attribute_offset = 21;
constexpr std::size_t find_time_offset = 22;
constexpr std::size_t find_date_offset = 24;
constexpr std::size_t find_size_offset = 26;
constexpr std::size_t find_name_offset = 30;
constexpr std::size_t found_name_limit = 12; // 8, a dot, 3

struct find_record {
    std::uint8_t bytes[find_record_size];
};
static_assert(sizeof(find_record) == 43, "the find record is DOS's 43 bytes");

inline const char* found_name(const find_record& record)
{
    return reinterpret_cast<const char*>(record.bytes + find_name_offset);
}

// Directory search. find_first returns true and fills the record with the
// first match of specification (a path whose last component may hold * and
// ?), or false when nothing matches or the drive or directory does not
// exist. find_next returns true with the next match, false when no more
// files match. Matches come in directory order.
bool find_first(const char* specification, std::uint16_t attributes, find_record& record);
bool find_next(find_record& record);

// Files. A handle is what DOS calls a file handle; no_handle marks failure.
using handle = std::int32_t;
constexpr handle no_handle = -1;

enum class probe { exists, missing, failed };

// Existence test: exists (with the attribute byte), missing when the file or
// its directory is not there, failed for anything else.
probe get_file_attributes(const char* path, std::uint8_t& attributes);

// Replaces the whole attribute byte of path. Returns false when the file
// system cannot keep the attributes or the file cannot be reached.
bool set_file_attributes(const char* path, std::uint16_t attributes);

// Returns false when nothing was deleted.
bool delete_file(const char* path);

// Opens an existing regular file for reading, or for reading and writing.
// Returns no_handle when there is no such file, it is no regular file, or it
// cannot be opened so (a read-only file is never opened for writing).
handle open_for_reading_raw(const char* path);
handle open_for_update(const char* path);

// Creates a new, empty normal file (attribute 0) and opens it for reading
// and writing. Returns no_handle when it exists already or cannot be made.
handle create_file(const char* path);

// Returns the byte count moved (0 at the end of a file), or -1 on failure.
std::int32_t read_file(handle file, void* buffer, std::uint16_t count);
std::int32_t write_file(handle file, const void* buffer, std::uint16_t count);

// Moves to the end of the file and reports that position; false on failure.
bool seek_to_end(handle file, std::uint32_t& position);
// Cuts the file back to length bytes; false on failure.
bool truncate_file(handle file, std::uint32_t length);
// Returns false when the close failed (data may not have reached the disk).
bool close_file(handle file);

// Programs. find_program looks the exact program name up in the working
// directory and then along PATH and returns the full name of the first
// place that has it, in a buffer that stays valid until the next call, or
// nullptr when no place has it.
const char* find_program(const char* program_name);

// Runs the program found as full_name with the argument words program_name,
// option, archive_path and member, on the run's console, environment and
// working directory, and waits for it to end. archive_path is a path in the
// run's own (DOS) terms; the back end hands it to the program as the program
// can open it. Returns false when the program could not be started.
bool execute_program(const char* full_name, const char* program_name, const char* option,
                     const char* archive_path, const char* member);

// The console: the screen and the keyboard.
void set_attribute(std::uint8_t attribute);
// printf-like: "%s" takes the argument, "%%" is a percent sign.
void formatted_write(const char* format, const char* argument = nullptr);
void clear_screen();
bool key_waiting();
std::uint8_t read_key();

} // namespace platform

#endif
