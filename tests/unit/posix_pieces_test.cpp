// The pure pieces of the POSIX back end: the PATH walk at ':', Samba's
// attribute value and the console's bytes for a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/attributes.h"
#include "platform/posix/console.h"
#include "platform/posix/program.h"

namespace {

std::vector<std::string> walk(const char* path)
{
    std::vector<std::string> elements;
    const char* cursor = path;
    char element[8];
    bool fits = true;
    while (posix::next_path_element(cursor, element, sizeof element, fits))
        elements.push_back(fits ? element : "<skipped>");
    return elements;
}

TEST(next_path_element, splits_at_colons_as_posix_does)
{
    using list = std::vector<std::string>;
    EXPECT_EQ(walk("/bin:/usr"), (list{"/bin", "/usr"}));
    EXPECT_EQ(walk("/bin::/usr"), (list{"/bin", ".", "/usr"}));
    EXPECT_EQ(walk(":/bin:"), (list{".", "/bin", "."}));
    EXPECT_EQ(walk(""), (list{"."}));
    EXPECT_EQ(walk("/a/very/long/one:x"), (list{"<skipped>", "x"}));
    EXPECT_EQ(walk(nullptr), list{});
}

TEST(dos_attribute_value, reads_samba_text_and_blobs)
{
    auto parse = [](const std::vector<std::uint8_t>& value, std::uint32_t& word) {
        return posix::parse_dos_attribute(value.data(), value.size(), word);
    };
    std::uint32_t word = 0;
    EXPECT_TRUE(parse({'0', 'x', '2', '2'}, word));
    EXPECT_EQ(word, 0x22u);
    EXPECT_TRUE(parse({'0', 'x', '6', 0}, word));
    EXPECT_EQ(word, 0x6u);
    EXPECT_FALSE(parse({'z', 0}, word));
    EXPECT_FALSE(parse({}, word));
    // Version 1: "" and its NUL, padding to 2, version 1, level 1, padding
    // to 4, then attrib first.
    EXPECT_TRUE(parse({0, 0, 1, 0, 1, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, word));
    EXPECT_EQ(word, 0x02u);
    // Version 3 behind "0x20": flags first, then attrib.
    EXPECT_TRUE(parse({'0', 'x', '2', '0', 0, 0, 3, 0, 3, 0, 0, 0, 0x11, 0, 0, 0, 0x26, 0, 0, 0},
                      word));
    EXPECT_EQ(word, 0x26u);
    // Version 5 with an empty text: valid flags first, then attrib.
    EXPECT_TRUE(parse({0, 0, 5, 0, 5, 0, 0, 0, 0x01, 0, 0, 0, 0x04, 0, 0, 0}, word));
    EXPECT_EQ(word, 0x04u);
    // An unknown version falls back to the text.
    EXPECT_TRUE(parse({'0', 'x', '1', 0, 9, 0, 9, 0, 0, 0, 0, 0, 7, 0, 0, 0}, word));
    EXPECT_EQ(word, 0x1u);

    char value[posix::dos_attribute_room];
    EXPECT_EQ(posix::format_dos_attribute(0x2, value), 4u);
    EXPECT_EQ(std::string(value, 4), std::string("0x2\0", 4));
    EXPECT_EQ(posix::format_dos_attribute(0x26, value), 5u);
    EXPECT_STREQ(value, "0x26");
}

TEST(console, maps_pc_bytes_and_colours_to_the_terminal)
{
    using posix::console_kind;
    char out[posix::console_bytes_room];
    // A black background is the terminal's own: no SGR 40 band on a light theme.
    EXPECT_EQ(std::string(out, posix::select_graphic_rendition(0x09, out)), "\x1b[0;94m");
    EXPECT_EQ(std::string(out, posix::select_graphic_rendition(0x0F, out)), "\x1b[0;97m");
    EXPECT_EQ(std::string(out, posix::select_graphic_rendition(0x87, out)), "\x1b[0;5;37m");
    // The normal colour is the terminal's own default.
    EXPECT_EQ(std::string(out, posix::select_graphic_rendition(0x07, out)), "\x1b[0m");
    EXPECT_EQ(std::string(out, posix::select_graphic_rendition(0x70, out)), "\x1b[0;30;47m");
    EXPECT_EQ(std::string(out, posix::select_graphic_rendition(0x9C, out)), "\x1b[0;5;91;44m");

    const struct {
        std::uint8_t byte;
        console_kind kind;
        unsigned column; // before
        const char* bytes;
        unsigned column_after;
    } cases[] = {
        {'A', console_kind::coloured, 0, "A", 1},
        {'\n', console_kind::coloured, 5, "\033D", 5}, // down, same column
        {'\r', console_kind::terminal, 5, "\r", 0},
        {7, console_kind::terminal, 5, "\a", 5},
        {8, console_kind::terminal, 5, "\b", 4},
        {8, console_kind::terminal, 0, "\b", 0},
        {0x1B, console_kind::coloured, 0, "\xE2\x86\x90", 1}, // glyph, not an escape
        {'\t', console_kind::coloured, 0, "\xE2\x97\x8B", 1},
        {0xFF, console_kind::coloured, 0, "\xC2\xA0", 1},
        {0x82, console_kind::coloured, 0, "\xC3\xA9", 1},
        {'\n', console_kind::plain, 5, "\n", 0}, // a log: the line ends
        {'\r', console_kind::plain, 0, "", 0},   // after "\n": no bare CR in a log
        {'\r', console_kind::plain, 5, "\n", 0}, // mid-line: a new line, not a CR
        {0x1B, console_kind::plain, 0, "\x1b", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        unsigned column = c.column;
        EXPECT_EQ(std::string(out, posix::console_bytes(c.byte, c.kind, column, out)), c.bytes);
        EXPECT_EQ(column, c.column_after);
    }

    EXPECT_EQ(posix::console_kind_for(false, nullptr, "xterm"), console_kind::plain);
    EXPECT_EQ(posix::console_kind_for(true, nullptr, "dumb"), console_kind::plain);
    EXPECT_EQ(posix::console_kind_for(true, "1", "xterm"), console_kind::terminal);
    EXPECT_EQ(posix::console_kind_for(true, "", "xterm"), console_kind::coloured);
    EXPECT_EQ(posix::console_kind_for(true, nullptr, nullptr), console_kind::coloured);
}

} // namespace
