// Found names checked against the description list, for a run that adds
// only what the list does not hold yet: the names are gathered in a batch
// of fixed size and the list is read once per batch, from its start, so a
// list of any length costs one block of memory and the run never stores
// its entries. Only the Linux and Windows entries link it: they hand the
// run the walk and its batch (new_name_walk), so VELLUMIX.COM carries
// neither the code nor the buffers.
#ifndef VELLUMIX_LISTED_H
#define VELLUMIX_LISTED_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Found names checked per reading of the list: as many as the search lets
// a caller read ahead.
constexpr std::size_t listed_batch_names = platform::names_read_ahead;
constexpr std::size_t listed_slots = 2 * listed_batch_names; // the hash table, half full at most
constexpr std::size_t listed_block_size = 16384;             // one read of the list
static_assert((listed_slots & (listed_slots - 1)) == 0, "the slot count is a power of two");
static_assert(listed_batch_names < 0xFFFF, "a slot holds a name's index plus one");
// The longest list a walk reads: far above any real file area's, and what
// bounds one reading of a list that is mostly holes.
constexpr std::uint64_t listed_list_limit = 256u * 1024u * 1024u;
constexpr std::uint64_t to_its_end = ~static_cast<std::uint64_t>(0);

struct listed_batch {
    char names[listed_batch_names][platform::found_name_limit + 1];
    bool listed[listed_batch_names];   // the list names it
    std::uint16_t slots[listed_slots]; // a name's index plus one, 0 for a free slot
    std::size_t count;
    std::uint8_t block[listed_block_size];
};

// Empties the batch.
void start_batch(listed_batch& batch);
// True when the batch holds listed_batch_names names.
bool batch_full(const listed_batch& batch);
// Adds a found name (at most 12 characters are kept); the batch must not be full.
void add_to_batch(listed_batch& batch, const char* found_name);

// Reads the list from its start as DOS text (CR dropped, the first Ctrl-Z
// ends it), at most length bytes, and marks every name of the batch that is
// the first word of an entry: the line's first blank-delimited word, or its
// first word in double quotes, compared as DOS compares names (A to Z and a
// to z alike). Returns false when the list cannot be read; the marks are
// then incomplete.
bool mark_listed(listed_batch& batch, platform::handle list, std::uint64_t length = to_its_end);

// Marks every name after index that is the same DOS name, once index has
// its entry: a folder may hold two spellings of one DOS name.
void mark_later_spellings(listed_batch& batch, std::size_t index);

// The run's handling of one found name: false to end the walk (an entry
// could not be written); entry_written says whether the list now names it.
using name_handler = bool (*)(void* context, const char* found_name, bool& entry_written);

enum class walk_end {
    done,            // every found name was taken
    stopped,         // the handler ended the walk
    list_unreadable, // the list could not be read: which names it holds is not known
    list_too_large,  // the list is longer than listed_list_limit: not read
};

// Walks the found names from the one in record on, in batches: the search
// hands over names alone (find next name), each batch is checked against
// the list as far as the list reached when the walk began, and only a name
// the list does not hold is read on disk (find named) and, when the search
// delivers it, handed to handle, in the search's order; already_listed
// counts the others. Nothing is read on disk for a listed name.
walk_end walk_unlisted(listed_batch& batch, platform::find_record& record, platform::handle list,
                       std::uint32_t& already_listed, name_handler handle, void* context);

// What an entry hands the run for --new: the walk and its batch.
struct new_name_walk {
    listed_batch* batch;
    walk_end (*walk)(listed_batch&, platform::find_record&, platform::handle, std::uint32_t&,
                     name_handler, void*);
};

#endif
