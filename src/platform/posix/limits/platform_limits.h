// The sizes of the run's paths on Linux: a composed path holds as much as
// the kernel takes (PATH_MAX with its NUL), so a directory deep under a home
// folder is no reason to find nothing.
//
// Every back end has a limits/platform_limits.h of its own, and the build
// puts that folder on the core's include path: the core's buffers stay
// fixed, only their sizes are the platform's. A new back end adds its own
// folder with the same two constants.
#ifndef VELLUMIX_PLATFORM_LIMITS_H
#define VELLUMIX_PLATFORM_LIMITS_H

#include <climits>
#include <cstddef>

namespace platform {

// Characters of a composed path (the archive path, the description list path).
constexpr std::size_t path_limit = PATH_MAX - 1;
// Characters of the directory part of a file specification: what leaves
// room in a path for a drive (2) and the longest found name (12).
constexpr std::size_t directory_limit = path_limit - 2 - 12;

// A list opened for update is in append mode: every write lands at the end
// whatever the file position, and no seek is needed before an entry.
constexpr bool writes_follow_position = false;

// Found names the run takes from the search ahead of the one it handles,
// so that the reader process reads their archives meanwhile (read_ahead).
constexpr std::size_t names_described_ahead = 64;

// The system reads archives itself (reads_itself, read_archive).
constexpr bool has_own_reader = true;

} // namespace platform

#endif
