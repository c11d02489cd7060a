// Extractor dispatch: which program pulls FILE_ID.DIZ out of which kind of
// archive, running it, and clearing a FILE_ID.DIZ left in the working
// directory so that no description is filed under the wrong archive.
#ifndef VELLUMIX_DISPATCH_H
#define VELLUMIX_DISPATCH_H

#include <cstddef>

#include "platform_limits.h" // the back end's path sizes, through the include path

constexpr const char* description_file_name = "FILE_ID.DIZ";

struct extractor_row {
    const char* file_type;
    const char* program_name;
    const char* option; // the word before the archive path
};

// The row for a lower-case file type, or nullptr when it names no archive kind.
const extractor_row* extractor_for(const char* file_type);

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

// Exit statuses of the extractor programs that the run takes for no failure:
// FILE_ID.DIZ extracted, or the archive read and holding none.
constexpr int extractor_extracted = 0;
constexpr int extractor_found_none = 1;

constexpr std::size_t extractor_count = 3;

enum class extraction {
    nothing_run, // the file type names no archive kind
    done,        // the extractor ended with 0 or 1
    not_found,   // no place has the program
    failed,      // it could not be started, or ended with another status
    refused,     // the platform would not start it in this working directory
};

struct extractor_outcome {
    extraction result;
    const extractor_row* row; // the row used; nullptr for nothing_run
    std::size_t row_index;    // its place in the table, below extractor_count
};

// Runs the extractor for file_type on archive_path and waits for it.
extractor_outcome run_extractor(const char* file_type, const char* archive_path);

#endif
