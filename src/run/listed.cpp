// The batch of found names and the one pass over the description list that
// marks the ones it holds.
#include "listed.h"

#include "base/bytes.h"

namespace {

constexpr std::size_t word_limit = platform::found_name_limit; // a longer word names no found name

// FNV-1a over the name in capitals, so that the spellings of a DOS name meet.
std::uint32_t name_hash(const char* name)
{
    std::uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name) {
        hash ^= static_cast<std::uint8_t>(bytes::upper(*name));
        hash *= 16777619u;
    }
    return hash;
}

std::size_t first_slot(const char* name)
{
    return name_hash(name) & (listed_slots - 1);
}

// Marks every name of the batch that is word.
void mark_word(listed_batch& batch, const char* word)
{
    for (std::size_t slot = first_slot(word); batch.slots[slot] != 0;
         slot = (slot + 1) & (listed_slots - 1)) {
        std::size_t index = batch.slots[slot] - 1u;
        if (bytes::equal_ignoring_case(batch.names[index], word)) batch.listed[index] = true;
    }
}

// The first word of each line, taken byte by byte across the list's blocks.
struct word_scanner {
    enum class place { line_start, word, quoted_word, rest_of_line } where;
    char word[word_limit + 1];
    std::size_t length;
    bool no_name; // too long for a DOS name, or holding a NUL: it names no found name
};

void begin_word(word_scanner& scanner, word_scanner::place where)
{
    scanner.where = where;
    scanner.length = 0;
    scanner.no_name = false;
}

void end_word(listed_batch& batch, word_scanner& scanner)
{
    if (scanner.length == 0 || scanner.no_name) return;
    scanner.word[scanner.length] = '\0';
    mark_word(batch, scanner.word);
}

void put_word_byte(word_scanner& scanner, char byte)
{
    if (scanner.length == word_limit || byte == '\0')
        scanner.no_name = true;
    else
        scanner.word[scanner.length++] = byte;
}

void scan_byte(listed_batch& batch, word_scanner& scanner, char byte)
{
    bool blank = byte == ' ' || byte == '\t';
    bool line_end = byte == '\n';
    switch (scanner.where) {
    case word_scanner::place::line_start:
        if (blank || line_end) return;
        if (byte == '"') {
            begin_word(scanner, word_scanner::place::quoted_word);
            return;
        }
        begin_word(scanner, word_scanner::place::word);
        put_word_byte(scanner, byte);
        return;
    case word_scanner::place::word:
        if (blank || line_end) {
            end_word(batch, scanner);
            scanner.where =
                line_end ? word_scanner::place::line_start : word_scanner::place::rest_of_line;
            return;
        }
        put_word_byte(scanner, byte);
        return;
    case word_scanner::place::quoted_word:
        if (byte == '"') {
            end_word(batch, scanner);
            scanner.where = word_scanner::place::rest_of_line;
        } else if (line_end) {
            scanner.where = word_scanner::place::line_start; // no closing quote: no name
        } else {
            put_word_byte(scanner, byte);
        }
        return;
    case word_scanner::place::rest_of_line:
        if (line_end) scanner.where = word_scanner::place::line_start;
        return;
    }
}

// Where the bytes that say nothing about any name end in block, from at
// on: the rest of a line after its first word, or the rest of a word that
// names nothing (too long, or holding a NUL, as a hole in the list does),
// up to the byte that ends it or the list. count when the block ends first.
std::size_t skipped_to(const word_scanner& scanner, const std::uint8_t* block, std::size_t at,
                       std::size_t count)
{
    switch (scanner.where) {
    case word_scanner::place::rest_of_line:
        while (at < count && block[at] != '\n' && block[at] != '\x1a') ++at;
        return at;
    case word_scanner::place::word:
        if (!scanner.no_name) return at;
        while (at < count && block[at] != '\n' && block[at] != '\x1a' && block[at] != ' ' &&
               block[at] != '\t')
            ++at;
        return at;
    case word_scanner::place::quoted_word:
        if (!scanner.no_name) return at;
        while (at < count && block[at] != '\n' && block[at] != '\x1a' && block[at] != '"') ++at;
        return at;
    case word_scanner::place::line_start:
        break;
    }
    return at;
}

} // namespace

void start_batch(listed_batch& batch)
{
    batch.count = 0;
    for (std::uint16_t& slot : batch.slots) slot = 0;
}

bool batch_full(const listed_batch& batch)
{
    return batch.count == listed_batch_names;
}

void add_to_batch(listed_batch& batch, const char* found_name)
{
    std::size_t index = batch.count++;
    char* name = batch.names[index];
    bytes::append(name, 0, platform::found_name_limit, found_name, bytes::length(found_name));
    batch.listed[index] = false;
    std::size_t slot = first_slot(name);
    while (batch.slots[slot] != 0) slot = (slot + 1) & (listed_slots - 1);
    batch.slots[slot] = static_cast<std::uint16_t>(index + 1);
}

bool mark_listed(listed_batch& batch, platform::handle list, std::uint64_t length)
{
    if (!platform::seek_to(list, 0)) return false;
    word_scanner scanner;
    begin_word(scanner, word_scanner::place::line_start);
    bool ended = false; // the list's end, or its first Ctrl-Z
    std::uint64_t left = length;
    while (!ended && left > 0) {
        auto want = static_cast<std::uint16_t>(left < listed_block_size ? left : listed_block_size);
        std::int32_t got = platform::read_file(list, batch.block, want);
        if (got < 0) return false;
        ended = got == 0;
        left -= static_cast<std::uint64_t>(got);
        auto count = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < count && !ended; ++i) {
            i = skipped_to(scanner, batch.block, i, count);
            if (i == count) break;
            auto byte = static_cast<char>(batch.block[i]);
            if (byte == '\x1a')
                ended = true;
            else if (byte != '\r')
                scan_byte(batch, scanner, byte);
        }
    }
    if (scanner.where == word_scanner::place::word) end_word(batch, scanner); // no line end
    return true;
}

void mark_later_spellings(listed_batch& batch, std::size_t index)
{
    for (std::size_t later = index + 1; later < batch.count; ++later)
        if (bytes::equal_ignoring_case(batch.names[later], batch.names[index]))
            batch.listed[later] = true;
}

walk_end walk_unlisted(listed_batch& batch, platform::find_record& record, platform::handle list,
                       std::uint32_t& already_listed, name_handler handle, void* context)
{
    // The list as long as it was when the walk began: what is appended
    // later (this run's entries, or anyone's) is no reason to read on.
    std::uint64_t length = 0;
    if (!platform::file_size(list, length)) return walk_end::list_unreadable;
    if (length > listed_list_limit) return walk_end::list_too_large;
    bool first = true; // the record's name, which find first delivered whole
    bool more = true;
    while (more) {
        start_batch(batch);
        if (first) add_to_batch(batch, platform::found_name(record));
        while (!batch_full(batch) && (more = platform::find_next_name(record)))
            add_to_batch(batch, platform::found_name(record));
        if (batch.count == 0) break;
        if (!mark_listed(batch, list, length)) return walk_end::list_unreadable;
        for (std::size_t i = 0; i < batch.count; ++i) {
            if (batch.listed[i]) {
                ++already_listed;
                continue;
            }
            bool delivered_already = first && i == 0;
            if (!delivered_already && !platform::find_named(record, batch.names[i])) continue;
            bool entry_written = false;
            if (!handle(context, batch.names[i], entry_written)) return walk_end::stopped;
            if (entry_written) mark_later_spellings(batch, i);
        }
        first = false;
    }
    return walk_end::done;
}
