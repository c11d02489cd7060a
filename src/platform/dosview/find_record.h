// The find record as a back end over a foreign file system fills it: which
// open search it belongs to (a tag, a slot number and a generation in the
// back end's bytes), the fields DOS defines, and which entries the search
// attributes let through. Freestanding; the POSIX and Windows back ends share it.
#ifndef VELLUMIX_DOSVIEW_FIND_RECORD_H
#define VELLUMIX_DOSVIEW_FIND_RECORD_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace dosview {

// Writes tag, slot and generation into the record's search state.
void mark_search(platform::find_record& record, std::uint8_t tag, std::size_t slot,
                 std::uint32_t generation);

// Reads back what mark_search wrote. Returns false when the record carries
// another tag or a slot number of slots or more.
bool marked_search(const platform::find_record& record, std::uint8_t tag, std::size_t slots,
                   std::size_t& slot, std::uint32_t& generation);

// The open searches of a back end. Search has a listing member (nullptr
// while the slot is free) and a generation; a record names its slot and
// generation, so a record whose search has ended or was replaced finds none.
template <typename Search, std::size_t slot_count, std::uint8_t tag> class search_table {
public:
    // A free slot, the record marked for it; nullptr when all are in use.
    Search* take(platform::find_record& record)
    {
        for (std::size_t i = 0; i < slot_count; ++i) {
            if (slots_[i].listing != nullptr) continue;
            slots_[i].generation = next_generation_++;
            mark_search(record, tag, i, slots_[i].generation);
            return &slots_[i];
        }
        return nullptr;
    }
    // The open search the record was marked for, or nullptr.
    Search* of(const platform::find_record& record)
    {
        std::size_t slot = 0;
        std::uint32_t generation = 0;
        if (!marked_search(record, tag, slot_count, slot, generation)) return nullptr;
        Search& open = slots_[slot];
        if (open.listing == nullptr || open.generation != generation) return nullptr;
        return &open;
    }

private:
    Search slots_[slot_count];
    std::uint32_t next_generation_ = 1;
};

// Fills the attribute, time, date and size fields (little-endian, as DOS
// keeps them) and the found name, cut to 12 characters, NUL-padded.
void fill_found(platform::find_record& record, std::uint8_t attributes, std::uint16_t time,
                std::uint16_t date, std::uint32_t size, const char* name);

// True when an entry with these attributes is delivered: hidden, system and
// directory entries only when the search attributes ask for them.
bool wanted(std::uint8_t attributes, std::uint8_t search_attributes);

// The names the searches of this run passed over because they are no DOS
// names, while their pattern would have matched them otherwise (see
// long_name_matches), of files the search would have delivered.
void count_passed_over_name();
std::uint32_t passed_over_names();

} // namespace dosview

#endif
