// Marking find records and filling their DOS fields.
#include "find_record.h"

namespace dosview {
namespace {

std::uint32_t passed_over_count; // over every search of the run

constexpr std::size_t tag_offset = 0;
constexpr std::size_t slot_offset = 1;
constexpr std::size_t generation_offset = 2;

void put_le(std::uint8_t* at, std::uint32_t value, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_le(const std::uint8_t* at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) value = (value << 8) | at[i - 1];
    return value;
}

} // namespace

void mark_search(platform::find_record& record, std::uint8_t tag, std::size_t slot,
                 std::uint32_t generation)
{
    record.bytes[tag_offset] = tag;
    record.bytes[slot_offset] = static_cast<std::uint8_t>(slot);
    put_le(record.bytes + generation_offset, generation, 4);
}

bool marked_search(const platform::find_record& record, std::uint8_t tag, std::size_t slots,
                   std::size_t& slot, std::uint32_t& generation)
{
    if (record.bytes[tag_offset] != tag || record.bytes[slot_offset] >= slots) return false;
    slot = record.bytes[slot_offset];
    generation = get_le(record.bytes + generation_offset, 4);
    return true;
}

void fill_found(platform::find_record& record, std::uint8_t attributes, std::uint16_t time,
                std::uint16_t date, std::uint32_t size, const char* name)
{
    record.bytes[platform::find_attribute_offset] = attributes;
    put_le(record.bytes + platform::find_time_offset, time, 2);
    put_le(record.bytes + platform::find_date_offset, date, 2);
    put_le(record.bytes + platform::find_size_offset, size, 4);
    std::size_t i = 0;
    for (; i < platform::found_name_limit && name[i] != '\0'; ++i)
        record.bytes[platform::find_name_offset + i] = static_cast<std::uint8_t>(name[i]);
    for (; platform::find_name_offset + i < platform::find_record_size; ++i)
        record.bytes[platform::find_name_offset + i] = 0;
}

bool wanted(std::uint8_t attributes, std::uint8_t search_attributes)
{
    constexpr std::uint8_t special =
        platform::attribute_hidden | platform::attribute_system | platform::attribute_directory;
    return (attributes & special & ~search_attributes) == 0;
}

void count_passed_over_name()
{
    if (passed_over_count != 0xFFFFFFFFu) ++passed_over_count;
}

std::uint32_t passed_over_names()
{
    return passed_over_count;
}

} // namespace dosview
