// DOS find first and find next over a Windows directory. FindFirstFile does
// not give the DOS view (it matches long names with its own rules and short
// names too, so *.ZIP would find foo.zipx), so the directory is listed whole
// and filtered here: valid 8.3 names only, matched by the DOS wildcard rules,
// plain files only unless the search attributes ask for more, never a
// reparse point or a device; each found name as it is spelled on disk.
#include <cstring>

#include "platform/dosview/dos_names.h"
#include "platform/dosview/find_record.h"
#include "platform/platform.h"
#include "regular.h"
#include "win32.h"

namespace windows {
using namespace dosview; // the DOS view of names, shared with the POSIX back end
namespace {

constexpr std::size_t search_slots = 4;
constexpr std::uint8_t record_tag = 0xB7;
constexpr DWORD never_seen = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// An open search: the record holds its slot number and generation.
struct search {
    HANDLE listing;    // nullptr when the slot is free
    bool entry_unread; // entry holds the listing's next entry, not looked at yet
    WIN32_FIND_DATAA entry;
    std::uint8_t wanted; // the search attributes
    std::uint32_t generation;
    char pattern[fcb_name_size];
};

search_table<search, search_slots, record_tag> searches;

void end_search(search& slot)
{
    if (slot.listing != nullptr) FindClose(slot.listing);
    slot.listing = nullptr;
}

void fill_record(platform::find_record& record, const WIN32_FIND_DATAA& entry)
{
    FILETIME local;
    WORD date = 0, time = 0;
    if (FileTimeToLocalFileTime(&entry.ftLastWriteTime, &local))
        FileTimeToDosDateTime(&local, &date, &time);
    // A file of 4 GiB or more shows its size as DOS can: the most it holds.
    std::uint32_t size = entry.nFileSizeHigh != 0 ? 0xFFFFFFFFu : entry.nFileSizeLow;
    fill_found(record, static_cast<std::uint8_t>(entry.dwFileAttributes & dos_attribute_bits), time,
               date, size, entry.cFileName);
}

bool advance(search& slot, platform::find_record& record)
{
    for (;;) {
        if (!slot.entry_unread && !FindNextFileA(slot.listing, &slot.entry)) break;
        slot.entry_unread = false;
        const WIN32_FIND_DATAA& entry = slot.entry;
        // A name the ANSI code page cannot spell comes back with '?', which
        // no DOS name holds, so it is never seen.
        bool dos_name = dos_name_matches(slot.pattern, entry.cFileName);
        if (!dos_name && !long_name_matches(slot.pattern, entry.cFileName)) continue;
        if ((entry.dwFileAttributes & never_seen) != 0) continue;
        if (!wanted(static_cast<std::uint8_t>(entry.dwFileAttributes & dos_attribute_bits),
                    slot.wanted))
            continue;
        if (!dos_name) {
            count_passed_over_name(); // a file DOS could not name: passed over, and counted
            continue;
        }
        fill_record(record, entry);
        return true;
    }
    end_search(slot);
    return false;
}

} // namespace
} // namespace windows

bool platform::find_first(const char* specification, std::uint16_t attributes, find_record& record)
{
    using namespace windows;
    std::memset(record.bytes, 0, sizeof record.bytes);

    // The directory part: up to the last separator, or the drive alone.
    std::size_t split = 0;
    if (specification[0] != '\0' && specification[1] == ':') split = 2;
    for (std::size_t i = 0; specification[i] != '\0'; ++i)
        if (specification[i] == '\\' || specification[i] == '/') split = i + 1;
    char listing[MAX_PATH];
    if (split + 2 > sizeof listing) return false;
    std::memcpy(listing, specification, split);
    listing[split] = '*';
    listing[split + 1] = '\0';

    search* taken = searches.take(record);
    if (taken == nullptr) return false;
    search& slot = *taken;

    // The basic information level leaves out the short names, which the DOS
    // view never uses, and the large fetch reads big directories in few calls.
    HANDLE listed = FindFirstFileExA(listing, FindExInfoBasic, &slot.entry, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listed == INVALID_HANDLE_VALUE) return false;
    slot.listing = listed;
    slot.entry_unread = true;
    slot.wanted = static_cast<std::uint8_t>(attributes);
    fcb_pattern(specification + split, slot.pattern);

    return advance(slot, record);
}

bool platform::find_next(find_record& record)
{
    windows::search* slot = windows::searches.of(record);
    if (slot == nullptr) return false;
    return windows::advance(*slot, record);
}
