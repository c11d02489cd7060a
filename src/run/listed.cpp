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

bool mark_listed(listed_batch& batch, platform::handle list)
{
    if (!platform::seek_to(list, 0)) return false;
    word_scanner scanner;
    begin_word(scanner, word_scanner::place::line_start);
    bool ended = false; // the list's end, or its first Ctrl-Z
    while (!ended) {
        std::int32_t got = platform::read_file(list, batch.block, listed_block_size);
        if (got < 0) return false;
        ended = got == 0;
        for (std::int32_t i = 0; i < got && !ended; ++i) {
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
    bool more = true;
    while (more) {
        start_batch(batch);
        do add_to_batch(batch, platform::found_name(record));
        while (!batch_full(batch) && (more = platform::find_next(record)));
        if (!mark_listed(batch, list)) return walk_end::list_unreadable;
        for (std::size_t i = 0; i < batch.count; ++i) {
            if (batch.listed[i]) {
                ++already_listed;
                continue;
            }
            bool entry_written = false;
            if (!handle(context, batch.names[i], entry_written)) return walk_end::stopped;
            if (entry_written) mark_later_spellings(batch, i);
        }
        if (more) more = platform::find_next(record); // a full batch: the name after it
    }
    return walk_end::done;
}
