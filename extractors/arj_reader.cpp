// The arj reader: finds the main header (past a self-extractor's stub too)
// and walks the member headers, each checked by its CRC-32, to the last
// top-level file_id.diz that is a plain file. Method 0 is read as stored;
// methods 1 to 3 are the same bit stream as lzh's -lh7- and go through
// liblhasa's decoder; method 4 goes to 7-Zip. Every member is checked
// against its CRC-32 (zlib's crc32).
#include "member_reader.h"

#include <lha_decoder.h>
#include <zlib.h>

namespace {

constexpr unsigned char first_mark = 0x60, second_mark = 0xEA;
constexpr std::size_t longest_header = 2600;
constexpr std::uint32_t flag_garbled = 0x01;
constexpr std::uint32_t flag_volume = 0x04;
constexpr std::uint32_t flag_extended_file = 0x08;
constexpr std::uint32_t type_binary = 0, type_text = 1, type_main = 2;
// How far into the file the main header is looked for when the file does
// not start with it, as a self-extractor's stub comes first: 64 KiB, as
// liblhasa bounds its search of an lzh self-extractor. ARJ's own stubs
// (about 15 KB for DOS, 43 KB for the Linux arj -je) lie well inside, and
// a file that is no arj costs no more than this to refuse.
constexpr std::uint64_t longest_stub = 64 * 1024;

// One header as the walk reads it.
struct arj_header {
    unsigned char bytes[longest_header + 1]; // the basic header, NUL behind it
    std::size_t size;                        // 0 for the archive's end
    std::uint64_t data;                      // where the member's data begins
};

// Reads the header at offset; returns extracted, or damaged when its marks,
// size or CRC do not hold.
read_outcome read_header(byte_source &archive, std::uint64_t offset, arj_header &header)
{
    unsigned char lead[4];
    if (!archive.read_at(offset, lead, sizeof lead) || lead[0] != first_mark ||
        lead[1] != second_mark)
        return read_outcome::damaged;
    header.size = read_le16(lead + 2);
    header.data = offset + 4;
    if (header.size == 0) return read_outcome::extracted;
    unsigned char crc[4];
    if (header.size > longest_header || header.size < 30 ||
        !archive.read_at(offset + 4, header.bytes, header.size) ||
        !archive.read_at(offset + 4 + header.size, crc, sizeof crc))
        return read_outcome::damaged;
    header.bytes[header.size] = '\0';
    if (crc32(0L, header.bytes, static_cast<uInt>(header.size)) != read_le32(crc))
        return read_outcome::damaged;
    // Extended headers follow, each with its size and CRC; none is used here.
    std::uint64_t at = offset + 4 + header.size + 4;
    for (int count = 0;; ++count) {
        unsigned char size[2];
        if (count > 64 || !archive.read_at(at, size, sizeof size)) return read_outcome::damaged;
        at += 2;
        if (read_le16(size) == 0) break;
        at += read_le16(size) + 4u;
    }
    header.data = at;
    return read_outcome::extracted;
}

// The last candidate's fields.
struct arj_member {
    std::uint32_t flags, method, crc;
    std::uint64_t compressed, original, data;
};

// liblhasa's decoder reads the member's compressed bytes through this.
struct compressed_input {
    byte_source *archive;
    std::uint64_t offset, left;
};

std::size_t read_compressed(void *buffer, std::size_t length, void *data)
{
    auto *input = static_cast<compressed_input *>(data);
    std::size_t count = length < input->left ? length : static_cast<std::size_t>(input->left);
    if (count == 0 || !input->archive->read_at(input->offset, buffer, count)) return 0;
    input->offset += count;
    input->left -= count;
    return count;
}

read_outcome decode_member(byte_source &archive, const arj_member &chosen, member_buffer &member)
{
    member.length = 0;
    if (chosen.method == 0) {
        if (chosen.compressed != chosen.original) return read_outcome::damaged;
        member.length = static_cast<std::size_t>(chosen.original);
        if (!archive.read_at(chosen.data, member.bytes, member.length))
            return read_outcome::damaged;
        return read_outcome::extracted;
    }
    static char lh7[] = "-lh7-";
    LHADecoderType *type = lha_decoder_for_name(lh7);
    compressed_input input{&archive, chosen.data, chosen.compressed};
    LHADecoder *decoder = type == nullptr
                              ? nullptr
                              : lha_decoder_new(type, read_compressed, &input,
                                                static_cast<std::size_t>(chosen.original));
    if (decoder == nullptr) return read_outcome::needs_tool;
    while (member.length < sizeof member.bytes) {
        std::size_t got = lha_decoder_read(decoder, member.bytes + member.length,
                                           sizeof member.bytes - member.length);
        if (got == 0) break;
        member.length += got;
    }
    lha_decoder_free(decoder);
    return member.length == chosen.original ? read_outcome::extracted : read_outcome::damaged;
}

// Finds the main header: at the start, or past a stub within longest_stub
// bytes. A candidate's mark pair counts only with a header that holds
// together (size, CRC-32) and says it is the main one, so that the pair
// inside a stub's code does not. Returns true with the header read.
bool find_main_header(byte_source &archive, arj_header &header)
{
    auto is_main = [&](std::uint64_t at) {
        return read_header(archive, at, header) == read_outcome::extracted && header.size != 0 &&
               header.bytes[6] == type_main;
    };
    if (is_main(0)) return true;
    static unsigned char block[4096];
    std::uint64_t size = archive.size();
    std::uint64_t end = size < longest_stub ? size : longest_stub;
    for (std::uint64_t start = 0; start + 1 < end; start += sizeof block - 1) {
        // Blocks overlap by one byte, so that a pair across two is seen.
        std::uint64_t left = end - start;
        std::size_t length = left < sizeof block ? static_cast<std::size_t>(left) : sizeof block;
        if (!archive.read_at(start, block, length)) return false;
        for (std::size_t i = 0; i + 1 < length; ++i)
            if (block[i] == first_mark && block[i + 1] == second_mark && start + i != 0 &&
                is_main(start + i))
                return true;
    }
    return false;
}

} // namespace

read_outcome read_arj_member(byte_source &source, member_buffer &member, tool_request &request)
{
    // The header walk and the decoders read a few bytes at a time.
    static unsigned char room[window_source::window_size];
    window_source archive(source, room);
    member.length = 0;
    static arj_header header;
    if (!find_main_header(archive, header)) return read_outcome::not_this_format;
    std::uint64_t offset = header.data;
    arj_member chosen{};
    std::uint64_t count = 0;
    for (;;) {
        if (read_header(archive, offset, header) != read_outcome::extracted)
            return read_outcome::damaged;
        if (header.size == 0) break;
        const unsigned char *h = header.bytes;
        std::size_t name_at = h[0];
        if (name_at >= header.size) return read_outcome::damaged;
        const char *name = reinterpret_cast<const char *>(h + name_at);
        std::size_t name_length = 0;
        while (name_at + name_length < header.size && name[name_length] != '\0') ++name_length;
        std::uint32_t type = h[6];
        std::uint64_t compressed = read_le32(h + 12);
        if (compressed > archive.size() - header.data) return read_outcome::damaged;
        if ((type == type_binary || type == type_text) && read_le16(h + 24) == 0 &&
            is_description_name(name, name_length)) {
            chosen = {h[4], h[5], read_le32(h + 20), compressed, read_le32(h + 16), header.data};
            set_stored_name(request, name, name_length);
            ++count;
        }
        offset = header.data + compressed;
    }
    if (count == 0) return read_outcome::absent;
    request.length = chosen.original;
    request.single = count == 1;
    if ((chosen.flags & flag_garbled) != 0) return read_outcome::encrypted;
    if ((chosen.flags & (flag_volume | flag_extended_file)) != 0) return read_outcome::unsupported;
    if (chosen.method > 4) return read_outcome::unsupported;
    if (chosen.original > description_limit) return read_outcome::too_large;
    if (chosen.method == 4) return read_outcome::needs_tool;
    read_outcome result = decode_member(archive, chosen, member);
    if (result != read_outcome::extracted) return result;
    if (crc32(0L, member.bytes, static_cast<uInt>(member.length)) != chosen.crc)
        return read_outcome::crc_mismatch;
    return read_outcome::extracted;
}
