// Keeping a file area described: re-runs with --new that add only the new
// archives and wait for nothing, the summary line's counts over a mixed
// folder, and the notice colour on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <set>
#include <string>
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
