// Reading and writing DOS attributes: Samba's user.DOSATTRIB, the owner
// write bit, and the FAT attribute ioctls.
#include "attributes.h"

#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <linux/msdos_fs.h>
#include <sys/statfs.h>

#include "platform/platform.h"
#include "syscalls.h"

namespace posix {
namespace {

// Turns a file's state on Linux into one DOS attribute byte and back. On a FAT mount the byte goes
// through the file system's ioctls; elsewhere it is split between the mode bits and an extended
// attribute, whose value the two parse and format functions translate. Both directions share the
// mask below, so read-only and directory bits found in a stored value are ignored and neither is
// ever stored there.
constexpr std::uint8_t kept_in_extended_attribute =
    platform::attribute_hidden | platform::attribute_system | platform::attribute_archive;

// Starts at the highest byte and shifts the lower ones in, so the bytes 34 12 give 0x1234 on any
// host; count must not exceed 4.
std::uint32_t little_endian(const std::uint8_t* p, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) value = (value << 8) | p[i - 1];
    return value;
}

std::size_t align(std::size_t offset, std::size_t to)
{
    return (offset + to - 1) / to * to;
}

bool parse_hex(const char* text, std::size_t length, std::uint32_t& value)
{
    std::size_t i = 0;
    // The prefix is optional, but "0x" with no digit after it is refused just below.
    if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    if (i == length) return false;
    value = 0;
    for (; i < length; ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = (value << 4) | digit;
    }
    return true;
}

} // namespace

bool parse_dos_attribute(const std::uint8_t* value, std::size_t length, std::uint32_t& attributes)
{
    if (length == 0) return false;
    // Samba's blob: the hex text with its NUL, aligned to 2, a 16-bit version
    // and the union's 16-bit level, aligned to 4, then the version's record,
    // which holds attrib first (version 1) or second (versions 2 to 5).
    const void* nul = std::memchr(value, 0, length);
    std::size_t text_length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - value)
                       : length;
    // For the text "0x22" the NUL is at 4, so the version is at 6, the level at 8 and the record
    // at 12; version 3 then has its field at 16 and needs at least 20 bytes.
    std::size_t offset = align(text_length + 1, 2);
    if (nul != nullptr && offset + 4 <= length) {
        std::uint32_t version = little_endian(value + offset, 2);
        std::size_t record = align(offset + 4, 4);
        std::size_t field = version == 1 ? record : record + 4;
        if (version >= 1 && version <= 5 && field + 4 <= length) {
            attributes = little_endian(value + field, 4);
            return true;
        }
    }
    // A plain text value, with or without its NUL, ends up here because no complete blob follows
    // it.
    return parse_hex(reinterpret_cast<const char*>(value), text_length, attributes);
}

std::size_t format_dos_attribute(std::uint32_t attributes, char (&value)[dos_attribute_room])
{
    const char* digits = "0123456789abcdef";
    char reversed[8];
    std::size_t count = 0;
    // The digits come out lowest first and are turned round below; testing at the end gives zero
    // its one digit, "0x0".
    do {
        reversed[count++] = digits[attributes & 0xF];
        attributes >>= 4;
    } while (attributes != 0);
    std::size_t used = 0;
    value[used++] = '0';
    value[used++] = 'x';
    while (count > 0) value[used++] = reversed[--count];
    value[used++] = '\0';
    return used;
}

bool on_fat_file_system(int file)
{
    struct statfs status;
    // A failed query counts as not FAT, so callers go on to the mode bits and the extended
    // attribute.
    if (syscalls().fstatfs(file, &status) != 0) return false;
    return status.f_type == MSDOS_SUPER_MAGIC;
}

std::uint8_t read_dos_attributes(const char* host_path, const struct stat& status, bool file_on_fat)
{
    if (file_on_fat) {
        int file = syscalls().openat(AT_FDCWD, host_path,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        std::uint32_t word = 0;
        // If the open or the ioctl fails, the byte is put together from the mode and the extended
        // attribute instead.
        bool read = file >= 0 && syscalls().ioctl(file, FAT_IOCTL_GET_ATTRIBUTES, &word) == 0;
        if (file >= 0) syscalls().close(file);
        if (read) return static_cast<std::uint8_t>(word);
    }
    std::uint8_t attributes = 0;
    if (S_ISDIR(status.st_mode)) attributes |= platform::attribute_directory;
    if ((status.st_mode & S_IWUSR) == 0) attributes |= platform::attribute_read_only;
    std::uint8_t value[dos_attribute_room];
    // A value larger than the buffer makes the call fail, and the file then reads as having none
    // of the stored bits.
    ssize_t length = syscalls().lgetxattr(host_path, dos_attribute_name, value, sizeof value);
    std::uint32_t word = 0;
    if (length > 0 && parse_dos_attribute(value, static_cast<std::size_t>(length), word))
        attributes |= static_cast<std::uint8_t>(word & kept_in_extended_attribute);
    return attributes;
}

bool write_dos_attributes(int file, std::uint8_t attributes)
{
    if (on_fat_file_system(file)) {
        std::uint32_t word = attributes;
        return syscalls().ioctl(file, FAT_IOCTL_SET_ATTRIBUTES, &word) == 0;
    }
    struct stat status;
    if (syscalls().fstat(file, &status) != 0) return false;
    char value[dos_attribute_room];
    std::size_t length = format_dos_attribute(attributes & kept_in_extended_attribute, value);
    // The extended attribute first: where the file system keeps none, nothing changes.
    if (syscalls().fsetxattr(file, dos_attribute_name, value, length, 0) != 0) return false;
    mode_t mode = status.st_mode & 07777;
    // Setting read-only turns 0644 into 0444, and clearing it gives the owner's write bit back;
    // the other permission bits stay.
    mode = (attributes & platform::attribute_read_only) ? (mode & ~static_cast<mode_t>(S_IWUSR))
                                                       : (mode | S_IWUSR);
    if (mode == (status.st_mode & 07777)) return true;
    return syscalls().fchmod(file, mode) == 0;
}

} // namespace posix
