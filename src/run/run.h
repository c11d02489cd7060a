// The run driver: the one top-level procedure of vellumix.
#ifndef VELLUMIX_RUN_H
#define VELLUMIX_RUN_H

#include <cstdint>

#include "platform/platform.h"

// Exit statuses of a run.
constexpr int status_complete = 0;
constexpr int status_failed = 1;            // usage, no files, list not opened, read or written
constexpr int status_nothing_described = 3; // no description, and extractors failed
constexpr int status_not_hidden = 7;        // the list could not be hidden

constexpr unsigned char notice_colour = platform::notice_colour;
constexpr unsigned char normal_colour = platform::normal_colour;

struct new_name_walk; // listed.h: the walk that passes over what the list holds

// How a run behaves where the systems differ. The defaults are DOS's: the
// usage names c:vellumix and a lone /? asks for it, every no-description
// notice waits for a key (also for a found name of no archive kind), the
// screen is cleared after every found name, and a run that described
// nothing because extractors failed ends with status 3.
struct run_options {
    const char* program_name = "c:vellumix"; // as the usage notice names it
    // Pass over every found name the list already holds, by the caller's
    // walk and batch (nullptr: every found name is handled).
    const new_name_walk* only_new = nullptr;
    bool key_waits = true;               // false: notices are shown, nobody is waited for
    bool wait_for_every_name = true;     // false: a name of no archive kind is not waited for
    const char* key_hint = nullptr;      // said after a notice that waits for a key
    bool slash_question_is_usage = true; // a lone /? shows the usage, status 0
    bool clear_screen = true;            // false: nothing is cleared, a notice's line is ended
    bool status_for_failures = true;     // status 3 when failures left nothing described
};

// What a run did with its found names, for the summary at its end.
struct run_counts {
    bool walked;                       // the found names were handled (the list was opened)
    std::uint32_t described;           // entries written
    std::uint32_t without_description; // no FILE_ID.DIZ came out of it
    std::uint32_t extractor_failures;  // its extractor was missing or failed, no description
    std::uint32_t lines_cut;           // described, a line cut at 40 columns
    std::uint32_t already_listed;      // passed over: the list names it
    std::uint32_t damaged;             // the archive was found damaged, no description
    const char* ended_by;              // the notice that ended the run, nullptr when none did
};

// Runs vellumix over the command-line words (the program name not among
// them) as DOS does, and returns the exit status.
int run(int word_count, const char* const* words);

// The same with the options of the system's entry; counts says what the run
// did with its found names.
int run(int word_count, const char* const* words, const run_options& options, run_counts& counts);

#endif
