// Fuzzes splitting a file specification and composing paths from it: every
// part stays within its limit and every path within 79 characters, whatever
// the text; the file type is at most 3 lower-case-or-other bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "run/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    char specification[512];
    if (size >= sizeof specification) size = sizeof specification - 1;
    std::memcpy(specification, data, size);
    specification[size] = '\0';

    split_parts parts;
    split_specification(specification, parts);
    if (std::strlen(parts.drive) > drive_limit || std::strlen(parts.directory) > directory_limit ||
        std::strlen(parts.name) > name_limit || std::strlen(parts.extension) > extension_limit)
        std::abort();
    path_buffer path;
    compose_path(parts, "DESCRIPT.ION", path);
    if (std::strlen(path.text) > path_limit) std::abort();
    const char* leaf = specification + (size > 12 ? size - 12 : 0);
    compose_path(parts, leaf, path);
    if (std::strlen(path.text) > path_limit) std::abort();

    file_type type;
    file_type_of(leaf, type);
    if (std::strlen(type.text) > file_type_limit) std::abort();
    for (const char* p = type.text; *p != '\0'; ++p)
        if (*p >= 'A' && *p <= 'Z') std::abort();
    return 0;
}
