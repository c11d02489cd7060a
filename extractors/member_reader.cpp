// The readers' shared helpers: the windowed source, failure reasons, lzh's
// CRC-16 and member name matching.
#include "member_reader.h"

#include <cstring>

const char *outcome_reason(read_outcome outcome)
{
    switch (outcome) {
    case read_outcome::extracted:
    case read_outcome::absent:
    case read_outcome::needs_tool:
        return "";
    case read_outcome::not_this_format:
        return "damaged archive, or not an archive of this kind";
    case read_outcome::damaged:
        return "damaged archive";
    case read_outcome::encrypted:
        return "encrypted member";
    case read_outcome::crc_mismatch:
        return "CRC mismatch";
    case read_outcome::too_large:
        return "file_id.diz larger than 64 KiB";
    case read_outcome::unsupported:
        return "unsupported method";
    }
    return "damaged archive";
}

std::uint16_t lzh_crc16(const unsigned char *bytes, std::size_t length)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

bool is_description_name(const char *name, std::size_t length)
{
    static const char wanted[] = "file_id.diz";
    if (length != sizeof wanted - 1) return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted[i]) return false;
    }
    return true;
}

void set_stored_name(tool_request &request, const char *name, std::size_t length)
{
    if (length >= sizeof request.stored_name) length = sizeof request.stored_name - 1;
    std::memcpy(request.stored_name, name, length);
    request.stored_name[length] = '\0';
}

bool window_source::read_at(std::uint64_t offset, void *buffer, std::size_t count)
{
    if (count >= sizeof window_) return source_.read_at(offset, buffer, count);
    bool from_window = offset >= start_ && offset - start_ <= length_;
    if (!from_window || count > length_ - (offset - start_)) {
        if (!from_window || length_ == 0)
            block_ = first_block;
        else
            block_ = block_ < sizeof window_ / 2 ? block_ * 2 : sizeof window_;
        std::size_t wanted = block_ > count ? block_ : count;
        std::uint64_t size = source_.size();
        if (offset > size) return false;
        std::uint64_t left = size - offset;
        std::size_t length = left < wanted ? static_cast<std::size_t>(left) : wanted;
        if (!source_.read_at(offset, window_, length)) {
            length_ = 0;
            return false;
        }
        start_ = offset;
        length_ = length;
        if (count > length_) return false;
    }
    std::memcpy(buffer, window_ + (offset - start_), count);
    return true;
}
