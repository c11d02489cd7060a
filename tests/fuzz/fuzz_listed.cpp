// Fuzzes the reading of a description list for --new: for any list the
// names marked are exactly those a plain reading finds as the first word
// of a line (CR dropped, the first Ctrl-Z ends the text; blanks before it
// skipped; a word in double quotes taken without them), compared in any
// case of A to Z.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "run/listed.h"

namespace {

const char* const names[] = {"FOO.ZIP", "foo.zip", "A", "ABCDEFGH.ZIP", "X.Y", "\xE9.ZIP"};

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The first words of the list, read the plain way.
std::vector<std::string> first_words(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i)
        if (data[i] != '\r') text += static_cast<char>(data[i]);
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos) {
            if (line[at] == '"') {
                std::size_t close = line.find('"', at + 1);
                if (close != std::string::npos) words.push_back(line.substr(at + 1, close - at - 1));
            } else {
                words.push_back(line.substr(at, line.find_first_of(" \t", at) - at));
            }
        }
        start = end + 1;
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1024 * 1024) return -1;
    set_memory_file(data, size);
    static listed_batch batch;
    start_batch(batch);
    for (const char* name : names) add_to_batch(batch, name);
    if (!mark_listed(batch, platform::open_for_reading_raw("DESCRIPT.ION"))) std::abort();

    std::vector<std::string> words = first_words(data, size);
    for (std::size_t i = 0; i < batch.count; ++i) {
        bool expected = false;
        for (const std::string& word : words)
            if (!word.empty() && word.size() <= 12 && upper(word) == upper(names[i])) expected = true;
        if (batch.listed[i] != expected) std::abort();
    }
    return 0;
}
