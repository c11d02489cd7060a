// The program's entry: hands the command-line words to the run driver. An
// empty word counts as no word, as an empty pair of quotes on DOS does.
#include "run/run.h"

int main(int argc, char** argv)
{
    constexpr int word_room = 2; // a third word already makes the line wrong
    const char* words[word_room] = {nullptr, nullptr};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '\0') continue;
        if (count < word_room) words[count] = argv[i];
        ++count;
    }
    return run(count, words);
}
