// The description packer over real FILE_ID.DIZ files: one row per case, the
// file's bytes and the description text expected.
#include <gtest/gtest.h>

#include <string>

#include "extract/packer.h"
#include "test_files.h"

namespace {

std::string times(std::size_t count, char byte)
{
    return std::string(count, byte);
}

const std::string A40 = times(40, 'A');
std::string sp(std::size_t count)
{
    return times(count, ' ');
}

struct pack_case {
    const char* why;
    std::string input;
    std::string text;
    bool cut = false; // a line lost its end at 40 columns, and the packer says so
};

class packer : public in_temporary_directory {
protected:
    pack_outcome pack(const std::string& input, std::string& text)
    {
        write_file("FILE_ID.DIZ", input);
        text_reader reader;
        EXPECT_TRUE(open_for_reading("FILE_ID.DIZ", reader));
        description_text description;
        // Poison behind the text shows any write past its end.
        for (char& c : description.text) c = '\xCC';
        pack_outcome outcome = pack_description(reader, description);
        close_reader(reader);
        text.assign(description.text, description.length);
        EXPECT_EQ(description.text[description.length], '\0');
        return outcome;
    }
};

TEST_F(packer, folds_lines_into_forty_columns)
{
    std::string twelve_lines, twelve_text; // 504 bytes: the CR lands at 511, the LF at 512
    for (int i = 0; i < 12; ++i) {
        twelve_lines += A40 + "\r\n";
        twelve_text += A40;
    }
    const pack_case cases[] = {
        {"space becomes FF, line filled", "A B\r\n", "A\xFF" "B" + sp(37)},
        {"full line gets no filling", A40 + "\r\n", A40},
        {"41st byte and its line end dropped", A40 + "A\r\nB\r\n", A40 + "B" + sp(39), true},
        {"overlong last line cut", times(45, 'A'), A40, true},
        {"leading space: first line FF, later 20", "  X\r\n  Y\r\n",
         "\xFF\xFFX" + sp(37) + " \xFFY" + sp(37)},
        {"space after a dropped rest stays 20", A40 + "A\r\n B\r\n", A40 + " B" + sp(38), true},
        {"empty line in the middle", "AB\r\n\r\nCD\r\n", "AB" + sp(38) + sp(40) + "CD" + sp(38)},
        {"two line ends alone", "\r\n\r\n", sp(80)},
        {"one line end alone", "\r\n", sp(40)},
        {"overlong line then empty line", A40 + "A\r\n\r\nB\r\n", A40 + sp(40) + "B" + sp(39),
         true},
        {"byte after an empty line skips conversion", "A\r\n\r\n B\r\n",
         "A" + sp(39) + sp(40) + " B" + sp(38)},
        {"no final line end", "AB\r\nCD", "AB" + sp(38) + "CD"},
        {"empty file", "", ""},
        {"starts with Ctrl-Z", "\x1A" "AB", ""},
        {"LF alone ends a line", "AB\nCD\n", "AB" + sp(38) + "CD" + sp(38)},
        {"lone CR dropped", "A\rB\r\n", "AB" + sp(38)},
        {"Ctrl-Z after the last line", "AB\r\n\x1A", "AB" + sp(38)},
        {"Ctrl-Z ends the file mid-line", "AB\x1A" "CD\r\n", "AB"},
        {"tab is one column", "A\tB\r\n", "A\tB" + sp(37)},
        {"FF kept", "A\xFF" "B\r\n", "A\xFF" "B" + sp(37)},
        {"NUL is appended like any byte", std::string("A\0B\r\n", 5),
         std::string("A\0B", 3) + sp(37)},
        {"full line then leading space, no line end", A40 + "\r\n B", A40 + " B"},
        {"the usual 45-column line", "archives!!" + times(35, '-') + "\r\n", "archives!!" + times(30, '-'),
         true},
        {"a 41st column of a CR alone is no cut", A40 + "\r\r\n", A40},
        {"CR LF split across two reads", twelve_lines + "ABCDEFG\r\n", twelve_text + "ABCDEFG" + sp(33)},
    };
    for (const pack_case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string text;
        EXPECT_EQ(pack(c.input, text), c.cut ? pack_outcome::lines_cut : pack_outcome::complete);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(packer, stops_at_the_buffer_and_says_so)
{
    std::string text;
    // Fifty full lines and two bytes fill the 2002 bytes exactly.
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += A40 + "\r\n";
    EXPECT_EQ(pack(fifty + "BC", text), pack_outcome::complete);
    EXPECT_EQ(text.size(), 2002u);

    EXPECT_EQ(pack(fifty + "BCD\r\nmore\r\n", text), pack_outcome::truncated);
    EXPECT_EQ(text.size(), 2002u);
    EXPECT_EQ(text.substr(2000), "BC");

    std::string huge;
    for (int i = 0; i < 100000; ++i) huge += "\r\n";
    EXPECT_EQ(pack(huge, text), pack_outcome::truncated);
    EXPECT_EQ(text, sp(2002));
}

} // namespace
