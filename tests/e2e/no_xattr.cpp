// Loaded with LD_PRELOAD: a file system that keeps no extended attributes.
#include <cerrno>
#include <cstddef>

extern "C" int fsetxattr(int, const char*, const void*, std::size_t, int)
{
    errno = ENOTSUP;
    return -1;
}
