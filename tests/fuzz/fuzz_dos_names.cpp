// Fuzzes the 8.3 check and the wildcard matcher: a name the check accepts
// has at most 8 + 1 + 3 characters and one dot at most, and it matches "*.*"
// and itself as a pattern, in any case.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/posix/dos_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    char text[64];
    if (size >= sizeof text) size = sizeof text - 1;
    std::memcpy(text, data, size);
    text[size] = '\0';
    // The first NUL splits the input into a pattern and a name.
    const char* pattern = text;
    const char* name = text + std::strlen(text) + (std::strlen(text) < size ? 1 : 0);

    char fcb_pattern[posix::fcb_name_size];
    char fcb_name[posix::fcb_name_size];
    posix::fcb_pattern(pattern, fcb_pattern);
    if (!posix::is_dos_name(name)) return 0;

    std::size_t length = std::strlen(name);
    const char* dot = std::strchr(name, '.');
    if (length > 12 || (dot != nullptr && std::strchr(dot + 1, '.') != nullptr)) std::abort();
    posix::fcb_name(name, fcb_name);
    char everything[posix::fcb_name_size];
    posix::fcb_pattern("*.*", everything);
    if (!posix::fcb_match(everything, fcb_name)) std::abort();
    char itself[posix::fcb_name_size];
    posix::fcb_pattern(name, itself);
    if (!posix::fcb_match(itself, fcb_name)) std::abort();
    if (!posix::same_dos_name(name, name)) std::abort();
    (void)posix::fcb_match(fcb_pattern, fcb_name);
    return 0;
}
