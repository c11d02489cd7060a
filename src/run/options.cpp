// Taking the entry's options out of the command line.
#include "options.h"

#include "base/bytes.h"
#include "run/listed.h"

namespace {

// The batch of found names that --new checks against the list, and its walk.
listed_batch new_names;
const new_name_walk new_walk = {&new_names, walk_unlisted};

// A word of a dash and letters, such as -x or -n: an option, since no file
// specification is written so (one that begins with - has a dot, a
// wildcard or a folder in it, or comes after --).
bool looks_like_option(const char* word)
{
    if (word[0] != '-' || word[1] == '\0') return false;
    for (const char* c = word + 1; *c != '\0'; ++c)
        if (*c == '.' || *c == '*' || *c == '?' || *c == '/' || *c == '\\' || *c == ':')
            return false;
    return true;
}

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
        } else if ((word[0] == '-' && word[1] == '-') || looks_like_option(word)) {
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

run_options entry_run_options(const entry_choice& choice, const char* program_name,
                              bool screen_seen)
{
    run_options options;
    options.program_name = program_name;
    options.only_new = choice.only_new ? &new_walk : nullptr;
    options.key_waits = !choice.no_wait && screen_seen;
    options.key_hint = " - press a key";
    options.wait_for_every_name = false;     // a README.TXT among the archives holds nobody up
    options.slash_question_is_usage = false; // a path on Linux; the entry's help on Windows
    options.clear_screen = false;            // the user's own output and the notices stay
    options.status_for_failures = true;
    return options;
}
