// vellumix.exe end to end under wine: run from Linux by the harness of the
// Linux end-to-end tests (through wine), in real folders, with stand-in
// extractors that are Windows programs (stand_in.cpp). What the list holds
// byte for byte, the statuses and notices, the order of found names, the
// hidden attribute as Linux sees it (user.DOSATTRIB, which the Linux build
// reads and writes too), PATH at ';', folders with spaces, a write beyond a
// file size limit, and a session on wine's console under a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "lzh_writer.h"
#include "platform/posix/attributes.h"

namespace {

const std::string fill37(37, ' ');
const std::string tool_entry = "TOOL.ZIP A\xFF"
                               "B" +
                               fill37 + "\r\n"; // from "A B\r\n"

// The Windows name of a Linux path: wine's Z: drive is the root.
std::string windows_path(const std::string &path)
{
    std::string name = "Z:" + path;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// The stand-in's log, one block a run: its full name, then its words.
std::vector<std::vector<std::string>> extractor_runs(const workspace &w,
                                                     const std::string &log = "args.log")
{
    std::vector<std::vector<std::string>> runs;
    std::string text = w.read(log);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line == "--")
            runs.emplace_back();
        else if (!runs.empty())
            runs.back().push_back(line);
        start = end + 1;
    }
    return runs;
}

std::string lower(std::string text)
{
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(wine_run, writes_the_exact_entry_and_leaves_the_list_hidden)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("TOOL.ZIP", "A B\r\n"); // the stand-in leaves this as FILE_ID.DIZ
    outcome result = w.run({"*.ZIP"});
    EXPECT_EQ(result.status, 0);
    // No notice: only the summary, on standard error, a Windows text line.
    EXPECT_EQ(result.screen, "vellumix: 1 described\r\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry);
    // Hidden as Samba, wine and the Linux build keep it: "0x2".
    EXPECT_EQ(w.dos_attribute("DESCRIPT.ION").substr(0, 3), "0x2");
    EXPECT_FALSE(w.exists("FILE_ID.DIZ")); // cleared after the last archive
    auto runs = extractor_runs(w);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(lower(runs[0][0]), lower(windows_path(w.path("pkunzip.exe"))));
    EXPECT_EQ(std::vector<std::string>(runs[0].begin() + 1, runs[0].end()),
              (std::vector<std::string>{"pkunzip.exe", "-o", "TOOL.ZIP", "file_id.diz"}));

    // A second run appends a second entry and hides the list again.
    result = w.run({"*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry + tool_entry);
}

TEST(wine_run, fatal_notices_end_with_status_1)
{
    const struct {
        const char *why;
        std::vector<std::string> arguments;
        bool read_only_list;
        std::string screen;
    } cases[] = {
        // Without a console every notice is a Windows text line, the last
        // one too; the summary names the folder and the notice that ended
        // the run.
        {"no word",
         {},
         false,
         "Usage: vellumix.exe <filename> /* Wildcards are valid */\r\nPlease read the readme.1st "
         "file\r\nreadme.1st: "},
        {"two words",
         {"*.ZIP", "*.ARJ"},
         false,
         "Usage: vellumix.exe <filename> /* Wildcards are valid */\r\nPlease read the readme.1st "
         "file\r\nreadme.1st: "},
        {"nothing matches", {"*.ARJ"}, false, "No files found\r\nvellumix: no files found\r\n"},
        {"no such folder",
         {"NOWHERE\\*.ZIP"},
         false,
         "No files found\r\nvellumix: NOWHERE: no files found\r\n"},
        {"a folder alone",
         {"SUB"},
         false,
         "No files found\r\nSUB is a folder: for the archives in it, give \"SUB\\*.*\"\r\n"
         "vellumix: no files found\r\n"},
        {"a read-only list",
         {"*.ZIP"},
         true,
         "descript.ion: permission denied\r\nCannot read descript.ion\r\n"
         "vellumix: cannot read descript.ion\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("pkunzip.exe");
        w.write("TOOL.ZIP", "A B\r\n");
        if (c.read_only_list) {
            w.write("DESCRIPT.ION", "kept\r\n");
            ASSERT_EQ(chmod(w.path("DESCRIPT.ION").c_str(), 0444), 0);
        }
        w.make_directory("SUB");
        outcome result = w.run(c.arguments);
        EXPECT_EQ(result.status, 1);
        if (c.arguments.size() == 1) {
            EXPECT_EQ(result.screen, c.screen);
        } else {
            // The usage, where README.1ST lies (beside vellumix.exe), and
            // for two words what most likely split the one: a blank.
            EXPECT_EQ(result.screen.substr(0, c.screen.size()), c.screen);
            EXPECT_NE(result.screen.find("README.1ST (vellumix.exe --help shows more)\r\n"),
                      std::string::npos)
                << result.screen;
            if (c.arguments.size() == 2) {
                EXPECT_NE(result.screen.find("vellumix got 2 words: is there a blank in it?\r\n"
                                             "Put it in double quotes"),
                          std::string::npos)
                    << result.screen;
            }
            EXPECT_EQ(result.screen.substr(result.screen.size() - 2), "\r\n");
        }
        EXPECT_EQ(w.read("DESCRIPT.ION"), c.read_only_list ? "kept\r\n" : "");
        EXPECT_FALSE(w.exists("args.log")); // no extractor ran
    }
}

// The plain files of root that match pattern, in the order Windows's own
// "dir" lists them (the order the file system hands them out): the
// reference for the order of found names.
std::vector<std::string> directory_order(const workspace &w, const std::string &pattern)
{
    std::string command = "cd '" + w.root() +
                          "' && '" VELLUMIX_EMULATOR "' cmd /c dir /b /a-d-h-s '" + pattern +
                          "' </dev/null 2>/dev/null";
    std::vector<std::string> names;
    FILE *listing = popen(command.c_str(), "r");
    if (listing == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        std::string name = line;
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty()) names.push_back(name);
    }
    pclose(listing);
    return names;
}

TEST(wine_run, without_a_console_notices_go_to_standard_error_and_nothing_waits)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    // Archives the stand-in leaves without a description: on a console each would wait.
    for (const char* name : {"NODIZE.ZIP", "NODIZB.ZIP", "NODIZD.ZIP", "NODIZA.ZIP", "NODIZC.ZIP"})
        w.write(name, "x");
    // Nobody sees a notice without a console: no wait takes a byte of
    // standard input, and the run goes through.
    const std::string keys = "xyz";
    outcome result = w.run({"*.ZIP"}, keys);
    EXPECT_EQ(result.status, 0);
    std::string expected;
    for (const std::string &name : directory_order(w, "*.ZIP"))
        expected += name + " has no file_id.diz\r\n";
    expected += "vellumix: 0 described, 5 without file_id.diz\r\n";
    EXPECT_EQ(result.screen, expected); // in directory order, a Windows text line each
    EXPECT_EQ(w.read("DESCRIPT.ION"), "");
    EXPECT_EQ(w.dos_attribute("DESCRIPT.ION").substr(0, 3), "0x2");
}

TEST(wine_run, the_linux_build_reads_the_list_hidden_as_wine_leaves_it)
{
    workspace w;
    w.write("A.TXT", "x");
    w.write("DESCRIPT.ION", "OLD.ZIP kept\r\n");
    ASSERT_EQ(w.run({"*.TXT"}, "x").status, 0);
    // The Linux build's own reading of the attributes (src/platform/posix).
    struct stat status;
    ASSERT_EQ(lstat(w.path("DESCRIPT.ION").c_str(), &status), 0);
    EXPECT_EQ(posix::read_dos_attributes(w.path("DESCRIPT.ION").c_str(), status, false),
              0x02); // hidden alone
}

TEST(wine_run, files_hidden_by_either_build_are_not_found)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    for (const char *name : {"LINUX.ZIP", "WINE.ZIP", "TOOL.ZIP"}) w.write(name, "A B\r\n");
    // As the Linux build writes it (with its NUL), and as wine writes it.
    ASSERT_EQ(setxattr(w.path("LINUX.ZIP").c_str(), "user.DOSATTRIB", "0x2", 4, 0), 0);
    ASSERT_EQ(setxattr(w.path("WINE.ZIP").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
    outcome result = w.run({"*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry);
}

TEST(wine_run, extractors_are_looked_up_in_the_working_directory_then_along_path)
{
    const struct {
        const char *why;
        std::vector<std::string> installed; // where stand-ins are
        std::string ran;
    } cases[] = {
        {"the first PATH element that has it",
         {"second/pkunzip.exe", "third/PKUNZIP.EXE"},
         "second/pkunzip.exe"},
        {"the working directory before PATH", {"pkunzip.exe", "second/pkunzip.exe"}, "pkunzip.exe"},
        {"never another extension",
         {"first/pkunzip.com", "third/pkunzip.exe"},
         "third/pkunzip.exe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        for (const char *folder : {"first", "second", "third"}) w.make_directory(folder);
        for (const std::string &place : c.installed) w.stand_in_extractor(place);
        w.write("TOOL.ZIP", "A B\r\n");
        // Wine puts WINEPATH in front of the PATH of its Windows programs.
        std::string path = windows_path(w.path("first")) + ";" + windows_path(w.path("second")) +
                           ";;" + windows_path(w.path("third"));
        outcome result = w.run({"*.ZIP"}, "", {{"WINEPATH", path}});
        EXPECT_EQ(result.status, 0);
        auto runs = extractor_runs(w);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(lower(runs[0][0]), lower(windows_path(w.path(c.ran))));
        EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry);
    }
}

TEST(wine_run, a_missing_or_failing_extractor_is_said_once_per_program)
{
    const struct {
        const char *why;
        bool installed;
        std::string status; // STAND_IN_STATUS
        // Not found: the back end reads the archive itself, and says it is none.
        std::string told;
    } cases[] = {
        {"a failure status", true, "3", "pkunzip.exe failed on NODIZA.ZIP\r\n"},
        {"an exception's exit code (0xC0000005)", true, "-1073741819",
         "pkunzip.exe failed on NODIZA.ZIP\r\n"},
        {"nothing to extract", true, "1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        if (c.installed) w.stand_in_extractor("pkunzip.exe");
        w.write("NODIZA.ZIP", "a");
        w.write("NODIZB.ZIP", "b");
        // Nothing described because of the extractor: status 3.
        bool failed = !c.told.empty();
        outcome result = w.run({"NODIZA.ZIP"}, "", {{"STAND_IN_STATUS", c.status}});
        EXPECT_EQ(result.status, failed ? 3 : 0);
        EXPECT_EQ(result.screen, c.told + "NODIZA.ZIP has no file_id.diz\r\n" +
                                     (failed ? "vellumix: 0 described, 1 extractor failure\r\n"
                                             : "vellumix: 0 described, 1 without file_id.diz\r\n"));
        result = w.run({"NODIZ?.ZIP"}, "", {{"STAND_IN_STATUS", c.status}});
        EXPECT_EQ(result.status, failed ? 3 : 0);
        std::size_t first = result.screen.find("pkunzip.exe ");
        EXPECT_EQ(first == std::string::npos, c.told.empty());
        if (first != std::string::npos) {
            EXPECT_EQ(result.screen.find("pkunzip.exe ", first + 1), std::string::npos); // once
        }
    }
    // With no pkunzip.exe anywhere the back end reads the archive itself.
    workspace w;
    w.write("NODIZA.ZIP", "a");
    outcome result = w.run({"NODIZA.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "NODIZA.ZIP: damaged archive, or not an archive of this kind\r\n"
                             "NODIZA.ZIP has no file_id.diz\r\n"
                             "vellumix: 0 described, 1 damaged\r\n");
}

TEST(wine_run, archive_paths_reach_the_extractor_as_one_word)
{
    const struct {
        const char *why;
        std::string folder;
        std::string specification;
        std::string archive_word;
    } cases[] = {
        {"a folder with spaces", "MY FILES", "MY FILES\\*.ZIP", "MY FILES\\TOOL.ZIP"},
        {"a folder with spaces and a slash", "MY FILES", "MY FILES/*.ZIP", "MY FILES/TOOL.ZIP"},
        {"a name that begins with '-'", "", "-*.ZIP", ".\\-TOOL.ZIP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        workspace w;
        w.stand_in_extractor("pkunzip.exe");
        std::string prefix = c.folder.empty() ? "" : c.folder + "/";
        if (!c.folder.empty()) w.make_directory(c.folder);
        w.write(prefix + (c.folder.empty() ? "-TOOL.ZIP" : "TOOL.ZIP"), "A B\r\n");
        outcome result = w.run({c.specification});
        EXPECT_EQ(result.status, 0);
        auto runs = extractor_runs(w);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].size(), 5u);
        EXPECT_EQ(runs[0][3], c.archive_word);
        std::string name = c.folder.empty() ? "-TOOL.ZIP" : "TOOL.ZIP";
        EXPECT_EQ(w.read(prefix + "DESCRIPT.ION"), name +
                                                       " A\xFF"
                                                       "B" +
                                                       fill37 + "\r\n");
    }
}

TEST(wine_run, a_description_is_never_filed_under_the_wrong_archive)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("TOOL.ZIP", "A B\r\n");
    w.write("NODIZ.ZIP", "never read"); // the stand-in leaves nothing for it
    outcome result = w.run({"*.ZIP"}, "x");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry);
    EXPECT_NE(result.screen.find("NODIZ.ZIP has no file_id.diz"), std::string::npos);
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
}

TEST(wine_run, a_write_beyond_the_file_size_limit_takes_the_half_entry_back)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "A\r\n"; // 120 bytes, an entry of 1,611
    w.write("TOOL.ZIP", lines);
    const std::string before = "OLD.ZIP kept\r\n";
    w.write("DESCRIPT.ION", before);
    outcome result = w.run({"*.ZIP"}, "", {}, 1000);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.screen,
              "Cannot write descript.ion\r\nvellumix: 0 described; cannot write descript.ion\r\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), before);
    EXPECT_EQ(w.dos_attribute("DESCRIPT.ION"), ""); // not hidden
}

TEST(wine_run, a_list_that_cannot_be_hidden_ends_with_status_7)
{
    // A file system without extended attributes under wine: setting the
    // attributes reports success and changes nothing, which reading them
    // back shows.
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("TOOL.ZIP", "A B\r\n");
    outcome result = w.run({"*.ZIP"}, "", {{"LD_PRELOAD", NO_XATTR_SHIM}});
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.screen, "Cannot change descript.ion to hidden\r\n"
                             "vellumix: 1 described; cannot change descript.ion to hidden\r\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry); // the entries stay
    EXPECT_EQ(w.dos_attribute("DESCRIPT.ION"), "");
}

// Wine's console under a pseudo-terminal shows attributes as SGR sequences.
TEST(wine_run, a_terminal_session_shows_notices_in_colour_and_takes_keys)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    // Three archives that the stand-in leaves without a description: three waits.
    for (const char *name : {"NODIZA.ZIP", "NODIZB.ZIP", "NODIZC.ZIP"}) w.write(name, "x");
    std::vector<std::string> order = directory_order(w, "*.ZIP");
    int answered = 0;
    outcome result = w.run_in_terminal({"*.ZIP"}, [&](const std::string &screen, int keys, int) {
        // An up arrow (0 and its scan code) answers the first two waits,
        // a letter the third.
        std::size_t notices = 0;
        for (std::size_t at = 0; (at = screen.find("has no file_id.diz", at)) != std::string::npos;
             ++at)
            ++notices;
        if (notices == 1 && answered == 0) {
            answered = 1;
            if (write(keys, "\x1b[A", 3) != 3) ADD_FAILURE();
        } else if (notices == 3 && answered == 1) {
            answered = 2;
            if (write(keys, "x", 1) != 1) ADD_FAILURE();
        }
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(answered, 2);
    ASSERT_EQ(order.size(), 3u);
    // The notice colour (light blue) comes before each notice.
    for (const std::string &name : order) {
        std::size_t notice = result.screen.find(name + " has no file_id.diz");
        ASSERT_NE(notice, std::string::npos) << name;
        std::size_t colour = result.screen.rfind("\x1b[94m", notice);
        EXPECT_NE(colour, std::string::npos) << name;
    }
    EXPECT_EQ(w.dos_attribute("DESCRIPT.ION").substr(0, 3), "0x2");
}

// On a console only an archive without a description waits: README.TXT,
// of no archive kind, is named and the run goes on without a key.
TEST(wine_run, on_a_console_a_name_of_no_archive_kind_is_told_but_not_waited_for)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe"); // in the working directory, outside AREA
    w.make_directory("AREA");
    w.write("AREA/README.TXT", "x");
    w.write("AREA/NODIZ.ZIP", "x");
    std::size_t keys = 0;
    auto key_at_each_hint = [&](const std::string &screen, int master, int) {
        std::size_t waits = 0;
        for (std::size_t at = 0; (at = screen.find(" - press a key", at)) != std::string::npos;
             ++at)
            ++waits;
        for (; keys < waits; ++keys)
            if (write(master, "x", 1) != 1) ADD_FAILURE();
    };
    outcome result = w.run_in_terminal({"AREA\\*.*"}, key_at_each_hint);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(keys, 1u) << result.screen; // one wait, for the archive
    for (const char *told : {"README.TXT has no file_id.diz", "NODIZ.ZIP has no file_id.diz",
                             "vellumix: AREA: 0 described, 2 without file_id.diz"})
        EXPECT_NE(result.screen.find(told), std::string::npos) << told << "\n" << result.screen;
    EXPECT_EQ(extractor_runs(w).size(), 1u); // nothing run for README.TXT
}

TEST(wine_run, a_second_run_in_the_same_folder_waits_for_the_first)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("NODIZ.ZIP", "x"); // no description: a wait
    std::atomic<int> first_keys{-1};
    std::atomic<bool> second_started{false};
    outcome second;
    std::thread second_run;
    // The first run waits for a key at NODIZ.ZIP's notice, holding the folder;
    // the second one, started then, says it waits, and the key is given to
    // the first only when it has said so.
    outcome first = w.run_in_terminal({"*.ZIP"}, [&](const std::string &screen, int keys, int) {
        if (second_started || screen.find("has no file_id.diz") == std::string::npos) return;
        second_started = true;
        first_keys = keys;
        second_run = std::thread([&] {
            second = w.run_in_terminal({"*.ZIP"}, [&](const std::string &own, int own_keys, int) {
                static bool freed = false, answered = false;
                if (!freed &&
                    own.find("Waiting for another process in this folder") != std::string::npos) {
                    freed = true;
                    if (write(first_keys, "x", 1) != 1) ADD_FAILURE();
                } else if (freed && !answered &&
                           own.find("has no file_id.diz") != std::string::npos) {
                    answered = true;
                    if (write(own_keys, "y", 1) != 1) ADD_FAILURE();
                }
            });
        });
    });
    if (second_run.joinable()) second_run.join();
    EXPECT_TRUE(second_started);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.screen.find("Waiting for another process in this folder"), std::string::npos)
        << second.screen;
    EXPECT_EQ(first.screen.find("Waiting"), std::string::npos);
}

TEST(wine_run, ctrl_c_at_a_key_wait_ends_the_run_keeping_what_was_written)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("TOOL.ZIP", "A B\r\n");
    w.write("NODIZ.ZIP", "x");
    std::vector<std::string> order = directory_order(w, "*.ZIP");
    bool interrupted = false;
    outcome result = w.run_in_terminal({"*.ZIP"}, [&](const std::string &screen, int keys, int) {
        if (!interrupted && screen.find("has no file_id.diz") != std::string::npos) {
            interrupted = true;
            if (write(keys, "\x03", 1) != 1) ADD_FAILURE();
        }
    });
    EXPECT_TRUE(interrupted);
    // Windows ends a program stopped by Ctrl-C with STATUS_CONTROL_C_EXIT
    // (0xC000013A); wine hands on its low byte.
    EXPECT_EQ(result.status, 0x3A);
    bool tool_first = order.size() == 2 && order[0] == "TOOL.ZIP";
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_first ? tool_entry : "");
    EXPECT_EQ(w.dos_attribute("DESCRIPT.ION"), ""); // not hidden
}

// Installs the Windows extractor program in root under the three names.
void install_extractors(const workspace &w)
{
    for (const char *name : {"pkunzip.exe", "arj.exe", "lha.exe"}) {
        std::string command =
            "cp '" VELLUMIX_EXTRACTORS "/" + std::string(name) + "' '" + w.path(name) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
}

TEST(wine_run, the_windows_extractors_read_zip_arj_and_lzh_and_say_when_7zip_is_needed)
{
    workspace w;
    install_extractors(w);
    const std::string description = "Great tool\r\nline two\r\n";
    const std::string text =
        "Great\xFFtool" + std::string(30, ' ') + "line\xFFtwo" + std::string(32, ' ');
    w.make_directory("src");
    w.write("src/FILE_ID.DIZ", description);
    std::string repeated;
    for (int i = 0; i < 40; ++i) repeated += "again and again and again\r\n";
    std::string repeated_text;
    for (int i = 0; i < 40; ++i)
        repeated_text += "again\xFF"
                         "and\xFF"
                         "again\xFF"
                         "and\xFF"
                         "again" +
                         std::string(15, ' ');
    ASSERT_EQ(std::system(("cd '" + w.root() +
                           "/src' && zip -q ../A.ZIP FILE_ID.DIZ && "
                           "arj a -m0 -y ../B.ARJ FILE_ID.DIZ >/dev/null")
                              .c_str()),
              0);
    w.write("src/FILE_ID.DIZ", repeated);
    ASSERT_EQ(std::system(("cd '" + w.root() +
                           "/src' && arj a -m1 -y ../C.ARJ FILE_ID.DIZ >/dev/null && "
                           "arj a -m4 -y ../F.ARJ FILE_ID.DIZ >/dev/null && "
                           "echo x > README && zip -q ../D.ZIP README")
                              .c_str()),
              0);
    w.write("E.LZH", lzh_archive({{"FILE_ID.DIZ", description}}, 1, lzh_method::lh5));
    outcome result = w.run({"*.*"}, "xyz", {{"WINEPATH", "<unset>"}});
    EXPECT_EQ(result.status, 0);
    // zip, arj methods 0 to 3 and lzh in process; arj method 4 needs 7-Zip.
    std::string list = w.read("DESCRIPT.ION");
    EXPECT_NE(list.find("A.ZIP " + text + "\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("B.ARJ " + text + "\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("C.ARJ " + repeated_text + "\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("E.LZH " + text + "\r\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("D.ZIP"), std::string::npos) << list;
    EXPECT_EQ(list.find("F.ARJ"), std::string::npos) << list;
    // The one-line message that says why (a Windows text line), then the run's notices.
    EXPECT_NE(result.screen.find(
                  "F.ARJ: cannot run 7-Zip: install it (7z.exe on PATH) to read this archive\r\n"),
              std::string::npos)
        << result.screen;
    EXPECT_EQ(result.screen.find("C.ARJ:"), std::string::npos) << result.screen;
    EXPECT_EQ(result.screen.find("E.LZH:"), std::string::npos) << result.screen;
    EXPECT_NE(result.screen.find("D.ZIP has no file_id.diz"), std::string::npos) << result.screen;
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
}

TEST(wine_run, the_windows_lha_reads_lzh_and_tells_one_without_file_id_diz_as_none)
{
    workspace w;
    install_extractors(w);
    const std::string text =
        "Great\xFFtool" + std::string(30, ' ') + "line\xFFtwo" + std::string(32, ' ');
    w.write("A.LZH",
            lzh_archive({{"README", "x"}, {"file_id.diz", "Great tool\r\nline two\r\n"}}, 2));
    w.write("B.LZH", lzh_archive({{"README", "x"}, {"sub\\FILE_ID.DIZ", "nested\r\n"}}, 0));
    outcome result = w.run({"*.LZH"}, "xyz", {{"WINEPATH", "<unset>"}});
    EXPECT_EQ(result.status, 0);
    // Read in process, no 7-Zip on the machine; a subfolder's one is no description.
    EXPECT_EQ(w.read("DESCRIPT.ION"), "A.LZH " + text + "\r\n");
    EXPECT_NE(result.screen.find("B.LZH has no file_id.diz"), std::string::npos) << result.screen;
    EXPECT_EQ(result.screen.find("failed"), std::string::npos) << result.screen;
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
}

TEST(wine_run, the_windows_extractors_answer_to_their_names_typed_without_exe)
{
    workspace w;
    install_extractors(w);
    w.make_directory("src");
    w.write("src/FILE_ID.DIZ", "typed\r\n");
    ASSERT_EQ(
        std::system(
            ("cd '" + w.root() + "/src' && arj a -m0 -y ../B.ARJ FILE_ID.DIZ >/dev/null").c_str()),
        0);
    // As cmd.exe hands over "arj e B.ARJ file_id.diz": argv[0] is "arj".
    std::string command = "cd '" + w.root() +
                          "' && '" VELLUMIX_EMULATOR
                          "' cmd /c \"arj e B.ARJ file_id.diz\" </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(w.read("FILE_ID.DIZ"), "typed\r\n");
}

// The same archives, in files\ of a workspace: zip deflated and without a
// description, arj stored and compressed, lzh stored and compressed.
void make_mixed_archives(const workspace& w)
{
    w.make_directory("files");
    w.make_directory("src");
    w.write("src/FILE_ID.DIZ", "Great tool\r\nline two\r\n");
    ASSERT_EQ(std::system(("cd '" + w.root() +
                           "/src' && zip -q ../files/A.ZIP FILE_ID.DIZ && "
                           "arj a -m0 -y ../files/B.ARJ FILE_ID.DIZ >/dev/null && "
                           "arj a -m1 -y ../files/C.ARJ FILE_ID.DIZ >/dev/null && "
                           "echo x > README && zip -q ../files/D.ZIP README")
                              .c_str()),
              0);
    w.write("files/E.LZH", lzh_archive({{"FILE_ID.DIZ", "stored\r\n"}}, 2));
    w.write("files/F.LZH", lzh_archive({{"FILE_ID.DIZ", "packed\r\n"}}, 1, lzh_method::lh5));
    w.write("files/G.ZIP", "no archive at all");
    // No archive, listed right after a described one (wine lists sorted):
    // the description kept for B.ARJ must not be filed under it too.
    w.write("files/B1.TXT", "x");
}

TEST(wine_run, the_own_extractors_inside_vellumix_give_the_run_that_started_copies_give)
{
    // Inside: the build's own extractor programs, found on PATH. Started:
    // copies of them (other files) in the working directory, found first.
    workspace inside, started;
    make_mixed_archives(inside);
    make_mixed_archives(started);
    install_extractors(started);
    outcome in =
        inside.run({"files\\*.*"}, "xyzxyzxyz", {{"WINEPATH", windows_path(VELLUMIX_EXTRACTORS)}});
    outcome out = started.run({"files\\*.*"}, "xyzxyzxyz", {{"WINEPATH", "<unset>"}});
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(in.status, out.status);
    // The same lines, but that a started program that failed is said to
    // have failed, and its archive counted so; read in process, the archive
    // is only damaged.
    std::string expected = out.screen;
    std::string program_line = "pkunzip.exe failed on G.ZIP\r\n";
    ASSERT_NE(expected.find(program_line), std::string::npos) << expected;
    expected.erase(expected.find(program_line), program_line.size());
    expected.replace(expected.find("1 extractor failure"), 19, "1 damaged");
    EXPECT_EQ(in.screen, expected);
    EXPECT_EQ(inside.read("files/DESCRIPT.ION"), started.read("files/DESCRIPT.ION"));
    EXPECT_NE(inside.read("files/DESCRIPT.ION").find("A.ZIP Great\xFFtool"), std::string::npos);
    EXPECT_NE(in.screen.find("files\\G.ZIP: "), std::string::npos) << in.screen;
    EXPECT_EQ(inside.read("files/DESCRIPT.ION").find("B1.TXT"), std::string::npos);
    EXPECT_FALSE(inside.exists("FILE_ID.DIZ"));
    EXPECT_FALSE(started.exists("FILE_ID.DIZ"));
}

TEST(wine_run, help_and_version_answer_as_on_linux)
{
    const struct {
        std::vector<std::string> words;
        std::string start; // of standard output
    } cases[] = {
        {{"--help"}, "Usage: vellumix.exe [--new] [--no-wait] FILESPEC\r\n"},
        {{"-h"}, "Usage: vellumix.exe [--new] [--no-wait] FILESPEC\r\n"},
        {{"/?"}, "Usage: vellumix.exe [--new] [--no-wait] FILESPEC\r\n"},
        {{"*.ZIP", "--help"}, "Usage: vellumix.exe [--new] [--no-wait] FILESPEC\r\n"},
        {{"--version"}, "vellumix " VELLUMIX_VERSION "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        workspace w;
        w.stand_in_extractor("pkunzip.exe");
        w.write("TOOL.ZIP", "A B\r\n");
        outcome result = w.run(c.words);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.screen, ""); // no notice
        EXPECT_EQ(result.output.substr(0, c.start.size()), c.start);
        if (c.words[0] != "--version") {
            for (const char* word : {"--new", "--no-wait", " - press a key", "; 3 nothing was"})
                EXPECT_NE(result.output.find(word), std::string::npos) << word;
        }
        EXPECT_FALSE(w.exists("DESCRIPT.ION"));
        EXPECT_FALSE(w.exists("args.log"));
    }
    workspace w;
    w.write("TOOL.ZIP", "x");
    for (const char* option : {"--frobnicate", "-x"}) {
        outcome result = w.run({option, "*.ZIP"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.screen, std::string("vellumix: unknown option ") + option +
                                     " (vellumix.exe --help tells what it takes)\r\n");
    }
}

TEST(wine_run, a_second_run_with_new_adds_nothing_and_a_new_archive_gets_its_entry)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("TOOL.ZIP", "A B\r\n");
    outcome result = w.run({"--new", "*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: 1 described\r\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry);

    result = w.run({"--new", "*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: 0 described, 1 already listed\r\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry);
    EXPECT_EQ(extractor_runs(w).size(), 1u); // nothing run for a listed name

    w.write("NEW.ZIP", "A B\r\n");
    result = w.run({"--new", "*.ZIP"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "vellumix: 1 described, 1 already listed\r\n");
    EXPECT_EQ(w.read("DESCRIPT.ION"), tool_entry + "NEW.ZIP A\xFF" "B" + fill37 + "\r\n");
    EXPECT_EQ(extractor_runs(w).size(), 2u);
}

TEST(wine_run, the_summary_counts_names_that_are_no_dos_names)
{
    workspace w;
    w.write("README.TXT", "x");
    w.write("longfilename.txt", "x");
    w.write("two words.txt", "x");
    w.write("A.TXT.BAK", "x"); // *.TXT would not match it with longer names either
    outcome result = w.run({"*.TXT"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "README.TXT has no file_id.diz\r\n"
                             "vellumix: 0 described, 1 without file_id.diz, 2 not DOS names\r\n");
}

TEST(wine_run, on_a_console_a_wait_takes_one_byte_of_redirected_input)
{
    // wine's console is the pseudo-terminal; standard input is a file, of
    // which each wait takes one byte: what is left shows how many.
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("NODIZA.ZIP", "x"); // two archives without a description: two waits
    w.write("NODIZB.ZIP", "x");
    outcome result = w.run_script_in_terminal(
        "printf abcdef >keys; exec 3<keys; \"$WINE\" \"$VELLUMIX\" '*.ZIP' <&3; echo rest:; cat <&3",
        [](const std::string&, int, int) {}, {{"WINE", VELLUMIX_EMULATOR}});
    // wine's console draws the notice and the hint in writes of their own.
    EXPECT_NE(result.screen.find(" - press a key"), std::string::npos) << result.screen;
    std::size_t rest = result.screen.find("rest:");
    ASSERT_NE(rest, std::string::npos) << result.screen;
    EXPECT_NE(result.screen.find("cdef", rest), std::string::npos) << result.screen;
}

TEST(wine_run, with_no_wait_a_console_session_takes_no_key)
{
    workspace w;
    w.stand_in_extractor("pkunzip.exe");
    w.write("NODIZ.ZIP", "x"); // without --no-wait it would wait
    outcome result =
        w.run_in_terminal({"--no-wait", "*.ZIP"}, [](const std::string&, int, int) {});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.screen.find("NODIZ.ZIP has no file_id.diz"), std::string::npos);
    EXPECT_EQ(result.screen.find("press a key"), std::string::npos);
    EXPECT_NE(result.screen.find("vellumix: 0 described, 1 without file_id.diz"), std::string::npos);
}

} // namespace
