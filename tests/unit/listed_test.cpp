// Found names against a real description list: which ones it holds as the
// first word of an entry, compared as DOS compares names, one row a case;
// and the walk that passes over them in batches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/listed.h"
#include "test_files.h"

namespace {

struct listed_case {
    const char* why;
    std::string list;
    const char* name;
    bool listed;
};

class listed_names : public in_temporary_directory {
protected:
    static listed_batch batch; // too large for the stack

    // Marks name against list; the mark, or false when the list could not be read.
    bool listed(const std::string& list, const std::vector<std::string>& names, std::size_t which)
    {
        write_file("DESCRIPT.ION", list);
        platform::handle file = platform::open_for_reading_raw("DESCRIPT.ION");
        EXPECT_NE(file, platform::no_handle);
        start_batch(batch);
        for (const std::string& name : names) add_to_batch(batch, name.c_str());
        bool read = mark_listed(batch, file);
        platform::close_file(file);
        EXPECT_TRUE(read);
        return read && batch.listed[which];
    }
};

listed_batch listed_names::batch;

TEST_F(listed_names, a_name_is_listed_as_the_first_word_of_an_entry)
{
    const std::string wide(40, ' ');
    const listed_case cases[] = {
        {"the entry vellumix writes",
         "FOO.ZIP A\xFF"
         "B" +
             wide + "\r\n",
         "FOO.ZIP", true},
        {"in any case", "foo.zip desc\r\n", "FOO.ZIP", true},
        {"the found name in lower case", "FOO.ZIP desc\r\n", "foo.zip", true},
        {"a later line", "A.ZIP a\r\nB.ZIP b\r\nFOO.ZIP c\r\n", "FOO.ZIP", true},
        {"LF alone ends a line", "A.ZIP a\nFOO.ZIP c\n", "FOO.ZIP", true},
        {"the last line without a line end", "A.ZIP a\r\nFOO.ZIP", "FOO.ZIP", true},
        {"a name with no description", "FOO.ZIP\r\n", "FOO.ZIP", true},
        {"a tab after the name", "FOO.ZIP\tdesc\r\n", "FOO.ZIP", true},
        {"blanks before the name", "  FOO.ZIP desc\r\n", "FOO.ZIP", true},
        {"a name in double quotes", "\"FOO.ZIP\" desc\r\n", "FOO.ZIP", true},
        {"CR inside a line dropped, as DOS text reads", "FOO\r.ZIP desc\r\n", "FOO.ZIP", true},
        {"only in a description", "A.ZIP see FOO.ZIP\r\n", "FOO.ZIP", false},
        {"a longer name that begins with it", "FOO.ZIPX desc\r\n", "FOO.ZIP", false},
        {"a shorter name", "FOO.ZI desc\r\n", "FOO.ZIP", false},
        {"a word longer than any DOS name", "FOOBARBAZQUX.ZIP\r\n", "FOOBARBA.ZIP", false},
        {"a NUL inside the word makes it no name", std::string("FOO.ZIP\0X d\r\n", 13), "FOO.ZIP",
         false},
        {"an unclosed quote names nothing", "\"FOO.ZIP desc\r\n", "FOO.ZIP", false},
        {"after the first Ctrl-Z, as DOS text ends",
         "A.ZIP a\r\n\x1A"
         "FOO.ZIP c\r\n",
         "FOO.ZIP", false},
        {"a NUL word begins the line: the rest of it is no first word",
         std::string("\0\0\0 FOO.ZIP d\r\n", 15), "FOO.ZIP", false},
        {"a hole in the list is a word that ends at its line",
         std::string(100, '\0') + "\r\nFOO.ZIP d\r\n", "FOO.ZIP", true},
        {"a word too long ends at a blank, not at the next name", "FOOBARBAZQUX.ZIP FOO.ZIP\r\n",
         "FOO.ZIP", false},
        {"a quoted word too long ends at its quote", "\"FOOBARBAZQUX.ZIP\" FOO.ZIP\r\n", "FOO.ZIP",
         false},
        {"a Ctrl-Z inside a word that names nothing ends the list",
         "FOOBARBAZQUX\x1A\r\nFOO.ZIP d\r\n", "FOO.ZIP", false},
        {"an empty list", "", "FOO.ZIP", false},
        {"only letters A to Z compare in any case", "\x84.ZIP d\r\n", "\x8E.ZIP", false},
    };
    for (const listed_case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(listed(c.list, {"OTHER.ARJ", c.name}, 1), c.listed);
        EXPECT_FALSE(batch.listed[0]); // never the name beside it
    }
}

TEST_F(listed_names, a_first_word_across_two_reads_is_read_whole)
{
    // The name begins in the first block of the list and ends in the next.
    std::string list = std::string(listed_block_size - 4, 'x') + "\r\nFOO.ZIP desc\r\n";
    EXPECT_TRUE(listed(list, {"FOO.ZIP"}, 0));
}

TEST_F(listed_names, the_list_is_read_no_further_than_the_length_given)
{
    const std::string list = "A.ZIP a\r\nFOO.ZIP b\r\n";
    write_file("DESCRIPT.ION", list);
    platform::handle file = platform::open_for_reading_raw("DESCRIPT.ION");
    const struct {
        std::uint64_t length;
        bool listed;
    } cases[] = {{9, false}, {16, true}, {list.size(), true}, {to_its_end, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        start_batch(batch);
        add_to_batch(batch, "FOO.ZIP");
        ASSERT_TRUE(mark_listed(batch, file, c.length));
        EXPECT_EQ(batch.listed[0], c.listed);
    }
    platform::close_file(file);
}

TEST_F(listed_names, every_spelling_in_a_batch_is_marked_and_later_ones_after_an_entry)
{
    EXPECT_TRUE(listed("foo.zip d\r\n", {"FOO.ZIP", "Foo.Zip", "BAR.ZIP"}, 1));
    EXPECT_TRUE(batch.listed[0]);
    EXPECT_FALSE(batch.listed[2]);
    // BAR.ZIP gets its entry: a later spelling of it is listed from then on.
    start_batch(batch);
    for (const char* name : {"BAR.ZIP", "A.ZIP", "bar.zip"}) add_to_batch(batch, name);
    mark_later_spellings(batch, 0);
    EXPECT_FALSE(batch.listed[1]);
    EXPECT_TRUE(batch.listed[2]);
}

TEST_F(listed_names, a_full_batch_holds_every_name)
{
    std::string list;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < listed_batch_names; ++i) {
        std::string name = "N" + std::to_string(i) + ".ZIP";
        names.push_back(name);
        if (i % 3 == 0) list += name + " d\r\n";
    }
    write_file("DESCRIPT.ION", list);
    platform::handle file = platform::open_for_reading_raw("DESCRIPT.ION");
    start_batch(batch);
    for (const std::string& name : names) add_to_batch(batch, name.c_str());
    EXPECT_TRUE(batch_full(batch));
    ASSERT_TRUE(mark_listed(batch, file));
    platform::close_file(file);
    for (std::size_t i = 0; i < listed_batch_names; ++i)
        ASSERT_EQ(batch.listed[i], i % 3 == 0) << names[i];
}

} // namespace
