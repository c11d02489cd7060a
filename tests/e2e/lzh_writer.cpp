// The LZH writer: level 0 headers, stored members, a closing zero byte.
#include "lzh_writer.h"

#include <cstdint>

namespace {

std::uint16_t crc16(const std::string& data)
{
    std::uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void put_le(std::string& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string lzh_archive(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string archive;
    for (const auto& [name, content] : members) {
        std::string header = "-lh0-";
        put_le(header, static_cast<std::uint32_t>(content.size()), 4); // compressed size
        put_le(header, static_cast<std::uint32_t>(content.size()), 4); // original size
        put_le(header, (((2024u - 1980u) << 9) | (6u << 5) | 1u) << 16, 4); // 1 June 2024, 00:00
        header.push_back(0x20); // archive attribute
        header.push_back(0);    // header level 0
        header.push_back(static_cast<char>(name.size()));
        header += name;
        put_le(header, crc16(content), 2);
        unsigned sum = 0;
        for (unsigned char byte : header) sum += byte;
        archive.push_back(static_cast<char>(header.size()));
        archive.push_back(static_cast<char>(sum & 0xFF));
        archive += header;
        archive += content;
    }
    archive.push_back(0);
    return archive;
}
