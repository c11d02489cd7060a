/* The zip job that the benchmark's one-process peers share: the archive's
   tail read once, its central directory walked for the last top-level
   file_id.diz (any case), the member inflated with zlib (or taken stored),
   its CRC checked, at most 64 KiB (read_description); and the member folded
   into the text of vellumix's DESCRIPT.ION entry (fold). */
#ifndef BENCH_ZIP_JOB_H
#define BENCH_ZIP_JOB_H

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

enum { limit = 65536, tail_size = 65536 + 22 + 4096 };

static unsigned char tail[tail_size];
static unsigned char packed[limit + 1024];
static unsigned char member[limit + 1];
static char entry[8192];

static uint32_t le16(const unsigned char* p) { return p[0] | (uint32_t)p[1] << 8; }
static uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

/* Reads count bytes at offset, from the tail when it holds them. */
static int bytes_at(int file, uint64_t size, uint64_t offset, size_t count, unsigned char* out,
                    uint64_t tail_start)
{
    if (offset + count > size) return 0;
    if (offset >= tail_start) {
        memcpy(out, tail + (offset - tail_start), count);
        return 1;
    }
    return pread(file, out, count, (off_t)offset) == (ssize_t)count;
}

/* The member's bytes in member; its length, or -1 when there is none. */
static long read_description(int file)
{
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    uint64_t size = (uint64_t)status.st_size;
    size_t got = size < tail_size ? (size_t)size : tail_size;
    uint64_t tail_start = size - got;
    if (pread(file, tail, got, (off_t)tail_start) != (ssize_t)got || got < 22) return -1;
    long end = -1;
    for (long i = (long)got - 22; i >= 0; --i)
        if (memcmp(tail + i, "PK\5\6", 4) == 0) {
            end = i;
            break;
        }
    if (end < 0) return -1;
    uint32_t entries = le16(tail + end + 10), directory_size = le32(tail + end + 12);
    uint64_t directory = le32(tail + end + 16);
    static unsigned char listing[1 << 20];
    if (directory_size > sizeof listing ||
        !bytes_at(file, size, directory, directory_size, listing, tail_start))
        return -1;
    const unsigned char* chosen = NULL;
    for (uint32_t i = 0, at = 0; i < entries && at + 46 <= directory_size; ++i) {
        const unsigned char* e = listing + at;
        uint32_t name = le16(e + 28), extra = le16(e + 30), comment = le16(e + 32);
        if (memcmp(e, "PK\1\2", 4) != 0 || at + 46 + name > directory_size) return -1;
        if (name == 11 && strncasecmp((const char*)e + 46, "file_id.diz", 11) == 0) chosen = e;
        at += 46 + name + extra + comment;
    }
    if (chosen == NULL) return -1;
    uint32_t method = le16(chosen + 10), crc = le32(chosen + 16);
    uint32_t compressed = le32(chosen + 20), original = le32(chosen + 24);
    uint64_t local = le32(chosen + 42);
    unsigned char header[30];
    if (original > limit || compressed > sizeof packed ||
        !bytes_at(file, size, local, 30, header, tail_start))
        return -1;
    uint64_t data = local + 30 + le16(header + 26) + le16(header + 28);
    if (!bytes_at(file, size, data, compressed, packed, tail_start)) return -1;
    if (method == 0) {
        if (compressed != original) return -1;
        memcpy(member, packed, original);
    } else if (method == 8) {
        z_stream z;
        memset(&z, 0, sizeof z);
        if (inflateInit2(&z, -15) != Z_OK) return -1;
        z.next_in = packed;
        z.avail_in = compressed;
        z.next_out = member;
        z.avail_out = sizeof member;
        int done = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (done != Z_STREAM_END || z.total_out != original) return -1;
    } else {
        return -1;
    }
    if (crc32(0, member, original) != crc) return -1;
    return (long)original;
}

/* The entry's text: the member's lines (split at LF, CRs dropped, ended by
   a Ctrl-Z) cut at 40 columns, each but the last filled to 40 (the last
   too when the member ends with a line end), spaces as 0xFF but a line's
   first after the first line, cut at 2,002 bytes; its length, 0 for none. */
static size_t fold(const unsigned char* text, size_t length, char* out)
{
    static char line[40];
    size_t used = 0, count = 0, at = 0;
    /* The records, as splitting at every LF gives them (the last may be empty). */
    for (;;) {
        size_t end = at;
        while (end < length && text[end] != '\n') ++end;
        int last = end == length, cut = 0;
        size_t width = 0;
        for (size_t i = at; i < end; ++i) {
            if (text[i] == '\r') continue;
            if (text[i] == 0x1A) {
                cut = 1;
                break;
            }
            if (width < 40) {
                unsigned char c = text[i];
                line[width] = (char)(c == ' ' && !(count > 0 && width == 0) ? 0xFF : c);
                ++width;
            }
        }
        /* An empty last record means the member ended with a line end: the
           line before it was filled, and it is no line of its own. */
        if (last && !cut && at == end) break;
        if (used + 40 > 4000) break;
        memcpy(out + used, line, width);
        used += width;
        ++count;
        if (cut) break;
        if (last) {
            return used > 2002 ? 2002 : used;
        }
        /* Not the last line: filled (the last is filled only when a line end follows it). */
        while (width < 40) out[used++] = ' ', ++width;
        at = end + 1;
    }
    return used > 2002 ? 2002 : used;
}

#endif
