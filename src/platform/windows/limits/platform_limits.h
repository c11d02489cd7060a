// The sizes of the run's paths on Windows: a composed path holds what the
// ANSI file functions take without the opt-in long-path mode, MAX_PATH (260)
// with its NUL, so every path the run composes can be opened as it stands.
// The core takes these through the include path; see
// src/platform/posix/limits/platform_limits.h.
#ifndef VELLUMIX_PLATFORM_LIMITS_H
#define VELLUMIX_PLATFORM_LIMITS_H

#include <cstddef>

namespace platform {

constexpr std::size_t path_limit = 260 - 1; // MAX_PATH less its NUL
// What leaves room in a path for a drive (2) and the longest found name (12).
constexpr std::size_t directory_limit = path_limit - 2 - 12;

// A list opened for update appends: every write lands at the end whatever
// the file position, and no seek is needed before an entry.
constexpr bool writes_follow_position = false;

// Found names the run takes from the search ahead of the one it handles:
// none, since Windows reads its archives in the run's own process.
constexpr std::size_t names_described_ahead = 1;

// The system reads archives itself (reads_itself, read_archive).
constexpr bool has_own_reader = true;

} // namespace platform

#endif
