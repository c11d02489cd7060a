// The sizes of the run's paths on MS-DOS: a path of 79 characters (80 bytes
// with its NUL), of which the directory part takes at most 65, as DOS's own
// path limit has it. The core takes these through the include path; see
// src/platform/posix/limits/platform_limits.h.
#ifndef VELLUMIX_PLATFORM_LIMITS_H
#define VELLUMIX_PLATFORM_LIMITS_H

#include <cstddef>

namespace platform {

constexpr std::size_t path_limit = 79;
constexpr std::size_t directory_limit = 65; // 2 + 65 + 12 fills a path exactly

// DOS writes where the file position stands: the list is sought to its end
// before every entry.
constexpr bool writes_follow_position = true;

// Found names the run takes from the search ahead of the one it handles:
// none on DOS, which reads no archive itself.
constexpr std::size_t names_described_ahead = 1;

// DOS has no reader of its own: the extractor program does every archive,
// and reads_itself, read_archive and read_ahead are never called.
constexpr bool has_own_reader = false;

} // namespace platform

#endif
