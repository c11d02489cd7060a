// The DOS command tail split into words: blanks and tabs separate (a run of
// them is one separator), a text in double quotes is one word of its own
// without its quotes (an empty pair gives no word), and a backslash right
// before a double quote stands for a literal double quote.
#ifndef VELLUMIX_DOS_COMMAND_LINE_H
#define VELLUMIX_DOS_COMMAND_LINE_H

#include <cstddef>
#include <cstdint>

namespace dos {

constexpr std::size_t command_tail_limit = 127; // the PSP holds at most this many characters
constexpr std::size_t word_limit = 64;          // 127 characters hold at most 64 words

struct command_words {
    char text[command_tail_limit + word_limit]; // each word NUL-terminated
    const char* word[word_limit];
    std::size_t count;
};

void split_command_tail(const char* tail, std::size_t length, command_words& words);

} // namespace dos

#endif
