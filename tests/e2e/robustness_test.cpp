// What holds when things go wrong: extractors that crash or misbehave,
// signals during the run, an unwritable or vanishing target directory, and
// hostile names, descriptions, PATHs and command lines. Whatever happens,
// DESCRIPT.ION holds exactly the whole entries that were made.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

std::string fill(std::size_t count)
{
    return std::string(count, ' ');
}

std::string entry(const std::string& name, const std::string& text)
{
    return name + " " + text + "\r\n";
}

TEST(misbehaving_extractors, leave_no_entry_and_the_run_goes_on)
{
    const struct {
        const char* mode;
        int status; // 3: nothing described, and the extractor failed
    } cases[] = {{"crash", 3}, {"delete", 0}, {"link", 0}, {"directory", 0}};
    for (const auto& [mode, status] : cases) {
        SCOPED_TRACE(mode);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.write("A.ZIP", "a\r\n");
        w.write("B.ZIP", "b\r\n");
        outcome result = w.run({"*.ZIP"}, "", {{"STAND_IN_MODE", mode}});
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(w.read("descript.ion"), "");
        EXPECT_NE(result.screen.find("A.ZIP has no file_id.diz"), std::string::npos);
        EXPECT_NE(result.screen.find("B.ZIP has no file_id.diz"), std::string::npos);
        EXPECT_EQ(w.dos_attribute("descript.ion"), std::string("0x2\0", 4));
    }
}

TEST(signals, during_an_extractor_keep_every_entry_made)
{
    for (const char* signal_name : {"int", "term"}) {
        SCOPED_TRACE(signal_name);
        workspace w;
        w.stand_in_extractor("bin/pkunzip.exe");
        w.make_directory("AREA");
        for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
            w.write(std::string("AREA/") + name, std::string(name) + "\r\n");
        // The signal comes from the second archive's extractor.
        std::string second;
        DIR* listing = opendir(w.path("AREA").c_str());
        int seen = 0;
        while (dirent* e = readdir(listing))
            if (e->d_name[0] != '.' && ++seen == 2) second = e->d_name;
        closedir(listing);
        outcome result = w.run({"AREA/*.ZIP"}, "", {{"STAND_IN_MODE", std::string(signal_name) + ":" + second}});
        EXPECT_EQ(result.signal, std::string(signal_name) == "int" ? SIGINT : SIGTERM);
        std::string list = w.read("AREA/descript.ion");
        EXPECT_EQ(list.size(), 48u); // the first archive's entry, whole
        EXPECT_EQ(w.dos_attribute("AREA/descript.ion"), "");
    }
}

TEST(signals, sigterm_at_the_key_wait_restores_the_terminal)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "NODIZ");
    bool sent = false;
    outcome result = w.run_in_terminal({"*.ZIP"}, [&](const std::string& screen, int, int child) {
        if (sent || screen.find("has no file_id.diz") == std::string::npos) return;
        sent = true;
        kill(child, SIGTERM);
    });
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_TRUE(result.terminal_flags & ECHO);
    EXPECT_TRUE(result.terminal_flags & ICANON);
    EXPECT_EQ(w.read("descript.ion"), "");
    EXPECT_EQ(w.dos_attribute("descript.ion"), "");
}

// The terminal as a shell sees it after the run: both canonical input and echo on.
bool terminal_is_back(unsigned flags)
{
    return (flags & ECHO) != 0 && (flags & ICANON) != 0;
}

TEST(signals, every_way_out_of_the_key_wait_restores_the_terminal)
{
    const struct {
        const char* why;
        std::string keys; // typed at the wait; empty: the signal is sent
        int signal;
    } cases[] = {
        {"Ctrl-C", "\x03", SIGINT},
        {"Ctrl-\\", "\x1c", SIGQUIT},
        {"SIGTERM", "", SIGTERM},
        {"SIGHUP", "", SIGHUP},
        {"SIGQUIT", "", SIGQUIT},
    };
    // Straight under the terminal, and under dash, which puts nothing back itself.
    for (bool under_dash : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (under_dash ? " under dash" : ""));
            workspace w;
            w.stand_in_extractor("bin/pkunzip.exe");
            w.write("A.ZIP", "NODIZ"); // an archive without a description: it waits
            bool sent = false;
            auto at_wait = [&](const std::string& screen, int master, int child) {
                if (sent || screen.find("has no file_id.diz") == std::string::npos) return;
                sent = true;
                if (!c.keys.empty()) {
                    ASSERT_EQ(write(master, c.keys.data(), c.keys.size()),
                              static_cast<ssize_t>(c.keys.size()));
                } else {
                    kill(-child, c.signal); // the whole group: the run, and dash with it
                }
            };
            outcome result = under_dash
                                 ? w.run_script_in_terminal("\"$VELLUMIX\" '*.ZIP'; stty -a", at_wait)
                                 : w.run_in_terminal({"*.ZIP"}, at_wait);
            EXPECT_TRUE(sent);
            if (under_dash) {
                EXPECT_TRUE(result.signal == c.signal || result.status == 128 + c.signal);
            } else {
                EXPECT_EQ(result.signal, c.signal);
            }
            EXPECT_TRUE(terminal_is_back(result.terminal_flags));
            EXPECT_EQ(result.screen.find("-icanon"), std::string::npos);
            EXPECT_EQ(result.screen.find("-echo "), std::string::npos);
        }
    }
}

// After fg the waiting notice is shown again, in its colour, below the
// shell's lines: the key is sent only once it is in view.
TEST(signals, ctrl_z_at_the_key_wait_restores_stops_and_resumes_the_wait)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "NODIZ");
    int step = 0;
    outcome result = w.run_script_in_terminal(
        "set -m; \"$VELLUMIX\" '*.ZIP'; echo \"stopped $?\"; stty -a; fg; echo \"ended $?\"",
        [&](const std::string& screen, int master, int) {
            if (step == 0 && screen.find("has no file_id.diz") != std::string::npos) {
                step = 1;
                ASSERT_EQ(write(master, "\x1a", 1), 1);
            } else if (step == 1 && screen.find("speed") != std::string::npos &&
                       screen.find("\x1b[0;94mA.ZIP has no file_id.diz - press a key",
                                   screen.find("speed")) != std::string::npos) {
                step = 2; // continued by fg, the notice in view: one key ends the wait
                ASSERT_EQ(write(master, "k", 1), 1);
            }
        });
    EXPECT_EQ(step, 2) << result.screen;
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.screen.find("stopped 148"), std::string::npos); // 128 + SIGTSTP
    std::string settings = result.screen.substr(result.screen.find("stopped"));
    EXPECT_EQ(settings.find("-icanon"), std::string::npos); // the terminal was back while stopped
    EXPECT_EQ(settings.find("-echo "), std::string::npos);
    EXPECT_NE(result.screen.find("ended 0"), std::string::npos);
    EXPECT_TRUE(terminal_is_back(result.terminal_flags));
}

// A stop from outside (SIGSTOP, which the run cannot see coming) and a
// continue: the waiting notice is shown again from the start of its row.
TEST(signals, a_stop_from_outside_at_the_key_wait_shows_the_notice_again_when_continued)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "NODIZ");
    const std::string notice = "\x1b[0;94mA.ZIP has no file_id.diz - press a key";
    int step = 0;
    auto stop_and_go_on = [&](const std::string& screen, int master, int child) {
        if (step == 0 && screen.find(notice) != std::string::npos) {
            step = 1;
            ASSERT_EQ(kill(child, SIGSTOP), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_EQ(kill(child, SIGCONT), 0);
        } else if (step == 1 && screen.find(notice + "\r" + notice) != std::string::npos) {
            step = 2; // shown again over itself: one key ends the wait
            ASSERT_EQ(write(master, "k", 1), 1);
        }
    };
    outcome result = w.run_in_terminal({"*.ZIP"}, stop_and_go_on);
    EXPECT_EQ(step, 2) << result.screen;
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(terminal_is_back(result.terminal_flags));
}

TEST(keyboard, one_key_press_answers_one_wait)
{
    // An arrow, a function key, two UTF-8 characters and a plain key for five waits.
    const std::vector<std::string> keys = {"\x1b[A", "\x1bOP", "\xC3\xA9", "\xE2\x82\xAC", "k"};
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) w.write(name, "NODIZ");
    std::size_t sent = 0;
    bool in_step = true;
    outcome result = w.run_in_terminal({"*.ZIP"}, [&](const std::string& screen, int master, int) {
        std::size_t waits = 0;
        for (std::size_t at = screen.find("has no file_id.diz"); at != std::string::npos;
             at = screen.find("has no file_id.diz", at + 1))
            ++waits;
        if (waits <= sent) return;
        in_step = in_step && waits == sent + 1; // no wait ended without its own key
        if (sent == keys.size()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(write(master, keys[sent].data(), keys[sent].size()),
                  static_cast<ssize_t>(keys[sent].size()));
        ++sent;
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(sent, keys.size());
    EXPECT_TRUE(in_step);
}

TEST(keyboard, input_at_its_end_ends_every_wait_on_a_terminal_too)
{
    // The screen is a terminal, standard input is /dev/null: the key is
    // read where DOS and Windows read it, so the run never stops for one.
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.write("A.ZIP", "NODIZ");
    outcome result = w.run_script_in_terminal("\"$VELLUMIX\" '*.ZIP' < /dev/null; echo \"ended $?\"",
                                              [](const std::string&, int, int) {});
    EXPECT_NE(result.screen.find("A.ZIP has no file_id.diz - press a key"), std::string::npos);
    EXPECT_NE(result.screen.find("ended 0"), std::string::npos);
    EXPECT_TRUE(terminal_is_back(result.terminal_flags));
}

TEST(target_directory, that_cannot_be_written_stops_the_run)
{
    workspace w;
    w.make_directory("AREA");
    w.write("AREA/A.ZIP", "a\r\n");
    // Root writes anywhere; an immutable folder refuses even root.
    bool root = geteuid() == 0;
    std::string lock = root ? "chattr +i '" + w.path("AREA") + "' 2>/dev/null"
                            : "chmod 555 '" + w.path("AREA") + "'";
    if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "this file system cannot lock a folder";
    outcome result = w.run({"AREA\\*.ZIP"});
    std::string unlock = root ? "chattr -i '" + w.path("AREA") + "'" : "chmod 755 '" + w.path("AREA") + "'";
    ASSERT_EQ(std::system(unlock.c_str()), 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.screen, "the folder is not writable\nCannot read descript.ion\n"
                             "vellumix: AREA: cannot read descript.ion\n");
    EXPECT_FALSE(w.exists("AREA/descript.ion"));
}

TEST(target_directory, removed_during_the_run_ends_it_cleanly)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    w.make_directory("AREA");
    w.write("AREA/A.ZIP", "a\r\n");
    outcome result = w.run({"AREA/*.ZIP"}, "", {{"STAND_IN_MODE", "remove:A.ZIP"}});
    EXPECT_EQ(result.status, 7); // nothing left to hide
    EXPECT_NE(result.screen.find("Cannot change descript.ion to hidden"), std::string::npos);
    EXPECT_FALSE(w.exists("AREA"));
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
}

TEST(hostile_input, odd_names_and_descriptions_give_exact_entries)
{
    workspace w;
    w.stand_in_extractor("bin/pkunzip.exe");
    std::string million;
    million.reserve(2000000);
    for (int i = 0; i < 1000000; ++i) million += "\r\n";
    std::string ten_megabytes(10 * 1024 * 1024, 'x');
    const struct {
        std::string name;
        std::string description;
        std::string text;
    } cases[] = {
        {"\x80\xFF\xE9.ZIP", "high\r\n", "high" + fill(36)},
        {"NULS.ZIP", std::string("A\0B\0\r\n", 6), "A"},
        {"CTRLZ.ZIP", "\x1A", ""},
        {"EMPTIES.ZIP", million, fill(2002)},
        {"HUGE.ZIP", ten_megabytes, std::string(40, 'x')},
    };
    for (const auto& c : cases) w.write(c.name, c.description);
    outcome result = w.run({"*.ZIP"});
    EXPECT_EQ(result.status, 0);
    std::string list = w.read("descript.ion");
    std::size_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(list.find(entry(c.name, c.text)), std::string::npos);
        total += entry(c.name, c.text).size();
    }
    EXPECT_EQ(list.size(), total);
}

TEST(hostile_input, long_paths_and_command_lines_are_refused_quietly)
{
    workspace w;
    w.make_directory("good");
    w.stand_in_extractor("good/pkunzip.exe");
    w.write("A.ZIP", "a\r\n");
    w.write("plain-file", "x");
    w.make_directory("locked");
    chmod(w.path("locked").c_str(), 0);
    // 10,000 elements that hold nothing, files and unreadable folders among them.
    std::string path;
    // (Short names: one environment string may hold at most 128 KiB.)
    for (int i = 0; i < 10000; ++i) path += "/n" + std::to_string(i) + ":";
    path += w.path("plain-file") + ":" + w.path("locked") + ":" + w.path("good");
    outcome result = w.run({"*.ZIP"}, "", {{"PATH", path}});
    chmod(w.path("locked").c_str(), 0755);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("descript.ion"), entry("A.ZIP", "a" + fill(39)));

    outcome long_line = w.run({std::string(100000, 'A') + "\\*.ZIP"});
    EXPECT_EQ(long_line.status, 1);
    // The summary names the folder as far as a path holds it.
    EXPECT_EQ(long_line.screen.substr(0, 25), "No files found\nvellumix: ");
    EXPECT_EQ(long_line.screen.substr(long_line.screen.size() - 20), "AAA: no files found\n");
}

} // namespace
