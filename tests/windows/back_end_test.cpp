// The Windows back end against real folders (under wine in the suite): what
// the directory search sees, which files are opened and how, attributes as
// read back, the program lookup along PATH at ';', and the quoting of an
// extractor's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it builds on

#include "../unit/test_files.h"
#include "platform/platform.h"
#include "command_line.h"
#include "platform/windows/console.h"
#include "platform/windows/target.h"
#include "platform_limits.h"

namespace {

// Runs the platform layer on real files and checks most results a second way, with direct Win32
// calls or plain streams, so that a mistake shared by a setter and its getter still shows. The
// fixture gives each of its tests a fresh working directory and puts PATH back afterwards, since
// the program lookup test rewrites that process-wide variable. The tests for path limits,
// command-line quoting and console colours need no files and stand outside the fixture. Quoting is
// checked both as exact text and by splitting the line again with Windows' own parser.
class windows_back_end : public in_temporary_directory {
protected:
    // The order matters: the base class removes the folder and ignores errors, so a folder still
    // held at that point would be left behind without any test failing.
    void TearDown() override
    {
        windows::release_target(); // a run holds the folder it searched until it ends
        SetEnvironmentVariableA("PATH", saved_path_.c_str());
        in_temporary_directory::TearDown();
    }
    // PATH is saved before the base class runs because its SetUp can fail and return early.
    // GoogleTest still calls TearDown then, which would otherwise replace PATH with an empty
    // string.
    void SetUp() override
    {
        char path[32768];
        DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
        // On success the call returns the length without the terminator, and for a buffer too
        // small the size it needs, which is not below sizeof path. So only a length under the
        // buffer's size means there is text to copy; an unset PATH gives 0 and an empty string.
        saved_path_.assign(path, length < sizeof path ? length : 0);
        in_temporary_directory::SetUp();
    }
    // Runs one search to its end and returns the names sorted, because the order a directory is
    // listed in depends on the file system. The sort is by byte, so capitals come before small
    // letters and expected lists must be written that way: RO.ZIP before bar.zip.
    static std::vector<std::string> found(const char* specification, std::uint16_t attributes = 0)
    {
        std::vector<std::string> names;
        platform::find_record record;
        for (bool more = platform::find_first(specification, attributes, record); more;
             more = platform::find_next(record))
            names.push_back(platform::found_name(record));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Replaces the whole set of attributes. A failed ASSERT here leaves only this helper: the test
    // is marked as failed but its body goes on.
    static void set_attributes(const char* name, DWORD attributes)
    {
        ASSERT_TRUE(SetFileAttributesA(name, attributes)) << name;
    }
    // The result has no trailing backslash unless it is the root of a drive, so callers add their
    // own before a folder name.
    static std::string current_directory()
    {
        char here[MAX_PATH];
        GetCurrentDirectoryA(sizeof here, here);
        return here;
    }

private:
    std::string saved_path_;
};

using names = std::vector<std::string>;

TEST_F(windows_back_end, search_sees_plain_dos_files_only)
{
    for (const char* name :
         {"FOO.ZIP", "bar.zip", "Mixed.Zip", "long_name.zip", "a.b.zip", "foo.zipx", "HIDDEN.ZIP",
          "SYSTEM.ZIP", "ARCH.ZIP", "RO.ZIP", "README"})
        write_file(name, "x");
    ASSERT_TRUE(CreateDirectoryA("DIR.ZIP", nullptr));
    // Hidden and system files must be asked for to be found, as must folders; the archive and
    // read-only bits do not keep a file out of a plain search. One file per bit shows which one
    // went wrong.
    set_attributes("HIDDEN.ZIP", FILE_ATTRIBUTE_HIDDEN);
    set_attributes("SYSTEM.ZIP", FILE_ATTRIBUTE_SYSTEM);
    set_attributes("ARCH.ZIP", FILE_ATTRIBUTE_ARCHIVE);
    set_attributes("RO.ZIP", FILE_ATTRIBUTE_READONLY);

    // Long names, names with two dots and foo.zipx (which FindFirstFile
    // itself matches through its short name) are never seen.
    EXPECT_EQ(found("*.ZIP"), (names{"ARCH.ZIP", "FOO.ZIP", "Mixed.Zip", "RO.ZIP", "bar.zip"}));
    EXPECT_EQ(found("*"), (names{"README"}));           // '*' alone: names without an extension
    EXPECT_EQ(found("F*X.ZIP"), (names{"FOO.ZIP"}));    // what follows '*' in its field is ignored
    EXPECT_EQ(found("FOO.ZIPPED"), (names{"FOO.ZIP"})); // cut to 8 + 3, as DOS does
    // The attributes asked for widen the search and do not narrow it: the five names of the first
    // search are still there, joined by DIR.ZIP, HIDDEN.ZIP and SYSTEM.ZIP.
    EXPECT_EQ(found("*.ZIP", 0x16), (names{"ARCH.ZIP", "DIR.ZIP", "FOO.ZIP", "HIDDEN.ZIP",
                                           "Mixed.Zip", "RO.ZIP", "SYSTEM.ZIP", "bar.zip"}));
    EXPECT_EQ(found("*.ARJ"), names{});
}

TEST_F(windows_back_end, search_takes_directories_and_drives)
{
    ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
    // The two files have different names so that the result tells which folder was searched: a
    // search that dropped the SUB part would return OUT.ZIP.
    write_file("SUB\\IN.ZIP", "x");
    write_file("OUT.ZIP", "x");
    std::string drive = current_directory().substr(0, 2); // the working directory's "X:"
    // A folder that does not exist and a malformed drive give an empty list, just like a pattern
    // that matches nothing; neither is reported apart.
    const struct {
        std::string specification;
        names expected;
    } cases[] = {
        {"SUB\\*.ZIP", {"IN.ZIP"}},
        {"SUB/*.ZIP", {"IN.ZIP"}},
        {"sub\\in.zip", {"IN.ZIP"}},    // any case; the name as spelled on disk
        {drive + "*.ZIP", {"OUT.ZIP"}}, // a drive alone: its current directory
        {drive + "SUB\\*.ZIP", {"IN.ZIP"}},
        {"NOWHERE\\*.ZIP", {}},
        {"Q?:\\*.ZIP", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specification);
        EXPECT_EQ(found(c.specification.c_str()), c.expected);
    }
}

TEST_F(windows_back_end, searches_keep_their_own_state)
{
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "X.ARJ"}) write_file(name, "x");
    platform::find_record outer, inner;
    names outer_names;
    for (bool more = platform::find_first("*.ZIP", 0, outer); more;
         more = platform::find_next(outer)) {
        outer_names.push_back(platform::found_name(outer));
        ASSERT_TRUE(platform::find_first("*.ARJ", 0, inner)); // as the program lookup does
        // X.ARJ is the only match, so this call takes the inner search to its end, where a shared
        // search would be closed under the outer one.
        EXPECT_FALSE(platform::find_next(inner));
    }
    std::sort(outer_names.begin(), outer_names.end());
    EXPECT_EQ(outer_names, (names{"A.ZIP", "B.ZIP", "C.ZIP"}));
}

TEST_F(windows_back_end, opens_only_regular_files_and_never_a_read_only_one_for_writing)
{
    write_file("RO.ION", "kept");
    set_attributes("RO.ION", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(platform::open_for_update("RO.ION"), platform::no_handle);
    platform::handle reading = platform::open_for_reading_raw("RO.ION");
    EXPECT_NE(reading, platform::no_handle); // reading it is fine
    platform::close_file(reading);
    // Back to normal before the create_file check below, so that the refusal there comes from the
    // name being taken and not from the read-only bit.
    set_attributes("RO.ION", FILE_ATTRIBUTE_NORMAL);
    // The refused open must not have emptied or changed the file.
    EXPECT_EQ(read_file("RO.ION"), "kept");

    ASSERT_TRUE(CreateDirectoryA("DIR.ION", nullptr));
    EXPECT_EQ(platform::open_for_update("DIR.ION"), platform::no_handle);
    EXPECT_EQ(platform::open_for_reading_raw("DIR.ION"), platform::no_handle);
    EXPECT_EQ(platform::open_for_reading_raw("NUL"), platform::no_handle); // a device
    EXPECT_EQ(platform::open_for_update("NUL"), platform::no_handle);
    EXPECT_EQ(platform::open_for_reading_raw("ABSENT.DIZ"), platform::no_handle);
    EXPECT_EQ(platform::create_file("RO.ION"), platform::no_handle); // it exists

    std::uint8_t attributes = 0;
    // Windows reports a missing file and a missing folder on the way to it with different error
    // codes; both have to come back as missing.
    EXPECT_EQ(platform::get_file_attributes("ABSENT.ION", attributes), platform::probe::missing);
    EXPECT_EQ(platform::get_file_attributes("NOWHERE\\X.ION", attributes),
              platform::probe::missing);
    EXPECT_EQ(platform::get_file_attributes("DIR.ION", attributes), platform::probe::exists);
    // Only the directory bit is compared, since the file system may set others on a folder.
    EXPECT_EQ(attributes & platform::attribute_directory, platform::attribute_directory);
}

TEST_F(windows_back_end, appends_and_takes_a_half_entry_back)
{
    platform::handle list = platform::create_file("DESCRIPT.ION");
    ASSERT_NE(list, platform::no_handle);
    EXPECT_EQ(platform::write_file(list, "OLD\r\n", 5), 5);
    std::uint32_t end = 0;
    // Besides moving the position, this stores the file's length in end: three letters and the
    // line end make 5. With HALF written the file is 9 bytes long, and cutting it at end leaves
    // the 5 bytes of the old entry.
    ASSERT_TRUE(platform::seek_to_end(list, end));
    EXPECT_EQ(end, 5u);
    EXPECT_EQ(platform::write_file(list, "HALF", 4), 4);
    EXPECT_TRUE(platform::truncate_file(list, end));
    EXPECT_TRUE(platform::close_file(list));
    EXPECT_EQ(read_file("DESCRIPT.ION"), "OLD\r\n");

    list = platform::open_for_update("descript.ion"); // any case
    ASSERT_NE(list, platform::no_handle);
    ASSERT_TRUE(platform::seek_to_end(list, end));
    EXPECT_EQ(platform::write_file(list, "NEW\r\n", 5), 5);
    EXPECT_TRUE(platform::close_file(list));
    EXPECT_EQ(read_file("DESCRIPT.ION"), "OLD\r\nNEW\r\n");
    // Keep this check ahead of any further open: Windows may give a closed handle's value out
    // again, and the second close would then hit another file.
    EXPECT_FALSE(platform::close_file(list)); // closed already
}

TEST_F(windows_back_end, attributes_are_set_whole_and_read_back)
{
    write_file("DESCRIPT.ION", "x");
    // Starts from two bits that the next call does not name. If the call added bits and did not
    // replace them, all three would be set and the masked comparison below would fail.
    set_attributes("DESCRIPT.ION", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(platform::set_file_attributes("DESCRIPT.ION", platform::attribute_hidden));
    std::uint8_t attributes = 0;
    ASSERT_EQ(platform::get_file_attributes("DESCRIPT.ION", attributes), platform::probe::exists);
    // Archive is not compared: wine reports it on every file.
    constexpr std::uint8_t kept =
        platform::attribute_read_only | platform::attribute_hidden | platform::attribute_system;
    EXPECT_EQ(attributes & kept, platform::attribute_hidden);
    // Asks Windows directly, so that a wrong mapping used both for setting and for reading cannot
    // cancel itself out.
    EXPECT_EQ(GetFileAttributesA("DESCRIPT.ION") & FILE_ATTRIBUTE_HIDDEN,
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(platform::set_file_attributes("ABSENT.ION", platform::attribute_hidden));
    ASSERT_TRUE(CreateDirectoryA("DIR.ION", nullptr));
    // A folder is refused although it exists, so a false result does not mean that the name is
    // missing.
    EXPECT_FALSE(platform::set_file_attributes("DIR.ION", platform::attribute_hidden));
}

TEST_F(windows_back_end, deletes_a_read_only_file_too)
{
    write_file("FILE_ID.DIZ", "stale");
    set_attributes("FILE_ID.DIZ", FILE_ATTRIBUTE_READONLY);
    // DeleteFileA by itself refuses a read-only file, so passing here takes more than a plain call
    // to it.
    EXPECT_TRUE(platform::delete_file("FILE_ID.DIZ"));
    EXPECT_EQ(GetFileAttributesA("FILE_ID.DIZ"), INVALID_FILE_ATTRIBUTES);
    // A file already gone counts as a failure here, whereas remove_every_spelling in the next test
    // reports success when nothing is left to remove.
    EXPECT_FALSE(platform::delete_file("FILE_ID.DIZ"));
    ASSERT_TRUE(CreateDirectoryA("DIR.DIZ", nullptr));
    EXPECT_FALSE(platform::delete_file("DIR.DIZ"));
}

TEST_F(windows_back_end, removes_every_spelling_of_a_name_but_never_a_folder)
{
    // Written in small letters and removed by the name in capitals; read-only and hidden must not
    // protect it either.
    write_file("file_id.diz", "stale");
    set_attributes("file_id.diz", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    EXPECT_EQ(GetFileAttributesA("FILE_ID.DIZ"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ")); // none there: none left
    ASSERT_TRUE(CreateDirectoryA("FILE_ID.DIZ", nullptr));
    EXPECT_FALSE(platform::remove_every_spelling("FILE_ID.DIZ")); // a folder stays
    EXPECT_NE(GetFileAttributesA("FILE_ID.DIZ"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(windows_back_end, reads_its_own_files)
{
    write_file("FILE_ID.DIZ", "mine");
    platform::handle file = platform::open_own_file("FILE_ID.DIZ");
    ASSERT_NE(file, platform::no_handle);
    // Zeroed and larger than the file, so the four bytes read are followed by a terminator for the
    // string comparison.
    char text[8] = {};
    EXPECT_EQ(platform::read_file(file, text, sizeof text), 4);
    EXPECT_STREQ(text, "mine");
    EXPECT_TRUE(platform::close_file(file));
    EXPECT_EQ(platform::open_own_file("ABSENT.DIZ"), platform::no_handle);
}

TEST_F(windows_back_end, every_write_of_a_list_lands_at_its_end)
{
    write_file("DESCRIPT.ION", "A\r\n");
    platform::handle first = platform::open_for_update("DESCRIPT.ION");
    platform::handle second = platform::open_for_update("DESCRIPT.ION");
    ASSERT_NE(first, platform::no_handle);
    ASSERT_NE(second, platform::no_handle);
    // Were writes to follow the position, C would land on top of A. Instead the three bytes
    // already there are followed by B at offset 3 and C at offset 6, although the first handle was
    // opened before B was written.
    ASSERT_TRUE(platform::seek_to(first, 0)); // a position left at the start does not matter
    EXPECT_EQ(platform::write_file(second, "B\r\n", 3), 3);
    EXPECT_EQ(platform::write_file(first, "C\r\n", 3), 3);
    char head[2] = {};
    // Offset 1 is just past the A, so the two bytes read are the first line's end.
    ASSERT_TRUE(platform::seek_to(first, 1));
    EXPECT_EQ(platform::read_file(first, head, 2), 2); // reading follows the position
    EXPECT_EQ(std::string(head, 2), "\r\n");
    EXPECT_TRUE(platform::close_file(first));
    EXPECT_TRUE(platform::close_file(second));
    EXPECT_EQ(read_file("DESCRIPT.ION"), "A\r\nB\r\nC\r\n");
}

TEST_F(windows_back_end, one_run_at_a_time_holds_a_list)
{
    write_file("DESCRIPT.ION", "A\r\n");
    platform::handle first = platform::open_for_update("DESCRIPT.ION");
    platform::handle second = platform::open_for_update("DESCRIPT.ION");
    ASSERT_NE(first, platform::no_handle);
    ASSERT_NE(second, platform::no_handle);
    EXPECT_EQ(platform::lock_file(first, false), platform::lock_result::taken);
    // Both handles belong to this one process, so the lock must go with the handle and not with
    // the process, or the second attempt would succeed.
    EXPECT_EQ(platform::lock_file(second, false), platform::lock_result::busy);
    // Locks on a range of bytes are binding for other handles on Windows, so a lock laid over the
    // text itself would make this read come back short.
    EXPECT_EQ(read_file("DESCRIPT.ION"), "A\r\n"); // readers are never refused
    // Closing the handle is what gives the lock up; there is no separate unlock step here.
    EXPECT_TRUE(platform::close_file(first));
    EXPECT_EQ(platform::lock_file(second, false), platform::lock_result::taken);
    EXPECT_TRUE(platform::close_file(second));
    EXPECT_EQ(platform::lock_working_directory(false), platform::lock_result::taken);
}

TEST_F(windows_back_end, hides_the_open_list_only_while_its_name_is_that_file)
{
    platform::handle list = platform::create_file("DESCRIPT.ION");
    ASSERT_NE(list, platform::no_handle);
    EXPECT_TRUE(
        platform::set_open_file_attributes(list, "descript.ion", platform::attribute_hidden));
    // The mask leaves out bits such as archive, which the file system may set by itself.
    EXPECT_EQ(GetFileAttributesA("DESCRIPT.ION") &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    // The open list cannot be renamed or deleted under the run, and a name
    // that is another file is not hidden through the list's handle.
    EXPECT_FALSE(MoveFileA("DESCRIPT.ION", "OLD.ION"));
    write_file("OTHER.ION", "other");
    EXPECT_FALSE(platform::set_open_file_attributes(list, "OTHER.ION", platform::attribute_hidden));
    EXPECT_EQ(GetFileAttributesA("OTHER.ION") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_TRUE(platform::close_file(list));
}

// Puts a copy of this test program, a Windows program that can run, at name.
void install_program(const char* name)
{
    char self[MAX_PATH];
    // The call returns 0 on failure and the full buffer size when the path was cut, so only a
    // length strictly between the two is a whole path.
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    ASSERT_TRUE(length > 0 && length < sizeof self);
    ASSERT_TRUE(CopyFileA(self, name, FALSE)) << name;
}

TEST_F(windows_back_end, looks_programs_up_beside_itself_in_the_working_directory_then_along_path)
{
    for (const char* folder : {"ONE", "TWO", "THREE", "DIRS", "DOS"})
        CreateDirectoryA(folder, nullptr);
    install_program("TWO\\pkunzip.exe");
    install_program("THREE\\PKUNZIP.EXE");
    install_program("THREE\\arj.exe");
    install_program("THREE\\LHA.COM");          // never run: the name is lha.exe exactly
    CreateDirectoryA("DIRS\\lha.exe", nullptr); // a folder is no program
    // A DOS program, which a 64-bit Windows cannot run, and a file that is
    // no program at all.
    write_file("DOS\\pkunzip.exe", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(56, '\0'));
    write_file("DOS\\arj.exe", "not a program");
    std::string here = current_directory();
    std::string drive = here.substr(0, 2);
    // Results are full paths even for relative elements. With the working directory C:\T\V, drive
    // is C: and the element C:THREE means THREE under that drive's current directory;
    // here.substr(3) is T\V, which makes the expected path C:\T\V\THREE\arj.exe.
    const struct {
        const char* why;
        std::string path;
        const char* program;
        std::string expected; // "" for none
    } cases[] = {
        {"first listed wins", "ONE;TWO;THREE", "pkunzip.exe", here + "\\TWO\\pkunzip.exe"},
        {"relative and absolute", "ONE;" + here + "\\THREE", "arj.exe", here + "\\THREE\\arj.exe"},
        {"a drive and a relative directory", drive + "THREE", "arj.exe",
         drive + "\\" + here.substr(3) + "\\THREE\\arj.exe"},
        {"separator already there", "THREE\\", "arj.exe", here + "\\THREE\\arj.exe"},
        {"exact name only", "THREE;DIRS", "lha.exe", ""},
        {"no PATH element has it", "ONE;;", "arj.exe", ""},
        {"a DOS program of that name is skipped", "DOS;TWO", "pkunzip.exe",
         here + "\\TWO\\pkunzip.exe"},
        {"so is a file that is no program", "DOS;THREE", "arj.exe", here + "\\THREE\\arj.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(SetEnvironmentVariableA("PATH", c.path.c_str()));
        const char* full = platform::find_program(c.program);
        if (c.expected.empty()) {
            // The message is streamed only when the check fails, and full is not null in that
            // case.
            EXPECT_EQ(full, nullptr) << full;
        } else {
            ASSERT_NE(full, nullptr);
            EXPECT_STRCASEEQ(full, c.expected.c_str());
        }
    }
    // Installed only after the table has run: a copy in the working directory would win over PATH
    // in each arj.exe case above.
    install_program("arj.exe"); // the working directory comes first
    SetEnvironmentVariableA("PATH", "THREE");
    ASSERT_NE(platform::find_program("arj.exe"), nullptr);
    EXPECT_STRCASEEQ(platform::find_program("arj.exe"), (here + "\\arj.exe").c_str());
    // A null value removes the variable altogether, which is not the same as setting it to an
    // empty string.
    SetEnvironmentVariableA("PATH", nullptr); // no PATH: the working directory alone
    EXPECT_EQ(platform::find_program("pkunzip.exe"), nullptr);

    // The folder of the program itself comes before the working directory,
    // as Windows looks there first.
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    ASSERT_TRUE(length > 0 && length < sizeof self);
    std::string beside = std::string(self, length);
    // Keeps the folder with its last separator and swaps the file name: C:\B\test.exe gives
    // C:\B\lha.exe.
    beside = beside.substr(0, beside.find_last_of("\\/") + 1) + "lha.exe";
    // A copy in both places, so that the path returned shows which of them is looked at first.
    install_program("lha.exe");
    install_program(beside.c_str());
    const char* found = platform::find_program("lha.exe");
    // Deleted before the checks, since a failed ASSERT would leave the function. The copy lies
    // outside the temporary directory, so TearDown would not remove it, and a later run would find
    // lha.exe where the table above expects none.
    DeleteFileA(beside.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_STRCASEEQ(found, beside.c_str());
}

TEST(windows_limits, a_path_holds_what_the_ansi_file_functions_take)
{
    EXPECT_EQ(platform::path_limit + 1, static_cast<std::size_t>(MAX_PATH));
    EXPECT_EQ(platform::directory_limit, platform::path_limit - 2 - 12);
}

// Builds a line as a caller would: started once, then one append per word. EXPECT is used because
// ASSERT cannot return from a function that has a result.
std::string quoted(const std::vector<const char*>& words)
{
    windows::command_line line;
    windows::start_command_line(line);
    for (const char* word : words) EXPECT_TRUE(windows::append_argument(line, word));
    return line.text;
}

// What the C runtime's parser gives back, through its documented twin.
std::vector<std::string> parsed(const std::string& line)
{
    // Widens character by character, which is right for ASCII only; test words must stay within
    // it.
    std::wstring wide(line.begin(), line.end());
    int count = 0;
    // The first word is split by simpler rules meant for a program's name, so the words under test
    // must come after one. The array and its strings are a single block, released by the one
    // LocalFree.
    LPWSTR* words = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        std::wstring word = words[i];
        result.emplace_back(word.begin(), word.end());
    }
    LocalFree(words);
    return result;
}

TEST(command_line, quotes_words_as_the_c_runtime_splits_them)
{
    const struct {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"-o", "-o"},
        {"C:\\DL\\FOO.ZIP", "C:\\DL\\FOO.ZIP"}, // backslashes alone stay as they are
        {"C:\\MY FILES\\FOO.ZIP", "\"C:\\MY FILES\\FOO.ZIP\""},
        {"", "\"\""}, // an empty word is kept
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},           // a quote as \"
        {"a\\\"b", "\"a\\\\\\\"b\""},                   // backslashes before a quote doubled
        {"dir with space\\", "\"dir with space\\\\\""}, // and before the closing quote
        {"end\\", "end\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(quoted({"pkunzip.exe", c.word}), std::string("pkunzip.exe ") + c.quoted);
        // Splitting the line again guards the table itself: an expected text that was wrong in the
        // same way as the code would pass the check above but not this one.
        EXPECT_EQ(parsed(quoted({"pkunzip.exe", c.word})),
                  (std::vector<std::string>{"pkunzip.exe", c.word}));
    }
}

TEST(command_line, refuses_a_word_that_does_not_fit)
{
    windows::command_line line;
    windows::start_command_line(line);
    // As many characters as the whole line has room for, so it cannot fit along with a terminator.
    std::string long_word(windows::command_line_room, 'x');
    EXPECT_FALSE(windows::append_argument(line, long_word.c_str()));
    // After a refusal the text must still end inside its buffer, so it stays usable as a string.
    EXPECT_LT(std::strlen(line.text), windows::command_line_room);
}

TEST(windows_console, a_notice_keeps_the_consoles_own_colours)
{
    // The low four bits are the text colour and the next four the background. So 0x09 on 0xF0
    // keeps the console's background F and takes the text colour 9, giving 0xF9. 0x07 returns the
    // console's value untouched, bits above the low byte included, and 0x4E brings a background of
    // its own, which replaces the console's.
    const struct {
        const char* why;
        std::uint8_t pc;
        WORD own;
        WORD console;
    } cases[] = {
        {"the notice colour on the usual grey on black", 0x09, 0x07, 0x09},
        {"the notice colour on a light console: its own background", 0x09, 0xF0, 0xF9},
        {"the notice colour on a blue console", 0x09, 0x1F, 0x19},
        {"the normal colour is the console's own, whole", 0x07, 0xF0, 0xF0},
        {"the normal colour keeps the console's other bits too", 0x07, 0x8070, 0x8070},
        {"a background the PC asks for is kept", 0x4E, 0xF0, 0x4E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(windows::console_attribute(c.pc, c.own), c.console);
    }
}

} // namespace
