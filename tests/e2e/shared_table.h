// The table of archives that the Linux suite and the wine suite both run
// through their extractor programs (pkunzip.exe, arj.exe, lha.exe), with one
// expected outcome per row for both systems: the exit status, the bytes of
// FILE_ID.DIZ and the one line of the message. The rows are the archives of
// other writers in tests/fixtures (listed in its manifest.txt) and archives
// the tests' own writers make, sound and damaged.
#ifndef VELLUMIX_E2E_SHARED_TABLE_H
#define VELLUMIX_E2E_SHARED_TABLE_H

#include <functional>
#include <string>

// What one run of an extractor program gave.
struct table_outcome {
    int status = -1;
    std::string description; // FILE_ID.DIZ's bytes; table_none when none was left
    std::string message;     // standard error without "ARCHIVE: " and its line end
};

extern const std::string table_none;

// Runs program ("pkunzip.exe", "arj.exe" or "lha.exe") over an archive of
// these bytes, named ARCHIVE with the program's extension.
using table_runner =
    std::function<table_outcome(const std::string &program, const std::string &archive)>;

// Runs every row for program through run and checks its outcome. windows:
// the suite has no 7-Zip, so a row that the program hands to an installed
// tool must say that 7-Zip is needed (exit status 127); a Linux system has
// unzip and 7-Zip, which extract it.
void check_shared_rows(const std::string &program, bool windows, const table_runner &run);

// The message after "name: " in a program's standard error, its one line end
// (LF, or CR LF) taken off; the whole text when it is not one such line.
std::string message_of(const std::string &errors, const std::string &name);

#endif
