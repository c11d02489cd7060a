// A run over an area where some archives make the reader process try what
// it must not (open a file, make one in the area, start a shell, kill the
// run) and then die: each such archive loses only its own entry, said in
// one line, and the run goes on with a new reader for the rest. The program
// under test is vellumix linked with the test build of the reader, which
// acts on those marker descriptions; the shipped program never does.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "harness.h"
#include "zip_writer.h"

namespace {

std::string entry_of(const std::string& name, const std::string& text)
{
    std::string folded = text;
    folded.resize(40, ' ');
    for (std::size_t i = 0; i < text.size(); ++i)
        if (folded[i] == ' ') folded[i] = '\xFF';
    return name + " " + folded + "\r\n";
}

TEST(confined_run, a_reader_that_dies_on_an_archive_loses_only_that_entry)
{
    workspace w;
    w.make_directory("AREA");
    std::string planted = w.path("AREA/PLANTED");
    // Markers in the middle of 500 archives, each its own way of dying.
    const struct {
        int number;
        std::string description;
    } markers[] = {
        {120, "ATTACK1\r\n"},                 // open /etc/passwd
        {250, "ATTACK2 " + planted + "\r\n"}, // create a file in the area
        {251, "ATTACK3\r\n"},                 // run /bin/sh
        {380, "ATTACK4\r\n"},                 // kill the run
        {499, "CRASH\r\n"},
    };
    std::string expected;
    for (int number = 1; number <= 500; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "A%03d.ZIP", number);
        std::string description = "tool " + std::to_string(number);
        for (const auto& m : markers)
            if (m.number == number) description = m.description;
        bool marker = description != "tool " + std::to_string(number);
        w.write(std::string("AREA/") + name,
                zip_archive({{"FILE_ID.DIZ", marker ? description : description + "\r\n"}}));
    }
    outcome result = w.run({"--no-wait", "AREA/*.ZIP"});
    EXPECT_EQ(result.status, 0) << result.screen;
    EXPECT_EQ(result.signal, 0);
    std::string list = w.read("AREA/descript.ion");
    for (int number = 1; number <= 500; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "A%03d.ZIP", number);
        bool marker = false;
        for (const auto& m : markers) marker = marker || m.number == number;
        std::string entry = entry_of(name, "tool " + std::to_string(number));
        if (marker) {
            EXPECT_EQ(list.find(std::string(name) + " "), std::string::npos) << name;
            EXPECT_NE(result.screen.find(std::string("AREA/") + name + ": reader failed\n"),
                      std::string::npos)
                << name << "\n" << result.screen;
        } else {
            EXPECT_NE(list.find(entry), std::string::npos) << name;
        }
    }
    // Every other entry, in the search's order, and nothing else.
    EXPECT_EQ(list.size(), 495 * entry_of("A001.ZIP", "tool 1").size());
    EXPECT_FALSE(w.exists("AREA/PLANTED"));
    EXPECT_NE(result.screen.find("vellumix: AREA: 495 described, 5 damaged\n"), std::string::npos)
        << result.screen;
}

} // namespace
