// The POSIX back end against real directories: what the directory search
// sees, case-insensitive paths, attributes in user.DOSATTRIB, and the FAT
// ioctls through the syscall table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <linux/msdos_fs.h>
#include <string>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/found_file.h"
#include "platform/posix/host_path.h"
#include "platform/posix/spelling_watch.h"
#include "platform/posix/syscalls.h"
#include "platform/posix/target_directory.h"
#include "run/listed.h"
#include "test_files.h"
#include "watch_seams.h"
#include <climits>
#include <fcntl.h>

namespace {

class posix_back_end : public in_temporary_directory {
protected:
    void TearDown() override
    {
        posix::syscalls() = posix::real_syscalls();
        posix::release_target_directory(); // the folder a search held
        posix::forget_lookups();
        posix::stop_watching_working_directory();
        in_temporary_directory::TearDown();
    }
    static std::vector<std::string> found(const char* specification)
    {
        std::vector<std::string> names;
        platform::find_record record;
        for (bool more = platform::find_first(specification, 0, record); more;
             more = platform::find_next(record))
            names.push_back(platform::found_name(record));
        return names;
    }
    static void set_dos_attribute(const char* name, const char* value)
    {
        ASSERT_EQ(setxattr(name, "user.DOSATTRIB", value, std::strlen(value), 0), 0);
    }
};

TEST_F(posix_back_end, search_sees_plain_dos_files_only)
{
    for (const char* name : {"FOO.ZIP", "bar.zip", "Mixed.Zip", "long_name.zip", "a.b.zip",
                             "HIDDEN.ZIP", "SYSTEM.ZIP", "ARCH.ZIP", "RO.ZIP", "README"})
        write_file(name, "x");
    ASSERT_EQ(mkdir("DIR.ZIP", 0755), 0);
    ASSERT_EQ(symlink("FOO.ZIP", "LINK.ZIP"), 0);
    ASSERT_EQ(mkfifo("FIFO.ZIP", 0644), 0);
    set_dos_attribute("HIDDEN.ZIP", "0x2");
    set_dos_attribute("SYSTEM.ZIP", "0x4");
    set_dos_attribute("ARCH.ZIP", "0x20");
    ASSERT_EQ(chmod("RO.ZIP", 0444), 0);

    std::vector<std::string> names = found("*.zip");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ARCH.ZIP", "FOO.ZIP", "Mixed.Zip", "RO.ZIP",
                                               "bar.zip"}));
    EXPECT_EQ(found("*"), std::vector<std::string>{"README"});
    EXPECT_EQ(found("NOTHING.*"), std::vector<std::string>{});
    EXPECT_EQ(found("C:*.ZIP"), std::vector<std::string>{}); // no drives on Linux
}

TEST_F(posix_back_end, search_keeps_directory_order_in_one_pass)
{
    ASSERT_EQ(mkdir("Sub", 0755), 0);
    for (int i = 0; i < 50; ++i) write_file("Sub/F" + std::to_string(i) + ".ZIP", "x");
    // Directory order is what readdir gives; the search must match it.
    std::vector<std::string> expected;
    DIR* listing = opendir("Sub");
    while (dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') expected.push_back(entry->d_name);
    closedir(listing);
    EXPECT_EQ(found("sub\\*.zip"), expected);
    EXPECT_EQ(found("SUB/*.ZIP"), expected);
}

TEST_F(posix_back_end, directory_part_as_long_as_a_path_holds)
{
    // Three folders of 66 characters: a directory part of 201, far over
    // DOS's 65, is found; one over what a path holds finds nothing.
    std::string deep;
    for (char c : {'a', 'b', 'c'}) {
        deep += std::string(66, c) + "/";
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    write_file(deep + "A.ZIP", "x");
    EXPECT_EQ(found((deep + "*.ZIP").c_str()), std::vector<std::string>{"A.ZIP"});
    std::string too_long = std::string(PATH_MAX, '/') + deep;
    EXPECT_EQ(found((too_long + "*.ZIP").c_str()), std::vector<std::string>{});
}

TEST_F(posix_back_end, paths_resolve_case_insensitively_exact_first)
{
    ASSERT_EQ(mkdir("Files", 0755), 0);
    write_file("Files/Upper.ZIP", "x");
    write_file("Files/upper.zip", "y");
    posix::host_path path;
    EXPECT_EQ(posix::resolve_host_path("FILES\\UPPER.ZIP", path), posix::resolution::found);
    EXPECT_EQ(std::string(path.text).substr(0, 6), "Files/");
    EXPECT_EQ(posix::resolve_host_path("files/upper.zip", path), posix::resolution::found);
    EXPECT_STREQ(path.text, "Files/upper.zip"); // the exact spelling wins
    EXPECT_EQ(posix::resolve_host_path("FILES\\NEW.ION", path), posix::resolution::leaf_missing);
    EXPECT_STREQ(path.text, "Files/NEW.ION");
    EXPECT_EQ(posix::resolve_host_path("NONE\\NEW.ION", path), posix::resolution::missing);
    EXPECT_EQ(posix::resolve_host_path("C:\\X", path), posix::resolution::failed);
    EXPECT_EQ(posix::resolve_host_path(".\\-A.ZIP", path), posix::resolution::leaf_missing);
    EXPECT_STREQ(path.text, "./-A.ZIP");
}

TEST_F(posix_back_end, hidden_alone_through_the_extended_attribute)
{
    write_file("DESCRIPT.ION", "x");
    set_dos_attribute("DESCRIPT.ION", "0x25"); // system, archive, read-only
    ASSERT_EQ(chmod("DESCRIPT.ION", 0444), 0);
    std::uint8_t attributes = 0;
    ASSERT_EQ(platform::get_file_attributes("descript.ion", attributes), platform::probe::exists);
    EXPECT_EQ(attributes, 0x25);

    ASSERT_TRUE(platform::set_file_attributes("descript.ion", 0x02));
    char value[32] = {};
    ssize_t length = getxattr("DESCRIPT.ION", "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(std::string(value, static_cast<std::size_t>(length)), std::string("0x2\0", 4));
    struct stat status;
    ASSERT_EQ(stat("DESCRIPT.ION", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u); // owner write back on
    ASSERT_EQ(platform::get_file_attributes("DESCRIPT.ION", attributes), platform::probe::exists);
    EXPECT_EQ(attributes, 0x02);
    EXPECT_EQ(platform::get_file_attributes("NONE.ION", attributes), platform::probe::missing);
}

TEST_F(posix_back_end, an_open_list_is_hidden_only_under_its_own_name)
{
    write_file("DESCRIPT.ION", "x");
    platform::handle list = platform::open_for_update("descript.ion");
    ASSERT_NE(list, platform::no_handle);
    EXPECT_TRUE(platform::set_open_file_attributes(list, "DESCRIPT.ION", 0x02));
    write_file("other", "y");
    ASSERT_EQ(rename("other", "DESCRIPT.ION"), 0); // the name now is another file
    EXPECT_FALSE(platform::set_open_file_attributes(list, "DESCRIPT.ION", 0x02));
    EXPECT_EQ(getxattr("DESCRIPT.ION", "user.DOSATTRIB", nullptr, 0), -1);
    EXPECT_TRUE(platform::close_file(list));
}

TEST_F(posix_back_end, locks_keep_a_second_holder_out_until_the_first_lets_go)
{
    write_file("DESCRIPT.ION", "");
    platform::handle first = platform::open_for_update("DESCRIPT.ION");
    platform::handle second = platform::open_for_update("DESCRIPT.ION");
    EXPECT_EQ(platform::lock_file(first, false), platform::lock_result::taken);
    EXPECT_EQ(platform::lock_file(second, false), platform::lock_result::busy);
    platform::close_file(first);
    EXPECT_EQ(platform::lock_file(second, false), platform::lock_result::taken);
    platform::close_file(second);
}

// The working directory watched as it is from a run's first program on, and
// the first clearing after it made (the one that lists the folder).
void watch_as_after_a_program()
{
    struct stat here;
    ASSERT_EQ(stat(".", &here), 0);
    posix::watch_working_directory(here);
    posix::note_program_started();
    ASSERT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
}

TEST_F(posix_back_end, every_spelling_is_removed_without_being_opened)
{
    // Without a watch, and with one whose events tell what was made.
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "listed");
        if (watched) watch_as_after_a_program();

        const struct {
            const char* why;
            std::vector<std::string> files, links, folders;
            bool gone;
        } cases[] = {
            {"nothing there", {}, {}, {}, true},
            {"three spellings", {"FILE_ID.DIZ", "file_id.diz", "File_Id.Diz"}, {}, {}, true},
            {"a link to a file outside, which stays", {"outside"}, {"file_id.DIZ"}, {}, true},
            {"a folder stays, and its file spellings go",
             {"FILE_ID.DIZ"}, {}, {"file_id.diz"}, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.why);
            for (const std::string& name : c.files) write_file(name, "x");
            for (const std::string& name : c.links) ASSERT_EQ(symlink("outside", name.c_str()), 0);
            for (const std::string& name : c.folders) ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
            posix::note_program_started(); // a program may have left any spelling
            EXPECT_EQ(platform::remove_every_spelling("FILE_ID.DIZ"), c.gone);
            for (const std::string& name : c.files) {
                struct stat status;
                EXPECT_EQ(lstat(name.c_str(), &status) == 0, name == "outside") << name;
            }
            for (const std::string& name : c.folders) EXPECT_EQ(rmdir(name.c_str()), 0);
            unlink("outside");
        }
    }
}

using watch_seams::losing_read;
using watch_seams::no_inotify;
using watch_seams::no_watch_left;
using watch_seams::recording_inotify_init1;

int listings_of_here = 0;
// Counts the listings of the working directory.
int counting_listing_openat(int directory, const char* path, int flags, mode_t mode)
{
    if ((flags & O_DIRECTORY) && std::strcmp(path, ".") == 0) ++listings_of_here;
    return posix::real_syscalls().openat(directory, path, flags, mode);
}

// The spellings of FILE_ID.DIZ in the working directory, by a listing of the test's own.
std::vector<std::string> spellings_here()
{
    std::vector<std::string> names;
    DIR* listing = opendir(".");
    while (dirent* entry = readdir(listing))
        if (strcasecmp(entry->d_name, "FILE_ID.DIZ") == 0) names.push_back(entry->d_name);
    closedir(listing);
    return names;
}

// After each program, what it left is read and cleared by the names the
// watch's events tell, in any spelling, with no listing once the first
// clearing after the watch was added has listed the folder. Without
// inotify, without a watch, or when its events are lost, the folder is
// listed again, and the same is read and the same cleared.
TEST_F(posix_back_end, the_watch_stands_for_the_listing_after_each_program)
{
    constexpr std::size_t never = 99;
    const struct {
        const char* why;
        std::function<void()> seam;
        std::size_t lost_after; // the program after which the events are lost once
        int listings;           // of the working directory in all; -1: one per clearing or more
    } cases[] = {
        {"watched", [] {}, never, 1},
        {"no inotify", [] { posix::syscalls().inotify_init1 = no_inotify; }, never, -1},
        {"no watch can be added", [] { posix::syscalls().inotify_add_watch = no_watch_left; },
         never, -1},
        {"events lost once: the clearing lists", [] {}, 1, 2},
        // Its open looks the spelling up with a listing, and the clearing lists.
        {"events lost before a spelling of its own is opened", [] {}, 2, 3},
    };
    // What each program leaves, the spelling that is read first.
    const std::vector<std::vector<std::string>> programs = {
        {"FILE_ID.DIZ"}, {"file_id.diz"}, {"File_Id.Diz"}, {"FILE_ID.DIZ", "fILE_iD.dIZ"},
        {"FiLe_Id.DiZ"}, {"FILE_ID.DIZ"}, {"file_id.diz", "File_Id.Diz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        posix::stop_watching_working_directory();
        posix::forget_lookups();
        posix::syscalls() = posix::real_syscalls();
        posix::syscalls().inotify_init1 = recording_inotify_init1;
        posix::syscalls().read = losing_read;
        posix::syscalls().openat = counting_listing_openat;
        watch_seams::reads_lost = 0;
        c.seam();
        listings_of_here = 0;
        watch_as_after_a_program();
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const std::vector<std::string>& left = programs[i];
            SCOPED_TRACE(left[0]);
            posix::note_program_started();
            for (const std::string& spelling : left) write_file(spelling, "made as " + spelling);
            watch_seams::reads_lost = i == c.lost_after ? 1 : 0;
            platform::handle file = platform::open_own_file("FILE_ID.DIZ");
            ASSERT_NE(file, platform::no_handle);
            char block[64] = {};
            std::int32_t got = platform::read_file(file, block, sizeof block);
            platform::close_file(file);
            EXPECT_EQ(std::string(block, got > 0 ? static_cast<std::size_t>(got) : 0),
                      "made as " + left[0]);
            EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
            EXPECT_EQ(spellings_here(), std::vector<std::string>{});
        }
        if (c.listings >= 0)
            EXPECT_EQ(listings_of_here, c.listings);
        else
            EXPECT_GT(listings_of_here, static_cast<int>(programs.size()));
    }
}

int refuse_xattr(int, const char*, const void*, size_t, int)
{
    errno = ENOTSUP;
    return -1;
}

TEST_F(posix_back_end, no_extended_attributes_means_no_change)
{
    write_file("DESCRIPT.ION", "x");
    ASSERT_EQ(chmod("DESCRIPT.ION", 0444), 0);
    posix::syscalls().fsetxattr = refuse_xattr;
    EXPECT_FALSE(platform::set_file_attributes("DESCRIPT.ION", 0x02));
    struct stat status;
    ASSERT_EQ(stat("DESCRIPT.ION", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u); // left as it was
}

// A vfat mount, as the syscall table shows it to the back end.
std::vector<std::uint32_t> fat_words_set;
std::uint32_t fat_word_on_disk = 0;

int fat_statfs(int, struct statfs* status)
{
    std::memset(status, 0, sizeof *status);
    status->f_type = MSDOS_SUPER_MAGIC;
    return 0;
}

int fat_ioctl(int, unsigned long request, void* argument)
{
    auto* word = static_cast<std::uint32_t*>(argument);
    if (request == FAT_IOCTL_SET_ATTRIBUTES) {
        fat_words_set.push_back(*word);
        return 0;
    }
    if (request == FAT_IOCTL_GET_ATTRIBUTES) {
        *word = fat_word_on_disk;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

TEST_F(posix_back_end, vfat_attributes_are_the_disks_own)
{
    write_file("DESCRIPT.ION", "x");
    write_file("SHOWN.ZIP", "x");
    posix::syscalls().fstatfs = fat_statfs;
    posix::syscalls().ioctl = fat_ioctl;
    posix::syscalls().fsetxattr = refuse_xattr; // never used on FAT
    fat_words_set.clear();
    ASSERT_TRUE(platform::set_file_attributes("DESCRIPT.ION", 0x02));
    EXPECT_EQ(fat_words_set, std::vector<std::uint32_t>{0x02});

    fat_word_on_disk = 0x22; // hidden and archive: the search passes over it
    EXPECT_EQ(found("*.*"), std::vector<std::string>{});
    fat_word_on_disk = 0x20;
    EXPECT_EQ(found("*.*").size(), 2u);
}

TEST_F(posix_back_end, an_own_file_is_the_users_except_on_fat_which_keeps_no_owners)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    write_file("FILE_ID.DIZ", "x");
    ASSERT_EQ(chown("FILE_ID.DIZ", 64102, 64102), 0);
    EXPECT_EQ(platform::open_own_file("FILE_ID.DIZ"), platform::no_handle);
    posix::syscalls().fstatfs = fat_statfs; // a vfat mount shows one owner for all
    platform::handle file = platform::open_own_file("FILE_ID.DIZ");
    EXPECT_NE(file, platform::no_handle);
    if (file != platform::no_handle) platform::close_file(file);
}

} // namespace

namespace {

int directory_reads = 0;
// Counts the listings: a folder opened relative to an open folder.
int counting_openat(int directory, const char* path, int flags, mode_t mode)
{
    if ((flags & O_DIRECTORY) && directory != AT_FDCWD && std::strcmp(path, ".") == 0)
        ++directory_reads;
    return posix::real_syscalls().openat(directory, path, flags, mode);
}

std::string lookup(const char* name)
{
    char found[NAME_MAX + 1];
    return posix::find_in_directory(".", name, found, sizeof found) == posix::lookup::found ? found
                                                                                           : "-";
}

TEST_F(posix_back_end, case_insensitive_lookup_lists_a_folder_only_for_an_unusual_spelling)
{
    posix::forget_lookups();
    for (int i = 0; i < 20; ++i) write_file("F" + std::to_string(i), "x");
    posix::syscalls().openat = counting_openat;
    directory_reads = 0;
    EXPECT_EQ(lookup("FILE_ID.DIZ"), "-");
    EXPECT_EQ(directory_reads, 1);
    // The exact, the lower-case and the upper-case spelling need no listing.
    for (const char* spelling : {"FILE_ID.DIZ", "file_id.diz"}) {
        write_file(spelling, "x");
        EXPECT_EQ(lookup("FILE_ID.DIZ"), spelling);
        EXPECT_EQ(lookup("File_Id.Diz"), spelling);
        ASSERT_EQ(unlink(spelling), 0);
    }
    EXPECT_EQ(directory_reads, 1);

    write_file("File_Id.Diz", "x"); // another spelling is listed once, then remembered
    EXPECT_EQ(lookup("FILE_ID.DIZ"), "File_Id.Diz");
    EXPECT_EQ(lookup("FILE_ID.DIZ"), "File_Id.Diz");
    EXPECT_EQ(directory_reads, 2);
    ASSERT_EQ(rename("File_Id.Diz", "FiLe_Id.DiZ"), 0); // what is remembered is checked
    EXPECT_EQ(lookup("FILE_ID.DIZ"), "FiLe_Id.DiZ");
    EXPECT_EQ(directory_reads, 3);
    ASSERT_EQ(unlink("FiLe_Id.DiZ"), 0);
    EXPECT_EQ(lookup("FILE_ID.DIZ"), "-");
}

// The look-ups of the run's own files in the folder just searched, answered
// from the search's one listing, in every spelling the list may have.
TEST_F(posix_back_end, the_search_listing_answers_the_lookups_that_follow_it)
{
    const struct {
        const char* why;
        const char* on_disk; // the list's spelling, or nullptr for none
        int mixed_names;     // other names in mixed case beside it
        int listings;        // of the folder, after the search's own
    } cases[] = {
        {"no list yet", nullptr, 0, 0},
        {"the list as vellumix makes it", "descript.ion", 0, 0},
        {"in capitals", "DESCRIPT.ION", 0, 0},
        {"in a spelling of its own", "Descript.Ion", 0, 0},
        {"beside a few names of mixed case", "dEsCrIpT.iOn", 5, 0},
        {"beside more names of mixed case than the listing keeps", "Descript.Ion", 40, 1},
        {"none, beside more names of mixed case than the listing keeps", nullptr, 40, 1},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string area = "AREA" + std::to_string(++folder);
        ASSERT_EQ(mkdir(area.c_str(), 0755), 0);
        write_file(area + "/A.ZIP", "x");
        write_file(area + "/B.TXT", "x");
        for (int i = 0; i < c.mixed_names; ++i)
            write_file(area + "/Mixed" + std::to_string(i), "x");
        if (c.on_disk != nullptr) write_file(area + "/" + c.on_disk, "x");
        posix::forget_lookups();
        posix::syscalls().openat = counting_openat;
        directory_reads = 0;
        platform::find_record record;
        ASSERT_TRUE(platform::find_first((area + "/*.ZIP").c_str(), 0, record));
        EXPECT_STREQ(platform::found_name(record), "A.ZIP");
        posix::located_path where;
        posix::resolution result = posix::locate((area + "/DESCRIPT.ION").c_str(), where);
        if (c.on_disk != nullptr) {
            EXPECT_EQ(result, posix::resolution::found);
            EXPECT_STREQ(where.name.text, c.on_disk);
        } else {
            EXPECT_EQ(result, posix::resolution::leaf_missing);
        }
        EXPECT_EQ(directory_reads, c.listings);
        posix::syscalls() = posix::real_syscalls();
        EXPECT_FALSE(platform::find_next(record));
    }
}

std::vector<std::string> touched_names;
std::string leaf_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
int noting_fstatat(int directory, const char* path, struct stat* status, int flags)
{
    touched_names.push_back(leaf_of(path));
    return posix::real_syscalls().fstatat(directory, path, status, flags);
}
ssize_t noting_lgetxattr(const char* path, const char* name, void* value, size_t size)
{
    touched_names.push_back(leaf_of(path));
    return posix::real_syscalls().lgetxattr(path, name, value, size);
}
int noting_openat(int directory, const char* path, int flags, mode_t mode)
{
    touched_names.push_back(leaf_of(path));
    return posix::real_syscalls().openat(directory, path, flags, mode);
}
void note_touched_names()
{
    touched_names.clear();
    posix::syscalls().fstatat = noting_fstatat;
    posix::syscalls().lgetxattr = noting_lgetxattr;
    posix::syscalls().openat = noting_openat;
}

// A search by name hands names over without a system call for any of them;
// find_named then delivers only what find_next would have delivered.
TEST_F(posix_back_end, a_name_is_read_on_disk_only_when_it_is_asked_for)
{
    for (const char* name : {"FOO.ZIP", "HIDDEN.ZIP", "GONE.ZIP", "bar.zip"}) write_file(name, "x");
    ASSERT_EQ(mkdir("DIR.ZIP", 0755), 0);
    ASSERT_EQ(symlink("FOO.ZIP", "LINK.ZIP"), 0);
    ASSERT_EQ(mkfifo("FIFO.ZIP", 0644), 0);
    set_dos_attribute("HIDDEN.ZIP", "0x2");
    platform::find_record record;
    ASSERT_TRUE(platform::find_first("*.ZIP", 0, record));
    note_touched_names();
    std::vector<std::string> names = {platform::found_name(record)};
    while (platform::find_next_name(record)) names.push_back(platform::found_name(record));
    EXPECT_EQ(touched_names, std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DIR.ZIP", "FIFO.ZIP", "FOO.ZIP", "GONE.ZIP",
                                               "HIDDEN.ZIP", "LINK.ZIP", "bar.zip"}));
    ASSERT_EQ(unlink("GONE.ZIP"), 0);
    const struct {
        const char* name;
        bool delivered;
    } cases[] = {
        {"FOO.ZIP", true},   {"bar.zip", true},   {"HIDDEN.ZIP", false}, {"DIR.ZIP", false},
        {"LINK.ZIP", false}, {"FIFO.ZIP", false}, {"GONE.ZIP", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::find_named(record, c.name), c.delivered);
        if (c.delivered) {
            EXPECT_STREQ(platform::found_name(record), c.name);
        }
    }
}

// --new: a name the list holds costs no system call of its own.
TEST_F(posix_back_end, a_listed_name_is_never_read_on_disk)
{
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP"})
        write_file(name, "x");
    write_file("DESCRIPT.ION", "B.ZIP b\r\nd.zip d\r\n\"F.ZIP\" f\r\n");
    platform::handle list = platform::open_for_reading_raw("DESCRIPT.ION");
    ASSERT_NE(list, platform::no_handle);
    platform::find_record record;
    ASSERT_TRUE(platform::find_first("*.ZIP", 0, record));
    std::string first = platform::found_name(record); // read on disk by find_first
    note_touched_names();
    static listed_batch batch;
    std::vector<std::string> handled;
    std::uint32_t already_listed = 0;
    name_handler record_name = [](void* context, const char* name, bool& entry_written) {
        static_cast<std::vector<std::string>*>(context)->push_back(name);
        entry_written = false;
        return true;
    };
    EXPECT_EQ(walk_unlisted(batch, record, list, already_listed, record_name, &handled),
              walk_end::done);
    platform::close_file(list);
    EXPECT_EQ(already_listed, 3u);
    std::sort(handled.begin(), handled.end());
    EXPECT_EQ(handled, (std::vector<std::string>{"A.ZIP", "C.ZIP", "E.ZIP"}));
    for (const char* listed : {"B.ZIP", "D.ZIP", "F.ZIP"}) {
        if (first == listed) continue;
        EXPECT_EQ(std::count(touched_names.begin(), touched_names.end(), listed), 0) << listed;
    }
    for (const char* unlisted : {"A.ZIP", "C.ZIP", "E.ZIP"}) {
        if (first == unlisted) continue;
        EXPECT_GT(std::count(touched_names.begin(), touched_names.end(), unlisted), 0) << unlisted;
    }
}

// More matching names than the search keeps from its listing: the rest are
// read on from where the kept ones end, each once, in directory order.
TEST_F(posix_back_end, a_search_with_more_names_than_it_keeps_delivers_each_once)
{
    ASSERT_EQ(mkdir("MANY", 0755), 0);
    for (int i = 0; i < 34000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MANY/N%07d.ZIP", i);
        int file = open(name, O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(file, 0);
        close(file);
    }
    std::vector<std::string> expected;
    DIR* listing = opendir("MANY");
    while (dirent* entry = readdir(listing))
        if (entry->d_name[0] == 'N') expected.push_back(entry->d_name);
    closedir(listing);
    EXPECT_EQ(found("MANY/*.ZIP"), expected);
}

} // namespace

namespace {

TEST(new_dos_name, is_spelled_in_lower_case_as_samba_spells_it)
{
    const struct {
        const char* path;
        const char* spelled;
    } cases[] = {
        {"DESCRIPT.ION", "descript.ion"},
        {"/srv/Files/DESCRIPT.ION", "/srv/Files/descript.ion"}, // the folders as they are
        {"Descript.Ion", "Descript.Ion"},                       // a spelling of its own
        {"LONG_NAME.TEXT", "LONG_NAME.TEXT"},                   // no 8.3 name
        {"123.45", "123.45"},
    };
    for (const auto& c : cases) {
        posix::host_path path;
        std::strcpy(path.text, c.path);
        posix::spell_new_dos_name(path);
        EXPECT_STREQ(path.text, c.spelled);
    }
}

} // namespace
