// The zip reader: walks the central directory to the last top-level
// file_id.diz, then decodes a stored or deflated member with zlib and checks
// its CRC (zip64 sizes and directories too). Other methods go to unzip.
#include "member_reader.h"

#include <cstring>

#include <zlib.h>

namespace {

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t end64_locator_signature = 0x07064b50;
constexpr std::uint32_t end64_signature = 0x06064b50;
constexpr std::uint32_t entry_signature = 0x02014b50;
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::size_t end_size = 22;
constexpr std::size_t end64_locator_size = 20;
constexpr std::size_t end64_size = 56;
constexpr std::size_t entry_size = 46;
constexpr std::size_t local_size = 30;
constexpr std::size_t longest_comment = 65535;
constexpr std::uint32_t unix_host = 3;
constexpr std::uint32_t file_type_mask = 0170000;
constexpr std::uint32_t unix_directory = 0040000;
constexpr std::uint32_t unix_link = 0120000;
constexpr std::uint32_t dos_directory = 0x10;
constexpr std::uint32_t flag_encrypted = 0x0001;
constexpr std::uint32_t flag_strong_encryption = 0x0040;
constexpr std::uint32_t flag_data_descriptor = 0x0008;
constexpr std::uint32_t method_stored = 0;
constexpr std::uint32_t method_deflated = 8;
constexpr std::uint32_t zip64_mark = 0xFFFFFFFF;
constexpr std::uint32_t zip64_count_mark = 0xFFFF;
constexpr std::uint32_t zip64_extra_id = 0x0001;

std::uint64_t read_le64(const unsigned char *p)
{
    return read_le32(p) | (static_cast<std::uint64_t>(read_le32(p + 4)) << 32);
}

// Where the central directory lies, as the end record (or its zip64 form) says.
struct directory_place {
    std::uint64_t offset; // of the first entry, corrected for a prefix
    std::uint64_t entries;
    std::uint64_t end;    // where the entries must stop
    std::uint64_t prefix; // bytes before the archive (a self-extractor)
};

// The archive with its last bytes kept: the end record is looked for in
// them, and the reads that fall inside them (the directory of a small
// archive, a member near the end) are served from them, not read again.
class tail_source final : public byte_source {
public:
    tail_source(byte_source &source, unsigned char (&room)[end_size + longest_comment])
        : bytes(room), source_(source)
    {
    }
    bool read_at(std::uint64_t offset, void *buffer, std::size_t count) override
    {
        if (offset >= start && offset - start <= length && count <= length - (offset - start)) {
            std::memcpy(buffer, bytes + (offset - start), count);
            return true;
        }
        return source_.read_at(offset, buffer, count);
    }
    std::uint64_t size() const override { return source_.size(); }

    // Keeps the last wanted bytes (or all, if fewer); false when the read fails.
    bool keep_last(std::size_t wanted)
    {
        std::uint64_t whole = source_.size();
        length = 0;
        std::size_t count = whole < wanted ? static_cast<std::size_t>(whole) : wanted;
        if (!source_.read_at(whole - count, bytes, count)) return false;
        start = whole - count;
        length = count;
        return true;
    }

    unsigned char (&bytes)[end_size + longest_comment]; // the caller's room, kept static
    std::uint64_t start = 0;
    std::size_t length = 0;

private:
    byte_source &source_;
};

// The last signature in the kept tail whose comment fits in it: bytes of
// junk behind it are allowed, as unzip allows them. Returns its place in
// the tail, or false.
bool find_end_record(const tail_source &tail, std::size_t &at)
{
    if (tail.length < end_size) return false;
    at = tail.length - end_size + 1;
    while (at-- > 0)
        if (read_le32(tail.bytes + at) == end_signature &&
            at + end_size + read_le16(tail.bytes + at + 20) <= tail.length)
            return true;
    return false;
}

// What is kept of the archive's end first: the end record and, for most
// archives, the whole directory, in one read. Only an archive whose end
// record lies further back (a long comment) has the rest of its last
// 64 KiB read. An archive of at most small_whole bytes is kept whole by
// that first read, its members with it: one read for all of it.
constexpr std::size_t short_tail = 4096;
constexpr std::size_t small_whole = 16 * 1024;

// Finds the end record in the archive's last 64 KiB; false when there is none.
bool find_directory(tail_source &archive, directory_place &place)
{
    std::uint64_t size = archive.size();
    if (size < end_size) return false;
    std::size_t at = 0;
    std::size_t first = size <= small_whole ? small_whole : short_tail;
    bool found = archive.keep_last(first) && find_end_record(archive, at);
    if (!found && size > first)
        found = archive.keep_last(sizeof archive.bytes) && find_end_record(archive, at);
    if (!found) return false;
    const unsigned char *tail = archive.bytes;
    std::uint64_t tail_start = archive.start;
    const unsigned char *end = tail + at;
    std::uint64_t end_offset = tail_start + at;
    if (read_le16(end + 4) != 0 || read_le16(end + 6) != 0) return false; // spanned archive
    place.entries = read_le16(end + 10);
    std::uint64_t directory_size = read_le32(end + 12);
    std::uint64_t offset = read_le32(end + 16);
    place.end = end_offset;
    // A field at its all-ones value may be a real count or offset (a zip of
    // exactly 65,535 entries needs no zip64 record): the zip64 record is
    // taken only where its locator stands right before the end record.
    unsigned char locator[end64_locator_size];
    bool marked =
        place.entries == zip64_count_mark || directory_size == zip64_mark || offset == zip64_mark;
    if (marked && end_offset >= end64_locator_size &&
        archive.read_at(end_offset - end64_locator_size, locator, sizeof locator) &&
        read_le32(locator) == end64_locator_signature) {
        unsigned char end64[end64_size];
        std::uint64_t end64_offset = read_le64(locator + 8);
        if (end64_offset > end_offset || !archive.read_at(end64_offset, end64, sizeof end64) ||
            read_le32(end64) != end64_signature)
            return false;
        place.entries = read_le64(end64 + 32);
        directory_size = read_le64(end64 + 40);
        offset = read_le64(end64 + 48);
        place.end = end64_offset;
    }
    if (directory_size > place.end) return false;
    // Bytes before the archive (a self-extractor) shift every offset.
    std::uint64_t actual = place.end - directory_size;
    if (offset > actual) return false;
    place.offset = actual;
    place.prefix = actual - offset;
    return true;
}

// The chosen member, as its central directory entry describes it.
struct member_entry {
    std::uint32_t flags, method, crc;
    std::uint64_t compressed, original, local_offset;
    char name[16];
};

// Replaces the sizes and the offset that an entry marks as zip64 with those
// of its zip64 extra field (at offset, extra_length bytes). Returns false
// when a marked value has no field to come from.
bool read_zip64_sizes(byte_source &archive, std::uint64_t offset, std::uint32_t extra_length,
                      member_entry &entry)
{
    std::uint64_t *marked[3] = {&entry.original, &entry.compressed, &entry.local_offset};
    bool any = false;
    for (std::uint64_t *value : marked) any = any || *value == zip64_mark;
    if (!any) return true;
    static unsigned char extra[65535];
    if (!archive.read_at(offset, extra, extra_length)) return false;
    for (std::uint32_t at = 0; at + 4 <= extra_length;) {
        std::uint32_t id = read_le16(extra + at), size = read_le16(extra + at + 2);
        if (at + 4 + size > extra_length) return false;
        if (id == zip64_extra_id) {
            // The field holds, in this order, only the values marked.
            std::uint32_t field = at + 4;
            for (std::uint64_t *value : marked) {
                if (*value != zip64_mark) continue;
                if (field + 8 > at + 4 + size) return false;
                *value = read_le64(extra + field);
                field += 8;
            }
            return true;
        }
        at += 4 + size;
    }
    return false;
}

// Walks the central directory; the last top-level file_id.diz that is a
// plain file is left in chosen and the number of them in count. Returns
// absent, extracted (at least one found) or damaged.
read_outcome choose_member(byte_source &archive, const directory_place &place, member_entry &chosen,
                           std::uint64_t &count)
{
    std::uint64_t offset = place.offset;
    count = 0;
    for (std::uint64_t i = 0; i < place.entries; ++i) {
        unsigned char entry[entry_size];
        if (offset + entry_size > place.end || !archive.read_at(offset, entry, entry_size) ||
            read_le32(entry) != entry_signature)
            return read_outcome::damaged;
        std::uint32_t name_length = read_le16(entry + 28);
        std::uint64_t next =
            offset + entry_size + name_length + read_le16(entry + 30) + read_le16(entry + 32);
        if (next > place.end) return read_outcome::damaged;
        char name[16];
        if (name_length == 11) {
            if (!archive.read_at(offset + entry_size, name, name_length))
                return read_outcome::damaged;
            std::uint32_t host = read_le16(entry + 4) >> 8;
            std::uint32_t attributes = read_le32(entry + 38);
            // A plain file unless the attributes say folder or link. A unix
            // host's file type, where it gives one, decides (a regular file
            // with the MS-DOS folder bit set is a file, as unzip takes it);
            // a unix mode without file-type bits (Python's zipfile writes
            // 0600 so) leaves it to the MS-DOS bit.
            std::uint32_t type = (attributes >> 16) & file_type_mask;
            bool plain = host == unix_host && type != 0
                             ? type != unix_directory && type != unix_link
                             : (attributes & dos_directory) == 0;
            if (plain && is_description_name(name, name_length)) {
                chosen.flags = read_le16(entry + 8);
                chosen.method = read_le16(entry + 10);
                chosen.crc = read_le32(entry + 16);
                chosen.compressed = read_le32(entry + 20);
                chosen.original = read_le32(entry + 24);
                chosen.local_offset = read_le32(entry + 42);
                if (!read_zip64_sizes(archive, offset + entry_size + name_length,
                                      read_le16(entry + 30), chosen))
                    return read_outcome::damaged;
                for (std::uint32_t j = 0; j < name_length; ++j) chosen.name[j] = name[j];
                chosen.name[name_length] = '\0';
                ++count;
            }
        }
        offset = next;
    }
    return count > 0 ? read_outcome::extracted : read_outcome::absent;
}

// What one header says of the member's data: its CRC and its two sizes.
struct data_claim {
    std::uint32_t crc;
    std::uint64_t compressed, original;
};

// Inflates compressed bytes at data into member; returns extracted or damaged.
read_outcome inflate_member(byte_source &archive, std::uint64_t data, const data_claim &entry,
                            member_buffer &member)
{
    static unsigned char input[16384];
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return read_outcome::damaged;
    stream.next_out = member.bytes;
    // Room for one byte more than the entry says, so a longer stream shows.
    stream.avail_out = static_cast<uInt>(entry.original + 1);
    std::uint64_t left = entry.compressed;
    read_outcome result = read_outcome::damaged;
    for (;;) {
        if (stream.avail_in == 0 && left > 0) {
            std::size_t chunk = left < sizeof input ? static_cast<std::size_t>(left) : sizeof input;
            if (!archive.read_at(data, input, chunk)) break;
            data += chunk;
            left -= chunk;
            stream.next_in = input;
            stream.avail_in = static_cast<uInt>(chunk);
        }
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            result = read_outcome::extracted;
            break;
        }
        if (status != Z_OK || stream.avail_out == 0) break;
        if (stream.avail_in == 0 && left == 0) break; // the data ends before the stream
    }
    member.length = stream.total_out;
    inflateEnd(&stream);
    return result;
}

// Decodes the data at data as claim describes it: the bytes must lie before
// end, decode to exactly claim.original bytes and match claim.crc. Returns
// extracted, damaged or crc_mismatch.
read_outcome decode_claim(byte_source &archive, std::uint64_t data, std::uint64_t end,
                          std::uint32_t method, const data_claim &claim, member_buffer &member)
{
    member.length = 0;
    if (claim.original > description_limit || claim.compressed > end ||
        data > end - claim.compressed)
        return read_outcome::damaged;
    read_outcome result;
    if (method == method_stored) {
        if (claim.compressed != claim.original) return read_outcome::damaged;
        std::size_t length = static_cast<std::size_t>(claim.original);
        result = archive.read_at(data, member.bytes, length) ? read_outcome::extracted
                                                             : read_outcome::damaged;
        member.length = length;
    } else {
        result = inflate_member(archive, data, claim, member);
    }
    if (result != read_outcome::extracted) return result;
    if (member.length != claim.original) return read_outcome::damaged;
    uLong crc = crc32(0L, member.bytes, static_cast<uInt>(member.length));
    return crc == claim.crc ? read_outcome::extracted : read_outcome::crc_mismatch;
}

} // namespace

read_outcome read_zip_member(byte_source &source, member_buffer &member, tool_request &request)
{
    // The directory walk reads each entry and its name on their own; a
    // directory inside the kept tail costs no read at all.
    // Rooms kept out of the stack frame, as window_source says why.
    static unsigned char window_room[window_source::window_size];
    static unsigned char tail_room[end_size + longest_comment];
    window_source window(source, window_room);
    tail_source archive(window, tail_room);
    member.length = 0;
    directory_place place{};
    if (!find_directory(archive, place)) return read_outcome::not_this_format;
    member_entry entry{};
    std::uint64_t count = 0;
    read_outcome chosen = choose_member(archive, place, entry, count);
    if (chosen != read_outcome::extracted) return chosen;
    set_stored_name(request, entry.name, 11);
    request.length = entry.original;
    request.single = count == 1;
    if ((entry.flags & (flag_encrypted | flag_strong_encryption)) != 0)
        return read_outcome::encrypted;
    // Refused by its size before any decoder or tool is started.
    if (entry.original > description_limit) return read_outcome::too_large;
    if (entry.method != method_stored && entry.method != method_deflated)
        return read_outcome::needs_tool;

    // The local header: its name and extra field lengths place the data. A
    // prefix before the archive moves it by as much as the directory moved.
    unsigned char local[local_size];
    std::uint64_t local_offset = entry.local_offset + place.prefix;
    if (local_offset + local_size > place.end ||
        !archive.read_at(local_offset, local, sizeof local) || read_le32(local) != local_signature)
        return read_outcome::damaged;
    std::uint64_t data = local_offset + local_size + read_le16(local + 26) + read_le16(local + 28);

    // The central directory and the local header each say what the data
    // is. Data that decodes to exactly one header's size and matches that
    // header's CRC is the member, whichever header it is (unzip goes by
    // the local one; a tool that rewrote the directory may leave either
    // stale). The local header's values count only where it has them: not
    // behind a data descriptor (they may be 0 there), not zip64 marks, and
    // for the method the directory names.
    data_claim central{entry.crc, entry.compressed, entry.original};
    read_outcome result = decode_claim(archive, data, place.end, entry.method, central, member);
    if (result == read_outcome::extracted) return result;
    data_claim own{read_le32(local + 14), read_le32(local + 18), read_le32(local + 22)};
    bool has_own = (read_le16(local + 6) & flag_data_descriptor) == 0 &&
                   read_le16(local + 8) == entry.method && own.compressed != zip64_mark &&
                   own.original != zip64_mark &&
                   (own.crc != central.crc || own.compressed != central.compressed ||
                    own.original != central.original);
    if (has_own && decode_claim(archive, data, place.end, entry.method, own, member) ==
                       read_outcome::extracted)
        return read_outcome::extracted;
    member.length = 0;
    return result;
}
