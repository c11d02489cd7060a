// vellumix as a Linux tool: the options it answers, its notices on standard
// error (a log keeps them, one a line, and nothing waits), key waits on
// standard input of every kind, the terminal's own colours and a fresh line
// for the prompt after a run, long absolute paths, and the lower-case name
// of a new list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

const std::string hidden = std::string("0x2\0", 4);
const std::string notice_on = "\x1b[0;94m";
const std::string normal_on = "\x1b[0m";
const std::string line_end = "\033D\r"; // down a row, then to its start

TEST(options, help_and_version_answer_on_standard_output)
{
    const std::string help_start = "Usage: vellumix [--new] [--no-wait] 'FILESPEC'\n";
    const struct {
        std::vector<std::string> words;
        bool help; // else the version
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"*.ZIP", "--help"}, true}, // wherever it stands before "--"
        {{"--version"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        workspace w;
        w.write("A.ZIP", "x");
        outcome result = w.run(c.words);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.screen, ""); // no notice
        if (c.help) {
            EXPECT_EQ(result.output.substr(0, help_start.size()), help_start);
            EXPECT_NE(result.output.find("vellumix '*.ZIP'"), std::string::npos); // quoting
            EXPECT_NE(result.output.find("vellumix(1)"), std::string::npos);
            // The options and statuses of this build.
            for (const char* word : {"--new", "--no-wait", " - press a key", "; 3 nothing was"})
                EXPECT_NE(result.output.find(word), std::string::npos) << word;
            // Run from its build folder: the source tree's readme.1st.
            EXPECT_NE(result.output.find(VELLUMIX_SOURCE_DIR "/readme.1st."), std::string::npos);
        } else {
            EXPECT_EQ(result.output, "vellumix " VELLUMIX_VERSION "\n");
        }
        EXPECT_FALSE(w.exists("descript.ion"));
    }
}

TEST(options, an_unknown_option_is_refused_and_after_dashes_a_word_is_a_specification)
{
    const struct {
        std::vector<std::string> words;
        std::string screen;
    } cases[] = {
        {{"--frobnicate", "*.ZIP"},
         "vellumix: unknown option --frobnicate (vellumix --help tells what it takes)\n"},
        {{"-x", "*.ZIP"}, "vellumix: unknown option -x (vellumix --help tells what it takes)\n"},
        {{"--", "--help"}, "No files found\nvellumix: no files found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        workspace w;
        w.write("A.ZIP", "x");
        w.write("FILE_ID.DIZ", "left");
        outcome result = w.run(c.words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.screen, c.screen);
        EXPECT_EQ(result.output, "");
        EXPECT_FALSE(w.exists("descript.ion"));
        EXPECT_EQ(w.read("FILE_ID.DIZ"), "left");
    }
}

TEST(console, a_log_keeps_every_notice_and_nothing_waits_for_a_key)
{
    // "> log 2>&1" from a terminal: nobody sees the notice, so nobody is
    // waited for; no key is ever sent, and the run ends by itself.
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("TOOL.ZIP", "NODIZ"); // on a screen it would wait
    outcome result = w.run_in_terminal({"*.ZIP"}, [](const std::string&, int, int) {}, {}, "run.log");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("run.log"), "TOOL.ZIP has no file_id.diz\n"
                                 "vellumix: 0 described, 1 without file_id.diz\n"); // plain text
    EXPECT_EQ(result.screen, "");                                    // nothing left on the terminal
}

TEST(console, a_key_wait_takes_one_byte_of_standard_input_whatever_it_is)
{
    // The screen (standard error) is the terminal; standard input is not.
    // What the waits left of the input shows how much each one took.
    const struct {
        const char* why;
        const char* script;
        const char* rest; // what the run left of its input
    } cases[] = {
        {"/dev/null: every wait ends at once", "\"$VELLUMIX\" '*.ZIP' </dev/null; echo rest:",
         "rest:\r\n"},
        {"a file: one byte a wait",
         "printf abcdef >keys; exec 3<keys; \"$VELLUMIX\" '*.ZIP' <&3; echo rest:; cat <&3",
         "rest:\r\ncdef"},
        {"a file shorter than the waits: the rest end at its end",
         "printf a >keys; exec 3<keys; \"$VELLUMIX\" '*.ZIP' <&3; echo rest:; cat <&3",
         "rest:\r\n"},
        {"a pipe: one byte a wait",
         "printf abcdef | { \"$VELLUMIX\" '*.ZIP'; echo rest:; cat; }", "rest:\r\ncdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        // Two archives that the stand-in leaves without a description: two waits.
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("A.ZIP", "NODIZ");
        w.write("B.ZIP", "NODIZ");
        outcome result = w.run_script_in_terminal(c.script, [](const std::string&, int, int) {});
        EXPECT_EQ(result.status, 0);
        std::size_t notices = 0;
        for (std::size_t at = 0;
             (at = result.screen.find("has no file_id.diz - press a key", at)) != std::string::npos;
             ++at)
            ++notices;
        EXPECT_EQ(notices, 2u) << result.screen;
        std::size_t rest = result.screen.find("rest:");
        ASSERT_NE(rest, std::string::npos) << result.screen;
        EXPECT_EQ(result.screen.substr(rest), c.rest);
    }
}

TEST(console, a_key_wait_on_a_pipe_waits_for_its_byte)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("TOOL.ZIP", "NODIZ"); // no description: a wait
    ASSERT_EQ(mkfifo(w.path("keys").c_str(), 0600), 0);
    bool waited = false;
    bool sent = false;
    outcome result = w.run_script_in_terminal(
        "exec \"$VELLUMIX\" '*.ZIP' <>keys", [&](const std::string& screen, int, int child) {
            if (sent || screen.find("has no file_id.diz") == std::string::npos) return;
            sent = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            int status = 0;
            waited = waitpid(child, &status, WNOHANG) == 0;
            int keys = open(w.path("keys").c_str(), O_WRONLY);
            ASSERT_GE(keys, 0);
            ASSERT_EQ(write(keys, "k", 1), 1);
            close(keys);
        });
    EXPECT_TRUE(waited);
    EXPECT_EQ(result.status, 0);
}

TEST(console, without_waits_notices_stay_each_on_its_line_and_a_silent_success_clears_nothing)
{
    const struct {
        const char* why;
        std::vector<std::string> words;
        std::string screen;
    } cases[] = {
        {"--no-wait: the notice stays, ended, and nothing is cleared",
         {"--no-wait", "*.TXT"},
         notice_on + "README.TXT has no file_id.diz" + normal_on + line_end +
             "vellumix: 0 described, 1 without file_id.diz" + line_end},
        {"--no-wait over an archive without FILE_ID.DIZ: no key is waited for",
         {"--no-wait", "N*.ZIP"},
         notice_on + "NODIZ.ZIP has no file_id.diz" + normal_on + line_end +
             "vellumix: 0 described, 1 without file_id.diz" + line_end},
        {"a success that showed nothing: no clear", {"T*.ZIP"}, "vellumix: 1 described" + line_end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("README.TXT", "x");
        w.write("TOOL.ZIP", "A B\r\n");
        w.write("NODIZ.ZIP", "NODIZ"); // the stand-in leaves no description for it
        // A wait that should not be there is answered, so that it shows
        // on the screen instead of holding the run.
        bool asked = false;
        outcome result = w.run_in_terminal(c.words, [&](const std::string& screen, int master, int) {
            if (asked || screen.find("press a key") == std::string::npos) return;
            asked = true;
            ASSERT_EQ(write(master, "k", 1), 1);
        });
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.screen, c.screen);
        EXPECT_FALSE(asked);
    }
}

TEST(console, a_run_leaves_the_terminal_in_its_own_colours_on_a_fresh_line)
{
    const struct {
        std::vector<std::string> words;
        std::string screen;
        const char* key = "k"; // at the key wait
    } cases[] = {
        {{"*.LZH"},
         notice_on + "No files found" + normal_on + line_end + "vellumix: no files found" +
             line_end},
        // After the key the notice stays, its line ended: nothing is cleared.
        {{"*.ZIP"},
         notice_on + "TOOL.ZIP has no file_id.diz - press a key" + normal_on + line_end +
             "vellumix: 0 described, 1 without file_id.diz" + line_end},
        // Ctrl-C ends the run at the wait: the colours and the line all the same.
        {{"*.ZIP"},
         notice_on + "TOOL.ZIP has no file_id.diz - press a key" + normal_on + line_end,
         "\x03"},
        // A name of no archive kind is told but not waited for: its line
        // is ended, and nothing is cleared.
        {{"*.TXT"}, notice_on + "README.TXT has no file_id.diz" + normal_on + line_end +
                        "vellumix: 0 described, 1 without file_id.diz" + line_end},
        {{"A.TXT", "B.TXT"},
         notice_on + "Usage: vellumix <filename> /* Wildcards are valid */" + line_end +
             "Please read the readme.1st file" + normal_on + notice_on + line_end + "readme.1st: " +
             VELLUMIX_SOURCE_DIR "/readme.1st (vellumix --help shows more)" + normal_on +
             notice_on + line_end +
             "vellumix got 2 words: did the shell expand an unquoted wildcard?" + line_end +
             "Quote the file specification, as in: vellumix '*.ZIP'" + normal_on + line_end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + (c.key[0] == '\x03' ? " with Ctrl-C" : ""));
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("README.TXT", "x");
        w.write("TOOL.ZIP", "NODIZ"); // the stand-in leaves no description for it
        bool sent = false;
        auto one_key = [&](const std::string& screen, int master, int) {
            if (sent || screen.find("file_id.diz - press a key") == std::string::npos) return;
            sent = true;
            ASSERT_EQ(write(master, c.key, 1), 1);
        };
        outcome result = w.run_in_terminal(c.words, one_key);
        EXPECT_EQ(result.screen, c.screen);
        EXPECT_EQ(result.screen.find("\x1b[0;37;40m"), std::string::npos);
        EXPECT_EQ(result.screen.find(";40m"), std::string::npos); // no black band
    }
}

// On a terminal nothing is erased: the shell's earlier output, every notice
// (also after its key wait) and the summary all stay, each on its line.
TEST(console, key_waits_erase_nothing_and_every_notice_stays)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "NODIZ");
    w.write("B.ZIP", "NODIZ");
    std::size_t keys = 0;
    auto key_at_each_wait = [&](const std::string& screen, int master, int) {
        std::size_t waits = 0;
        for (std::size_t at = 0; (at = screen.find(" - press a key", at)) != std::string::npos; ++at)
            ++waits;
        for (; keys < waits; ++keys) ASSERT_EQ(write(master, "k", 1), 1);
    };
    outcome result = w.run_script_in_terminal("echo earlier output; \"$VELLUMIX\" '*.ZIP'",
                                              key_at_each_wait);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(keys, 2u);
    for (const char* erase : {"\x1b[2J", "\x1b[J", "\x1b[H", "\x1b" "c"})
        EXPECT_EQ(result.screen.find(erase), std::string::npos) << result.screen;
    std::string expected;
    for (const char* name : {"A.ZIP", "B.ZIP"})
        expected += notice_on + name + " has no file_id.diz - press a key" + normal_on + line_end;
    std::size_t notices = result.screen.find(notice_on);
    ASSERT_NE(notices, std::string::npos) << result.screen;
    EXPECT_EQ(result.screen.substr(0, notices), "earlier output\r\n");
    std::string rest = result.screen.substr(notices);
    // The two notices in the listing's order, then the summary.
    bool a_first = rest.find("A.ZIP") < rest.find("B.ZIP");
    if (!a_first) {
        expected = notice_on + "B.ZIP has no file_id.diz - press a key" + normal_on + line_end +
                   notice_on + "A.ZIP has no file_id.diz - press a key" + normal_on + line_end;
    }
    EXPECT_EQ(rest, expected + "vellumix: 0 described, 2 without file_id.diz" + line_end);
}

// The README's recipe over a tree of folders, nobody at the terminal: each
// folder's notices are followed by the summary that names it, so every line
// can be traced to its folder.
TEST(summary, each_run_of_a_find_over_a_tree_names_its_folder)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("files");
    w.make_directory("files/a");
    w.make_directory("files/b");
    w.write("files/a/TOOL.ZIP", "A B\r\n");
    w.write("files/a/NODIZ.ZIP", "NODIZ");
    std::string command = "cd '" + w.root() + "' && PATH='" + w.path("bin") +
                          ":/usr/bin:/bin' find files -type d -exec '" VELLUMIX_PROGRAM
                          "' --new --no-wait '{}/*.*' \\; >out.txt 2>err.txt </dev/null && "
                          "find files -type d >order.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << w.read("err.txt");
    // What each folder's run says, in the order find visits them.
    const std::map<std::string, std::string> said = {
        {"files", "No files found\nvellumix: files: no files found\n"},
        {"files/a", "NODIZ.ZIP has no file_id.diz\n"
                    "vellumix: files/a: 1 described, 1 without file_id.diz\n"},
        {"files/b", "No files found\nvellumix: files/b: no files found\n"},
    };
    std::istringstream order(w.read("order.txt"));
    std::string expected;
    for (std::string folder; std::getline(order, folder);) expected += said.at(folder);
    EXPECT_EQ(w.read("err.txt"), expected);
}

TEST(paths, a_long_absolute_specification_is_found_and_filed)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    std::string folder;
    for (char c : {'a', 'b', 'c'}) {
        folder += (folder.empty() ? "" : "/") + std::string(60, c);
        w.make_directory(folder);
    }
    w.write(folder + "/TOOL.ZIP", "long\r\n");
    const std::string specification = w.path(folder) + "/*.ZIP";
    ASSERT_GE(specification.size(), 200u);
    outcome result = w.run({specification});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read(folder + "/descript.ion"), "TOOL.ZIP long" + std::string(36, ' ') + "\r\n");
    EXPECT_EQ(w.dos_attribute(folder + "/descript.ion"), hidden);
    EXPECT_NE(w.read("args.log").find("\n" + w.path(folder) + "/TOOL.ZIP\n"), std::string::npos);
}

TEST(list_name, a_new_list_is_descript_ion_and_an_existing_one_keeps_its_spelling)
{
    const struct {
        const char* existing; // nullptr: none
        const char* used;
        const char* absent;
    } cases[] = {
        {nullptr, "descript.ion", "DESCRIPT.ION"},
        {"DESCRIPT.ION", "DESCRIPT.ION", "descript.ion"},
        {"Descript.Ion", "Descript.Ion", "descript.ion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("TOOL.ZIP", "new\r\n");
        std::string before = c.existing != nullptr ? "OLD.ZIP old\r\n" : "";
        if (c.existing != nullptr) w.write(c.existing, before);
        EXPECT_EQ(w.run({"*.ZIP"}).status, 0);
        EXPECT_EQ(w.read(c.used), before + "TOOL.ZIP new" + std::string(37, ' ') + "\r\n");
        EXPECT_EQ(w.dos_attribute(c.used), hidden);
        EXPECT_FALSE(w.exists(c.absent));
    }
}

} // namespace
