// DOS names on a foreign file system (Linux, Windows): which names DOS can see (8.3), how a
// search pattern matches them, and how names compare (case-insensitively).
#ifndef VELLUMIX_DOSVIEW_DOS_NAMES_H
#define VELLUMIX_DOSVIEW_DOS_NAMES_H

#include <cstddef>

namespace dosview {

constexpr std::size_t fcb_name_size = 11; // 8 for the name, 3 for the extension

// True for a valid DOS 8.3 name: 1 to 8 characters, optionally a dot and 1
// to 3 more, no character DOS forbids in names, no second dot.
bool is_dos_name(const char* name);

// The 11-character form of a search pattern: each field cut or padded with
// spaces, '*' turning the rest of its field into '?', letters in capitals.
void fcb_pattern(const char* pattern, char (&fcb)[fcb_name_size]);
// The 11-character form of a valid DOS name.
void fcb_name(const char* name, char (&fcb)[fcb_name_size]);
// '?' matches any character, the padding included.
bool fcb_match(const char (&pattern)[fcb_name_size], const char (&name)[fcb_name_size]);
// True when name is a valid DOS name and pattern (an fcb_pattern) matches
// it: the test a search over a foreign file system makes for each entry.
bool dos_name_matches(const char (&pattern)[fcb_name_size], const char* name);

// True when name is no valid DOS name but pattern would match it if names
// could be longer: the part before its last dot against the pattern's name
// field, the part after it against the extension field, each character as
// DOS compares it ('?' also matching no character), a part longer than its
// field only where the field ends in '?' (as '*' leaves it). A search counts
// these names, which it passes over, so that a run can say how many there were.
bool long_name_matches(const char (&pattern)[fcb_name_size], const char* name);

// What a search makes of a directory entry's name, in one pass over it:
// dos_name when dos_name_matches, long_name when long_name_matches, none
// otherwise.
enum class name_match { none, dos_name, long_name };
name_match match_entry_name(const char (&pattern)[fcb_name_size], const char* name);

// Compares two names as DOS does, A to Z equal to a to z.
bool same_dos_name(const char* left, const char* right);

} // namespace dosview

#endif
