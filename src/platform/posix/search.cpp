// DOS find first and find next over a Linux directory: only valid 8.3 names
// are seen, matched as DOS matches them, in one pass over the directory.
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

// An open search: the record holds its slot number and generation.
struct search {
    DIR* listing;
    bool on_fat;
    std::uint8_t wanted; // the search attributes
    std::uint32_t generation;
    char pattern[fcb_name_size];
    host_path directory;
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

// True when the search delivers the entry name: a regular file or a folder
// (no link, device or FIFO) whose attributes the search attributes let
// through; status and attributes are then filled.
bool deliverable(search& slot, int base, const char* name, struct stat& status,
                 std::uint8_t& attributes)
{
    if (syscalls().fstatat(base, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    bool directory = S_ISDIR(status.st_mode);
    if (!S_ISREG(status.st_mode) && !directory) return false;
    host_path path;
    std::size_t length = std::strlen(slot.directory.text);
    std::size_t name_length = std::strlen(name);
    if (length + 1 + name_length >= sizeof path.text) return false;
    std::memcpy(path.text, slot.directory.text, length);
    path.text[length] = '/';
    std::memcpy(path.text + length + 1, name, name_length + 1);
    attributes = read_dos_attributes(path.text, status, slot.on_fat);
    if (directory) attributes |= platform::attribute_directory;
    return wanted(attributes, slot.wanted);
}

bool advance(search& slot, platform::find_record& record)
{
    int base = dirfd(slot.listing);
    while (dirent* entry = readdir(slot.listing)) {
        // Name checks need no system call, so names the pattern would never
        // match cost none.
        bool dos_name = dos_name_matches(slot.pattern, entry->d_name);
        if (!dos_name && !long_name_matches(slot.pattern, entry->d_name)) continue;

        struct stat status;
        std::uint8_t attributes = 0;
        if (!deliverable(slot, base, entry->d_name, status, attributes)) continue;
        if (!dos_name) {
            count_passed_over_name(); // a file DOS could not name: passed over, and counted
            continue;
        }
        fill_record(record, entry->d_name, attributes, status);
        remember_found_file(entry->d_name, status);
        return true;
    }
    end_search(slot);
    return false;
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
    if (held >= 0) hold_target_directory(specification, split, held, slot.directory.text);
    slot.listing = fdopendir(base);
    if (slot.listing == nullptr) {
        syscalls().close(base);
        return false;
    }
    slot.on_fat = on_fat_file_system(base);
    slot.wanted = static_cast<std::uint8_t>(attributes);
    fcb_pattern(specification + split, slot.pattern);

    return advance(slot, record);
}

bool platform::find_next(find_record& record)
{
    posix::search* slot = posix::searches.of(record);
    if (slot == nullptr) return false;
    return posix::advance(*slot, record);
}
