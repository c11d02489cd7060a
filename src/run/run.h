// The run driver: the one top-level procedure of vellumix.
#ifndef VELLUMIX_RUN_H
#define VELLUMIX_RUN_H

// Exit statuses of a run.
constexpr int status_complete = 0;
constexpr int status_failed = 1;       // usage, no files, list not opened or not written
constexpr int status_not_hidden = 7;   // the list could not be hidden

constexpr unsigned char notice_colour = 0x09; // light blue on black
constexpr unsigned char normal_colour = 0x07; // light grey on black

// Runs vellumix over the command-line words (the program name not among
// them) and returns the exit status.
int run(int word_count, const char* const* words);

#endif
