// The four routines a freestanding compiler may call on its own.
#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t count)
{
    auto* t = static_cast<unsigned char*>(to);
    auto* f = static_cast<const unsigned char*>(from);
    while (count-- > 0) *t++ = *f++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t count)
{
    auto* t = static_cast<unsigned char*>(to);
    auto* f = static_cast<const unsigned char*>(from);
    if (t < f) {
        while (count-- > 0) *t++ = *f++;
    } else {
        while (count-- > 0) t[count] = f[count];
    }
    return to;
}

void* memset(void* to, int value, std::size_t count)
{
    auto* t = static_cast<unsigned char*>(to);
    while (count-- > 0) *t++ = static_cast<unsigned char>(value);
    return to;
}

int memcmp(const void* left, const void* right, std::size_t count)
{
    auto* l = static_cast<const unsigned char*>(left);
    auto* r = static_cast<const unsigned char*>(right);
    for (; count > 0; --count, ++l, ++r)
        if (*l != *r) return *l < *r ? -1 : 1;
    return 0;
}
}
