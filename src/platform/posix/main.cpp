// The program's entry on Linux: the options a Linux tool answers (--help,
// -h, --version, --new, --no-wait, and -- before a file specification that
// begins with --), then the command-line words to the run driver, after its
// usage notice where readme.1st is and a hint when the shell may have
// expanded an unquoted wildcard, after a run its summary, and the console's
// line ended.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console.h"
#include "platform/dosview/find_record.h"
#include "platform/platform.h"
#include "run/command_words.h"
#include "run/options.h"
#include "run/run.h"
#include "run/summary.h"

namespace {

const char* const help_text =
    "Usage: vellumix [--new] [--no-wait] 'FILESPEC'\n"
    "       vellumix --help | --version\n"
    "\n"
    "For every zip, arj and lzh archive that FILESPEC matches, vellumix has the\n"
    "archive's extractor (pkunzip.exe, arj.exe, lha.exe) pull out FILE_ID.DIZ,\n"
    "folds it into one line and appends it to the description list of the\n"
    "archive's folder (DESCRIPT.ION in any case; a new one is descript.ion),\n"
    "then leaves the list hidden.\n"
    "\n"
    "FILESPEC is one word: a path whose last part may hold the DOS wildcards\n"
    "* and ? (*.* matches every name, * only names without an extension, in\n"
    "any case). Quote it, so that the shell hands it over unexpanded:\n"
    "\n"
    "    vellumix '*.ZIP'\n"
    "    vellumix --new '/srv/files/uploads/*.*'\n"
    "\n"
    "  --new      pass over every found name that the list already holds (as\n"
    "             the first word of an entry, in any case): nothing is run,\n"
    "             shown or written for it. For adding new uploads.\n"
    "  --no-wait  show the notices, but never wait for a key.\n"
    "\n"
    "Notices go to standard error. A notice that waits ends in \" - press a key\":\n"
    "a key from standard input goes on (one byte of it when it is no terminal;\n"
    "at its end every wait ends at once). When standard error is no terminal\n"
    "(a log), nothing waits. Only DOS 8.3 names are found; a line of\n"
    "FILE_ID.DIZ keeps its first 40 columns. At the end one line on standard\n"
    "error sums up, such as:\n"
    "\n"
    "    vellumix: 38 described, 4 without file_id.diz, 1 extractor failure,\n"
    "    3 not DOS names, 2 cut at 40 columns, 2 already listed\n"
    "\n"
    "(on one line; a count of 0 is left out). \"Not DOS names\" are files passed\n"
    "over that FILESPEC would match if names could be longer: the part before\n"
    "the last dot against its name, the part after it against its extension.\n"
    "\n"
    "Exit status: 0 done; 1 usage, no files found, or the list could not be\n"
    "read or written; 3 nothing was described and an extractor was missing or\n"
    "failed, or FILE_ID.DIZ could not be made; 7 the list could not be hidden.\n"
    "\n";

// Where readme.1st lies: beside the installed program when it is there,
// else where an install of this build puts it.
const char* readme_path(char (&found)[PATH_MAX])
{
    const char* readme = VELLUMIX_INSTALL_PREFIX "/share/doc/vellumix/readme.1st";
    char program[PATH_MAX];
    char beside[PATH_MAX + 64];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        program[length] = '\0';
        char* slash = std::strrchr(program, '/');
        if (slash != nullptr) *slash = '\0';
        std::snprintf(beside, sizeof beside, "%s/../share/doc/vellumix/readme.1st", program);
        if (realpath(beside, found) != nullptr) readme = found;
    }
    return readme;
}

void print_help()
{
    std::fputs(help_text, stdout);
    char found[PATH_MAX];
    std::printf("More: the manual page vellumix(1), and %s.\n", readme_path(found));
}

void notice(const char* text, const char* argument = nullptr)
{
    platform::set_attribute(notice_colour);
    platform::formatted_write(text, argument);
    platform::set_attribute(normal_colour);
}

// Ends the run with its summary, in a line of its own.
void show_summary(const run_counts& counts)
{
    char line[summary_room];
    format_summary(counts, dosview::passed_over_names(), line);
    posix::end_console_line();
    platform::formatted_write("%s\n\r", line);
}

int run_words(int argc, char** argv, const entry_choice& choice)
{
    command_words words;
    collect_words(argc, argv, words);
    // A wait only where someone sees the notice: the screen is standard error.
    run_options options = entry_run_options(choice, "vellumix", isatty(STDERR_FILENO) != 0);
    run_counts counts;
    int status = run(words.count, words.words, options, counts);
    if (counts.walked) show_summary(counts);
    if (words.count == 1) return status;
    // The usage notice names readme.1st: say where it is on this system.
    char found[PATH_MAX];
    notice("\n\rreadme.1st: %s (vellumix --help shows more)", readme_path(found));
    if (words.count > 1) {
        char count[16];
        std::snprintf(count, sizeof count, "%d", words.count);
        notice("\n\rvellumix got %s words: did the shell expand an unquoted wildcard?", count);
        notice("\n\rQuote the file specification, as in: vellumix '*.ZIP'");
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    int status = status_failed;
    entry_choice choice = take_options(argc, argv, false);
    switch (choice.action) {
    case entry_action::help:
        print_help();
        return std::fflush(stdout) == 0 ? status_complete : status_failed;
    case entry_action::version:
        std::printf("vellumix %s\n", VELLUMIX_VERSION);
        return std::fflush(stdout) == 0 ? status_complete : status_failed;
    case entry_action::unknown_option:
        notice("vellumix: unknown option %s (vellumix --help tells what it takes)", choice.unknown);
        break;
    case entry_action::run:
        status = run_words(argc, argv, choice);
        break;
    }
    posix::end_console_line();
    return status;
}
