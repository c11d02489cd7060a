// The command line that CreateProcess hands a program: words joined so that
// the C runtime's argument parser (and CommandLineToArgvW) splits them back
// into the same words, an archive path in a folder with spaces included.
#ifndef VELLUMIX_WINDOWS_COMMAND_LINE_H
#define VELLUMIX_WINDOWS_COMMAND_LINE_H

#include <cstddef>

namespace windows {

constexpr std::size_t command_line_room = 1024; // four words of at most a path each

struct command_line {
    char text[command_line_room];
    std::size_t used;
};

// Starts an empty command line.
void start_command_line(command_line& line);

// Appends word, after a blank unless it is the first. A word that is empty
// or holds a blank, a tab or a double quote goes in double quotes, with each
// quote as \" and the backslashes right before a quote or the closing quote
// doubled. Returns false, leaving the line cut, when the word does not fit.
bool append_argument(command_line& line, const char* word);

} // namespace windows

#endif
