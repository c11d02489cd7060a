// The held target folder: opened once, one component at a time, and every
// later path in it resolved relative to the handle.
#include "target_directory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "attributes.h"
#include "platform/platform.h"
#include "platform_limits.h"
#include "syscalls.h"

namespace posix {
namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

struct target {
    int directory = -1;
    bool on_fat = false;
    char dos_directory[PATH_MAX];
    std::size_t length = 0;
    host_path spelled;
};

target held;

// The files the search delivered, newest last. Each is handled as soon as
// it is delivered (a run that adds only new names reads ahead by name
// alone, and has a name delivered only when it handles it), so a few are
// kept.
struct found_file {
    char name[platform::found_name_limit + 1];
    dev_t device;
    ino_t inode;
};

// The run handles a name at most names_described_ahead names after the
// search delivered it (it reads archives ahead), and looks at a few more.
constexpr std::size_t found_files_kept = platform::names_described_ahead + 4;
found_file found_files[found_files_kept];
std::size_t found_count = 0;  // delivered since the folder was held
std::size_t found_cursor = 0; // where the next look-up starts: names come in order

bool trusted_owner(uid_t owner)
{
    return owner == 0 || owner == run_user();
}

// A link in folder may be followed: the link is root's or the run user's,
// and nobody else can replace it (the folder is theirs and either closed to
// others' writes or sticky, where others cannot remove what is not theirs).
bool link_may_be_followed(int folder, const char* name)
{
    struct stat link, place;
    if (syscalls().fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        syscalls().fstatat(folder, ".", &place, 0) != 0)
        return false;
    return trusted_owner(link.st_uid) && !others_can_change(place);
}

// Opens component in folder as a folder, following a link only as above.
int open_component(int folder, const char* component)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int opened = syscalls().openat(folder, component, flags | O_NOFOLLOW, 0);
    // A link refused by O_NOFOLLOW comes back as ENOTDIR beside O_DIRECTORY.
    if (opened >= 0 || (errno != ELOOP && errno != ENOTDIR)) return opened;
    struct stat status;
    if (syscalls().fstatat(folder, component, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode) || !link_may_be_followed(folder, component))
        return -1;
    return syscalls().openat(folder, component, flags, 0);
}

bool others_write(const struct stat& folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

namespace {

// Asked on first use. A plain variable, not a static in the function: its
// guard would bring the C++ library's shared library into every run.
bool user_known = false;
uid_t user_of_run = 0;

} // namespace

uid_t run_user()
{
    if (!user_known) user_of_run = geteuid();
    user_known = true;
    return user_of_run;
}

bool others_can_add_to(const struct stat& folder)
{
    return !trusted_owner(folder.st_uid) || others_write(folder);
}

bool others_can_change(const struct stat& folder)
{
    bool sticky = (folder.st_mode & S_ISVTX) != 0;
    return !trusted_owner(folder.st_uid) || (others_write(folder) && !sticky);
}

int open_directory_part(const char* dos_directory, std::size_t length, host_path& spelled)
{
    std::size_t used = 0;
    spelled.text[0] = '\0';
    std::size_t at = 0;
    int folder = AT_FDCWD;
    if (length > 0 && is_separator(dos_directory[0])) {
        folder = syscalls().openat(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (folder < 0) return -1;
        append(spelled, used, "/", 1);
        while (at < length && is_separator(dos_directory[at])) ++at;
    }
    while (at < length) {
        char component[NAME_MAX + 1];
        std::size_t count = 0;
        while (at + count < length && !is_separator(dos_directory[at + count])) ++count;
        bool fits = count <= NAME_MAX;
        if (fits) {
            std::memcpy(component, dos_directory + at, count);
            component[count] = '\0';
        }
        at += count;
        while (at < length && is_separator(dos_directory[at])) ++at;

        char on_disk[NAME_MAX + 1];
        bool dots = fits && (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0);
        bool known = fits && (dots || find_in_directory_at(folder, component, on_disk,
                                                           sizeof on_disk) == lookup::found);
        if (dots) std::strcpy(on_disk, component);
        int next = known ? open_component(folder, on_disk) : -1;
        if (folder != AT_FDCWD) syscalls().close(folder);
        if (next < 0) return -1;
        folder = next;
        if (!append(spelled, used, on_disk, std::strlen(on_disk)) ||
            (at < length && !append(spelled, used, "/", 1))) {
            syscalls().close(folder);
            return -1;
        }
    }
    if (folder == AT_FDCWD) {
        folder = syscalls().openat(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        std::strcpy(spelled.text, ".");
    }
    return folder;
}

void hold_target_directory(const char* dos_directory, std::size_t length, int directory,
                           const char* host_text)
{
    release_target_directory();
    if (length >= sizeof held.dos_directory || std::strlen(host_text) >= sizeof held.spelled.text) {
        syscalls().close(directory);
        return;
    }
    held.directory = directory;
    held.on_fat = on_fat_file_system(directory);
    std::memcpy(held.dos_directory, dos_directory, length);
    held.dos_directory[length] = '\0';
    held.length = length;
    std::strcpy(held.spelled.text, host_text);
}

void release_target_directory()
{
    if (held.directory >= 0) syscalls().close(held.directory);
    held.directory = -1;
    held.length = 0;
    found_count = 0;
    found_cursor = 0;
}

int held_directory()
{
    return held.directory;
}

const char* held_directory_text()
{
    return held.spelled.text;
}

bool held_directory_on_fat()
{
    return held.on_fat;
}

void remember_found_file(const char* name, const struct stat& status)
{
    if (std::strlen(name) > platform::found_name_limit) return; // never a found name
    found_file& slot = found_files[found_count % found_files_kept];
    std::strcpy(slot.name, name);
    slot.device = status.st_dev;
    slot.inode = status.st_ino;
    ++found_count;
}

namespace {

// True when the search delivered name, spelled so, in the held folder lately:
// it is there under that spelling as far as a look-up could tell, and what
// opens it checks that it is still the file the search saw.
bool delivered_lately(const char* name)
{
    std::size_t oldest = found_count > found_files_kept ? found_count - found_files_kept : 0;
    for (std::size_t i = found_count; i > oldest; --i)
        if (std::strcmp(found_files[(i - 1) % found_files_kept].name, name) == 0) return true;
    return false;
}

} // namespace

resolution locate(const char* dos_path, located_path& where)
{
    std::size_t split = 0;
    for (std::size_t i = 0; dos_path[i] != '\0'; ++i)
        if (is_separator(dos_path[i])) split = i + 1;
    const char* leaf = dos_path + split;
    // ".\" before a name that begins with '-' (so that no program takes it
    // for an option) still names the working directory.
    bool here_prefix = split == 2 && dos_path[0] == '.' && is_separator(dos_path[1]);
    bool in_target =
        held.directory >= 0 &&
        ((split == held.length && std::memcmp(dos_path, held.dos_directory, split) == 0) ||
         (held.length == 0 && here_prefix));
    bool plain_leaf =
        leaf[0] != '\0' && std::strcmp(leaf, ".") != 0 && std::strcmp(leaf, "..") != 0;
    if (!plain_leaf || (split > 0 && !in_target) || dos_path[0] == '\0' ||
        (dos_path[1] == ':' && split == 0)) {
        where.directory = AT_FDCWD;
        where.in_target = false;
        return resolve_host_path(dos_path, where.name);
    }
    // The working directory is a handle of the process already.
    where.directory = in_target && held.length > 0 ? held.directory : AT_FDCWD;
    where.in_target = in_target;
    std::size_t length = std::strlen(leaf);
    if (length > NAME_MAX) return resolution::failed;
    // A found name composed into a path needs no look-up of its own.
    if (in_target && delivered_lately(leaf)) {
        std::memcpy(where.name.text, leaf, length + 1);
        return resolution::found;
    }
    switch (find_in_directory_at(where.directory, leaf, where.name.text, sizeof where.name.text)) {
    case lookup::found:
        return resolution::found;
    case lookup::absent:
        std::memcpy(where.name.text, leaf, length + 1);
        return resolution::leaf_missing;
    case lookup::unreadable:
        break;
    }
    return resolution::failed;
}

void located_text(const located_path& where, host_path& text)
{
    if (!where.in_target) {
        std::strcpy(text.text, where.name.text);
        return;
    }
    std::size_t used = 0;
    text.text[0] = '\0';
    bool here = held.length == 0 || std::strcmp(held.spelled.text, ".") == 0;
    // A name that begins with '-' keeps a folder in front of it, so that no
    // program takes it for an option.
    if (here && where.name.text[0] == '-') append(text, used, "./", 2);
    if (!here) {
        std::size_t length = std::strlen(held.spelled.text);
        append(text, used, held.spelled.text, length);
        if (length > 0 && text.text[used - 1] != '/') append(text, used, "/", 1);
    }
    append(text, used, where.name.text, std::strlen(where.name.text));
}

bool is_found_file(const located_path& where, const struct stat& status)
{
    if (!where.in_target) return false;
    std::size_t oldest = found_count > found_files_kept ? found_count - found_files_kept : 0;
    if (found_cursor < oldest) found_cursor = oldest;
    // From the cursor on first, since names are handled in the order found;
    // then the older ones still kept.
    for (std::size_t pass = 0; pass < 2; ++pass) {
        std::size_t from = pass == 0 ? found_cursor : oldest;
        std::size_t to = pass == 0 ? found_count : found_cursor;
        for (std::size_t i = from; i < to; ++i) {
            const found_file& slot = found_files[i % found_files_kept];
            if (std::strcmp(slot.name, where.name.text) != 0) continue;
            found_cursor = i + 1;
            return status.st_dev == slot.device && status.st_ino == slot.inode;
        }
    }
    return false;
}

} // namespace posix
