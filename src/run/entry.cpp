// The entry that the Linux and Windows programs share, freestanding like
// the rest of the core: the help built from one text and the system's few
// lines of its own, the hints after the usage and after "No files found",
// and the summary line that names the folder of the run.
#include "entry.h"

#include "base/bytes.h"
#include "platform/platform.h"
#include "run/command_words.h"
#include "run/options.h"
#include "run/run.h"
#include "run/summary.h"

namespace {

const char* const help_about =
    "For every zip, arj and lzh archive that FILESPEC matches, vellumix has the\n"
    "archive's extractor (pkunzip.exe, arj.exe, lha.exe) pull out FILE_ID.DIZ,\n"
    "folds it into one line and appends it to the description list of the\n"
    "archive's folder (DESCRIPT.ION, in whatever case it is spelled there),\n"
    "then leaves the list hidden.\n"
    "\n"
    "FILESPEC is one word: a path whose last part may hold the DOS wildcards\n"
    "* and ? (*.* matches every name, * only names without an extension, in\n";

const char* const help_options =
    "\n"
    "  --new      pass over every found name that the list already holds (as\n"
    "             the first word of an entry, in any case): nothing is run,\n"
    "             shown or written for it. For adding new uploads.\n"
    "  --no-wait  show the notices, but never wait for a key.\n"
    "  --         the next word is FILESPEC, even when it begins with -.\n"
    "\n";

const char* const help_summary =
    "Only DOS 8.3 names are found; a line of FILE_ID.DIZ keeps its first 40\n"
    "columns. Nothing on the screen is cleared. At the end one line on\n"
    "standard error names the folder (when FILESPEC has one) and sums up:\n"
    "\n"
    "    vellumix: uploads: 38 described, 4 without file_id.diz, 1 extractor\n"
    "    failure, 1 damaged, 3 not DOS names, 2 cut at 40 columns, 2 already listed\n"
    "\n"
    "(on one line; a count of 0 is left out), or, for a run that a notice\n"
    "ended, the notice: \"vellumix: uploads: no files found\". \"Not DOS names\"\n"
    "are files passed over that FILESPEC would match if names could be\n"
    "longer: the part before the last dot against its name, the part after it\n"
    "against its extension.\n"
    "\n"
    "Exit status: 0 done; 1 usage, no files found, or the list could not be\n"
    "read or written; 3 nothing was described and an extractor was missing or\n"
    "failed, or FILE_ID.DIZ could not be made; 7 the list could not be hidden.\n"
    "\n";

// Writes the pieces in turn; false when one could not be written.
bool write_all(const entry_system& system, const char* const* pieces, int count)
{
    for (int i = 0; i < count; ++i)
        if (!system.write_output(pieces[i])) return false;
    return true;
}

bool write_help(const entry_system& system)
{
    const char* name = system.program_name;
    const char* pieces[] = {"Usage: ",
                            name,
                            " [--new] [--no-wait] ",
                            system.specification_form,
                            "\n       ",
                            name,
                            system.help_options,
                            "\n\n",
                            help_about,
                            system.quoting,
                            help_options,
                            system.screen,
                            "\n",
                            help_summary,
                            "More: ",
                            system.manual,
                            ", and ",
                            system.readme_path(),
                            ".\n"};
    return write_all(system, pieces, sizeof pieces / sizeof pieces[0]);
}

// A notice in pieces, in one colour: begin_notice, the writes, end_notice.
void begin_notice()
{
    platform::set_attribute(notice_colour);
}

void end_notice()
{
    platform::set_attribute(normal_colour);
}

void write(const char* text, const char* argument = nullptr)
{
    platform::formatted_write(text, argument);
}

// The usage names readme.1st: where it is on this system, and what more
// than one word most likely means here.
void hint_after_usage(const entry_system& system, int word_count)
{
    begin_notice();
    write("\n\rreadme.1st: %s", system.readme_path());
    write(" (%s --help shows more)", system.program_name);
    end_notice();
    if (word_count <= 1) return;
    char count[12];
    std::size_t used = 0;
    char digits[12];
    std::size_t digit_count = 0;
    for (unsigned value = static_cast<unsigned>(word_count); value != 0; value /= 10)
        digits[digit_count++] = static_cast<char>('0' + value % 10);
    while (digit_count > 0) count[used++] = digits[--digit_count];
    count[used] = '\0';
    begin_notice();
    write("\n\rvellumix got %s words: ", count);
    write("%s", system.many_words_hint);
    end_notice();
}

// A folder given alone matches no file in it: say what to give instead.
void hint_for_folder(const entry_system& system, const char* word)
{
    if (!system.is_folder(word)) return;
    char specification[path_limit + 1];
    std::size_t used = bytes::append(specification, 0, path_limit, word, bytes::length(word));
    if (used > 0 && specification[used - 1] != '/' && specification[used - 1] != '\\') {
        char separator[2] = {system.separator, '\0'};
        used = bytes::append(specification, used, path_limit, separator, 1);
    }
    bytes::append(specification, used, path_limit, "*.*", 3);
    begin_notice();
    write("\n\r%s is a folder: ", word);
    write("for the archives in it, give %s", system.quote);
    write("%s", specification);
    write("%s", system.quote);
    end_notice();
}

void show_summary(const entry_system& system, const run_counts& counts, const char* specification)
{
    char folder[path_limit + 1];
    specification_folder(specification, folder);
    char line[summary_room];
    format_summary(counts, system.names_passed_over(), folder, line);
    system.end_console_line();
    system.write_summary(line);
}

int run_words(int argc, char** argv, const entry_system& system, const entry_choice& choice)
{
    command_words words;
    collect_words(argc, argv, words);
    // A wait only where someone sees the notice.
    run_options options = entry_run_options(choice, system.program_name, system.screen_seen());
    run_counts counts;
    int status = run(words.count, words.words, options, counts);
    if (words.count != 1) {
        hint_after_usage(system, words.count);
        return status;
    }
    if (!counts.walked && counts.ended_by != nullptr &&
        bytes::equal(counts.ended_by, "No files found"))
        hint_for_folder(system, words.words[0]);
    if (counts.walked || counts.ended_by != nullptr) show_summary(system, counts, words.words[0]);
    return status;
}

} // namespace

int entry_main(int argc, char** argv, const entry_system& system)
{
    int status = status_failed;
    entry_choice choice = take_options(argc, argv, system.slash_question_is_help);
    switch (choice.action) {
    case entry_action::help:
        return write_help(system) ? status_complete : status_failed;
    case entry_action::version:
        return system.write_output("vellumix " VELLUMIX_VERSION "\n") ? status_complete
                                                                      : status_failed;
    case entry_action::unknown_option:
        begin_notice();
        write("vellumix: unknown option %s", choice.unknown);
        write(" (%s --help tells what it takes)", system.program_name);
        end_notice();
        break;
    case entry_action::run:
        status = run_words(argc, argv, system, choice);
        break;
    }
    // What follows the run (the shell's prompt) starts a line of its own.
    system.end_console_line();
    return status;
}
