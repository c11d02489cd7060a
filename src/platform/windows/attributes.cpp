// DOS attributes and deletes over Win32: the attribute byte through
// GetFileAttributes and SetFileAttributes (or the open handle), each change
// read back, and deletes that take read-only files and links too.
#include "handles.h"
#include "platform/platform.h"
#include "reasons.h"
#include "regular.h"
#include "target.h"
#include "win32.h"

namespace windows {
namespace {

DWORD win32_attributes(std::uint16_t attributes)
{
    DWORD wanted = attributes & settable_attributes;
    return wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL;
}

// A file system that cannot keep the attributes (wine without extended
// attributes) reports success and changes nothing: only what reads back counts.
bool reads_back(DWORD after, std::uint16_t attributes)
{
    return (after & compared_attributes) == (attributes & compared_attributes);
}

// Deletes a file or link (a directory link is removed as a directory, never
// followed); a read-only one too, as a POSIX system unlinks it, so that a
// read-only FILE_ID.DIZ left by an extractor cannot outlive its archive.
bool remove_entry(const char* path, DWORD attributes)
{
    bool directory_link = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory_link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    auto remove = [&] { return directory_link ? RemoveDirectoryA(path) : DeleteFileA(path); };
    if (remove()) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    if (!SetFileAttributesA(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return false;
    if (remove()) return true;
    SetFileAttributesA(path, attributes);
    return false;
}

constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True when two open handles are one file: the same file id, and the same
// volume, which a file opened in the held target directory (no reparse
// point followed) is on already.
bool same_file(HANDLE left, HANDLE right, bool in_target)
{
    std::uint64_t left_index = 0, right_index = 0;
    if (!file_index(left, left_index) || !file_index(right, right_index) ||
        left_index != right_index)
        return false;
    if (in_target) return true;
    BY_HANDLE_FILE_INFORMATION left_information, right_information;
    return GetFileInformationByHandle(left, &left_information) &&
           GetFileInformationByHandle(right, &right_information) &&
           left_information.dwVolumeSerialNumber == right_information.dwVolumeSerialNumber;
}

} // namespace
} // namespace windows

using namespace windows;

platform::probe platform::get_file_attributes(const char* path, std::uint8_t& attributes)
{
    DWORD found = INVALID_FILE_ATTRIBUTES;
    DWORD error = 0;
    if (name_in_target(path) != nullptr) {
        // In the target directory, the file itself is looked at, by handle.
        HANDLE file = open_path(path, FILE_READ_ATTRIBUTES, share_everything, false, 0, error);
        if (file != INVALID_HANDLE_VALUE) {
            if (!file_attributes(file, found)) {
                found = INVALID_FILE_ATTRIBUTES;
                error = GetLastError();
            }
            CloseHandle(file);
        }
    } else {
        found = GetFileAttributesA(path);
        if (found == INVALID_FILE_ATTRIBUTES) error = GetLastError();
    }
    if (found == INVALID_FILE_ATTRIBUTES) {
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return missing ? probe::missing : probe::failed;
    }
    attributes = static_cast<std::uint8_t>(found & dos_attribute_bits);
    return probe::exists;
}

bool platform::set_file_attributes(const char* path, std::uint16_t attributes)
{
    DWORD before = GetFileAttributesA(path);
    if (before == INVALID_FILE_ATTRIBUTES || (before & not_regular) != 0) return false;
    if (!SetFileAttributesA(path, win32_attributes(attributes))) return false;
    DWORD after = GetFileAttributesA(path);
    return after != INVALID_FILE_ATTRIBUTES && reads_back(after, attributes);
}

bool platform::set_open_file_attributes(handle file, const char* path, std::uint16_t attributes)
{
    HANDLE open = file_of(file);
    if (open == nullptr) return false;
    // The name must still be the file this run wrote: a list replaced during
    // the run is not what it hides.
    DWORD error = 0;
    HANDLE named = open_path(path, FILE_READ_ATTRIBUTES, share_everything, false, 0, error);
    if (named == INVALID_HANDLE_VALUE) return false;
    bool same = same_file(named, open, name_in_target(path) != nullptr);
    CloseHandle(named);
    if (!same) return false;
    FILE_BASIC_INFO basic = {}; // times of 0 stay as they are
    basic.FileAttributes = win32_attributes(attributes);
    if (!SetFileInformationByHandle(open, FileBasicInfo, &basic, sizeof basic)) return false;
    DWORD after = 0;
    return file_attributes(open, after) && reads_back(after, attributes);
}

bool platform::delete_file(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           remove_entry(path, attributes);
}

bool platform::remove_every_spelling(const char* name)
{
    // Windows finds every spelling under one name; where the file system
    // tells case apart (wine on Linux) each round takes one of them. One
    // re-created as fast as it goes is given up on: nobody's description.
    description_failure = nullptr;
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        DWORD attributes = GetFileAttributesA(name);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
            description_failure = reason_of(error);
            return false;
        }
        if (!remove_entry(name, attributes)) {
            bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            description_failure =
                folder ? "a folder of that name is in the way" : reason_of(GetLastError());
            return false;
        }
    }
    description_failure = "another process keeps making one";
    return false;
}

bool platform::discard_created_file(handle file, const char* path)
{
    HANDLE open = file_of(file);
    if (open == nullptr) return false;
    DWORD error = 0;
    HANDLE named = open_path(path, FILE_READ_ATTRIBUTES, share_everything, false, 0, error);
    if (named == INVALID_HANDLE_VALUE) return false;
    bool same = same_file(named, open, name_in_target(path) != nullptr);
    CloseHandle(named);
    LARGE_INTEGER size = {};
    if (!same || !GetFileSizeEx(open, &size) || size.QuadPart != 0) return false;
    // Deleted when the run closes it, through the handle it was made with.
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(open, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}
