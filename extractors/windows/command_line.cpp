// Quoting argument words for the C runtime's argument parser.
#include "command_line.h"

namespace windows {
namespace {

bool put(command_line& line, char c, std::size_t count = 1)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (line.used + 1 >= command_line_room) return false;
        line.text[line.used++] = c;
        line.text[line.used] = '\0';
    }
    return true;
}

bool needs_quotes(const char* word)
{
    if (*word == '\0') return true;
    for (; *word != '\0'; ++word)
        if (*word == ' ' || *word == '\t' || *word == '"' || *word == '\n' || *word == '\v')
            return true;
    return false;
}

} // namespace

void start_command_line(command_line& line)
{
    line.used = 0;
    line.text[0] = '\0';
}

bool append_argument(command_line& line, const char* word)
{
    if (line.used > 0 && !put(line, ' ')) return false;
    if (!needs_quotes(word)) {
        for (; *word != '\0'; ++word)
            if (!put(line, *word)) return false;
        return true;
    }
    if (!put(line, '"')) return false;
    for (;;) {
        std::size_t backslashes = 0;
        while (*word == '\\') {
            ++backslashes;
            ++word;
        }
        if (*word == '\0') {
            // Before the closing quote each backslash is doubled.
            if (!put(line, '\\', 2 * backslashes)) return false;
            break;
        }
        if (*word == '"') {
            if (!put(line, '\\', 2 * backslashes + 1) || !put(line, '"')) return false;
        } else if (!put(line, '\\', backslashes) || !put(line, *word)) {
            return false;
        }
        ++word;
    }
    return put(line, '"');
}

} // namespace windows
