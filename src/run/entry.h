// The entry that the Linux and Windows programs share: their options, help,
// usage hints, notices and the summary that ends a run. Each system gives
// only what differs (its program name, where readme.1st lies, how it
// writes) in an entry_system; VELLUMIX.COM has none of this.
#ifndef VELLUMIX_ENTRY_H
#define VELLUMIX_ENTRY_H

#include <cstdint>

// What a system that shares the entry differs in.
struct entry_system {
    const char* program_name;       // "vellumix", "vellumix.exe": as usage and help name it
    bool slash_question_is_help;    // "/?" is an option, not a path
    char separator;                 // between a folder and a name: '/' or '\\'
    const char* quote;              // what a file specification is quoted with: "'" or "\""
    const char* specification_form; // FILESPEC in the help's usage line
    const char* help_options;       // the help's second usage line, after the program name
    const char* quoting;            // the help's lines on how to give FILESPEC, with examples
    const char* screen;             // the help's lines on where notices go, when nothing waits
    const char* manual;             // where the manual lies, for the help's last line
    const char* many_words_hint;    // after the usage, when more than one word came
    const char* (*readme_path)();   // where readme.1st lies
    bool (*screen_seen)();          // notices reach someone who can press a key
    bool (*is_folder)(const char* path);
    // Writes text (lines ended by \n) whole to standard output; false when
    // it could not.
    bool (*write_output)(const char* text);
    void (*write_summary)(const char* line); // the summary line, and its line end
    void (*end_console_line)();              // the console's line ended, when it is open
    // Files the search passed over that the pattern would match if names
    // could be longer (the summary's "not DOS names").
    std::uint32_t (*names_passed_over)();
};

// Takes the options out of argv, answers --help, --version and an unknown
// option, else runs over the one file specification and ends the run with
// its summary. Returns the exit status.
int entry_main(int argc, char** argv, const entry_system& system);

#endif
