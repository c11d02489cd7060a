// Keeping a file area described: re-runs with --new that add only the new
// archives and wait for nothing, the summary line's counts over a mixed
// folder, and the notice colour on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

const std::string line_end = "\033D\r"; // a terminal's new line: down a row, then to its start

std::string entry(const std::string& name, const std::string& text)
{
    return name + " " + text + std::string(40 - text.size(), ' ') + "\r\n";
}

// How many times the stand-in extractors ran (each run starts a "--" line).
std::size_t extractor_runs(const workspace& w)
{
    if (!w.exists("args.log")) return 0;
    std::string log = w.read("args.log");
    std::size_t runs = 0;
    for (std::size_t at = 0; (at = log.find("--\n", at)) != std::string::npos; at += 3) ++runs;
    return runs;
}

TEST(new_only, a_second_run_adds_nothing_and_a_new_archive_gets_its_entry)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    w.write("AREA/A.ZIP", "first\r\n");
    w.write("AREA/B.ZIP", "second\r\n");
    outcome result = w.run({"--new", "AREA/*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: AREA: 2 described\n");
    std::string listed = w.read("AREA/descript.ion");
    EXPECT_EQ(listed.size(), 2 * entry("A.ZIP", "first").size());
    EXPECT_EQ(extractor_runs(w), 2u);

    // Again: every name is listed, so nothing is run, shown or written.
    result = w.run({"--new", "AREA/*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: AREA: 0 described, 2 already listed\n");
    EXPECT_EQ(w.read("AREA/descript.ion"), listed);
    EXPECT_EQ(extractor_runs(w), 2u);
    EXPECT_EQ(w.dos_attribute("AREA/descript.ion"), std::string("0x2\0", 4)); // hidden again

    // A new upload: only it is described, behind the others.
    w.write("AREA/C.ZIP", "third\r\n");
    result = w.run({"--new", "AREA/*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: AREA: 1 described, 2 already listed\n");
    EXPECT_EQ(w.read("AREA/descript.ion"), listed + entry("C.ZIP", "third"));
    EXPECT_EQ(extractor_runs(w), 3u);

    // Without --new every archive gets a second entry, as on DOS.
    result = w.run({"AREA/*.ZIP"});
    EXPECT_EQ(result.screen, "vellumix: AREA: 3 described\n");
    EXPECT_EQ(extractor_runs(w), 6u);
}

TEST(new_only, names_are_compared_as_dos_compares_them_against_a_list_made_elsewhere)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    for (const char* name : {"tool.zip", "GAME.ZIP", "NEW.ZIP"})
        w.write(std::string("AREA/") + name, "d\r\n");
    // A list from another program: lower case, a quoted name, an LF alone,
    // a last line without a line end; NEW.ZIP only inside a description.
    const std::string before = "TOOL.ZIP A tool\r\n\"game.zip\" A game, not NEW.ZIP\nOLD.ZIP gone";
    w.write("AREA/DESCRIPT.ION", before);
    outcome result = w.run({"--new", "AREA/*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: AREA: 1 described, 2 already listed\n");
    EXPECT_EQ(w.read("AREA/DESCRIPT.ION"), before + "\r\n" + entry("NEW.ZIP", "d"));
    EXPECT_EQ(extractor_runs(w), 1u);
}

// A folder of more names than one batch of found names (8,192) holds: the
// list is read again for the second batch. The new names are one early in
// the first batch, its last, the first of the second and the very last;
// every other name is listed, and none of those is run or written again.
TEST(new_only, more_names_than_one_batch_holds_get_exactly_the_new_ones_described)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    constexpr int total = 8200;
    for (int i = 0; i < total; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.ZIP", i);
        w.write(std::string("AREA/") + name, "old\r\n"); // an entry if it were described
    }
    // The order the search finds them in: the folder's own order.
    std::vector<std::string> found;
    DIR* listing = opendir(w.path("AREA").c_str());
    ASSERT_NE(listing, nullptr);
    while (dirent* e = readdir(listing))
        if (e->d_name[0] == 'F') found.emplace_back(e->d_name);
    closedir(listing);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(total));
    const std::set<std::size_t> new_at = {100, 8191, 8192, total - 1};
    std::string before;
    std::set<std::string> new_entries;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (new_at.count(i) == 0) {
            before += found[i] + " listed before\r\n";
            continue;
        }
        w.write("AREA/" + found[i], "new\r\n");
        new_entries.insert(entry(found[i], "new"));
    }
    w.write("AREA/DESCRIPT.ION", before);

    outcome result = w.run({"--new", "AREA/*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: AREA: 4 described, 8196 already listed\n");
    EXPECT_EQ(extractor_runs(w), 4u);
    std::string list = w.read("AREA/DESCRIPT.ION");
    ASSERT_EQ(list.compare(0, before.size(), before), 0) << "the old entries stay as they were";
    std::set<std::string> added;
    for (std::size_t at = before.size(); at < list.size();) {
        std::size_t end = list.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        added.insert(list.substr(at, end + 2 - at));
        at = end + 2;
    }
    EXPECT_EQ(added, new_entries);
    EXPECT_EQ(list.size(), before.size() + 4 * entry("F0000.ZIP", "new").size()) << "each once";
}

TEST(new_only, on_a_terminal_a_second_run_waits_for_nothing)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "first\r\n");
    w.write("B.ZIP", "NODIZ"); // no description: it is not listed, so it asks again
    w.write("DESCRIPT.ION", "B.ZIP described by hand\r\n");
    bool sent = false;
    outcome result =
        w.run_in_terminal({"--new", "*.ZIP"}, [&](const std::string& screen, int master, int) {
            if (!sent && screen.find("press a key") != std::string::npos) {
                sent = true;
                ASSERT_EQ(write(master, "k", 1), 1);
            }
        });
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(sent); // never asked
    EXPECT_EQ(result.screen, "vellumix: 1 described, 1 already listed" + line_end);

    // Everything listed now: no extractor, no notice, no wait.
    result = w.run_in_terminal({"--new", "*.ZIP"}, [](const std::string&, int, int) {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: 0 described, 2 already listed" + line_end);
    EXPECT_EQ(extractor_runs(w), 1u);
}

// A list of mostly holes, as an uploader can make one with truncate, is
// refused before it is read when it is larger than 256 MiB, also while
// another process keeps growing it; nothing is run or written.
TEST(new_only, a_list_larger_than_256_mib_is_refused_before_it_is_read)
{
    const long long mib = 1024 * 1024;
    const struct {
        const char* why;
        long long size;
        bool growing;
    } cases[] = {
        {"4 GiB of holes", 4096 * mib, false},
        {"one byte over the bound", 256 * mib + 1, false},
        {"grown by a gigabyte every 20 ms while the run goes on", 1024 * mib, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("A.ZIP", "first\r\n");
        w.write("descript.ion", "");
        const std::string list = w.path("descript.ion");
        ASSERT_EQ(truncate(list.c_str(), c.size), 0);
        pid_t grower = -1;
        if (c.growing) {
            grower = fork();
            ASSERT_GE(grower, 0);
            if (grower == 0) {
                for (long long size = c.size;; size += 1024 * mib) {
                    if (truncate(list.c_str(), size) != 0) _exit(1);
                    usleep(20000);
                }
            }
        }
        outcome result = w.run({"--new", "--no-wait", "*.ZIP"});
        if (grower > 0) {
            kill(grower, SIGKILL);
            waitpid(grower, nullptr, 0);
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.screen.find("descript.ion is larger than 256 MiB: not read"),
                  std::string::npos)
            << result.screen;
        EXPECT_EQ(extractor_runs(w), 0u);
        struct stat status;
        ASSERT_EQ(stat(list.c_str(), &status), 0);
        if (!c.growing) {
            EXPECT_EQ(status.st_size, c.size); // nothing written
        }
        EXPECT_EQ(w.dos_attribute("descript.ion"), "");
    }
}

TEST(new_only, a_list_of_50_mb_is_read_whole)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) w.write(name, "d\r\n");
    std::string list;
    const std::string text(60, 'x');
    for (int i = 0; list.size() < 50000000; ++i)
        list += "N" + std::to_string(i) + ".ZIP " + text + "\r\n";
    list += "b.zip at the end\r\nA.ZIP last\r\n"; // past every block the list is read in
    w.write("DESCRIPT.ION", list);
    outcome result = w.run({"--new", "--no-wait", "*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: 1 described, 2 already listed\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), list + entry("C.ZIP", "d"));
}

TEST(summary, counts_what_became_of_every_name_in_a_mixed_folder)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe"); // no arj.exe anywhere
    w.make_directory("AREA");
    w.write("AREA/TOOL.ZIP", "A tool\r\n");
    w.write("AREA/WIDE.ZIP", "archives!!" + std::string(35, '-') + "\r\n"); // 45 columns
    w.write("AREA/EMPTY.ZIP", "NODIZ");
    w.write("AREA/README.TXT", "x");
    w.write("AREA/GAME.ARJ", "x");           // no arj.exe: the own reader finds it damaged
    w.write("AREA/longfilename.zip", "x");   // no DOS name
    w.write("AREA/two words.arj", "x");      // no DOS name
    w.make_directory("AREA/longfoldername"); // no file: not counted
    outcome result = w.run({"AREA/*.*"});
    EXPECT_EQ(result.status, 0); // something was described
    const std::string summary = "vellumix: AREA: 2 described, 2 without file_id.diz, 1 damaged, 2 "
                                "not DOS names, 1 cut at 40 columns\n";
    ASSERT_GE(result.screen.size(), summary.size());
    EXPECT_EQ(result.screen.substr(result.screen.size() - summary.size()), summary);
    EXPECT_EQ(extractor_runs(w), 3u);

    // *.ZIP counts only the long names it would match.
    result = w.run({"AREA/*.ZIP"});
    EXPECT_NE(result.screen.find(", 1 not DOS name,"), std::string::npos) << result.screen;
}

TEST(console, a_notice_keeps_the_terminals_own_background)
{
    workspace w;
    w.write("README.TXT", "x");
    outcome result = w.run_in_terminal({"--no-wait", "*.TXT"}, [](const std::string&, int, int) {});
    // Light blue on the terminal's own background, then the terminal's own colours.
    const std::string notice = "\x1b[0;94mREADME.TXT has no file_id.diz\x1b[0m" + line_end;
    EXPECT_EQ(result.screen.substr(0, notice.size()), notice);
}

} // namespace
