// The shared table's rows and their check (see shared_table.h). Expected
// values: for the fixtures, the writer's own extraction kept beside each
// archive; for the tests' own archives, the member that went in, or the
// outcome the extractor program documents (status 1 and no line for no
// top-level file_id.diz, status 3 and one line for a failure).
#include "shared_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "archive_bytes.h"
#include "arj_writer.h"
#include "lzh_writer.h"
#include "zip_writer.h"

// Marks the absence of a description, which is not the same as an empty one: the row for an empty
// member expects status 0 and "". The two are compared as plain strings, so a runner must hand
// back this very value when nothing was extracted.
const std::string table_none = "<none>";

namespace {

// 34 bytes that suffer under any text handling: CR LF ends, a double space, a byte above 0x7F and
// a control byte. The space after \x01 also ends that escape; without it the b of "bytes" would be
// read as another hex digit.
const std::string diz = "Tool 1.0\r\nDoes  things\r\n\xFF\x01 bytes\r\n";
// The signature of a zip directory entry. The offsets given to patched along with it count from
// this signature, not from the start of the archive.
const std::string central = "PK\x01\x02";
const std::string not_this_kind = "damaged archive, or not an archive of this kind";
// Also the opening words of not_this_kind, yet the two stay apart in the check: a longer message
// is accepted only when ": " follows, and there a comma does.
const std::string damaged = "damaged archive";
const std::string no_7zip = "cannot run 7-Zip: install it (7z.exe on PATH) to read this archive";

// One case: the archive's bytes and what the program must answer. Rows are built by position, so a
// new field belongs at the end with a default, or the existing initialisers shift.
struct table_row {
    std::string what;
    std::string archive;
    int status;
    std::string description; // table_none: no FILE_ID.DIZ
    std::string message;     // the line, or its start before ": " and a detail
    // On Windows the check replaces the status, description and message of such a row with those
    // for a missing 7-Zip.
    bool tool = false;       // handed to an installed tool (unzip, 7-Zip)
};

// Reads in binary mode so that CR LF and control bytes arrive unchanged. A file that can't be
// opened records a failure but doesn't stop the test; the result is then an empty string.
std::string file_bytes(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The fixtures of program, from tests/fixtures/manifest.txt: a member the
// program extracts is compared with its writer's extraction (NAME.diz).
void add_fixtures(const std::string &program, std::vector<table_row> &rows)
{
    const std::string folder = VELLUMIX_FIXTURES "/";
    std::ifstream manifest(folder + "manifest.txt");
    if (!manifest) ADD_FAILURE() << "cannot read " << folder << "manifest.txt";
    std::string line;
    // Each line holds six fields parted by tabs: program, file name, how it is read, status,
    // message and description. The last takes the rest of the line, so it may itself contain tabs.
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string row_program, name, how, status, message, what;
        std::getline(fields, row_program, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, how, '\t');
        std::getline(fields, status, '\t');
        std::getline(fields, message, '\t');
        std::getline(fields, what);
        // Must stay ahead of std::stoi, which throws on text that is no number: lines for other
        // programs are dropped before their status is looked at.
        if (row_program != program) continue;
        int expected = std::stoi(status);
        // The .diz file is read only for status 0, so a fixture that is meant to fail needs none
        // beside it. A "-" in the manifest stands for no message.
        rows.push_back({what + " (" + name + ")", file_bytes(folder + name), expected,
                        expected == 0 ? file_bytes(folder + name + ".diz") : table_none,
                        message == "-" ? "" : message, how == "tool"});
    }
}

std::string le32(std::uint32_t value)
{
    std::string out;
    put_le(out, value, 4);
    return out;
}

// Low byte first: 2A 01 gives 0x012A, or 298. The casts matter where char is signed, since 0xFF
// would otherwise widen to a negative number and spoil the upper bits. Both at and at + 1 must lie
// inside bytes.
std::size_t read_le16_of(const std::string &bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// A one-member zip whose directory entry says made by unix with mode.
std::string unix_zip(const std::string &name, std::uint32_t mode)
{
    // Byte 5 of the directory entry names the system that made it, 3 being unix; only then do the
    // upper attribute bits count as a mode.
    std::string archive = patched(zip_archive({{name, diz}}), central, 5, "\x03");
    // The mode fills the upper half of the four attribute bytes at 38. For 0100644, which is
    // 0x81A4, they become 00 00 A4 81, so the MS-DOS byte at 38 is zero until a row patches it.
    return patched(archive, central, 38, le32(mode << 16));
}

// A zip of exactly 65,535 entries and no zip64 record: its end record
// holds 0xFFFF as the real count.
std::string zip_of_65535_entries()
{
    std::vector<std::pair<std::string, std::string>> members;
    // Runs from F1 to F65534, which leaves room for exactly one more. The wanted member comes
    // last, so a reader that stops short of the full count misses it.
    for (int i = 1; i < 65535; ++i) members.push_back({"F" + std::to_string(i), ""});
    members.push_back({"FILE_ID.DIZ", diz});
    return zip_archive(members);
}

void add_zip_rows(std::vector<table_row> &rows)
{
    rows.push_back({"two of the name, the last is left",
                    zip_archive({{"FILE_ID.DIZ", "first\r\n"}, {"file_id.diz", diz}}), 0, diz, ""});
    rows.push_back(
        {"only in a subfolder", zip_archive({{"sub/file_id.diz", diz}}), 1, table_none, ""});
    // 0x10 is the MS-DOS folder bit, in the lowest attribute byte.
    rows.push_back({"a folder of the name (DOS attribute)",
                    patched(zip_archive({{"FILE_ID.DIZ", ""}}), central, 38, "\x10"), 1, table_none,
                    ""});
    rows.push_back(
        {"unix mode 0600, no file-type bits", unix_zip("FILE_ID.DIZ", 0600), 0, diz, ""});
    rows.push_back({"unix mode of a plain file", unix_zip("FILE_ID.DIZ", 0100644), 0, diz, ""});
    // The patch changes the one byte at 38 and leaves the mode in the upper half alone. Here the
    // mode's type bits say plain file, and they outweigh the MS-DOS bit.
    rows.push_back({"unix mode of a plain file with the MS-DOS folder bit",
                    patched(unix_zip("FILE_ID.DIZ", 0100644), central, 38, "\x10"), 0, diz, ""});
    // 0600 has no type bits to decide by, so the MS-DOS bit does, and the entry is a folder.
    rows.push_back({"unix mode 0600 with the MS-DOS folder bit",
                    patched(unix_zip("FILE_ID.DIZ", 0600), central, 38, "\x10"), 1, table_none,
                    ""});
    rows.push_back({"unix mode of a folder", unix_zip("FILE_ID.DIZ", 040755), 1, table_none, ""});
    rows.push_back({"unix mode of a link", unix_zip("FILE_ID.DIZ", 0120777), 1, table_none, ""});
    rows.push_back({"65,535 entries, no zip64 record", zip_of_65535_entries(), 0, diz, ""});
    // Offset 8 of the end record starts two counts of two bytes each, entries on this disk and
    // entries in all, so four 0xFF bytes set both to 65,535 while the directory holds one.
    rows.push_back(
        {"a count of 0xFFFF with too few entries",
         patched(zip_archive({{"FILE_ID.DIZ", diz}}), "PK\x05\x06", 8, "\xFF\xFF\xFF\xFF"), 3,
         table_none, damaged});
    // The stub is added after the archive was built, so each offset recorded inside is 7 bytes
    // short of the real place.
    rows.push_back(
        {"a stub before the archive", "MZ stub" + zip_archive({{"FILE_ID.DIZ", diz}}), 0, diz, ""});
    rows.push_back(
        {"junk behind the archive", zip_archive({{"FILE_ID.DIZ", diz}}) + "JUNK", 0, diz, ""});
    rows.push_back({"a CRC mismatch", flipped(zip_archive({{"FILE_ID.DIZ", diz}}), diz), 3,
                    table_none, "CRC mismatch"});
    // The cut falls within the first member, before the directory and the end record. With no end
    // record there is nothing to tell a zip by, hence not_this_kind instead of damaged.
    rows.push_back({"truncated", zip_archive({{"FILE_ID.DIZ", diz}}).substr(0, 60), 3, table_none,
                    not_this_kind});
    rows.push_back({"an lzh under the name", lzh_archive({{"FILE_ID.DIZ", diz}}), 3, table_none,
                    not_this_kind});
}

void add_arj_rows(std::vector<table_row> &rows)
{
    arj_member folder{"FILE_ID.DIZ", ""};
    // 3 is the ARJ file type for a folder.
    folder.file_type = 3;
    arj_member encrypted{"FILE_ID.DIZ", diz};
    encrypted.flags = 0x01;
    arj_member short_header{"FILE_ID.DIZ", diz};
    short_header.original = 4;
    rows.push_back({"two of the name, the last is left",
                    arj_archive({{"FILE_ID.DIZ", "first\r\n"}, {"file_id.diz", diz}}), 0, diz, ""});
    rows.push_back({"only in a subfolder",
                    arj_archive({{"sub/file_id.diz", diz}, {"sub\\FILE_ID.DIZ", diz}}), 1,
                    table_none, ""});
    rows.push_back({"a folder of the name", arj_archive({folder}), 1, table_none, ""});
    rows.push_back({"a CRC mismatch", flipped(arj_archive({{"FILE_ID.DIZ", diz}}), diz), 3,
                    table_none, "CRC mismatch"});
    // The changed name lies in the member's own header. The main header still holds, so the file
    // counts as an ARJ archive and the message is damaged.
    rows.push_back({"a header CRC mismatch",
                    flipped(arj_archive({{"FILE_ID.DIZ", diz}}), "FILE_ID.DIZ"), 3, table_none,
                    damaged});
    rows.push_back({"truncated",
                    arj_archive({{"README.TXT", "x"}, {"FILE_ID.DIZ", diz}}).substr(0, 120), 3,
                    table_none, damaged});
    rows.push_back({"a header that says fewer bytes than are stored", arj_archive({short_header}),
                    3, table_none, damaged});
    rows.push_back(
        {"an encrypted member", arj_archive({encrypted}), 3, table_none, "encrypted member"});
    rows.push_back({"a zip under the name", zip_archive({{"FILE_ID.DIZ", diz}}), 3, table_none,
                    not_this_kind});
    // A stub before the archive: the main header is looked for within the
    // first 64 KiB, and a mark pair without a header that holds together
    // (here one with a wrong CRC) is stepped over.
    std::string archive = arj_archive({{"FILE_ID.DIZ", diz}});
    // Two mark bytes and two size bytes, then as many header bytes as the size says, then a
    // four-byte CRC: a size of 40 gives 48.
    std::size_t main_length = 4 + read_le16_of(archive, 2) + 4;
    std::string false_main = archive.substr(0, main_length);
    // Byte 10 lies behind the mark and the size, so the false header keeps its right length and
    // fails on its CRC alone.
    false_main[10] = static_cast<char>(false_main[10] ^ 0x20); // its CRC no longer holds
    // The false header starts at 30002 and the real one directly after it, still inside the 64
    // KiB, so the search has to go on after a failed candidate.
    rows.push_back({"a stub with a false main header before the archive",
                    "MZ" + std::string(30000, '\x90') + false_main + archive, 0, diz, ""});
    // The filler puts the mark at offset 65536, the first one outside the searched range.
    rows.push_back({"the main header past the first 64 KiB", std::string(65536, '\x90') + archive,
                    3, table_none, not_this_kind});
}

// Two archives as one: the first without its closing zero byte.
std::string joined(const std::string &first, const std::string &second)
{
    // Drops the last byte whatever it is, so first must be a complete archive. The closing zero
    // has to go because it ends the walk, and second would never be reached.
    return first.substr(0, first.size() - 1) + second;
}

void add_lzh_rows(std::vector<table_row> &rows)
{
    // Built without a header CRC, and level 2 has no header checksum either, so rows can patch its
    // fields without making the header invalid. A level 0 or 1 header would fail its checksum.
    std::string level_2 = lzh_archive({{"FILE_ID.DIZ", diz}}, 2);
    std::string two = lzh_archive({{"README", "x"}, {"FILE_ID.DIZ", diz}}, 2);
    // Level 1 has a header checksum, so one changed byte in the second header is enough to break
    // it. "ID" occurs in FILE_ID.DIZ but not in README, which aims the change at the second
    // member.
    std::string two_level_1 = lzh_archive({{"README", "x"}, {"FILE_ID.DIZ", diz}}, 1);
    for (int level = 0; level <= 3; ++level) {
        std::string at = " at header level " + std::to_string(level);
        rows.push_back({"stored" + at, lzh_archive({{"FILE_ID.DIZ", diz}}, level), 0, diz, ""});
        // README comes first, so the reader must also step over a compressed member to reach the
        // wanted one.
        rows.push_back(
            {"-lh5-" + at,
             lzh_archive({{"README", "x"}, {"FILE_ID.DIZ", diz}}, level, lzh_method::lh5), 0, diz,
             ""});
    }
    rows.push_back({"level 2 with its header CRC",
                    lzh_archive({{"FILE_ID.DIZ", diz}}, 2, lzh_method::stored, true), 0, diz, ""});
    rows.push_back(
        {"level 3 with its header CRC",
         lzh_archive({{"README", "x"}, {"FILE_ID.DIZ", diz}}, 3, lzh_method::stored, true), 0, diz,
         ""});
    rows.push_back({"stored as -lz4-", patched(level_2, "-lh0-", 0, "-lz4-"), 0, diz, ""});
    // Success with an empty description, not table_none.
    rows.push_back({"an empty one", lzh_archive({{"file_id.diz", ""}}, 1), 0, "", ""});
    rows.push_back(
        {"two of the name, the last is left",
         lzh_archive({{"FILE_ID.DIZ", "first\r\n"}, {"README", "x"}, {"file_id.diz", diz}}), 0, diz,
         ""});
    // Joining also mixes header levels and methods within one archive, so neither may be carried
    // over from one member to the next.
    rows.push_back({"a compressed one before the stored last one",
                    joined(lzh_archive({{"FILE_ID.DIZ", "first\r\n"}}, 2, lzh_method::lh5),
                           lzh_archive({{"File_Id.Diz", diz}}, 1)),
                    0, diz, ""});
    rows.push_back(
        {"-lh5- last after a stored one",
         joined(lzh_archive({{"FILE_ID.DIZ", "first\r\n"}}, 0),
                lzh_archive({{"README", "x"}, {"file_id.diz", diz}}, 2, lzh_method::lh5)),
         0, diz, ""});
    rows.push_back({"after a member in a folder and a folder entry",
                    joined(lzh_archive({{"sub\\FILE_ID.DIZ", "in sub\r\n"}}, 2),
                           joined(lzh_archive({{"sub", ""}}, 2, lzh_method::folder),
                                  lzh_archive({{"FILE_ID.DIZ", diz}}, 0))),
                    0, diz, ""});
    rows.push_back({"a self-extractor's code before the archive",
                    "MZ" + std::string(1000, '\x90') + two, 0, diz, ""});
    rows.push_back({"a self-extractor's code before the archive, the first member taken",
                    "MZ" + std::string(1000, '\x90') +
                        lzh_archive({{"FILE_ID.DIZ", diz}, {"README", "x"}}, 2, lzh_method::lh5),
                    0, diz, ""});
    rows.push_back({"a damaged header after the last one is kept",
                    joined(two, "\x30\x00-lh0-garbage that is no header at all"), 0, diz, ""});

    rows.push_back({"none of the name", lzh_archive({{"README", diz}}, 2), 1, table_none, ""});
    rows.push_back({"only in a subfolder (level 0)",
                    lzh_archive({{"sub\\file_id.diz", diz}, {"..\\FILE_ID.DIZ", diz}}), 1,
                    table_none, ""});
    rows.push_back({"only in a subfolder (level 1)", lzh_archive({{"a/b/FILE_ID.DIZ", diz}}, 1), 1,
                    table_none, ""});
    rows.push_back({"only in a subfolder (level 2)", lzh_archive({{"sub\\file_id.diz", diz}}, 2), 1,
                    table_none, ""});
    rows.push_back({"only in a subfolder (level 3)", lzh_archive({{"sub\\file_id.diz", diz}}, 3), 1,
                    table_none, ""});
    rows.push_back({"a folder of the name",
                    lzh_archive({{"FILE_ID.DIZ", ""}}, 2, lzh_method::folder), 1, table_none, ""});
    // A header that does not hold together ends the walk as the archive's
    // end does: what came before it stands.
    rows.push_back({"a damaged second header: only the first member counts",
                    flipped(two_level_1, "ID"), 1, table_none, ""});
    // The first method name stands at offset 2, so a search from 10 finds the second member's.
    // Twelve bytes from there keep the name and seven more, which ends inside that header; README
    // before it stands, hence status 1.
    rows.push_back({"truncated in the second header", two.substr(0, two.find("-lh0-", 10) + 12), 1,
                    table_none, ""});

    rows.push_back(
        {"a level 2 header CRC mismatch",
         flipped(lzh_archive({{"FILE_ID.DIZ", diz}}, 2, lzh_method::stored, true), "FILE_ID.DIZ"),
         3, table_none, not_this_kind});
    rows.push_back(
        {"a level 3 header CRC mismatch",
         flipped(lzh_archive({{"FILE_ID.DIZ", diz}}, 3, lzh_method::stored, true), "FILE_ID.DIZ"),
         3, table_none, not_this_kind});
    rows.push_back({"a level 0 checksum mismatch",
                    flipped(lzh_archive({{"FILE_ID.DIZ", diz}}), "ID"), 3, table_none,
                    not_this_kind});
    rows.push_back(
        {"truncated in the first header", two.substr(0, 30), 3, table_none, not_this_kind});
    // The method name starts at byte 2 of the header, so 22 from it is byte 24, the size of the
    // first extended header. 0xF0 makes that at least 240, more than the header has.
    rows.push_back({"an extended header beyond its header", patched(level_2, "-lh0-", 22, "\xF0"),
                    3, table_none, not_this_kind});
    // 18 from the method name is byte 20, the header level.
    rows.push_back(
        {"a level 4 header", patched(two, "-lh0-", 18, "\x04"), 3, table_none, not_this_kind});
    rows.push_back({"truncated in the member", level_2.substr(0, 45), 3, table_none, damaged});
    rows.push_back(
        {"a CRC mismatch in the member", flipped(two, diz), 3, table_none, "CRC mismatch"});
    // 9 from the method name is the original size. It now says 4 where the packed data holds 34
    // bytes, while the stored CRC is still that of all 34.
    rows.push_back(
        {"a header that says fewer bytes than are packed",
         patched(lzh_archive({{"FILE_ID.DIZ", diz}}, 2, lzh_method::lh5), "-lh5-", 9, le32(4)), 3,
         table_none, "CRC mismatch"});
    // Only the claimed size is huge, the data is still 34 bytes: the limit has to act on what the
    // header says.
    rows.push_back({"a member that says 1 GB", patched(level_2, "-lh0-", 9, le32(1000000000)), 3,
                    table_none, "file_id.diz larger than 64 KiB"});
    rows.push_back({"a zip under the name", zip_archive({{"FILE_ID.DIZ", diz}}), 3, table_none,
                    not_this_kind});
    rows.push_back({"a method no reader knows", patched(level_2, "-lh0-", 0, "-lh9-"), 3,
                    table_none, "the tool failed", true});
    // A method name that liblhasa takes inside a walk but not at a stream's
    // start (no known method's pattern): still handed on, not "damaged".
    rows.push_back(
        {"a method of no known pattern after another member",
         joined(lzh_archive({{"README", "x"}}, 2), patched(level_2, "-lh0-", 0, "-zz9-")), 3,
         table_none, "the tool failed", true});
    // Not marked as a tool row, so the same failure is expected on Windows too.
    rows.push_back({"a method no reader knows, two of the name",
                    joined(lzh_archive({{"FILE_ID.DIZ", "first\r\n"}}, 0),
                           patched(level_2, "-lh0-", 0, "-lh9-")),
                    3, table_none, "unsupported method: several file_id.diz members"});
}

} // namespace

// Turns "lha.exe: damaged archive\r\n" into "damaged archive" for the name lha.exe. Text without
// the prefix, without a final newline or with more than one line comes back whole, so that the
// comparison fails and shows all of it.
std::string message_of(const std::string &errors, const std::string &name)
{
    std::string prefix = name + ": ";
    if (errors.compare(0, prefix.size(), prefix) != 0) return errors;
    std::string line = errors.substr(prefix.size());
    std::size_t end = line.find('\n');
    if (end == std::string::npos || end + 1 != line.size()) return errors;
    line.erase(end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void check_shared_rows(const std::string &program, bool windows, const table_runner &run)
{
    std::vector<table_row> rows;
    add_fixtures(program, rows);
    if (program == "pkunzip.exe") add_zip_rows(rows);
    if (program == "arj.exe") add_arj_rows(rows);
    if (program == "lha.exe") add_lzh_rows(rows);
    // A misspelt program name selects no rows and would otherwise pass without testing anything.
    // The macro returns from this function only; the caller carries on.
    ASSERT_FALSE(rows.empty());
    // A copy, because the expectations of tool rows are changed below.
    for (table_row row : rows) {
        SCOPED_TRACE(program + ": " + row.what);
        if (row.tool && windows) {
            // No 7-Zip in the wine suite: the one thing that differs.
            row.status = 127;
            row.description = table_none;
            row.message = no_7zip;
        }
        table_outcome got = run(program, row.archive);
        // These checks don't stop at a failure, so one run reports every row that is wrong, each
        // under the trace with its name.
        EXPECT_EQ(got.status, row.status);
        EXPECT_EQ(got.description, row.description);
        // An expected "damaged archive" accepts itself or "damaged archive: " and a detail, but
        // not other words after it. An expected empty message accepts only an empty one; without
        // that test, any text starting with ": " would pass.
        bool message_matches =
            got.message == row.message ||
            (!row.message.empty() &&
             got.message.compare(0, row.message.size() + 2, row.message + ": ") == 0);
        EXPECT_TRUE(message_matches) << "message: " << got.message << "\nexpected: " << row.message;
    }
}
