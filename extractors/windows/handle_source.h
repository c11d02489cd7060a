// The archive as a byte_source over an open Windows file handle, read at
// offsets with ReadFile: the extractor program's archive and the one
// vellumix.exe holds when it does the program's work in its own process.
#ifndef VELLUMIX_EXTRACTORS_HANDLE_SOURCE_H
#define VELLUMIX_EXTRACTORS_HANDLE_SOURCE_H

#include <cstdint>
#include <windows.h>

#include "member_reader.h"

class handle_source final : public byte_source {
public:
    handle_source() = default;
    handle_source(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}
    // Reads count bytes at offset; false unless all of them lie inside the
    // file and were read.
    bool read_at(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        auto* bytes = static_cast<unsigned char*>(buffer);
        if (offset > size_ || count > size_ - offset) return false;
        while (count > 0) {
            OVERLAPPED at = {};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD chunk = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
            DWORD got = 0;
            if (!ReadFile(file_, bytes, chunk, &got, &at) || got == 0) return false;
            bytes += got;
            count -= got;
            offset += got;
        }
        return true;
    }
    std::uint64_t size() const override { return size_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::uint64_t size_ = 0;
};

#endif
