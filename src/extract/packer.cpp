// The description packer and the text-mode reader under it.
#include "packer.h"

namespace {

constexpr std::uint8_t space = 0x20;
constexpr std::uint8_t space_mark = 0xFF;
constexpr std::uint8_t line_end = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t end_of_file_mark = 0x1A;

// Appends one byte unless the buffer is full; returns false when it is.
bool put(description_text& description, std::uint8_t byte)
{
    if (description.length >= description_limit) return false;
    description.text[description.length++] = static_cast<char>(byte);
    return true;
}

bool fill_line(description_text& description, std::size_t column)
{
    for (; column < line_width; ++column)
        if (!put(description, space)) return false;
    return true;
}

} // namespace

bool open_for_reading(const char* name, text_reader& reader)
{
    reader.file = platform::open_own_file(name);
    reader.memory = nullptr;
    reader.memory_left = 0;
    reader.filled = reader.position = 0;
    reader.ended = reader.failed = false;
    return reader.file != platform::no_handle;
}

void open_in_memory(const std::uint8_t* bytes, std::size_t length, text_reader& reader)
{
    reader.file = platform::no_handle;
    reader.memory = bytes;
    reader.memory_left = length;
    reader.filled = reader.position = 0;
    reader.ended = reader.failed = false;
}

namespace {

// Reads the next byte of text: true with the byte, false at the end of the
// file or when a read failed (failed then says so).
bool read_text_byte(text_reader& reader, std::uint8_t& byte)
{
    for (;;) {
        if (reader.ended) return false;
        if (reader.memory != nullptr) {
            if (reader.memory_left == 0) {
                reader.ended = true;
                return false;
            }
            --reader.memory_left;
            byte = *reader.memory++;
        } else {
            if (reader.position == reader.filled) {
                std::int32_t got = platform::read_file(reader.file, reader.block, read_block_size);
                if (got <= 0) {
                    reader.ended = true;
                    reader.failed = got < 0; // a cut file is no description
                    return false;
                }
                reader.filled = static_cast<std::uint16_t>(got);
                reader.position = 0;
            }
            byte = reader.block[reader.position++];
        }
        if (byte == carriage_return) continue;
        if (byte == end_of_file_mark) {
            reader.ended = true;
            return false;
        }
        return true;
    }
}

} // namespace

void close_reader(text_reader& reader)
{
    if (reader.file != platform::no_handle) platform::close_file(reader.file);
    reader.file = platform::no_handle;
}

pack_outcome pack_description(text_reader& reader, description_text& description)
{
    description.length = 0;
    std::size_t column = 0;
    bool after_line_end = false;
    bool room = true;
    bool cut = false; // a line lost its end past column 40
    std::uint8_t byte = 0;

    while (room && read_text_byte(reader, byte)) {
        if (after_line_end) {
            // The first byte of a line after the first keeps a space as 0x20.
            after_line_end = false;
            if (byte == line_end) {
                room = fill_line(description, 0);
                column = 0;
                after_line_end = true;
            } else {
                room = put(description, byte);
                column = 1;
            }
            continue;
        }
        if (byte == space) byte = space_mark;
        if (byte == line_end) {
            room = fill_line(description, column);
            column = 0;
            after_line_end = true;
            continue;
        }
        if (column == line_width) {
            // Overlong line: drop the rest of it, its line end included.
            cut = true;
            bool more = true;
            while ((more = read_text_byte(reader, byte)) && byte != line_end) {
            }
            if (!more) break;
            column = 0;
            after_line_end = true;
            continue;
        }
        room = put(description, byte);
        ++column;
    }
    description.text[description.length] = '\0';
    if (reader.failed) return pack_outcome::unreadable;
    if (!room) return pack_outcome::truncated;
    if (cut) return pack_outcome::lines_cut;
    return pack_outcome::complete;
}
