// What the format readers (zip, arj, lzh) share: the archive as bytes at an
// offset, the bounded buffer a member is decoded into, the outcomes of a read
// and what a reader hands on when an installed tool has to do the decoding.
// Plain C++ over these types only, so the readers build for every target.
#ifndef VELLUMIX_EXTRACTORS_MEMBER_READER_H
#define VELLUMIX_EXTRACTORS_MEMBER_READER_H

#include <cstddef>
#include <cstdint>

#include "extract/formats.h"

// The archive, read only through read_at; the host implements it over a file.
class byte_source {
public:
    // Reads count bytes at offset; false unless all of them were read.
    virtual bool read_at(std::uint64_t offset, void *buffer, std::size_t count) = 0;
    virtual std::uint64_t size() const = 0;

protected:
    ~byte_source() = default;
};

// A byte_source that reads its source in windows, so that the small reads
// of a header walk or a decoder cost one system call a window. A read away
// from the window (the next header) fills a first block of 1 KiB, which
// holds a whole header as archivers write them; a read that goes on past
// the window's end (a longer header, a decoder's input) fills twice the
// block before, up to 16 KiB. The window lies in the caller's room of
// window_size bytes, which the readers keep static: a frame that holds it
// is probed page by page (stack-clash protection), a fault on each page of
// a new process's stack, where a static room costs only the pages a read
// fills.
class window_source final : public byte_source {
public:
    static constexpr std::size_t window_size = 16384;
    window_source(byte_source &source, unsigned char (&room)[window_size])
        : source_(source), window_(room)
    {
    }
    bool read_at(std::uint64_t offset, void *buffer, std::size_t count) override;
    std::uint64_t size() const override { return source_.size(); }

    static constexpr std::size_t first_block = 1024;

private:
    byte_source &source_;
    unsigned char (&window_)[window_size];
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
    std::size_t block_ = first_block; // what the last fill asked for
};

// A real FILE_ID.DIZ is under 1 KiB and the packer folds at most 2,002 bytes
// of it; a member that would give more than this is refused, never cut.
constexpr std::size_t description_limit = 64 * 1024;

// The decoded member; bytes beyond length are not part of it. One byte more
// than the limit, so that a stream longer than its header says shows.
struct member_buffer {
    unsigned char bytes[description_limit + 1];
    std::size_t length;
};

enum class read_outcome {
    extracted,       // member_buffer holds the whole member, its CRC checked
    absent,          // no top-level file_id.diz that is a plain file
    needs_tool,      // a method this program does not decode: see tool_request
    not_this_format, // the bytes are no archive of this kind
    damaged,         // headers or data that do not hold together
    encrypted,       // the member is encrypted
    crc_mismatch,    // the decoded bytes fail the member's CRC
    too_large,       // the member is larger than description_limit
    unsupported,     // a form neither this program nor a tool here can read
};

// The line a failure is reported with, e.g. "damaged archive"; "" for
// extracted and absent, which print nothing.
const char *outcome_reason(read_outcome outcome);

// What an installed tool is asked for when a reader answers needs_tool.
struct tool_request {
    char stored_name[16]; // the member's name exactly as the archive stores it
    std::uint64_t length; // its size as the archive's header gives it
    bool single;          // the only top-level file_id.diz: a tool gives no other
};

// The readers, one per row of the format table (read_zip_member in
// zip_reader.cpp, ...). Each picks, of several top-level file_id.diz
// members (any case), the last one, as extracting with overwrite would
// leave it.
#define VELLUMIX_FORMAT(kind, type, program, word, reader, tool)                                  \
    read_outcome reader(byte_source &archive, member_buffer &member, tool_request &request);
#include "extract/formats.def"
#undef VELLUMIX_FORMAT

// The reader of each format, from the format table.
using member_read = read_outcome (*)(byte_source &, member_buffer &, tool_request &);
member_read reader_of(archive_kind kind);

// Helpers the readers share.
inline std::uint32_t read_le16(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}
inline std::uint32_t read_le32(const unsigned char *p)
{
    return read_le16(p) | (read_le16(p + 2) << 16);
}
// The CRC-16 lzh checks members and headers with (polynomial 0xA001, from 0).
std::uint16_t lzh_crc16(const unsigned char *bytes, std::size_t length);
// True when the length bytes at name spell file_id.diz in any case.
bool is_description_name(const char *name, std::size_t length);
// Copies a member name of length bytes (at most 15) into request.
void set_stored_name(tool_request &request, const char *name, std::size_t length);

#endif
