// The 8.3 check and the wildcard matcher of DOS find first.
#include "dos_names.h"

#include <cstdint>

#include "base/bytes.h"

namespace dosview {
namespace {

// The bytes DOS forbids in names, a bit each: the control characters and
// the punctuation below. A table, since every entry of a listing of tens of
// thousands of names is checked.
struct byte_set {
    std::uint32_t bits[8];
};

constexpr byte_set forbidden_bytes()
{
    byte_set set = {};
    for (unsigned byte = 0; byte < 0x20; ++byte) set.bits[byte / 32] |= 1u << (byte % 32);
    for (const char* p = " \"*+,/:;<=>?[\\]|"; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        set.bits[byte / 32] |= 1u << (byte % 32);
    }
    return set;
}

constexpr byte_set forbidden = forbidden_bytes();

bool forbidden_in_name(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return (forbidden.bits[byte / 32] >> (byte % 32) & 1u) != 0;
}

// Copies one field of a pattern or name into fcb; returns where it stopped.
const char* fill_field(const char* text, char* field, std::size_t width)
{
    std::size_t used = 0;
    for (; *text != '\0' && *text != '.'; ++text) {
        if (*text == '*') {
            while (used < width) field[used++] = '?';
            continue; // what follows a '*' in its field is ignored
        }
        if (used < width) field[used++] = bytes::upper(*text);
    }
    while (used < width) field[used++] = ' ';
    return text;
}

// One part of a long name (length characters, any number) against a field
// of an fcb pattern.
bool field_matches(const char* field, std::size_t width, const char* part, std::size_t length)
{
    for (std::size_t i = 0; i < width; ++i) {
        if (field[i] == '?') continue;
        if (i >= length) {
            if (field[i] != ' ') return false;
            continue;
        }
        if (field[i] != bytes::upper(part[i])) return false;
    }
    return length <= width || field[width - 1] == '?';
}

} // namespace

bool is_dos_name(const char* name)
{
    std::size_t base = 0;
    while (name[base] != '\0' && name[base] != '.') {
        if (forbidden_in_name(name[base])) return false;
        ++base;
    }
    if (base < 1 || base > 8) return false;
    if (name[base] == '\0') return true;
    std::size_t extension = 0;
    for (const char* p = name + base + 1; *p != '\0'; ++p, ++extension)
        if (*p == '.' || forbidden_in_name(*p)) return false;
    return extension >= 1 && extension <= 3;
}

void fcb_pattern(const char* pattern, char (&fcb)[fcb_name_size])
{
    const char* rest = fill_field(pattern, fcb, 8);
    if (*rest == '.') ++rest;
    fill_field(rest, fcb + 8, 3);
}

void fcb_name(const char* name, char (&fcb)[fcb_name_size])
{
    fcb_pattern(name, fcb); // a valid name holds no wildcards, so it reads the same
}

bool fcb_match(const char (&pattern)[fcb_name_size], const char (&name)[fcb_name_size])
{
    for (std::size_t i = 0; i < fcb_name_size; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

bool dos_name_matches(const char (&pattern)[fcb_name_size], const char* name)
{
    if (!is_dos_name(name)) return false;
    char fcb[fcb_name_size];
    fcb_name(name, fcb);
    return fcb_match(pattern, fcb);
}

bool long_name_matches(const char (&pattern)[fcb_name_size], const char* name)
{
    if (name[0] == '\0' || is_dos_name(name)) return false;
    std::size_t length = bytes::length(name);
    std::size_t dot = length; // the last dot, or the end
    for (std::size_t i = length; i > 0; --i) {
        if (name[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    }
    std::size_t extension = dot < length ? dot + 1 : length;
    return field_matches(pattern, 8, name, dot) &&
           field_matches(pattern + 8, 3, name + extension, length - extension);
}

name_match match_entry_name(const char (&pattern)[fcb_name_size], const char* name)
{
    // The name's fcb form and whether it is a DOS name, as is_dos_name and
    // fcb_name would give them, built in one pass.
    char fcb[fcb_name_size];
    std::size_t at = 0, base = 0, extension = 0;
    bool valid = true;
    for (; name[at] != '\0' && name[at] != '.'; ++at, ++base) {
        valid = valid && base < 8 && !forbidden_in_name(name[at]);
        if (base < 8) fcb[base] = bytes::upper(name[at]);
    }
    for (std::size_t i = base; i < 8; ++i) fcb[i] = ' ';
    bool dot = name[at] == '.';
    if (dot) {
        for (++at; name[at] != '\0'; ++at, ++extension) {
            valid = valid && extension < 3 && name[at] != '.' && !forbidden_in_name(name[at]);
            if (extension < 3) fcb[8 + extension] = bytes::upper(name[at]);
        }
    }
    for (std::size_t i = extension; i < 3; ++i) fcb[8 + i] = ' ';
    valid = valid && base >= 1 && (!dot || extension >= 1);
    if (valid) return fcb_match(pattern, fcb) ? name_match::dos_name : name_match::none;
    return long_name_matches(pattern, name) ? name_match::long_name : name_match::none;
}

bool same_dos_name(const char* left, const char* right)
{
    return bytes::equal_ignoring_case(left, right);
}

} // namespace dosview
