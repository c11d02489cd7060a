// Folders reached by handle: the walk from a drive's root that follows no
// reparse point, the run's target directory held open, and opens relative
// to a folder handle (NtCreateFile with a root directory, Windows's openat).
#include "target.h"

#include <cstring>
#include <winternl.h> // after windows.h, which it builds on

#include "base/bytes.h"
#include "platform/platform.h"
#include "platform_limits.h"

namespace windows {
namespace {

constexpr ACCESS_MASK folder_access =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG folder_options = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;

struct held_target {
    HANDLE folder;      // nullptr until a search holds one
    std::uint32_t hold; // counts the holds
    DWORD volume;       // its volume's serial number
    char spelling[platform::path_limit + 1];
    std::size_t length;
};

held_target target;

// The names the search delivered from the target directory, newest last,
// with their file ids: as many as the run reads ahead of the name it is
// handling (a batch of names read ahead when it skips names already listed).
constexpr std::size_t found_ring_size = platform::names_read_ahead + 1;
struct found_file {
    char name[platform::found_name_limit + 1];
    std::uint64_t id;
};
found_file found_ring[found_ring_size];
std::size_t found_count; // how many were delivered since the hold, at most the ring's size
std::size_t found_next;  // where the next one goes

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// How much of a full path (as GetFullPathName gives it) is its root: "X:\"
// or "\\server\share\". 0 when it has none this walk knows.
std::size_t root_length(const char* full)
{
    if (full[0] != '\0' && full[1] == ':' && is_separator(full[2])) return 3;
    if (!is_separator(full[0]) || !is_separator(full[1])) return 0;
    if (full[2] == '?' || full[2] == '.') return 0; // \\?\ and \\.\ paths
    std::size_t separators = 2;
    for (std::size_t i = 2; full[i] != '\0'; ++i)
        if (is_separator(full[i]) && ++separators == 4) return i + 1;
    return 0;
}

// A handle of a folder that is no reparse point; closes it and says false
// otherwise.
bool plain_folder(HANDLE folder)
{
    DWORD attributes = 0;
    if (file_attributes(folder, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return true;
    CloseHandle(folder);
    return false;
}

} // namespace

bool file_attributes(HANDLE file, DWORD& attributes)
{
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    attributes = basic.FileAttributes;
    return true;
}

bool file_links(HANDLE file, DWORD& links)
{
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return false;
    links = standard.NumberOfLinks;
    return true;
}

bool file_index(HANDLE file, std::uint64_t& index)
{
    FILE_INTERNAL_INFORMATION internal;
    IO_STATUS_BLOCK status_block = {};
    if (NtQueryInformationFile(file, &status_block, &internal, sizeof internal,
                               FileInternalInformation) < 0)
        return false;
    index = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
    return true;
}

HANDLE open_relative(HANDLE folder, const char* name, ACCESS_MASK access, ULONG sharing,
                     ULONG disposition, ULONG options, DWORD& error)
{
    wchar_t wide[MAX_PATH];
    int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, MAX_PATH);
    if (count <= 0) { // an empty name opens folder itself
        error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text;
    text.Buffer = wide;
    auto characters = static_cast<std::size_t>(count);
    text.Length = static_cast<USHORT>((characters - 1) * sizeof(wchar_t));
    text.MaximumLength = static_cast<USHORT>(characters * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status_block = {};
    HANDLE opened = nullptr;
    NTSTATUS status =
        NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status_block, nullptr,
                     FILE_ATTRIBUTE_NORMAL, sharing, disposition,
                     options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        error = RtlNtStatusToDosError(status);
        return INVALID_HANDLE_VALUE;
    }
    return opened;
}

HANDLE open_folder(const char* directory, std::size_t length, DWORD sharing)
{
    char spelled[MAX_PATH];
    if (length + 2 > sizeof spelled) return INVALID_HANDLE_VALUE;
    std::memcpy(spelled, directory, length);
    if (length == 0) spelled[length++] = '.';
    spelled[length] = '\0';
    // The full path as every Win32 file function makes it: the drive's
    // current directory put in, "." and ".." taken out by their spelling.
    char full[MAX_PATH];
    DWORD full_length = GetFullPathNameA(spelled, sizeof full, full, nullptr);
    if (full_length == 0 || full_length >= sizeof full) return INVALID_HANDLE_VALUE;
    std::size_t root = root_length(full);
    if (root == 0) return INVALID_HANDLE_VALUE;

    char component[MAX_PATH];
    std::memcpy(component, full, root);
    component[root] = '\0';
    bool last = true;
    for (std::size_t i = root; full[i] != '\0'; ++i)
        if (!is_separator(full[i])) last = false;
    HANDLE at = CreateFileA(component, folder_access, last ? sharing : share_everything, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (at == INVALID_HANDLE_VALUE || !plain_folder(at)) return INVALID_HANDLE_VALUE;

    std::size_t i = root;
    while (full[i] != '\0') {
        std::size_t end = i;
        while (full[end] != '\0' && !is_separator(full[end])) ++end;
        std::size_t next = end;
        while (is_separator(full[next])) ++next;
        if (end > i) {
            std::memcpy(component, full + i, end - i);
            component[end - i] = '\0';
            DWORD error = 0;
            bool final = full[next] == '\0';
            HANDLE inner =
                open_relative(at, component, folder_access, final ? sharing : share_everything,
                              FILE_OPEN, folder_options, error);
            // A process that has the folder open to rename or delete it keeps
            // it from being held so: it is opened all the same, and what is
            // in it is still reached through this handle.
            if (inner == INVALID_HANDLE_VALUE && final && error == ERROR_SHARING_VIOLATION)
                inner = open_relative(at, component, folder_access, share_everything, FILE_OPEN,
                                      folder_options, error);
            CloseHandle(at);
            if (inner == INVALID_HANDLE_VALUE || !plain_folder(inner)) return INVALID_HANDLE_VALUE;
            at = inner;
        }
        i = next;
    }
    return at;
}

std::uint32_t hold_target(HANDLE folder, const char* directory, std::size_t length)
{
    if (length >= sizeof target.spelling) {
        CloseHandle(folder);
        return 0;
    }
    if (target.folder != nullptr) CloseHandle(target.folder);
    target.folder = folder;
    std::memcpy(target.spelling, directory, length);
    target.spelling[length] = '\0';
    target.length = length;
    found_count = found_next = 0;
    if (++target.hold == 0) target.hold = 1;
    return target.hold;
}

void release_target()
{
    if (target.folder != nullptr) CloseHandle(target.folder);
    target.folder = nullptr;
    found_count = found_next = 0;
}

const char* name_in_target(const char* path)
{
    if (target.folder == nullptr) return nullptr;
    // The archive path an extractor gets may carry ".\" before a name that
    // begins with '-'.
    if (path[0] == '.' && is_separator(path[1]) &&
        !(target.spelling[0] == '.' && is_separator(target.spelling[1])))
        path += 2;
    if (std::strncmp(path, target.spelling, target.length) != 0) return nullptr;
    const char* name = path + target.length;
    if (name[0] == '\0') return nullptr;
    for (const char* p = name; *p != '\0'; ++p)
        if (is_separator(*p) || *p == ':') return nullptr;
    return name;
}

HANDLE open_in_target(const char* name, ACCESS_MASK access, ULONG sharing, ULONG disposition,
                      ULONG options, DWORD& error)
{
    if (target.folder == nullptr) {
        error = ERROR_INVALID_HANDLE;
        return INVALID_HANDLE_VALUE;
    }
    return open_relative(target.folder, name, access, sharing, disposition, options, error);
}

HANDLE open_path(const char* path, ACCESS_MASK access, ULONG sharing, bool create, ULONG options,
                 DWORD& error)
{
    if (const char* name = name_in_target(path))
        return open_in_target(name, access, sharing, create ? FILE_CREATE : FILE_OPEN, options,
                              error);
    HANDLE file = CreateFileA(path, access, sharing, nullptr, create ? CREATE_NEW : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) error = GetLastError();
    return file;
}

void note_found(std::uint32_t hold, const char* name, std::uint64_t file_id)
{
    if (hold != target.hold) return;
    std::size_t length = bytes::length(name);
    if (length >= sizeof found_ring[0].name) return;
    found_file& slot = found_ring[found_next];
    std::memcpy(slot.name, name, length + 1);
    slot.id = file_id;
    found_next = (found_next + 1) % found_ring_size;
    if (found_count < found_ring_size) ++found_count;
}

bool found_in_target(const char* name, HANDLE file)
{
    // The newest delivery of that name is what the search saw under it.
    const found_file* seen = nullptr;
    for (std::size_t back = 1; back <= found_count && seen == nullptr; ++back) {
        const found_file& slot =
            found_ring[(found_next + found_ring_size - back) % found_ring_size];
        if (bytes::equal(slot.name, name)) seen = &slot;
    }
    if (seen == nullptr) return false;
    // Opened relative to the held folder without following a reparse point,
    // the file is on the folder's volume: its file id alone tells it apart.
    // A file system that gives no file ids in its listings (0) leaves only
    // the name and the kind of file to go by.
    std::uint64_t index = 0;
    return seen->id == 0 || (file_index(file, index) && index == seen->id);
}

} // namespace windows
