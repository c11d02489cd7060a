// Extractor dispatch: which way FILE_ID.DIZ comes out of each kind of
// archive (the system's own reader, or the extractor program run and the
// file it leaves read back), and clearing a FILE_ID.DIZ left in the working
// directory so that no description is filed under the wrong archive.
#ifndef VELLUMIX_DISPATCH_H
#define VELLUMIX_DISPATCH_H

#include <cstddef>
#include <cstdint>

#include "extract/formats.h"
#include "platform_limits.h" // the back end's path sizes, through the include path

constexpr const char* description_file_name = "FILE_ID.DIZ";

// The row for a lower-case file type, or nullptr when it names no archive kind.
const format_row* extractor_for(const char* file_type);

// An archive path that begins with '-' is handed over as ".\" and the path,
// so that the extractor never reads it as an option. Holds 2 + the
// platform's path limit characters.
struct archive_argument {
    char text[2 + platform::path_limit + 1];
};
void make_archive_argument(const char* archive_path, archive_argument& argument);

// Removes FILE_ID.DIZ from the working directory, in every spelling and of
// whatever kind, without reading it. Returns true when none is left; false
// when one stays (a folder of that name, a file this run cannot remove):
// what is then found there is nobody's description.
bool clear_leftover_description();

// Clears FILE_ID.DIZ again only when a program was started since the last
// clearing (nothing else leaves one by name). Returns what the clearing
// returned, or true when none was needed.
bool clear_if_left();

// Exit statuses of the extractor programs that the run takes for no failure:
// FILE_ID.DIZ extracted, or the archive read and holding none.
constexpr int extractor_extracted = 0;
constexpr int extractor_found_none = 1;

constexpr std::size_t extractor_count = format_count;

enum class extraction {
    nothing_run = 0, // the file type names no archive kind
    in_memory,   // the system's reader gave the description: bytes, length
    left_file,   // the program ended with 0 or 1
    absent,      // the system's reader found no FILE_ID.DIZ in the archive
    damaged,     // the system's reader found the archive damaged: reason
    not_found,   // no place has the program, and the system reads no archive itself
    failed,      // the program could not be started or ended with another
                 // status, or the system's reader could not read it: reason
    refused,     // the platform would not start it in this working directory
};

struct extractor_outcome {
    extraction result;
    const format_row* row;     // the row used; nullptr for nothing_run
    std::size_t row_index;     // its place in the table, below extractor_count
    const std::uint8_t* bytes; // in_memory: the description
    std::size_t length;
    const char* reason;        // damaged, failed: the line to show, or nullptr
    bool by_program;           // a program was run: what it left is read by name
    bool cleared;              // by_program: no earlier FILE_ID.DIZ stayed behind
};

// Tells the system that the archive at archive_path, of file_type, comes
// soon, when the system reads that kind itself and may begin now.
void announce_archive(const char* file_type, const char* archive_path);

// Gets the description of the archive at archive_path, of file_type, into got.
void run_extractor(const char* file_type, const char* archive_path, extractor_outcome& got);

#endif
