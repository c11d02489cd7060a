// Fuzzes the description packer: for any FILE_ID.DIZ the text stays within
// its 2,002 bytes, holds no CR or LF, and every line that ended with a line
// end takes exactly 40 bytes; a line cut at 40 columns is said.
#include <cstdint>
#include <cstdlib>

#include "extract/packer.h"
#include "memory_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1024 * 1024) return -1;
    set_memory_file(data, size);
    text_reader reader;
    open_for_reading("FILE_ID.DIZ", reader);
    static description_text description;
    pack_outcome outcome = pack_description(reader, description);
    if (description.length > description_limit) std::abort();
    if (description.text[description.length] != '\0') std::abort();
    for (std::size_t i = 0; i < description.length; ++i)
        if (description.text[i] == '\r' || description.text[i] == '\n') std::abort();

    // The lines of the file as the packer sees them: CR dropped, Ctrl-Z ends.
    std::size_t line_ends = 0;
    std::size_t last_line = 0;
    bool any_over = false; // a line longer than 40 columns
    for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i) {
        if (data[i] == '\r') continue;
        if (data[i] == '\n') {
            ++line_ends;
            last_line = 0;
        } else {
            ++last_line;
            if (last_line > line_width) any_over = true;
        }
    }
    if (outcome == pack_outcome::complete || outcome == pack_outcome::lines_cut) {
        // A cut is said exactly when a line was longer than 40 columns.
        if ((outcome == pack_outcome::lines_cut) != any_over) std::abort();
        std::size_t last = last_line < line_width ? last_line : line_width;
        if (description.length != line_ends * line_width + last) std::abort();
    } else if (description.length != description_limit) {
        std::abort();
    }
    return 0;
}
