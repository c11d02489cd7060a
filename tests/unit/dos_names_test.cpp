// The DOS view that the POSIX and Windows back ends share: the 8.3 check
// and the wildcard matcher of find first.
#include <gtest/gtest.h>

#include <string>

#include "platform/dosview/dos_names.h"

namespace {

TEST(is_dos_name, accepts_only_eight_dot_three)
{
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"A", true},           {"ABCDEFGH.ZIP", true}, {"foo.zip", true},  {"README", true},
        {"X.Z", true},         {"\x80\xFF.\xC9", true}, {"A~1.B-C", true},  {"", false},
        {"ABCDEFGHI", false},  {"A.ZIPX", false},      {"A.", false},      {".ZIP", false},
        {".", false},          {"..", false},          {"A.B.C", false},   {"A B.ZIP", false},
        {"A+B", false},        {"A*.ZIP", false},      {"A?", false},      {"A\x1B.ZIP", false},
        {"a\\b", false},       {"a:b", false},         {"a\"b", false},    {"[x]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dosview::is_dos_name(c.name), c.valid);
    }
}

TEST(fcb_match, matches_as_dos_find_first)
{
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README", true},        {"*.*", "FOO.ZIP", true},   {"*", "README", true},
        {"*", "FOO.ZIP", false},        {"*.", "README", true},     {"*.", "FOO.ZIP", false},
        {"*.ZIP", "foo.zip", true},     {"*.zip", "FOO.ZIP", true}, {"*.ZIP", "FOO.ZI", false},
        {"F?O.*", "FOO.ZIP", true},     {"FO?.*", "FO.ZIP", true},   {"F?O.*", "FO.ZIP", false},  {"FOO?.ZIP", "FOO.ZIP", true},
        {"F*X.ZIP", "FOO.ZIP", true},   // what follows '*' in its field is ignored
        {"*.Z*", "A.ZIP", true},        {"*.Z?", "A.Z", true},      {"*.Z?", "A.ZIP", false},
        {"ABCDEFGHIJ.ZIP", "ABCDEFGH.ZIP", true}, // cut to 8 + 3
        {"FOO.ZIPPED", "FOO.ZIP", true}, {"????????.???", "A", true}, {"", "A", false},
        {"FOO", "FOO.ZIP", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        char pattern[dosview::fcb_name_size];
        char name[dosview::fcb_name_size];
        dosview::fcb_pattern(c.pattern, pattern);
        dosview::fcb_name(c.name, name);
        EXPECT_EQ(dosview::fcb_match(pattern, name), c.matches);
    }
}

TEST(long_name_matches, counts_the_names_a_longer_name_rule_would_find)
{
    const struct {
        const char* pattern;
        const char* name;
        bool counted;
    } cases[] = {
        {"*.ZIP", "longfilename.zip", true},   {"*.ZIP", "my archive.zip", true},
        {"*.ZIP", "a.b.zip", true},            {"*.ZIP", ".zip", true},
        {"*.ZIP", "foo.zipx", false},          {"*.ZIP", "longfilename.arj", false},
        {"*.ZIP", "a.zip.bak", false},         {"*.*", "README.markdown", true},
        {"*.*", "longfilename", true},         {"*", "longfilename", true},
        {"*", "longfilename.zip", false},      {"FOO*.ZIP", "foobarbazqux.zip", true},
        {"FOO*.ZIP", "barfoo_long.zip", false}, {"FOO?????.ZIP", "foobarbaz.zip", true},
        {"FOO.ZIP", "foo.zip.zip", false},     {"*.ZIP", "FOO.ZIP", false}, // a DOS name: found
        {"*.*", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        char pattern[dosview::fcb_name_size];
        dosview::fcb_pattern(c.pattern, pattern);
        EXPECT_EQ(dosview::long_name_matches(pattern, c.name), c.counted);
    }
}

} // namespace
