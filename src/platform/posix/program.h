// Finding and running the extractor programs on POSIX.
#ifndef VELLUMIX_POSIX_PROGRAM_H
#define VELLUMIX_POSIX_PROGRAM_H

#include <cstddef>

namespace posix {

// Takes the next element of a PATH value split at ':' as POSIX does; an
// empty element is the working directory ("."). cursor is advanced past the
// element; it becomes nullptr after the last one. Returns false when there
// is no element left or the element does not fit (it is then skipped).
bool next_path_element(const char*& cursor, char* element, std::size_t size, bool& fits);

} // namespace posix

#endif
