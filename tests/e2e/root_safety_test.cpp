// A root run in folders that an unprivileged uploader (uid 65534) writes:
// what the run refuses, and what it keeps to. The cases that need root are
// skipped, with a message, when the tests do not run as root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

constexpr unsigned uploader = 65534;

std::string entry(const std::string& name, const std::string& line)
{
    std::string text = line;
    std::replace(text.begin(), text.end(), ' ', '\xFF');
    return name + " " + text + std::string(40 - line.size(), ' ') + "\r\n";
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool is_root()
{
    return geteuid() == 0;
}

// An outside program leaves FILE_ID.DIZ by name in the working directory:
// where another user could swap it, the program is not started at all.
TEST(root_safety, no_program_runs_where_other_users_can_change_the_working_directory)
{
    const struct {
        const char* why;
        mode_t mode;
        bool uploaders;    // the folder belongs to the uploader
        bool runs;
        bool others_write; // others can add names to it
    } cases[] = {
        {"the run's own folder", 0700, false, true, false},
        {"open to everyone's writes", 0777, false, false, true},
        {"open to the group's writes", 0770, false, false, true},
        {"sticky, as /tmp: others cannot rename the run's files", 01777, false, true, true},
        {"the uploader's own folder, where sticky does not hold its owner", 01777, true, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.uploaders && !is_root()) GTEST_SKIP() << "needs root to give a folder away";
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("A.ZIP", "from A\r\n");
        w.write("B.ZIP", "from B\r\n");
        ASSERT_EQ(chmod(w.root().c_str(), c.mode), 0);
        if (c.uploaders) {
            ASSERT_EQ(chown(w.root().c_str(), uploader, uploader), 0);
        }
        outcome result = w.run({"*.ZIP"});
        if (is_root() && c.others_write && !kernel_protects_hard_links()) {
            // Others could link root's files in: not even the list is opened.
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.screen,
                      "descript.ion not written: other users can link files into this folder\n");
            EXPECT_FALSE(w.exists("args.log"));
            continue;
        }
        EXPECT_EQ(result.status, c.runs ? 0 : 3); // 3: extractors failed, nothing described
        EXPECT_EQ(w.exists("args.log"), c.runs);
        std::string refused = "pkunzip.exe not run: other users can change the working directory";
        EXPECT_EQ(count_of(result.screen, refused), c.runs ? 0u : 1u) << result.screen;
        EXPECT_EQ(w.read("descript.ion"),
                  c.runs ? entry("A.ZIP", "from A") + entry("B.ZIP", "from B") : "");
    }
}

// As root, PATH=bin names a folder under wherever the run was started,
// which may be the uploader's: passed over, and said once.
TEST(root_safety, a_relative_path_element_is_passed_over_as_root)
{
    if (!is_root()) GTEST_SKIP() << "the rule is root's";
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "from A\r\n");
    w.write("B.ZIP", "from B\r\n");
    outcome result = w.run({"*.ZIP"}, "", {{"PATH", "bin:./bin:/nonexistent"}});
    // No program found: the run's own reader finds both texts no zips.
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(w.exists("args.log"));
    EXPECT_EQ(
        count_of(result.screen, "PATH element bin passed over: relative, and the run is root"), 1u)
        << result.screen;
    EXPECT_EQ(count_of(result.screen, "passed over"), 1u);
    EXPECT_EQ(count_of(result.screen, "damaged archive"), 2u);

    // An absolute element and "." (the working directory, named so) still count.
    outcome named = w.run({"*.ZIP"}, "", {{"PATH", w.root() + "/bin"}});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.screen.find("passed over"), std::string::npos) << named.screen;
    EXPECT_TRUE(w.exists("args.log"));
}

// A list with a second name may be a file anywhere: root leaves it alone.
// The rule is root's: another user appends to such a list as to any other
// (what it can write is its own business), and both names show the entry.
TEST(root_safety, only_root_refuses_a_list_with_a_second_link)
{
    const struct {
        const char* why;
        bool as_uploader;
    } cases[] = {
        {"root", false},
        {"another user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (!is_root()) GTEST_SKIP() << "needs root, and root to run as another user";
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.make_directory("AREA");
        w.make_directory("ELSEWHERE");
        w.write("ELSEWHERE/passwd", "root:x:0:0\n");
        w.write("AREA/A.ZIP", "from A\r\n");
        ASSERT_EQ(link(w.path("ELSEWHERE/passwd").c_str(), w.path("AREA/DESCRIPT.ION").c_str()),
                  0);
        if (c.as_uploader) {
            ASSERT_TRUE(w.run_as(uploader));
        }
        outcome result = w.run({"AREA/*.ZIP"});
        if (c.as_uploader) {
            EXPECT_EQ(result.status, 0) << result.screen;
            EXPECT_EQ(w.read("ELSEWHERE/passwd"), "root:x:0:0\n" + entry("A.ZIP", "from A"));
            EXPECT_EQ(w.read("AREA/DESCRIPT.ION"), w.read("ELSEWHERE/passwd"));
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.screen,
                      "descript.ion: it has other names (hard links), which root does not write\n"
                      "Cannot read descript.ion\nvellumix: AREA: cannot read descript.ion\n");
            EXPECT_EQ(w.read("ELSEWHERE/passwd"), "root:x:0:0\n");
            EXPECT_EQ(w.dos_attribute("ELSEWHERE/passwd"), "");
        }
    }
}

// A link on the way to the target folder is followed only where nobody but
// root or the run's user could have put it: the link is theirs, and so is
// the folder it lies in, closed to others' writes or sticky (where others
// cannot remove or rename what is not theirs).
TEST(root_safety, a_link_the_uploader_put_on_the_way_is_not_followed)
{
    if (!is_root()) GTEST_SKIP() << "needs root and an uploader";
    const struct {
        const char* why;
        mode_t mode;           // of the folder UP that holds the link
        bool uploaders_folder; // UP belongs to the uploader
        bool uploaders_link;   // the link belongs to the uploader
        bool followed;
    } cases[] = {
        {"the uploader's link in the uploader's folder", 0777, true, true, false},
        {"root's link in the uploader's folder", 0755, true, false, false},
        {"root's link in root's folder open to everyone's writes", 0777, false, false, false},
        {"root's link in root's folder open to the group's writes", 0770, false, false, false},
        {"the uploader's link in root's sticky folder", 01777, false, true, false},
        {"root's link in root's sticky folder", 01777, false, false, true},
        {"root's link in root's closed folder", 0755, false, false, true},
        {"root's link in root's own folder, closed to all", 0700, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.make_directory("SECRET");
        w.write("SECRET/S.ZIP", "root's secret\r\n");
        ASSERT_EQ(chmod(w.path("SECRET").c_str(), 0700), 0);
        w.make_directory("UP");
        ASSERT_EQ(chmod(w.path("UP").c_str(), c.mode), 0);
        if (c.uploaders_folder) {
            ASSERT_EQ(chown(w.path("UP").c_str(), uploader, uploader), 0);
        }
        ASSERT_EQ(symlink("../SECRET", w.path("UP/NEW").c_str()), 0);
        if (c.uploaders_link) {
            ASSERT_EQ(lchown(w.path("UP/NEW").c_str(), uploader, uploader), 0);
        }

        outcome result = w.run({"UP/NEW/*.ZIP"});
        if (c.followed) {
            EXPECT_EQ(result.status, 0) << result.screen;
            EXPECT_EQ(w.read("SECRET/descript.ion"), entry("S.ZIP", "root's secret"));
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.screen, "No files found\nvellumix: UP/NEW: no files found\n");
            EXPECT_FALSE(w.exists("SECRET/descript.ion"));
            EXPECT_FALSE(w.exists("args.log"));
        }
    }
}

// SIGKILL to the run while its extractor runs: the extractor dies with it
// and never writes into the folder that the next run uses.
TEST(root_safety, the_extractor_dies_with_the_run)
{
    // This process adopts the orphan, so that its end can be seen here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "from A\r\n");
    outcome result = w.run({"*.ZIP"}, "", {{"STAND_IN_MODE", "orphan:A.ZIP"}});
    EXPECT_EQ(result.signal, SIGKILL);
    w.write("orphan.go", ""); // an orphan that still lives goes on now
    int status = 0;
    pid_t orphan;
    bool killed = false;
    while ((orphan = waitpid(-1, &status, 0)) > 0 || errno == EINTR)
        if (orphan > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) killed = true;
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(killed);
    EXPECT_FALSE(w.exists("orphan.log"));
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
}

// The extractor holds the run's folder lock while it lives: it inherits the
// open working directory that the lock is on.
TEST(root_safety, the_extractor_holds_the_folder_lock)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "from A\r\n");
    outcome result = w.run({"*.ZIP"}, "", {{"STAND_IN_MODE", "fds"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(w.read("args.log").find("holds the folder\n"), std::string::npos)
        << w.read("args.log");
}

// Why FILE_ID.DIZ could not be had, when it is more than its absence, is
// said once, beside each archive's own notice.
TEST(root_safety, why_no_description_could_be_had_is_said_once)
{
    const struct {
        const char* why;
        bool as_uploader;
        const char* reason;
    } cases[] = {
        {"a folder of that name in the working directory", false,
         "FILE_ID.DIZ: a folder of that name is in the way"},
        {"a working directory that cannot be written", true,
         "FILE_ID.DIZ: the working directory is not writable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.make_directory("AREA");
        w.write("AREA/A.ZIP", "from A\r\n");
        w.write("AREA/B.ZIP", "from B\r\n");
        if (c.as_uploader) {
            if (!w.run_as(uploader)) GTEST_SKIP() << "needs root to run as another user";
            ASSERT_EQ(chmod(w.root().c_str(), 0555), 0);
        } else {
            w.make_directory("File_Id.Diz");
        }
        outcome result = w.run({"AREA/*.ZIP"});
        chmod(w.root().c_str(), 0700);
        // The extractor could not write FILE_ID.DIZ either: it failed (3).
        EXPECT_EQ(result.status, c.as_uploader ? 3 : 0);
        EXPECT_EQ(count_of(result.screen, c.reason), 1u) << result.screen;
        EXPECT_EQ(count_of(result.screen, "has no file_id.diz"), 2u);
        EXPECT_LT(result.screen.find(c.reason), result.screen.find("A.ZIP has no file_id.diz"));
        EXPECT_EQ(w.read("AREA/descript.ion"), "");
    }
}

// A list that this run made and could not write an entry into is not left
// behind empty.
TEST(root_safety, a_new_list_that_could_not_be_written_is_removed)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    w.write("AREA/A.ZIP", "from A\r\n");
    outcome result = w.run({"AREA/*.ZIP"}, "", {}, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.screen.find("Cannot write descript.ion"), std::string::npos);
    EXPECT_FALSE(w.exists("AREA/descript.ion"));
    EXPECT_FALSE(w.exists("AREA/DESCRIPT.ION"));
}

} // namespace
