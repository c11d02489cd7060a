// The project's own extractor program inside vellumix.exe against the same
// program started as a child (under wine in the suite). This test program
// is built beside the build's extractors\ folder, so that the back end
// takes build-windows\extractors\*.exe for its own; a copy of the program
// under another file id is started. Over one table of archives both give
// the same status, the same one line on standard error and the same
// FILE_ID.DIZ as open_own_file and read_file give it, and only the child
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

    // Runs full_name as program with the words option, archive and
    // file_id.diz, its standard error caught, and reads FILE_ID.DIZ as the
    // run driver does.
    static extraction extract(const std::string& full_name, const char* program, const char* option,
                              const char* archive)
    {
        DeleteFileA("FILE_ID.DIZ");
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        HANDLE error_file = CreateFileA("error.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, error_file);
        extraction result{};
        result.status =
            platform::execute_program(full_name.c_str(), program, option, archive, "file_id.diz");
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
        {"a compressed lzh member", "lha.exe", "e", "C.LZH", -1, nullptr}, // 0 or 7-Zip's 127
        {"an lzh without one", "lha.exe", "e", "D.LZH", 1, nullptr},
        {"wrong words", "pkunzip.exe", "x", "A.ZIP", 2, nullptr},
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
    EXPECT_EQ(swapped.status, platform::program_not_started);
    EXPECT_FALSE(swapped.readable);
    EXPECT_FALSE(swapped.on_disk);
}

TEST_F(own_extractor_run, a_planted_file_id_diz_is_not_read_after_a_run_in_process)
{
    write_file("NONE.ZIP", zip_archive({{"README", "x"}}));
    extraction none = extract(own_extractor("pkunzip.exe"), "pkunzip.exe", "-o", "NONE.ZIP");
    EXPECT_EQ(none.status, 1);
    write_file("FILE_ID.DIZ", "planted\r\n"); // another user's, in a folder others write
    EXPECT_EQ(platform::open_own_file("FILE_ID.DIZ"), platform::no_handle);
}

TEST_F(own_extractor_run, the_lookup_is_remembered_only_for_the_own_program)
{
    std::string own_folder = own_extractor("");
    own_folder.pop_back(); // without its trailing '\'
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", own_folder.c_str()));
    const char* found = platform::find_program("arj.exe");
    ASSERT_NE(found, nullptr);
    EXPECT_STRCASEEQ(found, own_extractor("arj.exe").c_str());
    write_file("A.ZIP", zip_archive({{"FILE_ID.DIZ", description}}));
    EXPECT_EQ(extract(found, "arj.exe", "e", "A.ZIP").status, 3); // no arj archive: damaged
    // Once it ran inside, the name is not looked up again for the run.
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", "copy"));
    EXPECT_STRCASEEQ(platform::find_program("arj.exe"), own_extractor("arj.exe").c_str());
}

} // namespace
