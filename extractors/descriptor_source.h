// The archive as a byte_source over an open POSIX descriptor, read with
// pread: the extractor program's archive and the one vellumix holds when it
// does the program's work in its own process.
#ifndef VELLUMIX_EXTRACTORS_DESCRIPTOR_SOURCE_H
#define VELLUMIX_EXTRACTORS_DESCRIPTOR_SOURCE_H

#include <cerrno>
#include <cstdint>
#include <unistd.h>

#include "member_reader.h"

class descriptor_source final : public byte_source {
public:
    descriptor_source() = default;
    descriptor_source(int file, std::uint64_t size) : file_(file), size_(size) {}
    // Reads count bytes at offset, retrying after signals; false unless all
    // of them lie inside the file and were read.
    // (Defined here, so that every user's own type information, which the
    // sanitizer build checks, goes with it.)
    bool read_at(std::uint64_t offset, void *buffer, std::size_t count) override
    {
        auto *bytes = static_cast<unsigned char *>(buffer);
        if (offset > size_ || count > size_ - offset) return false;
        while (count > 0) {
            ssize_t got = pread(file_, bytes, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            bytes += got;
            count -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }
    std::uint64_t size() const override { return size_; }
    int descriptor() const { return file_; }

private:
    int file_ = -1;
    std::uint64_t size_ = 0;
};

#endif
