// Splitting the PSP's command tail into words.
#include "command_line.h"

namespace dos {

void split_command_tail(const char* tail, std::size_t length, command_words& words)
{
    words.count = 0;
    std::size_t used = 0;
    bool in_word = false;  // characters have been put into the current word
    bool quoted = false;
    auto end_word = [&]() {
        if (!in_word) return;
        words.text[used++] = '\0';
        in_word = false;
    };
    auto put = [&](char c) {
        if (!in_word) {
            if (words.count == word_limit) return;
            words.word[words.count++] = words.text + used;
            in_word = true;
        }
        words.text[used++] = c;
    };
    if (length > command_tail_limit) length = command_tail_limit;
    for (std::size_t i = 0; i < length; ++i) {
        char c = tail[i];
        if (c == '\r' || c == '\0') break; // the tail ends at its carriage return
        if (c == '\\' && i + 1 < length && tail[i + 1] == '"') {
            put('"');
            ++i;
            continue;
        }
        if (c == '"') {
            end_word(); // a quoted text is a word of its own
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            end_word();
            continue;
        }
        put(c);
    }
    end_word();
}

} // namespace dos
