// DOS file services over Win32 files: opens, reads and writes on handles.
// Only regular files on a disk are ever opened: a directory, a device or a
// reparse point (a link, a junction) is refused, and a reparse point is
// opened as itself, never followed.
#include "handles.h"
#include "platform/platform.h"
#include "reasons.h"
#include "regular.h"
#include "target.h"
#include "win32.h"

#include <aclapi.h> // after windows.h, which it builds on

namespace windows {
namespace {

enum class owner { anyone, this_user };

// True where the owner a file system reports can be compared with the run's
// user: a local volume that keeps access control lists. FAT keeps none, and
// a network share reports the server's accounts, which are not this
// machine's: there every file counts as the run's own, as on DOS.
bool owners_comparable(HANDLE file)
{
    DWORD flags = 0;
    if (GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_PERSISTENT_ACLS) == 0)
        return false;
    FILE_REMOTE_PROTOCOL_INFO remote = {};
    return !GetFileInformationByHandleEx(file, FileRemoteProtocolInfo, &remote, sizeof remote);
}

// The user a file belongs to is this run's: its owner is the run's user, or
// the owner the run gives new files (the Administrators group when it runs
// elevated).
bool owned_by_this_run(HANDLE file)
{
    if (!owners_comparable(file)) return true;
    PSID owner_sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner_sid,
                                  nullptr, nullptr, nullptr, &descriptor);
    if (error == ERROR_NOT_SUPPORTED) return true;
    if (error != ERROR_SUCCESS) return false;
    bool owned = owner_sid == nullptr;
    HANDLE token = nullptr;
    if (!owned && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char information[256];
        DWORD length = 0;
        if (GetTokenInformation(token, TokenUser, information, sizeof information, &length))
            owned = EqualSid(owner_sid, reinterpret_cast<TOKEN_USER*>(information)->User.Sid) != 0;
        if (!owned &&
            GetTokenInformation(token, TokenOwner, information, sizeof information, &length))
            owned = EqualSid(owner_sid, reinterpret_cast<TOKEN_OWNER*>(information)->Owner) != 0;
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return owned;
}

enum class links { any, one };

// Why the last open_regular gave no handle: the Win32 error, or 0 when the
// file opened but was not one to take (no regular file, another's, linked).
DWORD last_open_error;

// Why no FILE_ID.DIZ was there: only when the working directory could not
// have taken one (its disk is full), else nullptr.
const char* reason_for_absence()
{
    ULARGE_INTEGER available = {};
    if (GetDiskFreeSpaceExA(".", &available, nullptr, nullptr) && available.QuadPart == 0)
        return "the disk of the working directory is full";
    return nullptr;
}

// Why the last open or creation of the description list failed, for the
// line before the run's notice; nullptr when nothing more is known.
const char* list_failure = nullptr;

// The line for a Win32 error of opening the list (creating: making it new).
const char* list_reason_of(DWORD error, bool creating)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return creating ? "the folder is not writable" : "descript.ion: permission denied";
    case ERROR_WRITE_PROTECT:
        return "descript.ion: read-only file system";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "descript.ion: in use by another program";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "descript.ion: too many open files";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "descript.ion: the disk is full";
    default:
        return nullptr;
    }
}

// True when the file has one name: the list is never written through a hard
// link, which would write a file under another name, in another folder
// perhaps, that this run was never asked to touch.
bool single_name(HANDLE file)
{
    DWORD links = 0;
    return file_links(file, links) && links == 1;
}

platform::handle open_regular(const char* path, DWORD access, DWORD sharing, owner whose,
                              links names = links::any)
{
    bool for_writing = (access & GENERIC_WRITE) != 0;
    last_open_error = 0;
    if (for_writing && name_in_target(path) == nullptr) {
        // Read-only is checked before opening too: some file systems (wine
        // running as root) open a read-only file for writing all the same.
        // (In the target directory the open handle alone is looked at.)
        DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return platform::no_handle;
        if (attributes & (not_regular | FILE_ATTRIBUTE_READONLY)) return platform::no_handle;
    }
    DWORD error = 0;
    HANDLE file = open_path(path, access, sharing, false, FILE_NON_DIRECTORY_FILE, error);
    last_open_error = error;
    if (file == INVALID_HANDLE_VALUE) return platform::no_handle;
    last_open_error = 0;
    if (!regular_file(file, for_writing) ||
        (whose == owner::this_user && !owned_by_this_run(file)) ||
        (names == links::one && !single_name(file))) {
        CloseHandle(file);
        return platform::no_handle;
    }
    return keep(file, for_writing);
}

constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The list: others may read and write it while it is open (another run
// waits on its lock), but not rename or delete it under the run.
constexpr DWORD share_list = FILE_SHARE_READ | FILE_SHARE_WRITE;

} // namespace

const char* description_failure = nullptr;

const char* reason_of(DWORD error)
{
    switch (error) {
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many open files";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "a file of that name cannot be removed or read";
    case ERROR_WRITE_PROTECT:
        return "the working directory is read-only";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    default:
        return "it cannot be opened";
    }
}

bool regular_file(HANDLE file, bool for_writing)
{
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    DWORD attributes = 0;
    if (!file_attributes(file, attributes)) return false;
    if (attributes & not_regular) return false;
    return !for_writing || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

} // namespace windows

using namespace windows;

platform::handle platform::open_for_reading_raw(const char* path)
{
    return open_regular(path, GENERIC_READ, share_everything, owner::anyone);
}

platform::handle platform::open_own_file(const char* path)
{
    description_failure = nullptr;
    handle file = open_regular(path, GENERIC_READ, share_everything, owner::this_user);
    if (file != no_handle) return file;
    // Not there at all: no reason unless the working directory could not
    // have taken one. Another user's file, or one that is no regular file
    // (the clearing has told of a folder), is simply nobody's description.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        description_failure = "a folder of that name is in the way";
    else if (last_open_error == ERROR_FILE_NOT_FOUND || last_open_error == ERROR_PATH_NOT_FOUND)
        description_failure = reason_for_absence();
    else if (last_open_error != 0 && last_open_error != ERROR_ACCESS_DENIED)
        description_failure = reason_of(last_open_error);
    return no_handle;
}

const char* platform::description_failure_reason()
{
    return description_failure;
}


platform::handle platform::open_for_update(const char* path)
{
    // GENERIC_WRITE, not FILE_APPEND_DATA alone: taking back a half entry
    // (SetEndOfFile) needs the right to write data. Every write still goes
    // to the end of the file in one piece (see write_file).
    handle file =
        open_regular(path, GENERIC_READ | GENERIC_WRITE, share_list, owner::anyone, links::one);
    list_failure = nullptr;
    if (file != no_handle) return file;
    if (last_open_error != 0) {
        list_failure = list_reason_of(last_open_error, false);
    } else {
        // Opened and refused, or refused before the open: a read-only list
        // is the one refusal worth a line.
        DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            list_failure = "descript.ion: permission denied";
    }
    return no_handle;
}

const char* platform::list_failure_reason()
{
    return list_failure;
}

// Windows has no hard-link refusal of its own: a failed open is the file system's.
bool platform::list_open_refused()
{
    return false;
}

platform::handle platform::create_file(const char* path)
{
    DWORD error = 0;
    list_failure = nullptr;
    // DELETE too: a list this run made and could not write into goes again
    // (discard_created_file), through this handle.
    HANDLE file = open_path(path, GENERIC_READ | GENERIC_WRITE | DELETE, share_list, true,
                            FILE_NON_DIRECTORY_FILE, error);
    if (file == INVALID_HANDLE_VALUE) {
        list_failure = list_reason_of(error, true);
        return no_handle;
    }
    if (!regular_file(file, true)) {
        CloseHandle(file);
        return no_handle;
    }
    return keep(file, true);
}

std::int32_t platform::read_file(handle file, void* buffer, std::uint16_t count)
{
    HANDLE open = file_of(file);
    DWORD got = 0;
    if (open == nullptr || !ReadFile(open, buffer, count, &got, nullptr)) return -1;
    return static_cast<std::int32_t>(got);
}

std::int32_t platform::write_file(handle file, const void* buffer, std::uint16_t count)
{
    HANDLE open = file_of(file);
    if (open == nullptr) return -1;
    DWORD put = 0;
    // Both offsets all ones: the write goes to the end of the file as it is
    // then, as a handle opened for FILE_APPEND_DATA alone would write.
    OVERLAPPED at_end = {};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    if (!WriteFile(open, buffer, count, &put, appends(file) ? &at_end : nullptr)) return -1;
    return static_cast<std::int32_t>(put);
}

bool platform::seek_to_end(handle file, std::uint32_t& position)
{
    HANDLE open = file_of(file);
    LARGE_INTEGER none = {};
    LARGE_INTEGER end = {};
    if (open == nullptr || !SetFilePointerEx(open, none, &end, FILE_END)) return false;
    if (end.QuadPart < 0 || end.QuadPart > 0xFFFFFFFFll) return false;
    position = static_cast<std::uint32_t>(end.QuadPart);
    return true;
}

bool platform::seek_to(handle file, std::uint32_t position)
{
    HANDLE open = file_of(file);
    LARGE_INTEGER at = {};
    at.QuadPart = position;
    return open != nullptr && SetFilePointerEx(open, at, nullptr, FILE_BEGIN) != 0;
}

bool platform::file_size(handle file, std::uint64_t& size)
{
    HANDLE open = file_of(file);
    LARGE_INTEGER length = {};
    if (open == nullptr || !GetFileSizeEx(open, &length) || length.QuadPart < 0) return false;
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool platform::truncate_file(handle file, std::uint32_t length)
{
    HANDLE open = file_of(file);
    LARGE_INTEGER at = {};
    at.QuadPart = length;
    if (open == nullptr || !SetFilePointerEx(open, at, nullptr, FILE_BEGIN)) return false;
    return SetEndOfFile(open) != 0;
}

bool platform::close_file(handle file)
{
    bool locked = is_locked(file);
    HANDLE open = release(file);
    if (open == nullptr) return false;
    if (locked) unlock_list(open);
    return CloseHandle(open) != 0;
}
