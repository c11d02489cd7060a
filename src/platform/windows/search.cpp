// DOS find first and find next over a Windows directory. FindFirstFile does
// not give the DOS view (it matches long names with its own rules and short
// names too, so *.ZIP would find foo.zipx), so the directory is listed whole
// and filtered here: valid 8.3 names only, matched by the DOS wildcard rules,
// plain files only unless the search attributes ask for more, never a
// reparse point or a device; each found name as it is spelled on disk. The
// folder is reached by handle (target.h) and listed through that handle;
// the folder searched last is held as the run's target directory.
#include <cstring>

#include "platform/dosview/dos_names.h"
#include "platform/dosview/find_record.h"
#include "platform/platform.h"
#include "regular.h"
#include "target.h"
#include "win32.h"

namespace windows {
using namespace dosview; // the DOS view of names, shared with the POSIX back end
namespace {

constexpr std::size_t search_slots = 4;
constexpr std::uint8_t record_tag = 0xB7;
constexpr DWORD never_seen = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
// Others may read and write in the target directory while the run holds it,
// but not rename or delete it.
constexpr DWORD share_target = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t listing_size = 16384; // directory entries fetched per call
// A long name in the ANSI code page: 255 characters of up to two bytes.
constexpr std::size_t long_name_room = 2 * 255 + 1;

// An open search: the record holds its slot number and generation.
struct search {
    HANDLE listing;             // the folder, open for listing; nullptr when the slot is free
    std::uint32_t hold;         // the hold of the target directory it lists
    bool restart;               // the next fetch is the listing's first
    std::size_t offset, filled; // the next entry in entries, and how much is fetched
    alignas(8) unsigned char entries[listing_size];
    std::uint8_t wanted; // the search attributes
    std::uint32_t generation;
    char pattern[fcb_name_size];
};

search_table<search, search_slots, record_tag> searches;

void end_search(search& slot)
{
    if (slot.listing != nullptr) CloseHandle(slot.listing);
    slot.listing = nullptr;
}

void fill_record(platform::find_record& record, const FILE_ID_BOTH_DIR_INFO& entry,
                 const char* name)
{
    FILETIME written, local;
    written.dwLowDateTime = entry.LastWriteTime.LowPart;
    written.dwHighDateTime = static_cast<DWORD>(entry.LastWriteTime.HighPart);
    WORD date = 0, time = 0;
    if (FileTimeToLocalFileTime(&written, &local)) FileTimeToDosDateTime(&local, &date, &time);
    // A file of 4 GiB or more shows its size as DOS can: the most it holds.
    std::uint32_t size = entry.EndOfFile.HighPart != 0 ? 0xFFFFFFFFu : entry.EndOfFile.LowPart;
    fill_found(record, static_cast<std::uint8_t>(entry.FileAttributes & dos_attribute_bits), time,
               date, size, name);
}

// The entry's name in the ANSI code page: true when it is spelled exactly;
// false for a name that it cannot spell (which would name another file or
// none when opened: its name then has '?' for what it cannot spell) or that
// does not fit (its name then is empty).
bool ansi_name(const FILE_ID_BOTH_DIR_INFO& entry, char (&name)[long_name_room])
{
    auto length = static_cast<int>(entry.FileNameLength / sizeof(wchar_t));
    BOOL lossy = FALSE;
    int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, entry.FileName, length, name,
                                      static_cast<int>(sizeof name - 1), nullptr, &lossy);
    if (length == 0 || written <= 0) {
        name[0] = '\0';
        return false;
    }
    name[written] = '\0';
    return !lossy;
}

// The next entry of the listing, fetching more when those fetched are done.
const FILE_ID_BOTH_DIR_INFO* next_entry(search& slot)
{
    if (slot.offset >= slot.filled) {
        FILE_INFO_BY_HANDLE_CLASS fetch =
            slot.restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
        slot.restart = false;
        if (!GetFileInformationByHandleEx(slot.listing, fetch, slot.entries, sizeof slot.entries))
            return nullptr;
        slot.offset = 0;
        slot.filled = sizeof slot.entries;
    }
    auto entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(slot.entries + slot.offset);
    slot.offset = entry->NextEntryOffset != 0 ? slot.offset + entry->NextEntryOffset : slot.filled;
    return entry;
}

bool advance(search& slot, platform::find_record& record)
{
    while (const FILE_ID_BOTH_DIR_INFO* entry = next_entry(slot)) {
        char name[long_name_room];
        // A name the ANSI code page cannot spell exactly has '?' for what it
        // cannot, which no DOS name holds, so it is never found.
        bool exact = ansi_name(*entry, name);
        bool dos_name = exact && dos_name_matches(slot.pattern, name);
        if (!dos_name && !long_name_matches(slot.pattern, name)) continue;
        if ((entry->FileAttributes & never_seen) != 0) continue;
        if (!wanted(static_cast<std::uint8_t>(entry->FileAttributes & dos_attribute_bits),
                    slot.wanted))
            continue;
        if (!dos_name) {
            count_passed_over_name(); // a file DOS could not name: passed over, and counted
            continue;
        }
        fill_record(record, *entry, name);
        note_found(slot.hold, name, static_cast<std::uint64_t>(entry->FileId.QuadPart));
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

    search* taken = searches.take(record);
    if (taken == nullptr) return false;
    search& slot = *taken;

    HANDLE folder = open_folder(specification, split, share_target);
    if (folder == INVALID_HANDLE_VALUE) return false;
    // The search lists through a handle of its own (its place in the listing
    // is the handle's), opened relative to the folder itself.
    DWORD error = 0;
    HANDLE listing = open_relative(folder, "", FILE_LIST_DIRECTORY, share_everything, FILE_OPEN,
                                   FILE_DIRECTORY_FILE, error);
    if (listing == INVALID_HANDLE_VALUE) {
        CloseHandle(folder);
        return false;
    }
    slot.listing = listing;
    slot.hold = hold_target(folder, specification, split);
    slot.restart = true;
    slot.offset = slot.filled = 0;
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

// The listing gives every detail with the name (FILE_ID_BOTH_DIR_INFO), so
// judging a name costs nothing more than delivering it.
bool platform::find_next_name(find_record& record)
{
    return find_next(record);
}

bool platform::find_named(find_record&, const char*)
{
    return true;
}
