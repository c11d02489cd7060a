// vellumix end to end: the real program in temporary directories with
// stand-in extractors, its console on standard error or a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <elf.h>
#include <fstream>
#include <map>
#include <sys/xattr.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "harness.h"

namespace {

// Without a terminal the usage's "\n\r" is one line end and the run ends its
// last line: a log holds no bare CR. On Linux the usage says where readme.1st
// is (for the program in its build folder, the source tree's).
const std::string readme_line =
    "readme.1st: " VELLUMIX_SOURCE_DIR "/readme.1st (vellumix --help shows more)";
const std::string usage_text =
    "Usage: vellumix <filename> /* Wildcards are valid */\nPlease read the readme.1st file\n" +
    readme_line + "\n";
const std::string expansion_hint = "vellumix got 2 words: did the shell expand an unquoted "
                                   "wildcard?\nQuote the file specification, as in: vellumix "
                                   "'*.ZIP'\n";
const std::string hidden = std::string("0x2\0", 4);
const std::string notice_on = "\x1b[0;94m";
const std::string normal_on = "\x1b[0m"; // the normal colour is the terminal's own
const std::string key_hint = " - press a key"; // on a terminal, after a notice that waits

// The summary that ends a run, as a terminal gets it: its own line.
std::string summary_line(const std::string& counts)
{
    return "vellumix: " + counts + "\033D\r";
}

std::string fill(std::size_t count)
{
    return std::string(count, ' ');
}

// The arguments a stand-in recorded, one run of them per line.
std::string call(const std::string& program, const std::string& option, const std::string& archive)
{
    return "--\n" + program + "\n" + option + "\n" + archive + "\nfile_id.diz\n";
}

TEST(command_line, anything_but_one_word_shows_usage)
{
    const struct {
        std::vector<std::string> words;
        std::string screen;
    } cases[] = {
        {{}, usage_text},
        {{""}, usage_text},
        {{"*.ZIP", "*.ARJ"}, usage_text + expansion_hint},
        {{"--", "A.ZIP", "B.ZIP"}, usage_text + expansion_hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.size());
        workspace w;
        w.write("FILE_ID.DIZ", "left");
        outcome result = w.run(c.words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.screen, c.screen);
        EXPECT_FALSE(w.exists("descript.ion"));
        EXPECT_EQ(w.read("FILE_ID.DIZ"), "left");
    }
}

TEST(command_line, usage_in_colour_on_a_terminal)
{
    workspace w;
    outcome result = w.run_in_terminal({}, [](const std::string&, int, int) {});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.screen, notice_on + "Usage: vellumix <filename> /* Wildcards are valid */" +
                                 "\033D\rPlease read the readme.1st file" + normal_on + notice_on +
                                 "\033D\r" + readme_line + normal_on +
                                 "\033D\r"); // the line ended: the prompt starts on its own
}

TEST(search, nothing_found_touches_nothing)
{
    const struct {
        const char* specification;
        const char* screen; // the notice, a hint for a folder, the summary with the folder
    } cases[] = {
        {"*.ZIP", "No files found\nvellumix: no files found\n"},
        {"NOWHERE\\*.ZIP", "No files found\nvellumix: NOWHERE: no files found\n"},
        {"C:*.ZIP", "No files found\nvellumix: C:: no files found\n"},
        {"bin", "No files found\nbin is a folder: for the archives in it, give 'bin/*.*'\n"
                "vellumix: no files found\n"},
        {"bin/", "No files found\nbin/ is a folder: for the archives in it, give 'bin/*.*'\n"
                 "vellumix: bin: no files found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specification);
        workspace w;
        w.write("FILE_ID.DIZ", "left");
        w.write("README.TXT", "x");
        w.make_directory("bin");
        outcome result = w.run({c.specification});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.screen, c.screen);
        EXPECT_FALSE(w.exists("descript.ion"));
        EXPECT_EQ(w.read("FILE_ID.DIZ"), "left");
    }
}

// The names of a directory in the order readdir gives them.
std::vector<std::string> directory_order(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    while (dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(listing);
    return names;
}

TEST(run, files_every_archive_kind_in_directory_order_and_hides_the_list)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.stand_in_extractor("bin/arj.exe");
    w.stand_in_extractor("bin/lha.exe");
    w.make_directory("AREA");
    const std::map<std::string, std::pair<std::string, std::string>> archives = {
        // name: FILE_ID.DIZ, entry
        {"TOOL.ZIP", {"A B\r\n", "TOOL.ZIP A\xFF" "B" + fill(37) + "\r\n"}},
        {"game.Arj", {"Line one\r\n\r\nend", "game.Arj Line\xFFone" + fill(32) + fill(40) + "end\r\n"}},
        {"X.LZH", {"", "X.LZH \r\n"}},
        {"Y.zip", {"  two\n  spaces\n", "Y.zip \xFF\xFFtwo" + fill(35) + " \xFFspaces" + fill(32) + "\r\n"}},
    };
    for (const auto& [name, content] : archives) w.write("AREA/" + name, content.first);
    w.write("AREA/OLD.DAT", "NODIZ");
    w.write("FILE_ID.DIZ", "stale"); // cleared before the first archive
    outcome result = w.run({"area\\*.*"});
    EXPECT_EQ(result.status, 0);

    std::string expected, calls;
    const std::map<std::string, std::string> programs = {
        {"zip", "pkunzip.exe"}, {"Arj", "arj.exe"}, {"LZH", "lha.exe"}};
    for (const std::string& name : directory_order(w.path("AREA"))) {
        auto archive = archives.find(name);
        if (archive == archives.end()) continue;
        expected += archive->second.second;
        std::string type = name.substr(name.find('.') + 1);
        for (auto& c : type) c = static_cast<char>(tolower(c));
        std::string program = type == "zip" ? "pkunzip.exe" : type == "arj" ? "arj.exe" : "lha.exe";
        calls += call(program, type == "zip" ? "-o" : "e", "AREA/" + name);
    }
    EXPECT_EQ(w.read("AREA/descript.ion"), expected);
    EXPECT_EQ(w.read("args.log"), calls); // on-disk spelling of the folder, nothing for OLD.DAT
    EXPECT_EQ(w.dos_attribute("AREA/descript.ion"), hidden);
    EXPECT_FALSE(w.exists("FILE_ID.DIZ")); // the run leaves none behind
    EXPECT_NE(result.screen.find("OLD.DAT has no file_id.diz"), std::string::npos);
}

TEST(run, appends_behind_what_the_list_holds_and_hides_it_again)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("TOOL.ZIP", "A B\r\n");
    w.write("descript.ion", "OLD.ZIP kept\x1A");
    ASSERT_EQ(setxattr(w.path("descript.ion").c_str(), "user.DOSATTRIB", "0x24", 4, 0), 0);
    const std::string entry = "TOOL.ZIP A\xFF" "B" + fill(37) + "\r\n";
    EXPECT_EQ(w.run({"*.zip"}).status, 0);
    EXPECT_EQ(w.run({"*.zip"}).status, 0); // hidden now: opened all the same
    // The end-of-file byte goes, and the entries start a line of their own.
    EXPECT_EQ(w.read("descript.ion"), "OLD.ZIP kept\r\n" + entry + entry);
    EXPECT_EQ(w.dos_attribute("descript.ion"), hidden);
    EXPECT_FALSE(w.exists("DESCRIPT.ION")); // the existing spelling was used
}

TEST(run, no_description_anywhere_still_makes_an_empty_hidden_list)
{
    const struct {
        const char* why;
        bool extractor; // bin/pkunzip.exe is there
        int status;
        std::string summary;
    } cases[] = {
        // The archive has no FILE_ID.DIZ: the run did all it could.
        {"every archive without one", true, 0, "vellumix: 0 described, 2 without file_id.diz\n"},
        // With no extractor on PATH the run's own reader reads it, and finds
        // a text in a zip's name: damaged, which the run takes for no failure.
        {"no extractor on PATH", false, 0,
         "vellumix: 0 described, 1 without file_id.diz, 1 damaged\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        if (c.extractor) w.stand_in_extractor("bin/pkunzip.exe");
        w.write("README.TXT", "x");
        w.write("NOTE.ZIP", "NODIZ");
        outcome result = w.run({"*.*"}, "", {{"PATH", w.path("bin")}});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(w.read("descript.ion"), "");
        EXPECT_EQ(w.dos_attribute("descript.ion"), hidden);
        ASSERT_GE(result.screen.size(), c.summary.size());
        EXPECT_EQ(result.screen.substr(result.screen.size() - c.summary.size()), c.summary);
    }
}

TEST(run, list_that_cannot_be_opened_stops_the_run)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("TOOL.ZIP", "A\r\n");
    w.write("DESCRIPT.ION", "kept");
    chmod(w.path("DESCRIPT.ION").c_str(), 0444);
    w.write("FILE_ID.DIZ", "stale");
    outcome result = w.run({"*.ZIP"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.screen, "descript.ion: permission denied\nCannot read descript.ion\n"
                             "vellumix: cannot read descript.ion\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), "kept");
    EXPECT_FALSE(w.exists("FILE_ID.DIZ")); // already cleared when the open failed
    EXPECT_FALSE(w.exists("args.log"));
}

// True when the program has a dynamic loader, so that LD_PRELOAD reaches it.
bool dynamically_linked(const char* program)
{
    std::ifstream in(program, std::ios::binary);
    Elf64_Ehdr header;
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<std::uint64_t>(i) * header.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
        if (segment.p_type == PT_INTERP) return true;
    }
    return false;
}

TEST(run, list_that_cannot_be_hidden_ends_with_status_7)
{
    if (!dynamically_linked(VELLUMIX_PROGRAM))
        GTEST_SKIP() << "the release build is static, out of LD_PRELOAD's reach; the sanitizer "
                        "build runs this test, and the unit tests fail the call directly";
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("TOOL.ZIP", "A\r\n");
    outcome result = w.run({"*.ZIP"}, "",
                           {{"LD_PRELOAD", NO_XATTR_SHIM}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.screen, "Cannot change descript.ion to hidden\n"
                             "vellumix: 1 described; cannot change descript.ion to hidden\n");
    EXPECT_EQ(w.read("descript.ion"), "TOOL.ZIP A" + fill(39) + "\r\n");
}

TEST(run, a_read_error_part_way_files_no_cut_description)
{
    if (!dynamically_linked(VELLUMIX_PROGRAM))
        GTEST_SKIP() << "the release build is static, out of LD_PRELOAD's reach; the sanitizer "
                        "build runs this test, and the packer's unit tests fail reads directly";
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("LONG.ZIP", std::string(600, 'x') + "\r\n" + std::string(600, 'y') + "\r\n");
    w.write("SHORT.ZIP", "short\r\n");
    outcome result = w.run({"*.ZIP"}, "",
                           {{"LD_PRELOAD", READ_FAULT_SHIM}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("descript.ion"), "SHORT.ZIP short" + fill(35) + "\r\n");
    EXPECT_NE(result.screen.find("LONG.ZIP has no file_id.diz"), std::string::npos);
}

} // namespace

namespace {

// Under a terminal: an archive's no-description notice in its colour, the
// run waiting for one key, then the normal colour and the notice's line ended.
TEST(terminal, no_description_notice_waits_for_one_key)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("TOOL.ZIP", "NODIZ"); // the stand-in leaves no FILE_ID.DIZ for it
    bool waited = false;
    bool sent = false;
    outcome result = w.run_in_terminal({"*.ZIP"}, [&](const std::string& screen, int master, int child) {
        if (sent || screen.find("has no file_id.diz") == std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        waited = waitpid(child, &status, WNOHANG) == 0;
        sent = true;
        // An arrow key: its escape sequence is one key press.
        ASSERT_EQ(write(master, "\x1b[A", 3), 3);
    });
    EXPECT_TRUE(waited);
    EXPECT_EQ(result.status, 0);
    // The notice stays, its line ended: nothing is cleared.
    EXPECT_EQ(result.screen, notice_on + "TOOL.ZIP has no file_id.diz" + key_hint + normal_on +
                                 "\033D\r" + summary_line("0 described, 1 without file_id.diz"));
    EXPECT_TRUE(result.terminal_flags & ECHO);
    EXPECT_TRUE(result.terminal_flags & ICANON);
}

// A folder of mixed files under a terminal: only the archive without a
// description waits for its key. README.TXT, of no archive kind, gets its
// notice on a line of its own, and the run goes on without a key; every
// notice stays.
TEST(terminal, a_name_of_no_archive_kind_is_told_but_not_waited_for)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    w.write("AREA/README.TXT", "x");
    w.write("AREA/TOOL.ZIP", "NODIZ");
    int keys = 0;
    bool waited = false;
    auto key_at_each_wait = [&](const std::string& screen, int master, int child) {
        std::size_t waits = 0;
        for (std::size_t at = screen.find(key_hint); at != std::string::npos;
             at = screen.find(key_hint, at + 1))
            ++waits;
        if (waits <= static_cast<std::size_t>(keys)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        waited = waitpid(child, &status, WNOHANG) == 0;
        ++keys;
        ASSERT_EQ(write(master, "k", 1), 1);
    };
    outcome result = w.run_in_terminal({"AREA/*.*"}, key_at_each_wait);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(keys, 1);
    EXPECT_TRUE(waited);
    const std::string told = notice_on + "README.TXT has no file_id.diz" + normal_on + "\033D\r";
    const std::string archive_wait =
        notice_on + "TOOL.ZIP has no file_id.diz" + key_hint + normal_on + "\033D\r";
    std::string expected;
    for (const std::string& name : directory_order(w.path("AREA")))
        if (name == "README.TXT" || name == "TOOL.ZIP")
            expected += name == "README.TXT" ? told : archive_wait;
    EXPECT_EQ(result.screen, expected + summary_line("AREA: 0 described, 2 without file_id.diz"));
    EXPECT_EQ(w.read("AREA/descript.ion"), "");
    EXPECT_EQ(w.read("args.log"), call("pkunzip.exe", "-o", "AREA/TOOL.ZIP"));
}

TEST(terminal, no_colour_when_asked_not_to)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("TOOL.ZIP", "NODIZ"); // a notice that waits, its line ended after the key
    for (const auto& environment : {std::map<std::string, std::string>{{"NO_COLOR", "1"}},
                                    std::map<std::string, std::string>{{"TERM", "dumb"}}}) {
        outcome result = w.run_in_terminal({"*.ZIP"}, [](const std::string& screen, int master, int) {
            if (screen.find("has no file_id.diz") != std::string::npos) {
                ASSERT_EQ(write(master, "k", 1), 1);
            }
        }, environment);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.screen.find("\x1b["), std::string::npos); // no SGR, no clear
    }
}

TEST(terminal, ctrl_c_at_the_wait_ends_the_run_and_keeps_the_entries)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    w.write("AREA/A.ZIP", "first\r\n");
    w.write("AREA/B.ZIP", "NODIZ");
    w.write("AREA/C.ZIP", "second\r\n");
    bool sent = false;
    outcome result = w.run_in_terminal({"AREA/*.ZIP"}, [&](const std::string& screen, int master, int) {
        if (sent || screen.find("has no file_id.diz") == std::string::npos) return;
        sent = true;
        ASSERT_EQ(write(master, "\x03", 1), 1);
    });
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_TRUE(result.terminal_flags & ECHO); // the terminal is back as it was
    EXPECT_TRUE(result.terminal_flags & ICANON);
    std::string list = w.read("AREA/descript.ion");
    // Every entry made before the wait is whole on disk; the list is not hidden.
    EXPECT_EQ(list.size() % 48, 0u); // 5 + 1 + 40 + 2 bytes an entry
    EXPECT_EQ(w.dos_attribute("AREA/descript.ion"), "");
    for (const std::string& name : directory_order(w.path("AREA"))) {
        if (name == "B.ZIP") break;
        if (name == "A.ZIP") {
            EXPECT_NE(list.find("A.ZIP first" + fill(35) + "\r\n"), std::string::npos);
        }
        if (name == "C.ZIP") {
            EXPECT_NE(list.find("C.ZIP second" + fill(34) + "\r\n"), std::string::npos);
        }
    }
}

TEST(keyboard, input_at_its_end_never_hangs)
{
    workspace w;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) w.write(name, "x");
    outcome result = w.run({"*.TXT"}, "k"); // one key for three waits, then end of input
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.screen.find("C.TXT has no file_id.diz\n"), std::string::npos);
}

TEST(mends, a_stale_description_is_never_filed_under_another_archive)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "from A\r\n");
    w.write("B.ZIP", "NODIZ");
    w.write("C.TXT", "x");
    outcome result = w.run({"*.*"});
    EXPECT_EQ(result.status, 0);
    std::string list = w.read("descript.ion");
    EXPECT_EQ(list, "A.ZIP from\xFF" "A" + fill(34) + "\r\n");
    EXPECT_NE(result.screen.find("B.ZIP has no file_id.diz"), std::string::npos);
    EXPECT_NE(result.screen.find("C.TXT has no file_id.diz"), std::string::npos);
}

TEST(mends, an_archive_name_is_never_an_option)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("-X.ZIP", "dash\r\n");
    outcome result = w.run({"*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("args.log"), call("pkunzip.exe", "-o", "./-X.ZIP"));
    EXPECT_EQ(w.read("descript.ion"), "-X.ZIP dash" + fill(36) + "\r\n");
}

TEST(mends, a_description_that_is_no_regular_file_is_no_description)
{
    for (const char* mode : {"link", "directory"}) {
        SCOPED_TRACE(mode);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("A.ZIP", "would be read through the link\r\n");
        outcome result = w.run({"*.ZIP"}, "", {{"STAND_IN_MODE", mode}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(w.read("descript.ion"), "");
        EXPECT_NE(result.screen.find("A.ZIP has no file_id.diz"), std::string::npos);
    }
}

TEST(mends, a_run_killed_during_an_extractor_keeps_its_entries)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) w.write(name, std::string(name) + "\r\n");
    std::vector<std::string> order = directory_order(w.root());
    order.erase(std::remove_if(order.begin(), order.end(),
                               [](const std::string& n) { return n.find(".ZIP") == std::string::npos; }),
                order.end());
    ASSERT_EQ(order.size(), 3u);
    outcome result = w.run({"*.ZIP"}, "", {{"STAND_IN_MODE", "kill:" + order[2]}});
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(w.read("descript.ion"), order[0] + " " + order[0] + fill(35) + "\r\n" + order[1] +
                                          " " + order[1] + fill(35) + "\r\n");
}

TEST(mends, a_failed_write_is_no_success)
{
    // The list's size limit falls inside the first, the second and the third
    // entry, each 48 bytes long.
    for (long limit : {10L, 50L, 100L}) {
        SCOPED_TRACE(limit);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.make_directory("AREA");
        for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
            w.write(std::string("AREA/") + name, std::string(name) + "\r\n");
        outcome result = w.run({"AREA\\*.ZIP"}, "", {}, limit);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.screen.find("Cannot write descript.ion"), std::string::npos);
        std::string list = w.read("AREA/descript.ion");
        EXPECT_EQ(list.size(), static_cast<std::size_t>(limit / 48 * 48)); // whole entries only
        EXPECT_EQ(w.dos_attribute("AREA/descript.ion"), "");
        EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
    }
}

// A stand-in program that says which one it is and finds no description.
void tell_tale(const workspace& w, const std::string& name, const std::string& tale)
{
    w.write(name, "#!/bin/sh\necho " + tale + " >> which.log\nexit 1\n");
    chmod(w.path(name).c_str(), 0755);
}

TEST(program_lookup, path_in_order_and_the_working_directory_only_where_path_names_it)
{
    const struct {
        const char* why;
        std::string path; // "W" stands for the workspace
        std::vector<std::pair<std::string, std::string>> programs; // where, which tale ("" not runnable, "DOS" a DOS program)
        std::string ran;
    } cases[] = {
        {"first PATH element wins; names compare in any case", "W/first:W/second",
         {{"first/PKUNZIP.EXE", "first"}, {"second/pkunzip.exe", "second"}}, "first\n"},
        {"the working directory is not searched unless PATH names it", "W/second",
         {{"pkunzip.exe", "working"}, {"second/pkunzip.exe", "second"}}, "second\n"},
        {"an empty element is the working directory", ":W/second",
         {{"pkunzip.exe", "working"}, {"second/pkunzip.exe", "second"}}, "working\n"},
        {"so is a dot", "W/second:.",
         {{"pkunzip.exe", "working"}, {"second/pkunzip.exe", "second"}}, "second\n"},
        {"a DOS program of that name is skipped", ".:W/second",
         {{"PKUNZIP.EXE", "DOS"}, {"second/pkunzip.exe", "second"}}, "second\n"},
        {"of two spellings in one folder the runnable one counts", "W/first:W/second",
         {{"first/PKUNZIP.EXE", ""}, {"first/pkunzip.exe", "first"}, {"second/pkunzip.exe", "second"}},
         "first\n"},
        {"a file that cannot be run does not count", "W/first:W/second",
         {{"first/pkunzip.exe", ""}, {"second/pkunzip.exe", "second"}}, "second\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.make_directory("first");
        w.make_directory("second");
        for (const auto& [where, tale] : c.programs) {
            if (tale == "DOS") {
                w.write(where, std::string("MZ\x90\0\3\0\0\0", 8) + std::string(56, '\0'));
                chmod(w.path(where).c_str(), 0755);
            } else if (tale.empty()) {
                w.write(where, "#!/bin/sh\necho wrong >> which.log\n");
            } else {
                tell_tale(w, where, tale);
            }
        }
        w.write("A.ZIP", "a\r\n");
        std::string path = c.path;
        for (std::size_t at = path.find("W/"); at != std::string::npos;
             at = path.find("W/", at + w.root().size() + 1))
            path.replace(at, 2, w.root() + "/");
        outcome result = w.run({"*.ZIP"}, "", {{"PATH", path}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(w.read("which.log"), c.ran);
        // status 1: no failure to tell
        EXPECT_EQ(result.screen,
                  "A.ZIP has no file_id.diz\nvellumix: 0 described, 1 without file_id.diz\n");
    }
}

TEST(program_lookup, a_missing_or_failing_extractor_is_said_once_per_program)
{
    const struct {
        const char* why;
        std::string program; // the body of bin/pkunzip.exe; "" for none
        std::string told;
    } cases[] = {
        {"a failure status", "#!/bin/sh\nexit 3\n", "pkunzip.exe failed on A.ZIP"},
        {"wrong words", "#!/bin/sh\nexit 2\n", "pkunzip.exe failed on A.ZIP"},
        {"its tool missing", "#!/bin/sh\nexit 127\n", "pkunzip.exe failed on A.ZIP"},
        {"killed", "#!/bin/sh\nkill -9 $$\n", "pkunzip.exe failed on A.ZIP"},
        {"cannot be started", "#!/nowhere/sh\n", "pkunzip.exe failed on A.ZIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.write("bin/pkunzip.exe", c.program);
        chmod(w.path("bin/pkunzip.exe").c_str(), 0755);
        w.write("A.ZIP", "a\r\n");
        w.write("B.ZIP", "b\r\n");
        outcome result = w.run({"A.ZIP"}, "", {{"PATH", w.path("bin")}});
        // Nothing described because the extractor failed: status 3.
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.screen, c.told +
                                     "\nA.ZIP has no file_id.diz\n" // no bare CR in a log
                                     "vellumix: 0 described, 1 extractor failure\n");
        result = w.run({"?.ZIP"}, "", {{"PATH", w.path("bin")}});
        EXPECT_EQ(result.status, 3);
        EXPECT_NE(result.screen.find("vellumix: 0 described, 2 extractor failures\n"),
                  std::string::npos);
        std::size_t first = result.screen.find("pkunzip.exe ");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(result.screen.find("pkunzip.exe ", first + 1), std::string::npos); // once
        EXPECT_EQ(w.read("descript.ion"), "");
    }
    // No program on PATH, or no PATH at all (the system's default folders,
    // where an installed vellumix may have put its own pkunzip.exe): the
    // run's own reader reads the archive, finds a text in a zip's name and
    // says so; nothing is missing, nothing is described.
    for (const char* path : {"bin", "<unset>"}) {
        SCOPED_TRACE(path);
        workspace w;
        w.write("A.ZIP", "a\r\n");
        outcome result =
            w.run({"A.ZIP"}, "", {{"PATH", std::string(path) == "bin" ? w.path("bin") : path}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.screen, "A.ZIP: damaged archive, or not an archive of this kind\n"
                                 "A.ZIP has no file_id.diz\n"
                                 "vellumix: 0 described, 1 damaged\n");
        EXPECT_EQ(w.read("DESCRIPT.ION"), "");
    }
}

// The program is looked up once per run, and checked to be the same file
// before each start: one that went away is looked up again, and the next
// place on PATH that has it runs.
TEST(program_lookup, a_program_gone_since_its_lookup_is_looked_up_again)
{
    workspace w;
    w.make_directory("one");
    w.make_directory("two");
    w.write("one/pkunzip.exe", "#!/bin/sh\n/bin/rm -f \"$0\"\nprintf 'from one\\r\\n' > FILE_ID.DIZ\n");
    w.write("two/pkunzip.exe", "#!/bin/sh\nprintf 'from two\\r\\n' > FILE_ID.DIZ\n");
    chmod(w.path("one/pkunzip.exe").c_str(), 0755);
    chmod(w.path("two/pkunzip.exe").c_str(), 0755);
    w.write("A.ZIP", "a");
    w.write("B.ZIP", "b");
    outcome result = w.run({"*.ZIP"}, "", {{"PATH", w.path("one") + ":" + w.path("two")}});
    EXPECT_EQ(result.status, 0) << result.screen;
    std::string list = w.read("descript.ion");
    EXPECT_NE(list.find(" from\xFFone" + fill(32) + "\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find(" from\xFFtwo" + fill(32) + "\r\n"), std::string::npos) << list;
}

TEST(program_lookup, the_readers_reason_is_in_the_no_description_colour)
{
    workspace w;
    w.write("A.ZIP", "a\r\n");
    bool sent = false;
    outcome result = w.run_in_terminal({"*.ZIP"}, [&](const std::string& screen, int master, int) {
        if (sent || screen.find("has no file_id.diz") == std::string::npos) return;
        sent = true;
        ASSERT_EQ(write(master, "k", 1), 1);
    }, {{"PATH", w.path("bin")}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, notice_on + "A.ZIP: damaged archive, or not an archive of this kind" +
                                 "\x1b" "D\r" + normal_on + notice_on +
                                 "A.ZIP has no file_id.diz" + key_hint + normal_on + "\033D\r" +
                                 summary_line("0 described, 1 damaged"));
}

} // namespace
