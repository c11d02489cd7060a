// Walking a zip archive's central directory.
#include "zip_directory.h"

#include <cstdint>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t entry_signature = 0x02014b50;
constexpr std::size_t end_size = 22;
constexpr std::size_t entry_size = 46;
constexpr std::size_t longest_comment = 65535;
constexpr unsigned unix_host = 3;
constexpr std::uint32_t file_type_mask = 0170000;
constexpr std::uint32_t symbolic_link = 0120000;

std::uint32_t le16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p)
{
    return le16(p) | (le16(p + 2) << 16);
}

bool read_at(int file, void* buffer, std::size_t count, off_t offset)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        ssize_t got = pread(file, bytes, count, offset);
        if (got <= 0) return false;
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

} // namespace

zip_lookup find_zip_member(int file, char* name, std::size_t size)
{
    struct stat status;
    if (fstat(file, &status) != 0 || status.st_size < static_cast<off_t>(end_size))
        return zip_lookup::unreadable;

    // The end record lies in the last 22 bytes and the comment behind it.
    static unsigned char tail[end_size + longest_comment];
    std::size_t tail_size = static_cast<std::size_t>(
        status.st_size < static_cast<off_t>(sizeof tail) ? status.st_size : static_cast<off_t>(sizeof tail));
    off_t tail_start = status.st_size - static_cast<off_t>(tail_size);
    if (!read_at(file, tail, tail_size, tail_start)) return zip_lookup::unreadable;
    const unsigned char* end = nullptr;
    for (std::size_t at = tail_size - end_size + 1; at-- > 0;) {
        if (le32(tail + at) == end_signature && at + end_size + le16(tail + at + 20) == tail_size) {
            end = tail + at;
            break;
        }
    }
    if (end == nullptr) return zip_lookup::unreadable;
    std::uint32_t entries = le16(end + 10);
    std::uint32_t directory_size = le32(end + 12);
    off_t offset = le32(end + 16);
    if (entries == 0xFFFF || offset == 0xFFFFFFFF ||
        offset + static_cast<off_t>(directory_size) > status.st_size)
        return zip_lookup::unreadable; // zip64 or damaged: unzip will say

    bool found = false;
    for (std::uint32_t i = 0; i < entries; ++i) {
        unsigned char entry[entry_size];
        if (!read_at(file, entry, entry_size, offset) || le32(entry) != entry_signature)
            return zip_lookup::unreadable;
        std::uint32_t name_length = le16(entry + 28);
        std::uint32_t skip = le16(entry + 30) + le16(entry + 32);
        char stored[64];
        bool candidate = name_length == std::strlen("file_id.diz");
        if (candidate) {
            if (!read_at(file, stored, name_length, offset + static_cast<off_t>(entry_size)))
                return zip_lookup::unreadable;
            stored[name_length] = '\0';
            candidate = strcasecmp(stored, "file_id.diz") == 0;
        }
        unsigned host = le16(entry + 4) >> 8;
        std::uint32_t mode = le32(entry + 38) >> 16;
        if (candidate && host == unix_host && (mode & file_type_mask) == symbolic_link)
            candidate = false; // a link is no description
        if (candidate && name_length + 1 <= size &&
            (!found || std::strcmp(stored, "FILE_ID.DIZ") == 0)) {
            std::memcpy(name, stored, name_length + 1);
            found = true;
        }
        offset += static_cast<off_t>(entry_size + name_length + skip);
    }
    return found ? zip_lookup::found : zip_lookup::absent;
}
