// The back end's own reader inside vellumix.exe against the project's
// extractor program started as a child (under wine in the suite). This test
// program is built beside the build's extractors\ folder, so that the back
// end takes build-windows\extractors\*.exe for its own; a copy of the
// program under another file id is started. Over one table of archives both
// give the same outcome, the same one line (the reader's reason, the
// program's standard error) and the same FILE_ID.DIZ, and only the child
// leaves a file on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <windows.h>

#include "../unit/test_files.h"
#include "lzh_writer.h"
#include "platform/platform.h"
#include "platform/windows/target.h"
#include "zip_writer.h"

namespace {

// The build's extractor folder, beside this program.
std::string own_extractor(const char* name)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string folder(self, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + "extractors\\" + name;
}

struct extraction {
    bool inside;             // the back end read it itself
    std::int16_t status;
    std::string error;       // what reached standard error
    bool readable;           // open_own_file gave FILE_ID.DIZ
    std::string description; // what read_file gave of it
    bool on_disk;            // a FILE_ID.DIZ is in the working directory
};

class own_extractor_run : public in_temporary_directory {
protected:
    void SetUp() override
    {
        in_temporary_directory::SetUp();
        CreateDirectoryA("copy", nullptr);
        for (const char* name : {"pkunzip.exe", "arj.exe", "lha.exe"})
            ASSERT_TRUE(CopyFileA(own_extractor(name).c_str(),
                                  (std::string("copy\\") + name).c_str(), FALSE))
                << own_extractor(name);
    }
    void TearDown() override
    {
        windows::release_target();
        in_temporary_directory::TearDown();
    }

    // Gets the description as the run does: the back end's own reader when
    // it reads the format itself (the status then 0 extracted, 1 none, 3 a
    // failure, as the program's), else full_name started as program with
    // the words option, archive and file_id.diz, its standard error caught,
    // and FILE_ID.DIZ read back.
    static extraction extract(const std::string& full_name, const char* program, const char* option,
                              const char* archive)
    {
        DeleteFileA("FILE_ID.DIZ");
        extraction result{};
        result.inside = platform::reads_itself(full_name.c_str());
        if (result.inside) {
            platform::archive_description read{};
            platform::read_archive(program[0] == 'p' ? 0 : program[0] == 'a' ? 1 : 2, archive,
                                   read);
            result.status = read.result == platform::archive_read::extracted ? 0
                            : read.result == platform::archive_read::absent  ? 1
                                                                             : 3;
            if (read.reason != nullptr) result.error = std::string(read.reason) + "\r\n";
            result.readable = read.result == platform::archive_read::extracted;
            if (result.readable)
                result.description.assign(reinterpret_cast<const char*>(read.bytes), read.length);
            result.on_disk = GetFileAttributesA("FILE_ID.DIZ") != INVALID_FILE_ATTRIBUTES;
            return result;
        }
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        HANDLE error_file = CreateFileA("error.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, error_file);
        result.status =
            platform::execute_program(full_name.c_str(), program, option, archive, "file_id.diz");
        if (result.status == 127) result.status = 3; // which failure is the program's own
        SetStdHandle(STD_ERROR_HANDLE, saved);
        CloseHandle(error_file);
        result.error = read_file("error.txt");
        result.on_disk = GetFileAttributesA("FILE_ID.DIZ") != INVALID_FILE_ATTRIBUTES;
        platform::handle file = platform::open_own_file("FILE_ID.DIZ");
        result.readable = file != platform::no_handle;
        if (result.readable) {
            char buffer[512];
            std::int32_t got;
            while ((got = platform::read_file(file, buffer, sizeof buffer)) > 0)
                result.description.append(buffer, static_cast<std::size_t>(got));
            EXPECT_TRUE(platform::close_file(file));
        }
        return result;
    }
};

const std::string description = "Great tool\r\nline two\r\n";

TEST_F(own_extractor_run, gives_what_the_started_program_gives)
{
    write_file("A.ZIP", zip_archive({{"README", "x"}, {"FILE_ID.DIZ", description}}));
    write_file("NONE.ZIP", zip_archive({{"README", "x"}}));
    write_file("TWO.ZIP", zip_archive({{"file_id.diz", "first\r\n"}, {"File_Id.Diz", "last\r\n"}}));
    write_file("SUB.ZIP", zip_archive({{"sub/FILE_ID.DIZ", description}}));
    std::string whole = zip_archive({{"FILE_ID.DIZ", description}});
    write_file("CUT.ZIP", whole.substr(0, whole.size() - 10));
    write_file("JUNK.ZIP", "this is no archive at all");
    write_file("A.LZH", lzh_archive({{"file_id.diz", description}}, 0));
    write_file("B.LZH", lzh_archive({{"README", "x"}, {"FILE_ID.DIZ", description}}, 2));
    write_file("C.LZH", lzh_archive({{"FILE_ID.DIZ", description}}, 1, lzh_method::lh5));
    write_file("D.LZH", lzh_archive({{"README", "x"}}, 1));
    const struct {
        const char* why;
        const char* program;
        const char* option;
        const char* archive;
        int expected; // the program's documented status; -1: whatever both give
        const char* expected_description;
    } cases[] = {
        {"a zip's member", "pkunzip.exe", "-o", "A.ZIP", 0, "Great tool\r\nline two\r\n"},
        {"a zip without one", "pkunzip.exe", "-o", "NONE.ZIP", 1, nullptr},
        {"the last of two", "pkunzip.exe", "-o", "TWO.ZIP", 0, "last\r\n"},
        {"one in a subfolder is none", "pkunzip.exe", "-o", "SUB.ZIP", 1, nullptr},
        {"a cut archive", "pkunzip.exe", "-o", "CUT.ZIP", 3, nullptr},
        {"no archive at all", "pkunzip.exe", "-o", "JUNK.ZIP", 3, nullptr},
        {"a missing archive", "pkunzip.exe", "-o", "GONE.ZIP", 3, nullptr},
        {"an lzh of level 0", "lha.exe", "e", "A.LZH", 0, "Great tool\r\nline two\r\n"},
        {"an lzh of level 2", "lha.exe", "e", "B.LZH", 0, "Great tool\r\nline two\r\n"},
        {"a compressed lzh member", "lha.exe", "e", "C.LZH", 0, "Great tool\r\nline two\r\n"},
        {"an lzh without one", "lha.exe", "e", "D.LZH", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        extraction inside = extract(own_extractor(c.program[0] == 'l' ? "lha.exe" : "pkunzip.exe"),
                                    c.program, c.option, c.archive);
        extraction child =
            extract(std::string("copy\\") + (c.program[0] == 'l' ? "lha.exe" : "pkunzip.exe"),
                    c.program, c.option, c.archive);
        if (c.expected >= 0) {
            EXPECT_EQ(inside.status, c.expected);
        }
        EXPECT_TRUE(inside.inside);
        EXPECT_FALSE(child.inside);
        EXPECT_EQ(inside.status, child.status);
        EXPECT_EQ(inside.error, child.error);
        // A line says why exactly when the status is a failure (2 and up).
        EXPECT_EQ(inside.error.empty(), inside.status == 0 || inside.status == 1) << inside.error;
        EXPECT_EQ(inside.readable, child.readable);
        EXPECT_EQ(inside.description, child.description);
        if (c.expected_description != nullptr) {
            EXPECT_EQ(inside.description, c.expected_description);
        }
        EXPECT_FALSE(inside.on_disk); // kept in memory, never in the working directory
        EXPECT_EQ(child.on_disk, child.status == 0);
    }
}

TEST_F(own_extractor_run, reads_the_archive_the_search_saw_through_the_held_handle)
{
    CreateDirectoryA("SUB", nullptr);
    write_file("SUB\\A.ZIP", zip_archive({{"FILE_ID.DIZ", description}}));
    write_file("SUB\\B.ZIP", zip_archive({{"FILE_ID.DIZ", "planted\r\n"}}));
    platform::find_record record;
    ASSERT_TRUE(platform::find_first("SUB\\A.ZIP", 0, record));
    platform::find_record rest = record;
    EXPECT_FALSE(platform::find_next(rest)); // the search ends, as a run's does
    extraction seen = extract(own_extractor("pkunzip.exe"), "pkunzip.exe", "-o", "SUB\\A.ZIP");
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(seen.description, description);
    // Replaced after the search: nothing is read, and no description is left.
    ASSERT_TRUE(MoveFileExA("SUB\\B.ZIP", "SUB\\A.ZIP", MOVEFILE_REPLACE_EXISTING));
    extraction swapped = extract(own_extractor("pkunzip.exe"), "pkunzip.exe", "-o", "SUB\\A.ZIP");
    EXPECT_EQ(swapped.status, 3);
    EXPECT_NE(swapped.error.find("SUB\\A.ZIP: cannot open"), std::string::npos) << swapped.error;
    EXPECT_FALSE(swapped.readable);
    EXPECT_FALSE(swapped.on_disk);
}

// What the back end reads itself never comes from a FILE_ID.DIZ on disk: a
// planted one is not what an archive without one gives.
TEST_F(own_extractor_run, a_planted_file_id_diz_is_not_what_the_reader_gives)
{
    write_file("NONE.ZIP", zip_archive({{"README", "x"}}));
    write_file("FILE_ID.DIZ", "planted\r\n");
    platform::archive_description read{};
    platform::read_archive(0, "NONE.ZIP", read);
    EXPECT_EQ(read.result, platform::archive_read::absent);
    EXPECT_EQ(read.reason, nullptr);
}

// Which program the lookup finds decides, by what its file is: the own
// extractor program is read for in process, a copy of it is started, and
// with nothing found the back end reads the archive itself.
TEST_F(own_extractor_run, only_the_own_program_and_nothing_found_are_read_in_process)
{
    std::string own_folder = own_extractor("");
    own_folder.pop_back(); // without its trailing '\'
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", own_folder.c_str()));
    const char* found = platform::find_program("arj.exe");
    ASSERT_NE(found, nullptr);
    EXPECT_STRCASEEQ(found, own_extractor("arj.exe").c_str());
    EXPECT_TRUE(platform::reads_itself(found));
    EXPECT_FALSE(platform::reads_itself("copy\\arj.exe"));
    EXPECT_TRUE(platform::reads_itself(nullptr));
    write_file("A.ZIP", zip_archive({{"FILE_ID.DIZ", description}}));
    EXPECT_EQ(extract(found, "arj.exe", "e", "A.ZIP").status, 3); // no arj archive: damaged
}

} // namespace
