// Case-insensitive resolution of DOS paths against the Linux file system.
#include "host_path.h"

#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/bytes.h"
#include "platform/dosview/dos_names.h"
#include "syscalls.h"

namespace posix {
using namespace dosview; // the DOS view of names, shared with the other back ends
namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

bool append(host_path& path, std::size_t& used, const char* text, std::size_t count)
{
    if (used + count >= sizeof path.text) return false;
    std::memcpy(path.text + used, text, count);
    used += count;
    path.text[used] = '\0';
    return true;
}

void spell_new_dos_name(host_path& path)
{
    char* leaf = std::strrchr(path.text, '/');
    leaf = leaf != nullptr ? leaf + 1 : path.text;
    if (!is_dos_name(leaf)) return;
    for (char* c = leaf; *c != '\0'; ++c)
        if (*c >= 'a' && *c <= 'z') return; // a spelling of the caller's own
    for (char* c = leaf; *c != '\0'; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

namespace {

// What a listing found for a name in a folder, kept for the run, so that
// the list's name is looked up by listing the folder at most once: a
// spelling that was there is checked again with one exact stat before it is
// used; an absence holds while the folder's modification time stays what
// it was, since every name made, removed or renamed in it sets that time.
// An absence is not kept when the folder changed within the last moments
// before the listing, where a later change could leave the same coarse
// time behind.
struct remembered_lookup {
    bool in_use;
    bool present;
    dev_t device;
    ino_t inode;
    timespec modified; // the folder's, when present is false
    char name[NAME_MAX + 1];
    char spelled[NAME_MAX + 1];
};

constexpr std::size_t remembered_slots = 4;
remembered_lookup remembered[remembered_slots];
std::size_t next_slot = 0;

remembered_lookup* recall(const struct stat& folder, const char* name)
{
    for (remembered_lookup& slot : remembered)
        if (slot.in_use && slot.device == folder.st_dev && slot.inode == folder.st_ino &&
            std::strcmp(slot.name, name) == 0)
            return &slot;
    return nullptr;
}

constexpr long settled_ns = 20000000; // 20 ms, beyond a coarse clock tick

bool settled(const struct stat& folder, const timespec& listed)
{
    long long age_ns =
        (static_cast<long long>(listed.tv_sec) - folder.st_mtim.tv_sec) * 1000000000LL +
        (listed.tv_nsec - folder.st_mtim.tv_nsec);
    return age_ns > settled_ns;
}

void remember(const struct stat& folder, const char* name, bool present, const char* spelled,
              const timespec& listed)
{
    if (!present && !settled(folder, listed)) return;
    remembered_lookup* slot = recall(folder, name);
    if (slot == nullptr) {
        slot = &remembered[next_slot];
        next_slot = (next_slot + 1) % remembered_slots;
    }
    slot->in_use = true;
    slot->present = present;
    slot->device = folder.st_dev;
    slot->inode = folder.st_ino;
    slot->modified = folder.st_mtim;
    std::strcpy(slot->name, name);
    std::strcpy(slot->spelled, present ? spelled : "");
}

bool exists_at(int directory, const char* name)
{
    struct stat status;
    return syscalls().fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The name in all lower or all upper case: the spellings that programs give
// a DOS name (descript.ion as this program and Samba create it, FILE_ID.DIZ).
void spell_in_case(const char* name, char* spelled, bool upper)
{
    for (; *name != '\0'; ++name, ++spelled)
        *spelled = upper ? bytes::upper(*name) : bytes::lower(*name);
    *spelled = '\0';
}

// The search's listing of its folder (see begin_noted_listing).
struct noted_listing {
    bool answers; // complete, and not too many names to keep
    bool settled; // the folder had not changed within the moments before it
    bool used;    // the search has moved on from its first name
    bool noting;  // between begin and end
    dev_t device;
    ino_t inode;
    timespec modified; // the folder's, when the listing began
    std::size_t count;
    char names[32][noted_name_limit + 1];
};

noted_listing noted;

bool mixed_case(const char* name, std::size_t& length)
{
    bool lower = false, upper = false;
    for (length = 0; name[length] != '\0'; ++length) {
        if (length == noted_name_limit) return false;
        auto byte = static_cast<unsigned char>(name[length]);
        lower |= static_cast<unsigned>(byte - 'a') < 26u;
        upper |= static_cast<unsigned>(byte - 'A') < 26u;
    }
    return lower && upper;
}

// The noted listing's answer for name in folder: found (spelled gets the
// spelling, checked with one stat), absent, or unreadable when it has none
// to give.
lookup noted_answer(int directory, const struct stat& folder, const char* name, char* spelled)
{
    if (!noted.answers || noted.noting || (noted.used && !noted.settled) ||
        folder.st_dev != noted.device || folder.st_ino != noted.inode ||
        folder.st_mtim.tv_sec != noted.modified.tv_sec ||
        folder.st_mtim.tv_nsec != noted.modified.tv_nsec || std::strlen(name) > noted_name_limit)
        return lookup::unreadable;
    for (std::size_t i = 0; i < noted.count; ++i) {
        if (!same_dos_name(noted.names[i], name)) continue;
        if (!exists_at(directory, noted.names[i])) continue;
        std::strcpy(spelled, noted.names[i]);
        return lookup::found;
    }
    return lookup::absent;
}

} // namespace

void forget_lookups()
{
    for (remembered_lookup& slot : remembered) slot.in_use = false;
    noted.answers = false;
}

void begin_noted_listing(int directory)
{
    struct stat folder;
    timespec now = {};
    noted.noting = true;
    noted.used = false;
    noted.count = 0;
    noted.answers = syscalls().fstat(directory, &folder) == 0 &&
                    syscalls().clock_gettime(CLOCK_REALTIME, &now) == 0;
    if (!noted.answers) return;
    noted.device = folder.st_dev;
    noted.inode = folder.st_ino;
    noted.modified = folder.st_mtim;
    noted.settled = settled(folder, now);
}

void note_listed_name(const char* name)
{
    std::size_t length = 0;
    if (!noted.answers || !mixed_case(name, length)) return;
    if (noted.count == sizeof noted.names / sizeof noted.names[0]) {
        noted.answers = false; // more than it keeps: a look-up lists the folder
        return;
    }
    std::memcpy(noted.names[noted.count++], name, length + 1);
}

void end_noted_listing(bool complete)
{
    noted.noting = false;
    noted.answers = noted.answers && complete;
}

void note_listing_used()
{
    noted.used = true;
}

lookup find_in_directory_at(int directory, const char* name, char* found, std::size_t size)
{
    std::size_t length = std::strlen(name);
    if (length + 1 > size || length > NAME_MAX) return lookup::absent;

    // The exact spelling, and the two that programs give, first: one system
    // call each, no listing.
    char spelled[NAME_MAX + 1];
    const char* tries[] = {name, spelled, spelled};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            spell_in_case(name, spelled, i == 2);
            if (std::strcmp(spelled, name) == 0) continue;
        }
        if (exists_at(directory, tries[i])) {
            std::memcpy(found, tries[i], length + 1);
            return lookup::found;
        }
    }

    struct stat folder;
    if (syscalls().fstatat(directory, ".", &folder, 0) != 0 || !S_ISDIR(folder.st_mode))
        return lookup::unreadable;
    // The search listed this folder a moment ago: its listing answers, and
    // a spelling it found is remembered as a listing's would be.
    if (lookup answer = noted_answer(directory, folder, name, found);
        answer != lookup::unreadable) {
        if (answer == lookup::found) remember(folder, name, true, found, folder.st_mtim);
        return answer;
    }
    if (remembered_lookup* slot = recall(folder, name)) {
        if (!slot->present && slot->modified.tv_sec == folder.st_mtim.tv_sec &&
            slot->modified.tv_nsec == folder.st_mtim.tv_nsec)
            return lookup::absent;
        // An absence from before the folder last changed names no spelling to try.
        if (slot->present && exists_at(directory, slot->spelled)) {
            std::memcpy(found, slot->spelled, length + 1);
            return lookup::found;
        }
    }

    timespec listed = {};
    syscalls().clock_gettime(CLOCK_REALTIME, &listed);
    int base = syscalls().openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (base < 0) return lookup::unreadable;
    DIR* listing = fdopendir(base);
    if (listing == nullptr) {
        syscalls().close(base);
        return lookup::unreadable;
    }
    // The first spelling in directory order is the one used.
    bool present = false;
    while (dirent* entry = readdir(listing)) {
        if (!same_dos_name(entry->d_name, name)) continue;
        std::memcpy(found, entry->d_name, length + 1);
        present = true;
        break;
    }
    closedir(listing);
    remember(folder, name, present, found, listed);
    return present ? lookup::found : lookup::absent;
}

lookup find_in_directory(const char* directory, const char* name, char* found, std::size_t size)
{
    int base = syscalls().openat(AT_FDCWD, directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (base < 0) return lookup::unreadable;
    lookup result = find_in_directory_at(base, name, found, size);
    syscalls().close(base);
    return result;
}

resolution resolve_host_path(const char* dos_path, host_path& result)
{
    result.text[0] = '\0';
    if (dos_path[0] != '\0' && dos_path[1] == ':') return resolution::failed; // no drives here
    std::size_t used = 0;
    const char* p = dos_path;
    if (is_separator(*p)) {
        append(result, used, "/", 1);
        while (is_separator(*p)) ++p;
    }
    char component[NAME_MAX + 1];
    char spelled[NAME_MAX + 1];
    while (*p != '\0') {
        std::size_t count = 0;
        while (p[count] != '\0' && !is_separator(p[count])) ++count;
        if (count > NAME_MAX) return resolution::failed;
        std::memcpy(component, p, count);
        component[count] = '\0';
        p += count;
        bool last = true;
        for (const char* q = p; *q != '\0'; ++q)
            if (!is_separator(*q)) last = false;

        bool dots = std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0;
        const char* directory = used == 0 ? "." : result.text;
        if (dots) {
            std::memcpy(spelled, component, count + 1);
        } else if (lookup found = find_in_directory(directory, component, spelled, sizeof spelled);
                   found != lookup::found) {
            if (found == lookup::unreadable) return resolution::failed;
            if (!last) return resolution::missing;
            if (!append(result, used, component, count)) return resolution::failed;
            return resolution::leaf_missing;
        }
        if (!append(result, used, spelled, std::strlen(spelled))) return resolution::failed;
        if (is_separator(*p)) {
            if (!append(result, used, "/", 1)) return resolution::failed;
            while (is_separator(*p)) ++p;
        }
    }
    if (used == 0) append(result, used, ".", 1);
    return resolution::found;
}

} // namespace posix
