// Folding FILE_ID.DIZ into the one-line description text: every line takes
// exactly 40 columns, the file's own spaces become 0xFF, the filling 0x20.
// The description is read as DOS text, from a file over raw block reads or
// from bytes in memory: CR bytes are dropped and the first Ctrl-Z ends it.
#ifndef VELLUMIX_PACKER_H
#define VELLUMIX_PACKER_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

constexpr std::size_t line_width = 40;
constexpr std::size_t description_limit = 2002;
constexpr std::size_t read_block_size = 512;

struct description_text {
    char text[description_limit + 1];
    std::size_t length; // bytes before the terminating NUL that the packer stored
};

// A text-mode reader over one open file, reading in blocks, or over bytes
// that a reader of the system already holds in memory.
struct text_reader {
    platform::handle file;      // no_handle when the bytes are in memory
    const std::uint8_t* memory; // the bytes in memory, or nullptr
    std::size_t memory_left;
    std::uint8_t block[read_block_size];
    std::uint16_t filled;
    std::uint16_t position;
    bool ended;  // end of file, a failed read or a Ctrl-Z seen
    bool failed; // a read failed: what was read is not the whole file
};

enum class pack_outcome {
    complete,   // the whole file is in the text
    lines_cut,  // the whole file, but a line longer than 40 columns lost its end
    truncated,  // the text reached 2002 bytes; the rest of the file was dropped
    unreadable, // a read failed part-way: the text is not this file's description
};

// Opens name in the working directory for reading as DOS text. Returns false
// when there is no such regular file of the run's own user, or it cannot be
// opened.
bool open_for_reading(const char* name, text_reader& reader);
// Reads length bytes in memory as the text; they stay where they are.
void open_in_memory(const std::uint8_t* bytes, std::size_t length, text_reader& reader);
void close_reader(text_reader& reader);

// Reads the opened text to its end and builds the description text.
pack_outcome pack_description(text_reader& reader, description_text& description);

#endif
