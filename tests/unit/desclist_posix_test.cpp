// The description list over the POSIX back end: what it refuses to open,
// case variants of its name, and what a failed write leaves.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "desclist/desclist.h"
#include "description_text.h"
#include "platform/posix/syscalls.h"
#include "test_files.h"

namespace {

class description_list_on_posix : public in_temporary_directory {
protected:
    void TearDown() override
    {
        posix::syscalls() = posix::real_syscalls();
        in_temporary_directory::TearDown();
    }
    description_list list;
};

TEST_F(description_list_on_posix, refuses_what_it_cannot_write)
{
    write_file("DESCRIPT.ION", "kept");
    ASSERT_EQ(chmod("DESCRIPT.ION", 0444), 0);
    EXPECT_FALSE(open_description_list("DESCRIPT.ION", list)); // read-only, even for root
    ASSERT_EQ(unlink("DESCRIPT.ION"), 0);
    ASSERT_EQ(mkdir("DESCRIPT.ION", 0755), 0);
    EXPECT_FALSE(open_description_list("DESCRIPT.ION", list));
    ASSERT_EQ(rmdir("DESCRIPT.ION"), 0);
    write_file("elsewhere", "x");
    ASSERT_EQ(symlink("elsewhere", "DESCRIPT.ION"), 0);
    EXPECT_FALSE(open_description_list("DESCRIPT.ION", list));
    EXPECT_FALSE(open_description_list("NOWHERE\\DESCRIPT.ION", list));
}

TEST_F(description_list_on_posix, uses_an_existing_case_variant)
{
    write_file("descript.ion", "old\r\n");
    ASSERT_TRUE(open_description_list("DESCRIPT.ION", list));
    EXPECT_TRUE(append_entry(list, "A.ZIP", text_of("")));
    EXPECT_TRUE(close_description_list(list));
    EXPECT_EQ(read_file("descript.ion"), "old\r\nA.ZIP \r\n");
    EXPECT_NE(access("DESCRIPT.ION", F_OK), 0);
}

// The entry's write comes out short or fails, once, as on a full disk;
// what the list then writes to put itself back goes through.
int writes_to_spoil = 0;

ssize_t short_write(int file, const void* buffer, size_t count)
{
    if (writes_to_spoil-- > 0) count /= 2;
    return posix::real_syscalls().write(file, buffer, count);
}

ssize_t failed_write(int file, const void* buffer, size_t count)
{
    if (writes_to_spoil-- > 0) {
        errno = ENOSPC;
        return -1;
    }
    return posix::real_syscalls().write(file, buffer, count);
}

TEST_F(description_list_on_posix, failed_write_takes_the_entry_back)
{
    const struct {
        const char* why;
        std::string before; // the list before, and after the failed entry
    } cases[] = {
        {"whole entries", "OLD.ZIP whole\r\n"},
        {"an end-of-file mark, cut for the entry and put back", "OLD.ZIP whole\r\n\x1a"},
        {"several marks behind a line without its end", "OLD.ZIP cut\x1a\x1a\x1a"},
    };
    for (const auto& c : cases)
        for (auto write : {short_write, failed_write}) {
            SCOPED_TRACE(c.why);
            write_file("DESCRIPT.ION", c.before);
            ASSERT_TRUE(open_description_list("DESCRIPT.ION", list));
            posix::syscalls().write = write;
            writes_to_spoil = 1;
            EXPECT_FALSE(append_entry(list, "NEW.ZIP", text_of("lost")));
            posix::syscalls() = posix::real_syscalls();
            EXPECT_TRUE(close_description_list(list));
            EXPECT_EQ(read_file("DESCRIPT.ION"), c.before);
        }
}

} // namespace
