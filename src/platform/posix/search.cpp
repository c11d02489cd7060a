// DOS find first and find next over a Linux directory: only valid 8.3 names
// are seen, matched as DOS matches them, in one listing of the directory;
// a file's details are read only for a name that matched.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "attributes.h"
#include "host_path.h"
#include "platform/dosview/dos_names.h"
#include "platform/dosview/find_record.h"
#include "platform/platform.h"
#include "platform_limits.h"
#include "syscalls.h"
#include "target_directory.h"

namespace posix {
using namespace dosview; // the DOS view of names, shared with the other back ends
namespace {

// A directory part longer than the run's paths can hold finds nothing.
constexpr std::size_t directory_part_limit = platform::directory_limit;
constexpr std::size_t search_slots = 4;
constexpr std::uint8_t record_tag = 0xA5;
constexpr std::size_t wanted_offset = 6; // the search attributes, in the record's search state
static_assert(wanted_offset < platform::find_state_size, "within the back end's bytes");
// The names one listing keeps for later, each a kind byte, the name and its
// NUL: room for about 32,000 DOS names, far more than a file area adds at
// once, and only as much of it is touched as there were names. A listing
// with more matching names than that reads on from the last one kept when
// they are used up.
constexpr std::size_t kept_names_room = 448 * 1024;
constexpr char kept_dos_name = 'D';
constexpr char kept_long_name = 'L';

// An open search: the record holds its slot number and generation. Its
// folder is listed once, whole, when the search begins: the matching names
// are kept (kept_names) and handed out from there, while the listing has
// also shown the look-ups of the run's own files what the folder holds
// (see begin_noted_listing), so that they list nothing again.
struct search {
    DIR* listing; // open while the search is
    bool on_fat;
    std::uint8_t wanted; // the search attributes
    std::uint32_t generation;
    char pattern[fcb_name_size];
    host_path directory;
    bool moved_on;     // a name after the first was asked for
    bool cut;          // more names matched than kept_names holds
    bool reading_on;   // the kept names are used up: the listing goes on from resume
    long resume;       // the listing's place after the last name kept
    std::size_t kept;  // bytes of kept_names in use
    std::size_t taken; // bytes of kept_names handed out
    char kept_names[kept_names_room];
};

search_table<search, search_slots, record_tag> searches;

void end_search(search& slot)
{
    if (slot.listing != nullptr) closedir(slot.listing);
    slot.listing = nullptr;
}

void fill_record(platform::find_record& record, const char* name, std::uint8_t attributes,
                 const struct stat& status)
{
    struct tm local;
    time_t modified = status.st_mtime;
    unsigned time = 0, date = 0;
    if (localtime_r(&modified, &local) != nullptr && local.tm_year >= 80) {
        time = static_cast<unsigned>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
        date = static_cast<unsigned>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                     local.tm_mday);
    }
    std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    fill_found(record, attributes, static_cast<std::uint16_t>(time), static_cast<std::uint16_t>(date),
               size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size), name);
}

// True when a search of folder base (on disk at directory) with the search
// attributes wanted_attributes delivers the entry name: a regular file or
// a folder (no link, device or FIFO) whose attributes those let through;
// status and attributes are then filled. The attributes are read only for
// a regular file or a folder.
bool deliverable(int base, const char* directory, bool on_fat, std::uint8_t wanted_attributes,
                 const char* name, struct stat& status, std::uint8_t& attributes)
{
    if (syscalls().fstatat(base, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    bool is_directory = S_ISDIR(status.st_mode);
    if (!S_ISREG(status.st_mode) && !is_directory) return false;
    host_path path;
    std::size_t length = std::strlen(directory);
    std::size_t name_length = std::strlen(name);
    if (length + 1 + name_length >= sizeof path.text) return false;
    std::memcpy(path.text, directory, length);
    path.text[length] = '/';
    std::memcpy(path.text + length + 1, name, name_length + 1);
    attributes = read_dos_attributes(path.text, status, on_fat);
    if (is_directory) attributes |= platform::attribute_directory;
    return wanted(attributes, wanted_attributes);
}

// The one listing of the folder: every name is shown to the noted listing,
// and the names the pattern matches (DOS names, and the long names the
// search counts) are kept in order.
void list_folder(search& slot)
{
    begin_noted_listing(dirfd(slot.listing));
    bool complete = true;
    for (;;) {
        errno = 0;
        dirent* entry = readdir(slot.listing);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        note_listed_name(name);
        if (slot.cut) continue;
        // Name checks need no system call, so names the pattern would never
        // match cost none.
        name_match match = match_entry_name(slot.pattern, name);
        if (match == name_match::none) continue;
        bool dos_name = match == name_match::dos_name;
        std::size_t length = std::strlen(name);
        if (slot.kept + length + 2 > sizeof slot.kept_names) {
            slot.cut = true;
            continue;
        }
        slot.kept_names[slot.kept] = dos_name ? kept_dos_name : kept_long_name;
        std::memcpy(slot.kept_names + slot.kept + 1, name, length + 1);
        slot.kept += length + 2;
        slot.resume = telldir(slot.listing);
    }
    end_noted_listing(complete);
}

// The next name the pattern matches, kept or read on from the listing;
// false when there are no more. dos_name says whether DOS can name it.
bool next_match(search& slot, const char*& name, bool& dos_name)
{
    if (slot.taken < slot.kept) {
        dos_name = slot.kept_names[slot.taken] == kept_dos_name;
        name = slot.kept_names + slot.taken + 1;
        slot.taken += std::strlen(name) + 2;
        return true;
    }
    if (!slot.cut) return false;
    if (!slot.reading_on) {
        seekdir(slot.listing, slot.resume);
        slot.reading_on = true;
    }
    while (dirent* entry = readdir(slot.listing)) {
        name_match match = match_entry_name(slot.pattern, entry->d_name);
        if (match == name_match::none) continue;
        dos_name = match == name_match::dos_name;
        name = entry->d_name;
        return true;
    }
    return false;
}

// A long name the pattern would match: passed over, and counted when the
// search would have delivered it otherwise.
void pass_over(search& slot, const char* name)
{
    struct stat status;
    std::uint8_t attributes = 0;
    if (deliverable(dirfd(slot.listing), slot.directory.text, slot.on_fat, slot.wanted, name,
                    status, attributes))
        count_passed_over_name();
}

void move_on(search& slot)
{
    if (slot.moved_on) return;
    slot.moved_on = true;
    note_listing_used();
}

// The next name the pattern matches that DOS can name, the others passed
// over on the way; false (the search ended) when there are no more.
bool next_dos_name(search& slot, const char*& name)
{
    bool dos_name = false;
    while (next_match(slot, name, dos_name)) {
        if (dos_name) return true;
        pass_over(slot, name);
    }
    end_search(slot);
    return false;
}

bool advance(search& slot, platform::find_record& record)
{
    const char* name = nullptr;
    while (next_dos_name(slot, name)) {
        struct stat status;
        std::uint8_t attributes = 0;
        if (!deliverable(dirfd(slot.listing), slot.directory.text, slot.on_fat, slot.wanted, name,
                         status, attributes))
            continue;
        fill_record(record, name, attributes, status);
        remember_found_file(name, status);
        return true;
    }
    return false;
}

bool advance_by_name(search& slot, platform::find_record& record)
{
    const char* name = nullptr;
    if (!next_dos_name(slot, name)) return false;
    fill_found(record, 0, 0, 0, 0, name);
    return true;
}

} // namespace
} // namespace posix

bool platform::find_first(const char* specification, std::uint16_t attributes, find_record& record)
{
    using namespace posix;
    std::memset(record.bytes, 0, sizeof record.bytes);
    if (specification[0] != '\0' && specification[1] == ':') return false; // no drives on Linux

    std::size_t split = 0;
    for (std::size_t i = 0; specification[i] != '\0'; ++i)
        if (specification[i] == '\\' || specification[i] == '/') split = i + 1;
    if (split > directory_part_limit) return false;

    search* taken = searches.take(record);
    if (taken == nullptr) return false;
    search& slot = *taken;

    // The folder is opened once, here, and held for the run: the list and
    // every found archive are opened relative to it later.
    int base = open_directory_part(specification, split, slot.directory);
    if (base < 0) return false;
    int held = fcntl(base, F_DUPFD_CLOEXEC, 0);
    if (held >= 0)
        hold_target_directory(specification, split, held, slot.directory.text);
    else
        release_target_directory(); // no folder held is better than the last one
    slot.listing = fdopendir(base);
    if (slot.listing == nullptr) {
        syscalls().close(base);
        return false;
    }
    slot.on_fat = on_fat_file_system(base);
    slot.wanted = static_cast<std::uint8_t>(attributes);
    record.bytes[wanted_offset] = slot.wanted;
    fcb_pattern(specification + split, slot.pattern);
    slot.moved_on = slot.cut = slot.reading_on = false;
    slot.resume = 0;
    slot.kept = slot.taken = 0;
    list_folder(slot);

    return advance(slot, record);
}

bool platform::find_next(find_record& record)
{
    posix::search* slot = posix::searches.of(record);
    if (slot == nullptr) return false;
    posix::move_on(*slot);
    return posix::advance(*slot, record);
}

bool platform::find_next_name(find_record& record)
{
    posix::search* slot = posix::searches.of(record);
    if (slot == nullptr) return false;
    posix::move_on(*slot);
    return posix::advance_by_name(*slot, record);
}

bool platform::find_named(find_record& record, const char* name)
{
    using namespace posix;
    // The search may have ended (its names all handed out) while the caller
    // still holds names it gave: they are read in the held folder, which is
    // the folder searched, with the search attributes the record keeps.
    std::size_t slot = 0;
    std::uint32_t generation = 0;
    int folder = held_directory();
    if (!marked_search(record, record_tag, search_slots, slot, generation) || folder < 0 ||
        !is_dos_name(name))
        return false;
    struct stat status;
    std::uint8_t attributes = 0;
    if (!deliverable(folder, held_directory_text(), held_directory_on_fat(),
                     record.bytes[wanted_offset], name, status, attributes))
        return false;
    fill_record(record, name, attributes, status);
    remember_found_file(name, status);
    return true;
}
