// What the Linux and Windows entries share: the summary line that ends a
// run and the options taken out of the command line, one row a case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/options.h"
#include "run/summary.h"

namespace {

TEST(summary, counts_in_their_order_with_zeros_left_out)
{
    const struct {
        const char* why;
        run_counts counts;
        std::uint32_t not_dos_names;
        const char* folder;
        const char* line;
    } cases[] = {
        {"everything at once",
         {true, 38, 4, 1, 2, 2, 1, nullptr},
         3,
         "",
         "vellumix: 38 described, 4 without file_id.diz, 1 extractor failure, 1 damaged, "
         "3 not DOS names, 2 cut at 40 columns, 2 already listed"},
        {"nothing: the described count stays",
         {true, 0, 0, 0, 0, 0, 0, nullptr},
         0,
         nullptr,
         "vellumix: 0 described"},
        {"plurals where the words change",
         {true, 1, 1, 2, 1, 1, 2, nullptr},
         1,
         "",
         "vellumix: 1 described, 1 without file_id.diz, 2 extractor failures, 2 damaged, "
         "1 not DOS name, 1 cut at 40 columns, 1 already listed"},
        {"the largest counts",
         {true, 4294967295u, 0, 0, 0, 4294967295u, 0, nullptr},
         4294967295u,
         "",
         "vellumix: 4294967295 described, 4294967295 not DOS names, 4294967295 already listed"},
        {"the folder of the run first",
         {true, 2, 0, 0, 0, 0, 0, nullptr},
         0,
         "srv/files/a",
         "vellumix: srv/files/a: 2 described"},
        {"a run ended before its names: the notice instead of counts",
         {false, 0, 0, 0, 0, 0, 0, "No files found"},
         0,
         "srv/files/b",
         "vellumix: srv/files/b: no files found"},
        {"a lock that stayed, no folder given",
         {false, 0, 0, 0, 0, 0, 0, "Another process still holds this folder"},
         0,
         "",
         "vellumix: another process still holds this folder"},
        {"a run ended after its names: the counts, then the notice",
         {true, 2, 1, 0, 0, 0, 0, "Cannot write descript.ion"},
         0,
         "C:\\FILES",
         "vellumix: C:\\FILES: 2 described, 1 without file_id.diz; cannot write descript.ion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        char line[summary_room];
        for (char& byte : line) byte = '\xCC'; // poison behind the line
        std::size_t length = format_summary(c.counts, c.not_dos_names, c.folder, line);
        EXPECT_EQ(std::string(line, length), c.line);
        EXPECT_EQ(line[length], '\0');
    }
    // Seven counts of ten digits, the longest folder and a notice fit.
    run_counts most = {
        true,        4294967295u, 4294967295u, 4294967295u,
        4294967295u, 4294967295u, 4294967295u, "Cannot change descript.ion to hidden"};
    std::string folder(path_limit, 'f');
    char line[summary_room];
    std::size_t length = format_summary(most, 4294967295u, folder.c_str(), line);
    EXPECT_EQ(std::string(line, length).substr(length - 38),
              "; cannot change descript.ion to hidden");
}

TEST(summary, the_folder_is_the_file_pattern_before_its_last_name)
{
    const struct {
        const char* specification;
        const char* folder;
    } cases[] = {
        {"*.ZIP", ""},                       // the working directory: no folder named
        {"srv/files/a/*.*", "srv/files/a"},  // as given, relative
        {"/srv/files/*.ZIP", "/srv/files"},  // absolute
        {"/srv/files//*.ZIP", "/srv/files"}, // separators that end it go
        {"/*.ZIP", "/"},                     // the root stays
        {"C:\\FILES\\*.ZIP", "C:\\FILES"},   // DOS separators
        {"C:\\*.ZIP", "C:\\"},               // a drive's root
        {"C:*.ZIP", "C:"},                   // a drive alone
        {"sub/..", "sub/.."},                // a last part that names a folder
        {"sub/.", "sub/."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specification);
        char folder[path_limit + 1];
        specification_folder(c.specification, folder);
        EXPECT_STREQ(folder, c.folder);
    }
}

TEST(entry_options, are_taken_out_before_the_words_reach_the_run)
{
    const struct {
        std::vector<std::string> words; // after the program name
        bool slash_question;            // the system spells options with /
        entry_action action;
        std::vector<std::string> left; // what the run gets
        bool only_new, no_wait;
    } cases[] = {
        {{"*.ZIP"}, false, entry_action::run, {"*.ZIP"}, false, false},
        {{"--new", "*.ZIP"}, false, entry_action::run, {"*.ZIP"}, true, false},
        {{"*.ZIP", "--no-wait"}, false, entry_action::run, {"*.ZIP"}, false, true},
        {{"--new", "--no-wait", "A", "B"}, false, entry_action::run, {"A", "B"}, true, true},
        {{"--", "--new"}, false, entry_action::run, {"--new"}, false, false},
        {{"--new", "--", "--no-wait"}, false, entry_action::run, {"--no-wait"}, true, false},
        {{"-x.zip"}, false, entry_action::run, {"-x.zip"}, false, false},
        {{"--help"}, false, entry_action::help, {}, false, false},
        {{"*.ZIP", "-h"}, false, entry_action::help, {}, false, false},
        {{"--version"}, false, entry_action::version, {}, false, false},
        {{"--frobnicate", "--help"}, false, entry_action::unknown_option, {}, false, false},
        {{"-x"}, false, entry_action::unknown_option, {}, false, false}, // a dash and letters
        {{"-new", "*.ZIP"}, false, entry_action::unknown_option, {}, false, false},
        {{"--", "-x"}, false, entry_action::run, {"-x"}, false, false}, // after --, a word
        {{"-x*"}, false, entry_action::run, {"-x*"}, false, false},     // a wildcard: a word
        {{"-"}, false, entry_action::run, {"-"}, false, false},
        {{"/?"}, true, entry_action::help, {}, false, false},
        {{"/?"}, false, entry_action::run, {"/?"}, false, false}, // a path on Linux
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "" : c.words[0]);
        std::vector<std::string> storage = c.words;
        std::vector<char*> argv = {const_cast<char*>("vellumix")};
        for (std::string& word : storage) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        int argc = static_cast<int>(argv.size()) - 1;
        entry_choice choice = take_options(argc, argv.data(), c.slash_question);
        EXPECT_EQ(choice.action, c.action);
        if (c.action == entry_action::unknown_option) {
            EXPECT_STREQ(choice.unknown, c.words[0].c_str());
        }
        if (c.action != entry_action::run) continue;
        EXPECT_EQ(choice.only_new, c.only_new);
        EXPECT_EQ(choice.no_wait, c.no_wait);
        ASSERT_EQ(argc, static_cast<int>(c.left.size()) + 1);
        for (std::size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(argv[i + 1], c.left[i]);
        EXPECT_EQ(argv[argc], nullptr);
    }
}

} // namespace
