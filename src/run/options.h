// The options that the Linux and Windows entries answer before the words
// go to the run: --help (also -h, and /? where the system spells options
// so), --version, --new, --no-wait, and "--" before a file specification
// that begins with "--". DOS takes its one word as it stands.
#ifndef VELLUMIX_OPTIONS_H
#define VELLUMIX_OPTIONS_H

#include "run/run.h"

enum class entry_action { run, help, version, unknown_option };

struct entry_choice {
    entry_action action;
    const char* unknown; // the unknown option, for unknown_option
    bool only_new;       // --new: pass over what the list holds
    bool no_wait;        // --no-wait: notices without key waits
};

// Takes the options out of argv[1] to argv[argc - 1], up to and with the
// first "--", so that the words left are file specifications; argc follows.
// The first of --help, --version or an unknown option (--anything, or a
// dash and letters such as -x) decides the action.
entry_choice take_options(int& argc, char** argv, bool slash_question_is_help);

// The run's options as the Linux and Windows entries give them: the usage
// names program_name; a key wait only where someone sees the notice
// (screen_seen) and --no-wait was not given, and none for a name of no
// archive kind; no clear, a notice's line ended instead; status 3 when
// failures left nothing described; with --new, the walk over one batch of
// found names.
run_options entry_run_options(const entry_choice& choice, const char* program_name,
                              bool screen_seen);

#endif
