// The lzh reader: liblhasa walks the headers (levels 0 to 3) to find the
// last top-level file_id.diz that is a plain file, stepping over every
// member's packed bytes; a second walk starts at that one member's header
// and decodes it alone, checked against its CRC-16. Methods liblhasa does
// not know go to 7-Zip.
#include "member_reader.h"

#include <cstring>

#include <lhasa.h>

namespace {

// The archive as liblhasa's input stream from start. Where a header walk
// asks, the offset of the first read after it (the next header's first
// byte: the member before is stepped over, not read) is noted.
struct stream_place {
    byte_source *archive;
    std::uint64_t offset;
    bool noting = false;
    std::uint64_t first_read = 0;
};

int read_stream(void *handle, void *buffer, std::size_t length)
{
    auto *place = static_cast<stream_place *>(handle);
    if (place->noting) {
        place->first_read = place->offset;
        place->noting = false;
    }
    std::uint64_t left = place->archive->size() - place->offset;
    std::size_t count = length < left ? length : static_cast<std::size_t>(left);
    if (count > 0x10000000) count = 0x10000000;
    if (count > 0 && !place->archive->read_at(place->offset, buffer, count)) return -1;
    place->offset += count;
    return static_cast<int>(count);
}

int skip_stream(void *handle, std::size_t length)
{
    auto *place = static_cast<stream_place *>(handle);
    if (length > place->archive->size() - place->offset) return 0;
    place->offset += length;
    return 1;
}

void close_stream(void *) {}

const LHAInputStreamType stream_type = {read_stream, skip_stream, close_stream};

bool is_candidate(const LHAFileHeader *header)
{
    // liblhasa drops ".." from a stored path and leaves it empty: only a
    // member stored with no path at all is top-level.
    if (header->path != nullptr) return false;
    if (header->filename == nullptr || header->symlink_target != nullptr) return false;
    if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) return false;
    return is_description_name(header->filename, std::strlen(header->filename));
}

// Decodes the current member into member; returns extracted, too_large,
// damaged or crc_mismatch.
read_outcome decode_current(LHAReader *reader, const LHAFileHeader *header, member_buffer &member)
{
    member.length = 0;
    if (header->length > description_limit) return read_outcome::too_large;
    while (member.length < sizeof member.bytes) {
        std::size_t got = lha_reader_read(reader, member.bytes + member.length,
                                          sizeof member.bytes - member.length);
        if (got == 0) break;
        member.length += got;
    }
    if (member.length != header->length) return read_outcome::damaged;
    if (lzh_crc16(member.bytes, member.length) != header->crc) return read_outcome::crc_mismatch;
    return read_outcome::extracted;
}

// liblhasa over the archive from its first byte.
class lzh_walk {
public:
    lzh_walk(byte_source &archive, std::uint64_t start) : place_{&archive, start}
    {
        stream_ = lha_input_stream_new(&stream_type, &place_);
        reader_ = stream_ == nullptr ? nullptr : lha_reader_new(stream_);
        if (reader_ != nullptr) lha_reader_set_dir_policy(reader_, LHA_READER_DIR_PLAIN);
    }
    ~lzh_walk()
    {
        if (reader_ != nullptr) lha_reader_free(reader_);
        if (stream_ != nullptr) lha_input_stream_free(stream_);
    }
    lzh_walk(const lzh_walk &) = delete;
    lzh_walk &operator=(const lzh_walk &) = delete;

    bool ready() const { return reader_ != nullptr; }
    // The next member's header; nullptr at the end or at a header that does
    // not hold together (liblhasa does not tell the two apart). The packed
    // bytes of the member before are stepped over, not decoded.
    LHAFileHeader *next()
    {
        place_.noting = true;
        return lha_reader_next_file(reader_);
    }
    // Where the header next() gave begins; only for the second and later
    // headers, as the first may follow a self-extractor's code that
    // liblhasa searched through.
    std::uint64_t header_offset() const { return place_.first_read; }
    // How far the stream has been read: past the header next() gave.
    std::uint64_t position() const { return place_.offset; }
    LHAReader *reader() { return reader_; }

private:
    stream_place place_;
    LHAInputStream *stream_ = nullptr;
    LHAReader *reader_ = nullptr;
};

} // namespace

read_outcome read_lzh_member(byte_source &source, member_buffer &member, tool_request &request)
{
    // The header walk and the decoders read a few bytes at a time.
    static unsigned char room[window_source::window_size];
    window_source archive(source, room);
    member.length = 0;

    // First walk: which member is the last candidate. Only headers are read.
    std::uint64_t headers = 0, count = 0, chosen = 0, chosen_offset = 0, chosen_end = 0;
    {
        lzh_walk walk(archive, 0);
        if (!walk.ready()) return read_outcome::damaged;
        while (LHAFileHeader *header = walk.next()) {
            if (is_candidate(header)) {
                ++count;
                chosen = headers;
                chosen_offset = headers == 0 ? 0 : walk.header_offset();
                chosen_end = walk.position();
                set_stored_name(request, header->filename, std::strlen(header->filename));
                request.length = header->length;
            }
            ++headers;
        }
    }
    request.single = count == 1;
    if (headers == 0) return read_outcome::not_this_format;
    if (count == 0) return read_outcome::absent;
    if (request.length > description_limit) return read_outcome::too_large;

    // Second walk: from that member's header (the archive's start for the
    // first one), which is decoded; the headers before it are not read
    // again. liblhasa looks harder at the header a stream starts with (it
    // must show a known method's pattern) than at the ones after it, so a
    // header it took inside the walk but not as a start is walked to from
    // the archive's start, as the first walk did.
    for (std::uint64_t start = chosen_offset;; start = 0) {
        lzh_walk walk(archive, start);
        if (!walk.ready()) return read_outcome::damaged;
        LHAFileHeader *header = walk.next();
        for (std::uint64_t i = 0; start == 0 && header != nullptr && i < chosen; ++i)
            header = walk.next();
        // The same bytes give the same header, read to the same place;
        // anything else is an archive that changed under the reader.
        if (header == nullptr || !is_candidate(header) || header->length != request.length ||
            walk.position() != chosen_end) {
            if (start != 0) continue;
            return read_outcome::damaged;
        }
        if (lha_decoder_for_name(header->compress_method) == nullptr &&
            std::strcmp(header->compress_method, "-lh0-") != 0 &&
            std::strcmp(header->compress_method, "-lz4-") != 0)
            return read_outcome::needs_tool;
        return decode_current(walk.reader(), header, member);
    }
}
