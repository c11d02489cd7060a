// The zip writer: method 0 (stored), CRC-32, made by MS-DOS.
#include "zip_writer.h"

#include <cstdint>

namespace {

std::uint32_t crc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void le(std::string& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string archive, directory;
    for (const auto& [name, content] : members) {
        auto offset = static_cast<std::uint32_t>(archive.size());
        std::uint32_t crc = crc32(content);
        auto size = static_cast<std::uint32_t>(content.size());
        auto name_size = static_cast<std::uint32_t>(name.size());
        le(archive, 0x04034b50, 4);
        le(archive, 10, 2); // version needed
        le(archive, 0, 2);  // flags
        le(archive, 0, 2);  // stored
        le(archive, 0, 4);  // time and date
        le(archive, crc, 4);
        le(archive, size, 4);
        le(archive, size, 4);
        le(archive, name_size, 2);
        le(archive, 0, 2);
        archive += name + content;

        le(directory, 0x02014b50, 4);
        le(directory, 10, 2); // made by MS-DOS
        le(directory, 10, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, crc, 4);
        le(directory, size, 4);
        le(directory, size, 4);
        le(directory, name_size, 2);
        le(directory, 0, 2); // extra
        le(directory, 0, 2); // comment
        le(directory, 0, 2); // disk
        le(directory, 0, 2); // internal attributes
        le(directory, 0x20, 4);
        le(directory, offset, 4);
        directory += name;
    }
    auto directory_offset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    le(archive, 0x06054b50, 4);
    le(archive, 0, 2);
    le(archive, 0, 2);
    le(archive, static_cast<std::uint32_t>(members.size()), 2);
    le(archive, static_cast<std::uint32_t>(members.size()), 2);
    le(archive, static_cast<std::uint32_t>(directory.size()), 4);
    le(archive, directory_offset, 4);
    le(archive, 0, 2);
    return archive;
}
