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
        const char* line;
    } cases[] = {
        {"everything at once",
         {true, 38, 4, 1, 2, 2},
         3,
         "vellumix: 38 described, 4 without file_id.diz, 1 extractor failure, 3 not DOS names, "
         "2 cut at 40 columns, 2 already listed"},
        {"nothing: the described count stays", {true, 0, 0, 0, 0, 0}, 0, "vellumix: 0 described"},
        {"plurals where the words change",
         {true, 1, 1, 2, 1, 1},
         1,
         "vellumix: 1 described, 1 without file_id.diz, 2 extractor failures, 1 not DOS name, "
         "1 cut at 40 columns, 1 already listed"},
        {"the largest counts",
         {true, 4294967295u, 0, 0, 0, 4294967295u},
         4294967295u,
         "vellumix: 4294967295 described, 4294967295 not DOS names, 4294967295 already listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        char line[summary_room];
        for (char& byte : line) byte = '\xCC'; // poison behind the line
        std::size_t length = format_summary(c.counts, c.not_dos_names, line);
        EXPECT_EQ(std::string(line, length), c.line);
        EXPECT_EQ(line[length], '\0');
    }
    // Six counts of ten digits fit.
    run_counts most = {true, 4294967295u, 4294967295u, 4294967295u, 4294967295u, 4294967295u};
    char line[summary_room];
    std::size_t length = format_summary(most, 4294967295u, line);
    EXPECT_EQ(std::string(line, length).substr(length - 25), "4294967295 already listed");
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
            EXPECT_STREQ(choice.unknown, "--frobnicate");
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
