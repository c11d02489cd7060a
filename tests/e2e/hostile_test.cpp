// Hostile folders: working directories that strangers' uploads, other users
// and other runs share. Each case ends with the exact bytes of DESCRIPT.ION:
// every description under its own archive, whole, or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

const std::string hidden = std::string("0x2\0", 4);

std::string fill(std::size_t count)
{
    return std::string(count, ' ');
}

// The entry of a one-line description whose words are separated by single spaces.
std::string entry(const std::string& name, const std::string& line)
{
    std::string text = line;
    std::replace(text.begin(), text.end(), ' ', '\xFF');
    return name + " " + text + fill(40 - line.size()) + "\r\n";
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(hostile_folders, every_description_under_its_own_archive)
{
    const struct {
        const char* why;
        std::function<void(const workspace&)> plant;
        std::string mode; // STAND_IN_MODE
        std::string specification;
        std::string list;                       // DESCRIPT.ION afterwards
        std::vector<std::string> gone, kept;    // names in the working directory afterwards
    } cases[] = {
        {"an archive that holds FILE_ID.DIZ and file_id.diz",
         [](const workspace&) {}, "both", "*.ZIP", entry("A.ZIP", "from A"),
         {"FILE_ID.DIZ", "file_id.diz"}, {}},
        {"case variants planted in the working directory",
         [](const workspace& w) {
             w.write("file_id.diz", "planted\r\n");
             w.write("File_Id.Diz", "planted\r\n");
         },
         "", "B.ZIP", "", {"file_id.diz", "File_Id.Diz"}, {}},
        {"a planted link to another file",
         [](const workspace& w) {
             w.write("secret.txt", "planted\r\n");
             symlink("secret.txt", w.path("FILE_ID.DIZ").c_str());
         },
         "", "B.ZIP", "", {"FILE_ID.DIZ"}, {"secret.txt"}},
        {"a planted link to nowhere",
         [](const workspace& w) { symlink("nowhere", w.path("file_id.diz").c_str()); },
         "", "B.ZIP", "", {"file_id.diz"}, {}},
        {"a planted FIFO",
         [](const workspace& w) { mkfifo(w.path("FILE_ID.DIZ").c_str(), 0644); },
         "", "B.ZIP", "", {"FILE_ID.DIZ"}, {}},
        {"a folder of that name is left and is no description",
         [](const workspace& w) { w.make_directory("File_ID.diz"); },
         "", "A.ZIP", "", {}, {"File_ID.diz"}},
        {"the run's own files are no found names",
         [](const workspace& w) {
             w.write("FILE_ID.DIZ", "planted\r\n");
             w.write("descript.ion", "OLD.ZIP kept\r\n");
         },
         "", "*.*", "OLD.ZIP kept\r\n" + entry("A.ZIP", "from A"), {"FILE_ID.DIZ"}, {}},
        {"a list without a final line end",
         [](const workspace& w) { w.write("DESCRIPT.ION", "OLD.ZIP kept"); },
         "", "A.ZIP", "OLD.ZIP kept\r\n" + entry("A.ZIP", "from A"), {}, {}},
        {"a list ending in the DOS end-of-file byte",
         [](const workspace& w) { w.write("DESCRIPT.ION", "OLD.ZIP kept\r\n\x1A"); },
         "", "A.ZIP", "OLD.ZIP kept\r\n" + entry("A.ZIP", "from A"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("A.ZIP", "from A\r\n");
        w.write("B.ZIP", "NODIZ");
        c.plant(w);
        outcome result = w.run({c.specification}, "", {{"STAND_IN_MODE", c.mode}});
        EXPECT_EQ(result.status, 0);
        std::string list = w.exists("descript.ion") ? w.read("descript.ion") : w.read("DESCRIPT.ION");
        EXPECT_EQ(list, c.list);
        for (const std::string& name : c.gone) EXPECT_FALSE(w.exists(name)) << name;
        for (const std::string& name : c.kept) EXPECT_TRUE(w.exists(name)) << name;
        EXPECT_EQ(result.screen.find("FILE_ID.DIZ has"), std::string::npos);
        EXPECT_EQ(result.screen.find("descript.ion has"), std::string::npos);
        EXPECT_EQ(result.screen.find("DESCRIPT.ION has"), std::string::npos);
    }
}

// The archives in the order the stand-in was started for them, from args.log.
std::vector<std::string> started_order(const workspace& w)
{
    std::vector<std::string> order;
    std::string log = w.read("args.log");
    for (std::size_t at = log.find("--\n"); at != std::string::npos;
         at = log.find("--\n", at + 1)) {
        std::size_t line = at + 3;
        for (int word = 0; word < 2 && line != std::string::npos; ++word)
            line = log.find('\n', line) + 1; // past the program's name and its option
        order.push_back(log.substr(line, log.find('\n', line) - line));
    }
    return order;
}

// Whatever spelling the extractor gives FILE_ID.DIZ, it is read for its own
// archive and cleared before the next one starts: a leftover would be filed
// under the archive without one that follows it. Half the archives leave
// nothing, so that in any directory order some follow one that did.
TEST(hostile_folders, a_description_in_any_spelling_is_cleared_before_the_next_archive)
{
    for (const char* spelling : {"FILE_ID.DIZ", "file_id.diz", "File_Id.Diz", "fILE_iD.dIZ"}) {
        SCOPED_TRACE(spelling);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        for (int i = 0; i < 20; ++i) {
            std::string name = "N" + std::to_string(i);
            w.write(name + ".ZIP", i % 2 == 0 ? "from " + name + "\r\n" : std::string("NODIZ"));
        }
        outcome result =
            w.run({"*.ZIP"}, "", {{"STAND_IN_MODE", std::string("spelled:") + spelling}});
        EXPECT_EQ(result.status, 0);
        std::vector<std::string> order = started_order(w);
        ASSERT_EQ(order.size(), 20u);
        std::string list, screen;
        for (const std::string& archive : order) {
            std::string number = archive.substr(1, archive.find('.') - 1);
            if (std::stoi(number) % 2 == 0)
                list += entry(archive, "from N" + number);
            else
                screen += archive + " has no file_id.diz\n";
        }
        EXPECT_EQ(w.read("descript.ion"), list);
        EXPECT_EQ(result.screen, screen + "vellumix: 10 described, 10 without file_id.diz\n");
        EXPECT_FALSE(w.exists(spelling));
    }
}

TEST(hostile_folders, a_list_replaced_during_the_run_is_not_what_gets_hidden)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    w.write("AREA/A.ZIP", "from A\r\n");
    w.write("AREA/other.txt", "someone else's\r\n");
    chmod(w.path("AREA/other.txt").c_str(), 0444);
    outcome result = w.run({"AREA/A.ZIP"}, "", {{"STAND_IN_MODE", "relink:A.ZIP"}});
    EXPECT_EQ(result.status, 7);
    EXPECT_NE(result.screen.find("Cannot change descript.ion to hidden"), std::string::npos);
    EXPECT_EQ(w.dos_attribute("AREA/other.txt"), "");
    struct stat status;
    ASSERT_EQ(stat(w.path("AREA/other.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u); // still read-only
    EXPECT_EQ(w.read("AREA/other.txt"), "someone else's\r\n");
}

constexpr unsigned run_user = 64101;   // users that exist for these tests only
constexpr unsigned other_user = 64102;

TEST(hostile_folders, another_users_file_is_never_a_description)
{
    // In a folder that everybody may write but only owners may delete from,
    // a FILE_ID.DIZ planted by another user stays; as root the run would
    // remove it, so the run runs as a user of its own.
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "NODIZ");
    w.write("B.ZIP", "from B\r\n");
    if (!w.run_as(run_user)) GTEST_SKIP() << "needs root to run as another user";
    ASSERT_EQ(chown(w.root().c_str(), 0, 0), 0); // the folder is nobody's of the two
    chmod(w.root().c_str(), 01777);
    w.write("FILE_ID.DIZ", "planted\r\n");
    ASSERT_EQ(chown(w.path("FILE_ID.DIZ").c_str(), other_user, other_user), 0);
    outcome result = w.run({"*.ZIP"});
    // FILE_ID.DIZ could not be made, so nothing was described: no success.
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(w.read("descript.ion"), "");
    EXPECT_NE(result.screen.find("A.ZIP has no file_id.diz"), std::string::npos);
    EXPECT_NE(result.screen.find("B.ZIP has no file_id.diz"), std::string::npos);
}

TEST(hostile_folders, a_file_another_user_keeps_recreating_is_never_filed)
{
    // The other user puts FILE_ID.DIZ back as fast as it can while a root
    // run clears it before every archive.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant as another user";
    if (!kernel_protects_hard_links())
        GTEST_SKIP() << "without fs.protected_hardlinks root writes no list where others write";
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    for (int i = 0; i < 30; ++i) w.write("N" + std::to_string(i) + ".ZIP", "NODIZ");
    // Sticky, as a shared upload folder is: in one open to everyone's writes
    // without it, the extractor is not started at all.
    chmod(w.root().c_str(), 01777);
    pid_t planter = fork();
    if (planter == 0) {
        if (setgid(other_user) != 0 || setuid(other_user) != 0) _exit(1);
        std::string staging = w.path(".planting"), target = w.path("FILE_ID.DIZ");
        for (;;) {
            w.write(".planting", "planted\r\n");
            rename(staging.c_str(), target.c_str());
        }
    }
    outcome result = w.run({"*.ZIP"});
    kill(planter, SIGKILL);
    waitpid(planter, nullptr, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("descript.ion"), "");
    EXPECT_EQ(count_of(result.screen, "has no file_id.diz"), 30u);
}

// Runs count runs at once, each given its own file specification and workspace.
std::vector<outcome> run_together(const std::vector<const workspace*>& places,
                                  const std::vector<std::string>& specifications)
{
    std::vector<outcome> results(places.size());
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < places.size(); ++i)
        runs.emplace_back([&, i] { results[i] = places[i]->run({specifications[i]}); });
    for (std::thread& t : runs) t.join();
    return results;
}

// Takes what another run would hold: the folder's lock (flock on the open
// folder) or the list's (a write lock over the whole open list).
int hold_lock(const std::string& path, bool list)
{
    int held = open(path.c_str(), (list ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (held < 0) return -1;
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    bool taken = list ? fcntl(held, F_OFD_SETLK, &whole) == 0 : flock(held, LOCK_EX) == 0;
    if (taken) return held;
    close(held);
    return -1;
}

TEST(overlapping_runs, a_second_run_says_once_that_it_waits)
{
    const struct {
        const char* why;
        std::string locked; // what another run holds, relative to the workspace
        bool list;
        std::string notice;
    } cases[] = {
        {"the working directory", ".", false, "Waiting for another process in this folder"},
        {"the list", "AREA/DESCRIPT.ION", true, "Waiting for another process on descript.ion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.make_directory("AREA");
        w.write("AREA/A.ZIP", "from A\r\n");
        w.write("AREA/DESCRIPT.ION", "");
        int held = hold_lock(w.path(c.locked), c.list);
        ASSERT_GE(held, 0);
        // The lock is let go once the run says that it waits for it.
        std::string list_while_waiting = "-";
        outcome result =
            w.run_in_terminal({"AREA/*.ZIP"}, [&](const std::string& screen, int, int) {
                if (held < 0 || screen.find(c.notice) == std::string::npos) return;
                list_while_waiting = w.read("AREA/DESCRIPT.ION");
                close(held);
                held = -1;
            });
        if (held >= 0) close(held);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(count_of(result.screen, c.notice), 1u);
        EXPECT_EQ(list_while_waiting, "");
        EXPECT_EQ(w.read("AREA/DESCRIPT.ION"), entry("A.ZIP", "from A"));
    }
}

// Anyone who can read the list can flock it or hold a read lock over it:
// neither is another run's lock, and the run neither waits nor gives up.
TEST(overlapping_runs, a_reader_of_the_list_cannot_hold_the_run)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "from A\r\n");
    w.write("DESCRIPT.ION", "");
    int flocked = open(w.path("DESCRIPT.ION").c_str(), O_RDONLY | O_CLOEXEC);
    int read_locked = open(w.path("DESCRIPT.ION").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(flocked, LOCK_EX), 0);
    struct flock whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(read_locked, F_OFD_SETLK, &whole), 0);
    outcome result = w.run({"*.ZIP"});
    close(flocked);
    close(read_locked);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen.find("another process"), std::string::npos) << result.screen;
    EXPECT_EQ(w.read("DESCRIPT.ION"), entry("A.ZIP", "from A"));
}

TEST(overlapping_runs, sharing_a_working_directory_each_files_its_own)
{
    for (std::size_t run_count : {2u, 12u}) {
        SCOPED_TRACE(run_count);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        std::size_t per_run = 200 / run_count;
        std::vector<const workspace*> places;
        std::vector<std::string> specifications;
        for (std::size_t r = 0; r < run_count; ++r) {
            std::string area = "AREA" + std::to_string(r);
            w.make_directory(area);
            for (std::size_t i = 0; i < per_run; ++i)
                w.write(area + "/A" + std::to_string(i) + ".ZIP",
                        "A" + std::to_string(i) + " of " + area + "\r\n");
            places.push_back(&w);
            specifications.push_back(area + "/*.ZIP");
        }
        std::vector<outcome> results = run_together(places, specifications);
        for (std::size_t r = 0; r < run_count; ++r) {
            std::string area = "AREA" + std::to_string(r);
            EXPECT_EQ(results[r].status, 0);
            std::string list = w.read(area + "/descript.ion");
            std::size_t size = 0;
            for (std::size_t i = 0; i < per_run; ++i) {
                std::string name = "A" + std::to_string(i);
                std::string own = entry(name + ".ZIP", name + " of " + area);
                EXPECT_EQ(count_of(list, own), 1u) << area << " " << name;
                size += own.size();
            }
            EXPECT_EQ(list.size(), size) << area; // no other archive's text
            EXPECT_EQ(count_of(results[r].screen, "has no file_id.diz"), 0u);
        }
    }
}

TEST(overlapping_runs, sharing_a_list_keep_every_entry_whole)
{
    for (std::size_t run_count : {2u, 12u}) {
        SCOPED_TRACE(run_count);
        std::vector<workspace> places(run_count);
        std::size_t per_run = 200 / run_count;
        const workspace& area = places[0];
        area.make_directory("AREA");
        for (std::size_t i = 0; i < per_run; ++i)
            area.write("AREA/A" + std::to_string(i) + ".ZIP", "A" + std::to_string(i) + "\r\n");
        std::vector<const workspace*> runs;
        std::vector<std::string> specifications;
        for (const workspace& p : places) {
            p.stand_in_extractor("bin/pkunzip.exe");
            runs.push_back(&p);
            specifications.push_back(area.path("AREA") + "/*.ZIP");
        }
        std::vector<outcome> results = run_together(runs, specifications);
        for (const outcome& result : results) EXPECT_EQ(result.status, 0);
        std::string list = area.read("AREA/descript.ion");
        std::size_t whole = 0, size = 0;
        for (std::size_t i = 0; i < per_run; ++i) {
            std::string name = "A" + std::to_string(i);
            std::string one = entry(name + ".ZIP", name);
            EXPECT_EQ(count_of(list, one), run_count) << name;
            whole += count_of(list, one);
            size += count_of(list, one) * one.size();
        }
        EXPECT_EQ(whole, per_run * run_count);
        EXPECT_EQ(list.size(), size); // nothing torn, nothing besides
        EXPECT_EQ(area.dos_attribute("AREA/descript.ion"), hidden);
    }
}

} // namespace
