// The program's entry on Windows: the options it answers as the Linux build
// does (--help, -h and /?, --version, --new, --no-wait, and -- before a file
// specification that begins with --), then the command-line words to the
// run driver, and after a run its summary on standard error.
#include "console.h"
#include "platform/dosview/find_record.h"
#include "platform/platform.h"
#include "run/command_words.h"
#include "run/options.h"
#include "run/run.h"
#include "run/summary.h"
#include "win32.h"

namespace {

const char* const help_text =
    "Usage: vellumix.exe [--new] [--no-wait] FILESPEC\r\n"
    "       vellumix.exe --help | /? | --version\r\n"
    "\r\n"
    "For every zip, arj and lzh archive that FILESPEC matches, vellumix has the\r\n"
    "archive's extractor (pkunzip.exe, arj.exe, lha.exe) pull out FILE_ID.DIZ,\r\n"
    "folds it into one line and appends it to DESCRIPT.ION in the archive's\r\n"
    "folder, then leaves DESCRIPT.ION hidden.\r\n"
    "\r\n"
    "FILESPEC is one word: a path whose last part may hold the DOS wildcards\r\n"
    "* and ? (*.* matches every name, * only names without an extension, in\r\n"
    "any case), in double quotes when it holds a blank:\r\n"
    "\r\n"
    "    vellumix.exe *.ZIP\r\n"
    "    vellumix.exe --new \"D:\\FILES\\NEW UPLOADS\\*.*\"\r\n"
    "\r\n"
    "  --new      pass over every found name that DESCRIPT.ION already holds\r\n"
    "             (as the first word of an entry, in any case): nothing is\r\n"
    "             run, shown or written for it. For adding new uploads.\r\n"
    "  --no-wait  show the notices, but never wait for a key.\r\n"
    "\r\n"
    "Notices go to the console. A notice that waits ends in \" - press a key\":\r\n"
    "a key goes on (one byte of standard input when it is redirected; at its\r\n"
    "end every wait ends at once). Without a console (notices on standard\r\n"
    "error), nothing waits. Only DOS 8.3 names are found; a line of\r\n"
    "FILE_ID.DIZ keeps its first 40 columns. At the end one line on standard\r\n"
    "error sums up, such as:\r\n"
    "\r\n"
    "    vellumix: 38 described, 4 without file_id.diz, 1 extractor failure,\r\n"
    "    3 not DOS names, 2 cut at 40 columns, 2 already listed\r\n"
    "\r\n"
    "(on one line; a count of 0 is left out). \"Not DOS names\" are files passed\r\n"
    "over that FILESPEC would match if names could be longer: the part before\r\n"
    "the last dot against its name, the part after it against its extension.\r\n"
    "\r\n"
    "Exit status: 0 done; 1 usage, no files found, or the list could not be\r\n"
    "read or written; 3 nothing was described and an extractor was missing or\r\n"
    "failed, or FILE_ID.DIZ could not be made; 7 the list could not be hidden.\r\n"
    "\r\n"
    "More: VELLUMIX.TXT and README.1ST, beside vellumix.exe.\r\n";

const char* const version_text = "vellumix " VELLUMIX_VERSION "\r\n";

// Writes text whole to a standard handle; false when it could not.
bool write_standard(DWORD which, const char* text)
{
    HANDLE handle = GetStdHandle(which);
    DWORD left = 0;
    while (text[left] != '\0') ++left;
    while (left > 0) {
        DWORD put = 0;
        if (!WriteFile(handle, text, left, &put, nullptr) || put == 0) return false;
        text += put;
        left -= put;
    }
    return true;
}

void notice(const char* text, const char* argument = nullptr)
{
    platform::set_attribute(notice_colour);
    platform::formatted_write(text, argument);
    platform::set_attribute(normal_colour);
}

// Ends the run with its summary on standard error, in a line of its own.
void show_summary(const run_counts& counts)
{
    char line[summary_room];
    format_summary(counts, dosview::passed_over_names(), line);
    windows::end_console_line();
    if (write_standard(STD_ERROR_HANDLE, line)) write_standard(STD_ERROR_HANDLE, "\r\n");
}

int run_words(int argc, char** argv, const entry_choice& choice)
{
    command_words words;
    collect_words(argc, argv, words);
    // A wait only where someone sees the notice: on a console.
    run_options options = entry_run_options(choice, "vellumix.exe", windows::console_screen_present());
    run_counts counts;
    int status = run(words.count, words.words, options, counts);
    if (counts.walked) show_summary(counts);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    entry_choice choice = take_options(argc, argv, true);
    switch (choice.action) {
    case entry_action::help:
        return write_standard(STD_OUTPUT_HANDLE, help_text) ? status_complete : status_failed;
    case entry_action::version:
        return write_standard(STD_OUTPUT_HANDLE, version_text) ? status_complete : status_failed;
    case entry_action::unknown_option:
        notice("vellumix: unknown option %s (vellumix.exe --help tells what it takes)",
               choice.unknown);
        windows::end_console_line();
        return status_failed;
    case entry_action::run:
        break;
    }
    return run_words(argc, argv, choice);
}
