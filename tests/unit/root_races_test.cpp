// Races between a check and a use, made exact: the back end's syscall
// table runs the attacker's step at the moment the run touches a given
// name, and the whole run (run(), the core over the POSIX back end) goes on
// in a forked child, so that each case starts with a fresh process.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/found_file.h"
#include "platform/posix/host_path.h"
#include "platform/posix/syscalls.h"
#include "platform/posix/target_directory.h"
#include "run/run.h"
#include "test_files.h"
#include "watch_seams.h"

namespace {

struct child_outcome {
    int status = -1;
    std::string screen;
};

// Runs vellumix over words in a child of this process, after prepare (which
// sets the child's syscall hooks), with no input and no terminal. A child
// that has not ended after 30 s is killed and the case fails.
child_outcome run_in_child(const std::vector<std::string>& words,
                           const std::function<void()>& prepare)
{
    child_outcome result;
    char log[] = "/tmp/vellumix-screen-XXXXXX";
    int screen = mkstemp(log);
    if (screen < 0) return result;
    pid_t child = fork();
    if (child == 0) {
        setsid(); // no controlling terminal: a key wait ends at the end of input
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(screen, 1);
        dup2(screen, 2);
        prepare();
        std::vector<const char*> pointers;
        for (const std::string& w : words) pointers.push_back(w.c_str());
        int status = run(static_cast<int>(pointers.size()), pointers.data());
        _exit(status);
    }
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == 3000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the run did not end";
            break;
        }
        usleep(10000);
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    close(screen);
    std::ifstream in(log, std::ios::binary);
    result.screen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(log);
    return result;
}

// Goes on with a search to its end, so that its slot is free again (the
// forked runs of later cases start from this process's state).
void finish_search(platform::find_record& record)
{
    while (platform::find_next(record)) {
    }
}

bool names_the_list(const char* path)
{
    const char* leaf = std::strrchr(path, '/');
    return strcasecmp(leaf != nullptr ? leaf + 1 : path, "descript.ion") == 0;
}

// The attacker's step, run once, the first time the run touches the list.
std::function<void()> attack;

void attack_once()
{
    if (!attack) return;
    std::function<void()> step = attack;
    attack = nullptr;
    step();
}

int openat_with_attack(int directory, const char* path, int flags, mode_t mode)
{
    if (names_the_list(path)) attack_once();
    return posix::real_syscalls().openat(directory, path, flags, mode);
}

int fstatat_with_attack(int directory, const char* path, struct stat* status, int flags)
{
    if (names_the_list(path)) attack_once();
    return posix::real_syscalls().fstatat(directory, path, status, flags);
}

class root_races : public in_temporary_directory {
protected:
    void SetUp() override
    {
        in_temporary_directory::SetUp();
        ASSERT_EQ(mkdir("bin", 0755), 0);
        std::string copy = std::string("cp '") + STAND_IN + "' bin/pkunzip.exe";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        path_ = std::string(here) + "/bin";
    }
    void TearDown() override
    {
        posix::syscalls() = posix::real_syscalls();
        posix::release_target_directory();
        posix::forget_lookups();
        in_temporary_directory::TearDown();
    }
    void use_stand_in() const { setenv("PATH", path_.c_str(), 1); }
    static bool exists(const std::string& name)
    {
        struct stat status;
        return lstat(name.c_str(), &status) == 0;
    }
    std::string path_;
};

// The uploader swaps its folder NEW for a link to a root-only folder just
// as the run turns to the list: the list is the one in the folder searched.
TEST_F(root_races, a_folder_swapped_for_a_link_never_moves_the_list)
{
    ASSERT_EQ(mkdir("NEW", 0777), 0);
    write_file("NEW/A.ZIP", "from A\r\n");
    ASSERT_EQ(mkdir("SECRET", 0700), 0);
    ASSERT_EQ(symlink("SECRET", "NEW.swap"), 0);
    child_outcome result = run_in_child({"NEW/*.ZIP"}, [&] {
        use_stand_in();
        attack = [] { renameat2(AT_FDCWD, "NEW", AT_FDCWD, "NEW.swap", RENAME_EXCHANGE); };
        posix::syscalls().openat = openat_with_attack;
        posix::syscalls().fstatat = fstatat_with_attack;
    });
    EXPECT_TRUE(exists("NEW.swap/A.ZIP")) << "the swap was made";
    EXPECT_FALSE(exists("SECRET/descript.ion"));
    EXPECT_FALSE(exists("SECRET/DESCRIPT.ION"));
    EXPECT_TRUE(exists("NEW.swap/descript.ion")) << result.screen;
    EXPECT_EQ(result.status, 0) << result.screen;
}

// The search saw A.ZIP as a plain file; the uploader then puts a link to a
// root-only archive, or another file, in its place. Only the file that the
// search saw is opened.
TEST_F(root_races, a_found_archive_is_opened_only_as_the_file_the_search_saw)
{
    ASSERT_EQ(mkdir("NEW", 0777), 0);
    ASSERT_EQ(mkdir("SECRET", 0700), 0);
    write_file("SECRET/S.ZIP", "root's");
    const struct {
        const char* why;
        std::function<void()> swap;
        bool opened;
    } cases[] = {
        {"left as it was", [] {}, true},
        {"a link to a root-only archive",
         [] { unlink("NEW/A.ZIP"), symlink("../SECRET/S.ZIP", "NEW/A.ZIP"); }, false},
        {"another file renamed over it",
         [] {
             write_file("NEW/other", "other");
             rename("NEW/other", "NEW/A.ZIP");
         },
         false},
        {"a hard link to the root-only archive",
         [] { unlink("NEW/A.ZIP"), link("SECRET/S.ZIP", "NEW/A.ZIP"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file("NEW/A.ZIP", "uploaded");
        platform::find_record record;
        ASSERT_TRUE(platform::find_first("NEW/*.ZIP", 0, record));
        ASSERT_STREQ(platform::found_name(record), "A.ZIP");
        c.swap();
        int archive = posix::open_found_file("NEW/A.ZIP");
        finish_search(record);
        EXPECT_EQ(archive >= 0, c.opened);
        if (archive >= 0) {
            char bytes[16] = {};
            EXPECT_EQ(read(archive, bytes, sizeof bytes), 8);
            EXPECT_STREQ(bytes, "uploaded");
            close(archive);
        }
        unlink("NEW/A.ZIP");
    }
}

// A run that adds only new names reads a batch of found names before it
// handles them: each is still opened as the file the search saw.
TEST_F(root_races, found_archives_open_after_the_search_has_gone_on)
{
    ASSERT_EQ(mkdir("NEW", 0777), 0);
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
        write_file(std::string("NEW/") + name, name);
    platform::find_record record;
    std::vector<std::string> found;
    for (bool more = platform::find_first("NEW/*.ZIP", 0, record); more;
         more = platform::find_next(record))
        found.push_back(platform::found_name(record));
    ASSERT_EQ(found.size(), 3u);
    ASSERT_EQ(rename("NEW/B.ZIP", "NEW/B.OLD"), 0); // another file under the name now
    write_file("NEW/B.ZIP", "other");
    for (const std::string& name : {found[2], found[0], found[1], std::string("B.ZIP")}) {
        SCOPED_TRACE(name);
        int archive = posix::open_found_file(("NEW/" + name).c_str());
        EXPECT_EQ(archive >= 0, name != "B.ZIP");
        if (archive >= 0) close(archive);
    }
}

// The working directory as the target, the name as a program is handed it.
TEST_F(root_races, a_found_archive_in_the_working_directory_opens_under_either_spelling)
{
    write_file("-A.ZIP", "uploaded");
    platform::find_record record;
    ASSERT_TRUE(platform::find_first("*.ZIP", 0, record));
    ASSERT_STREQ(platform::found_name(record), "-A.ZIP");
    for (const char* path : {"-A.ZIP", ".\\-A.ZIP", "./-A.ZIP"}) {
        SCOPED_TRACE(path);
        int archive = posix::open_found_file(path);
        EXPECT_GE(archive, 0);
        if (archive >= 0) close(archive);
    }
    EXPECT_LT(posix::open_found_file("SUB/-A.ZIP"), 0); // not the folder searched
    finish_search(record);
}

// The kernel's hard-link protection as the run reads it: a file that says
// "1" (on), "0" (off), or none at all.
std::string protection_file;

void kernel_says(const char* value)
{
    protection_file = value == nullptr ? "/nonexistent/protected_hardlinks"
                                       : std::string(value) + ".protected_hardlinks";
    if (value != nullptr) std::ofstream(protection_file) << value << "\n";
    posix::syscalls().protected_hardlinks = protection_file.c_str();
}

// The list in folder NEW, under whichever spelling it has ("" when none),
// and whether there is one.
std::string list_spelling()
{
    struct stat status;
    for (const char* name : {"NEW/DESCRIPT.ION", "NEW/descript.ion"})
        if (lstat(name, &status) == 0) return name;
    return "";
}

const std::string linked_refusal =
    "descript.ion not written: other users can link files into this folder";

// As root, in a folder where other users can add names, the list is written
// only when the kernel keeps them from hard-linking root's files: else one
// of them could make its name a link to a root file elsewhere for as long
// as the run takes to open it. Other folders, and the protected kernel,
// work as ever.
TEST_F(root_races, no_list_is_written_where_other_users_can_link_root_files_into_the_folder)
{
    if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
    const struct {
        const char* why;
        mode_t mode;
        uid_t owner;
        const char* kernel; // protected_hardlinks, nullptr: cannot be read
        bool list_there;    // a list is there before the run
        bool written;
    } cases[] = {
        {"open to everyone's writes", 0777, 0, "0", false, false},
        {"open to everyone's writes, a list there", 0777, 0, "0", true, false},
        {"sticky: a link needs no right to remove", 01777, 0, "0", true, false},
        {"open to the group's writes", 0770, 0, "0", false, false},
        {"another user's folder", 0755, 65534, "0", true, false},
        {"the protection cannot be read", 0777, 0, nullptr, false, false},
        {"the protection is something else", 0777, 0, "2", false, false},
        {"root's own folder", 0755, 0, "0", true, true},
        {"open, the kernel protects", 0777, 0, "1", false, true},
        {"open, the kernel protects, a list there", 0777, 0, "1", true, true},
        {"another user's folder, the kernel protects", 0755, 65534, "1", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(mkdir("NEW", 0755), 0);
        write_file("NEW/A.ZIP", "from A\r\n");
        if (c.list_there) write_file("NEW/DESCRIPT.ION", "OLD.ZIP old\r\n");
        ASSERT_EQ(chown("NEW", c.owner, c.owner), 0);
        ASSERT_EQ(chmod("NEW", c.mode), 0);
        child_outcome result = run_in_child({"NEW/*.ZIP"}, [&] {
            use_stand_in();
            kernel_says(c.kernel);
        });
        std::string before = c.list_there ? "OLD.ZIP old\r\n" : "";
        std::string list = list_spelling();
        if (c.written) {
            EXPECT_EQ(result.status, 0) << result.screen;
            EXPECT_EQ(read_file(list), before +
                                           "A.ZIP from\xFF"
                                           "A" +
                                           std::string(34, ' ') + "\r\n");
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.screen, linked_refusal);
            EXPECT_EQ(!list.empty(), c.list_there) << "nothing created";
            EXPECT_EQ(c.list_there ? read_file(list) : "", before);
            EXPECT_FALSE(exists("args.log")) << "no extractor ran";
        }
        ASSERT_EQ(std::system("rm -rf NEW args.log"), 0);
    }
}

// The race itself: another process flips the name DESCRIPT.ION between a
// hard link to a root file outside the folder and a decoy, which takes the
// second link away again, while run after run opens the list. Where the
// kernel would let an uploader make such a link, no run writes the list,
// and the file outside is never touched.
TEST_F(root_races, a_list_flipped_between_a_hard_link_and_a_decoy_never_writes_outside)
{
    if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
    ASSERT_EQ(mkdir("NEW", 0777), 0);
    ASSERT_EQ(chmod("NEW", 0777), 0);
    write_file("NEW/A.ZIP", "from A\r\n");
    ASSERT_EQ(mkdir("SECRET", 0700), 0);
    const std::string script = "#!/bin/sh\necho root's\n";
    write_file("SECRET/script", script);
    pid_t flipper = fork();
    if (flipper == 0) {
        // Root stands for the uploader here: on this kernel only root may
        // link another user's file, whatever the run is told.
        for (;;) {
            link("SECRET/script", "NEW/.link");
            rename("NEW/.link", "NEW/DESCRIPT.ION");
            int decoy = open("NEW/.decoy", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (decoy >= 0) close(decoy);
            rename("NEW/.decoy", "NEW/DESCRIPT.ION");
        }
    }
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        child_outcome result = run_in_child({"NEW/*.ZIP"}, [&] {
            use_stand_in();
            kernel_says("0");
        });
        if (result.status == 1 && result.screen == linked_refusal) ++refused;
        unlink("args.log");
    }
    kill(flipper, SIGKILL);
    waitpid(flipper, nullptr, 0);
    EXPECT_EQ(read_file("SECRET/script"), script);
    EXPECT_EQ(refused, 300);
    struct stat status;
    ASSERT_EQ(stat("NEW/DESCRIPT.ION", &status), 0);
    EXPECT_TRUE(status.st_size == 0 || status.st_nlink == 2) << "only the flipper's names";
}

// A clock that jumps 20 s at every look and sleeps that take no time: a
// bounded wait ends at once.
int fast_clock(clockid_t, struct timespec* now)
{
    static time_t seconds = 1000;
    seconds += 20;
    now->tv_sec = seconds;
    now->tv_nsec = 0;
    return 0;
}

int no_sleep(const struct timespec*, struct timespec*)
{
    return 0;
}

// Another process holds the folder or the list and never lets go: the run
// gives up after its bound, names what is held, ends with status 1 and has
// written nothing.
TEST_F(root_races, a_lock_held_for_ever_ends_the_run_with_a_notice)
{
    const struct {
        const char* why;
        bool list;
        const char* notice;
    } cases[] = {
        {"the working directory", false,
         "Waiting for another process in this folder\nAnother process still holds this folder"},
        {"the list", true,
         "Waiting for another process on descript.ion\nAnother process still holds descript.ion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file("A.ZIP", "from A\r\n");
        write_file("DESCRIPT.ION", "old\r\n");
        int held = open(c.list ? "DESCRIPT.ION" : ".", (c.list ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        ASSERT_GE(held, 0);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(c.list ? fcntl(held, F_OFD_SETLK, &whole) : flock(held, LOCK_EX), 0);
        child_outcome result = run_in_child({"*.ZIP"}, [&] {
            use_stand_in();
            posix::syscalls().clock_gettime = fast_clock;
            posix::syscalls().nanosleep = no_sleep;
        });
        close(held);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.screen, c.notice);
        EXPECT_EQ(read_file("DESCRIPT.ION"), "old\r\n");
        unlink("args.log");
    }
}

// The error that opening FILE_ID.DIZ fails with.
int open_error = 0;

int failing_description_open(int directory, const char* path, int flags, mode_t mode)
{
    if (strcasecmp(path, "FILE_ID.DIZ") == 0) {
        errno = open_error;
        return -1;
    }
    return posix::real_syscalls().openat(directory, path, flags, mode);
}

// FILE_ID.DIZ cannot be opened (out of descriptors, the disk full): why is
// said once, beside the notice of every archive.
TEST_F(root_races, why_file_id_diz_cannot_be_opened_is_said_once)
{
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {EMFILE, "FILE_ID.DIZ: too many open files\n"},
        {ENFILE, "FILE_ID.DIZ: too many open files\n"},
        {ENOSPC, "FILE_ID.DIZ: the disk is full\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        write_file("A.ZIP", "from A\r\n");
        write_file("B.ZIP", "from B\r\n");
        child_outcome result = run_in_child({"*.ZIP"}, [&] {
            use_stand_in();
            open_error = c.error;
            posix::syscalls().openat = failing_description_open;
        });
        EXPECT_EQ(result.status, 0);
        const std::string reason = c.reason;
        EXPECT_EQ(result.screen.find(reason), 0u) << result.screen;
        EXPECT_EQ(result.screen.find(reason, 1), std::string::npos);
        EXPECT_NE(result.screen.find("A.ZIP has no file_id.diz"), std::string::npos);
        EXPECT_NE(result.screen.find("B.ZIP has no file_id.diz"), std::string::npos);
        unlink("args.log");
    }
}

// What fstatvfs says of the working directory's file system.
struct statvfs room_left;

int fstatvfs_says(int, struct statvfs* status)
{
    *status = room_left;
    return 0;
}

// The extractor left no FILE_ID.DIZ, and the working directory's disk had
// no block (for root, none even of those kept for it) or no inode left:
// that is said once, beside the notice. Room left is nothing to say.
TEST_F(root_races, a_full_disk_is_said_as_why_there_is_no_file_id_diz)
{
    if (geteuid() != 0) GTEST_SKIP() << "the blocks kept for root are root's";
    const struct {
        const char* why;
        fsblkcnt_t free_blocks, available_blocks;
        fsfilcnt_t inodes, available_inodes;
        bool full;
    } cases[] = {
        {"no block left", 0, 0, 1000, 500, true},
        {"no inode left", 800, 700, 1000, 0, true},
        {"only the blocks kept for root left, and the run is root", 100, 0, 1000, 500, false},
        {"room left", 800, 700, 1000, 500, false},
        {"a file system that counts no inodes", 800, 700, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file("A.ZIP", "NODIZ");
        write_file("B.ZIP", "NODIZ");
        child_outcome result = run_in_child({"*.ZIP"}, [&] {
            use_stand_in();
            room_left = {};
            room_left.f_bfree = c.free_blocks;
            room_left.f_bavail = c.available_blocks;
            room_left.f_files = c.inodes;
            room_left.f_ffree = c.available_inodes;
            room_left.f_favail = c.available_inodes;
            posix::syscalls().fstatvfs = fstatvfs_says;
        });
        EXPECT_EQ(result.status, 0) << result.screen;
        const std::string reason = "FILE_ID.DIZ: the disk of the working directory is full\n";
        EXPECT_EQ(result.screen.find(reason), c.full ? 0u : std::string::npos) << result.screen;
        EXPECT_EQ(result.screen.find(reason, 1), std::string::npos) << "said once";
        EXPECT_EQ(result.screen.find("FILE_ID.DIZ:"), c.full ? 0u : std::string::npos);
        EXPECT_NE(result.screen.find("A.ZIP has no file_id.diz"), std::string::npos);
        EXPECT_NE(result.screen.find("B.ZIP has no file_id.diz"), std::string::npos);
        unlink("args.log");
    }
}

// Without a child program since the last clearing, FILE_ID.DIZ is cleared
// with no listing of the working directory.
int listings = 0;
int counting_openat(int directory, const char* path, int flags, mode_t mode)
{
    if ((flags & O_DIRECTORY) && std::strcmp(path, ".") == 0) ++listings;
    return posix::real_syscalls().openat(directory, path, flags, mode);
}

TEST_F(root_races, clearing_lists_the_working_directory_only_after_a_program_ran)
{
    posix::note_program_started(); // as at the start of a run
    posix::syscalls().openat = counting_openat;
    write_file("File_Id.Diz", "left"); // a spelling that only a listing finds
    listings = 0;
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    EXPECT_FALSE(exists("File_Id.Diz"));
    int first = listings;
    EXPECT_GE(first, 1);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    EXPECT_EQ(listings, first);
    write_file("file_id.diz", "a program's"); // what programs leave goes all the same
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    EXPECT_FALSE(exists("file_id.diz"));
    posix::note_program_started();
    write_file("FiLe_Id.DiZ", "a program's");
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    EXPECT_FALSE(exists("FiLe_Id.DiZ"));
    EXPECT_GT(listings, first);
}

// A run whose extractor leaves File_Id.Diz writes the same list and shows
// the same screen whether the watch tells what the extractor made or the
// folder is listed after each archive instead.
TEST_F(root_races, without_the_watch_a_run_reads_and_clears_the_same)
{
    for (int i = 0; i < 12; ++i) {
        std::string name = "N" + std::to_string(i);
        write_file(name + ".ZIP", i % 2 == 0 ? "from " + name + "\r\n" : std::string("NODIZ"));
    }
    const struct {
        const char* why;
        std::function<void()> seam;
    } cases[] = {
        {"watched", [] {}},
        {"no inotify", [] { posix::syscalls().inotify_init1 = watch_seams::no_inotify; }},
        {"no watch can be added",
         [] { posix::syscalls().inotify_add_watch = watch_seams::no_watch_left; }},
        {"every look at the events finds them lost",
         [] {
             watch_seams::reads_lost = -1;
             posix::syscalls().read = watch_seams::losing_read;
         }},
    };
    std::string watched_list, watched_screen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        child_outcome result = run_in_child({"*.ZIP"}, [&] {
            use_stand_in();
            setenv("STAND_IN_MODE", "spelled:File_Id.Diz", 1);
            posix::syscalls().inotify_init1 = watch_seams::recording_inotify_init1;
            c.seam();
        });
        EXPECT_EQ(result.status, 0) << result.screen;
        std::string list = read_file("descript.ion");
        if (watched_list.empty()) {
            watched_list = list;
            watched_screen = result.screen;
            for (int i = 0; i < 12; ++i) {
                std::string name = "N" + std::to_string(i);
                EXPECT_EQ(list.find(name + ".ZIP from\xFF" + name + " ") != std::string::npos,
                          i % 2 == 0)
                    << name;
            }
        }
        EXPECT_EQ(list, watched_list);
        EXPECT_EQ(result.screen, watched_screen);
        EXPECT_FALSE(exists("File_Id.Diz"));
        unlink("descript.ion");
        unlink("args.log");
    }
}

} // namespace
