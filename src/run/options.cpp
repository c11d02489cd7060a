// Taking the entry's options out of the command line.
#include "options.h"

#include "base/bytes.h"

namespace {

void remove_word(int& argc, char** argv, int at)
{
    for (int i = at; i < argc; ++i) argv[i] = argv[i + 1];
    --argc;
}

} // namespace

entry_choice take_options(int& argc, char** argv, bool slash_question_is_help)
{
    entry_choice choice = {entry_action::run, nullptr, false, false};
    for (int i = 1; i < argc;) {
        const char* word = argv[i];
        if (bytes::equal(word, "--")) {
            remove_word(argc, argv, i);
            break;
        }
        bool flag = true;
        if (bytes::equal(word, "--help") || bytes::equal(word, "-h") ||
            (slash_question_is_help && bytes::equal(word, "/?"))) {
            choice.action = entry_action::help;
        } else if (bytes::equal(word, "--version")) {
            choice.action = entry_action::version;
        } else if (bytes::equal(word, "--new")) {
            choice.only_new = true;
        } else if (bytes::equal(word, "--no-wait")) {
            choice.no_wait = true;
        } else if (word[0] == '-' && word[1] == '-') {
            choice.action = entry_action::unknown_option;
            choice.unknown = word;
        } else {
            flag = false;
        }
        if (choice.action != entry_action::run) return choice;
        if (flag)
            remove_word(argc, argv, i);
        else
            ++i;
    }
    return choice;
}
