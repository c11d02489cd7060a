// DOS attributes on a Linux file system. Read-only is the owner's write
// permission. Hidden, system and archive live in the extended attribute
// user.DOSATTRIB as Samba keeps them, so that DOS and Windows clients of a
// Samba share see them; on a vfat or msdos mount they are the disk's own.
#ifndef VELLUMIX_POSIX_ATTRIBUTES_H
#define VELLUMIX_POSIX_ATTRIBUTES_H

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace posix {

constexpr const char* dos_attribute_name = "user.DOSATTRIB";
constexpr std::size_t dos_attribute_room = 64;

// Reads the attribute word from a user.DOSATTRIB value: Samba's "0x%x" text
// or its binary blob (versions 1 to 5). Returns false for anything else.
bool parse_dos_attribute(const std::uint8_t* value, std::size_t length, std::uint32_t& attributes);

// Writes "0x%x" and its NUL into value; returns the length written.
std::size_t format_dos_attribute(std::uint32_t attributes, char (&value)[dos_attribute_room]);

// True when the open file lies on a vfat or msdos mount.
bool on_fat_file_system(int file);

// The attribute byte of the file at host_path, whose lstat is status. On FAT
// file_on_fat says so and the disk's attribute byte is read through the file.
std::uint8_t read_dos_attributes(const char* host_path, const struct stat& status, bool file_on_fat);

// Sets the attribute byte of the open file. Returns false when the file
// system keeps no such attributes or refuses the change.
bool write_dos_attributes(int file, std::uint8_t attributes);

} // namespace posix

#endif
