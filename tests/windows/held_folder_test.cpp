// The Windows back end in a folder that others write (under wine in the
// suite): the searched folder held for the run and the files in it reached
// through that handle, a list with a second name refused, the archive
// checked against what the search saw and held while its extractor runs,
// no junction followed, bounded lock waits, and an extractor that dies
// with the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <windows.h>
#include <winioctl.h> // after windows.h, which it builds on

#include "../unit/test_files.h"
#include "platform/platform.h"
#include "platform/windows/locks.h"
#include "platform/windows/target.h"

namespace {

// A path of the Linux build tree as wine names it: its Z: drive is the root.
std::string wine_path(const char* linux_path)
{
    std::string name = std::string("Z:") + linux_path;
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

class held_folder : public in_temporary_directory {
protected:
    void TearDown() override
    {
        windows::release_target(); // as the end of a run does
        windows::lock_wait_limit = 60000;
        SetEnvironmentVariableA("STAND_IN_RENAME", nullptr);
        SetEnvironmentVariableA("STAND_IN_WAIT", nullptr);
        in_temporary_directory::TearDown();
    }
    static bool exists(const char* name)
    {
        return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
    }
    // The first name a search finds, which it runs to its end (as a run does,
    // so that its listing is closed).
    static bool searched(const char* specification, const char* expected)
    {
        platform::find_record record;
        if (!platform::find_first(specification, 0, record)) return false;
        bool first = std::strcmp(platform::found_name(record), expected) == 0;
        platform::find_record later = record;
        while (platform::find_next(later)) {
        }
        return first;
    }
};

TEST_F(held_folder, the_searched_folder_cannot_be_renamed_or_deleted_during_the_run)
{
    ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
    ASSERT_TRUE(CreateDirectoryA("EMPTY", nullptr));
    write_file("SUB\\A.ZIP", "x");
    ASSERT_TRUE(searched("SUB\\*.ZIP", "A.ZIP"));
    EXPECT_FALSE(MoveFileA("SUB", "MOVED"));
    EXPECT_TRUE(exists("SUB\\A.ZIP"));

    platform::find_record record;
    EXPECT_FALSE(platform::find_first("EMPTY\\*.ZIP", 0, record)); // held, though nothing matched
    EXPECT_FALSE(RemoveDirectoryA("EMPTY"));
    EXPECT_TRUE(MoveFileA("SUB", "MOVED")); // no longer the target directory
    windows::release_target();
    EXPECT_TRUE(RemoveDirectoryA("EMPTY"));
}

TEST_F(held_folder, files_in_the_target_are_reached_through_its_handle_not_its_path)
{
    ASSERT_TRUE(CreateDirectoryA("UP", nullptr));
    ASSERT_TRUE(CreateDirectoryA("UP\\NEW", nullptr));
    write_file("UP\\NEW\\A.ZIP", "x");
    ASSERT_TRUE(searched("UP\\NEW\\*.ZIP", "A.ZIP"));
    // Whoever owns UP swaps it for another folder of the same shape.
    if (!MoveFileA("UP", "GONE"))
        GTEST_SKIP() << "this Windows refuses to rename a folder above an open one";
    ASSERT_TRUE(CreateDirectoryA("UP", nullptr));
    ASSERT_TRUE(CreateDirectoryA("UP\\NEW", nullptr));

    std::uint8_t attributes = 0;
    EXPECT_EQ(platform::get_file_attributes("UP\\NEW\\A.ZIP", attributes), platform::probe::exists);
    platform::handle list = platform::create_file("UP\\NEW\\DESCRIPT.ION");
    ASSERT_NE(list, platform::no_handle);
    EXPECT_EQ(platform::write_file(list, "entry", 5), 5);
    EXPECT_TRUE(platform::set_open_file_attributes(list, "UP\\NEW\\DESCRIPT.ION", 0x02));
    EXPECT_TRUE(platform::close_file(list));
    EXPECT_EQ(read_file("GONE\\NEW\\DESCRIPT.ION"), "entry"); // the folder searched
    EXPECT_FALSE(exists("UP\\NEW\\DESCRIPT.ION"));
}

TEST_F(held_folder, a_list_with_a_second_name_is_refused)
{
    ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
    write_file("SUB\\A.ZIP", "x");
    write_file("SUB\\DESCRIPT.ION", "kept");
    write_file("ALONE.ION", "kept");
    ASSERT_TRUE(CreateHardLinkA("ELSEWHERE.ION", "SUB\\DESCRIPT.ION", nullptr));
    ASSERT_TRUE(searched("SUB\\*.ZIP", "A.ZIP"));
    EXPECT_EQ(platform::open_for_update("SUB\\DESCRIPT.ION"), platform::no_handle);
    EXPECT_EQ(platform::open_for_update("ELSEWHERE.ION"),
              platform::no_handle); // outside the target too
    platform::handle alone = platform::open_for_update("ALONE.ION");
    EXPECT_NE(alone, platform::no_handle); // one name: opened
    platform::close_file(alone);
    EXPECT_EQ(read_file("SUB\\DESCRIPT.ION"), "kept");
}

class extractor_run : public held_folder {
protected:
    std::int16_t extract(const char* archive)
    {
        return platform::execute_program(stand_in_.c_str(), "pkunzip.exe", "-o", archive,
                                         "file_id.diz");
    }
    std::string stand_in_ = wine_path(STAND_IN_EXE);
};

TEST_F(extractor_run, an_archive_swapped_after_the_search_starts_nothing)
{
    ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
    write_file("SUB\\A.ZIP", "searched");
    write_file("SUB\\B.ZIP", "planted");
    ASSERT_TRUE(searched("SUB\\A.ZIP", "A.ZIP"));
    EXPECT_EQ(extract("SUB\\A.ZIP"), 0); // the file the search saw
    EXPECT_EQ(read_file("FILE_ID.DIZ"), "searched");
    ASSERT_TRUE(DeleteFileA("FILE_ID.DIZ"));
    ASSERT_TRUE(DeleteFileA("args.log"));

    ASSERT_TRUE(MoveFileExA("SUB\\B.ZIP", "SUB\\A.ZIP", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(extract("SUB\\A.ZIP"), platform::program_not_started);
    EXPECT_FALSE(exists("args.log")); // not started at all
    EXPECT_FALSE(exists("FILE_ID.DIZ"));
    EXPECT_EQ(extract("SUB\\B.ZIP"), platform::program_not_started); // never found
}

TEST_F(extractor_run, the_archive_is_held_while_its_extractor_runs)
{
    ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
    write_file("SUB\\A.ZIP", "x");
    ASSERT_TRUE(searched("SUB\\*.ZIP", "A.ZIP"));
    ASSERT_TRUE(SetEnvironmentVariableA("STAND_IN_RENAME", "1"));
    EXPECT_EQ(extract("SUB\\A.ZIP"), 0);
    EXPECT_NE(read_file("args.log").find("\nheld\n"), std::string::npos) << read_file("args.log");
    EXPECT_TRUE(exists("SUB\\A.ZIP"));
}

// A junction (a mount point reparse point) at name, pointing at target.
bool make_junction(const char* name, const std::string& target)
{
    if (!CreateDirectoryA(name, nullptr)) return false;
    HANDLE folder = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    std::wstring substitute = L"\\??\\" + std::wstring(target.begin(), target.end());
    alignas(8) unsigned char buffer[1024] = {};
    auto* header = reinterpret_cast<DWORD*>(buffer);
    auto* fields = reinterpret_cast<USHORT*>(buffer + 8);
    auto bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    fields[0] = 0;                                            // substitute name offset
    fields[1] = bytes;                                        // its length
    fields[2] = static_cast<USHORT>(bytes + sizeof(wchar_t)); // print name offset
    fields[3] = 0;                                            // print name, empty
    std::memcpy(buffer + 16, substitute.c_str(), bytes);
    auto data = static_cast<USHORT>(8 + bytes + 2 * sizeof(wchar_t));
    reinterpret_cast<USHORT*>(buffer)[2] = data; // ReparseDataLength
    DWORD returned = 0;
    BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer, 8u + data, nullptr, 0,
                                &returned, nullptr);
    CloseHandle(folder);
    return made != 0;
}

TEST_F(held_folder, no_junction_on_the_way_is_followed)
{
    ASSERT_TRUE(CreateDirectoryA("REAL", nullptr));
    write_file("REAL\\A.ZIP", "x");
    char here[MAX_PATH];
    GetCurrentDirectoryA(sizeof here, here);
    if (!make_junction("LINK", std::string(here) + "\\REAL"))
        GTEST_SKIP() << "this file system makes no junctions (wine keeps Linux links)";
    ASSERT_TRUE(exists("LINK\\A.ZIP")); // Windows itself follows it
    platform::find_record record;
    EXPECT_FALSE(platform::find_first("LINK\\*.ZIP", 0, record));
    EXPECT_TRUE(searched("REAL\\*.ZIP", "A.ZIP"));
}

TEST_F(held_folder, a_lock_that_another_process_holds_is_waited_for_a_bounded_time)
{
    windows::lock_wait_limit = 200;
    write_file("DESCRIPT.ION", "");
    platform::handle first = platform::open_for_update("DESCRIPT.ION");
    platform::handle second = platform::open_for_update("DESCRIPT.ION");
    ASSERT_NE(first, platform::no_handle);
    ASSERT_NE(second, platform::no_handle);
    EXPECT_EQ(platform::lock_file(first, false), platform::lock_result::taken);
    EXPECT_EQ(platform::lock_file(second, false), platform::lock_result::busy);
    EXPECT_EQ(platform::lock_file(second, true), platform::lock_result::busy); // gives up
    platform::close_file(first);
    EXPECT_EQ(platform::lock_file(second, true), platform::lock_result::taken);
    platform::close_file(second);

    // The working directory's lock, held by another thread that keeps it.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    platform::lock_result held = platform::lock_result::failed;
    std::thread other([&] {
        held = platform::lock_working_directory(false);
        SetEvent(holding);
        WaitForSingleObject(done, INFINITE);
    });
    WaitForSingleObject(holding, INFINITE);
    EXPECT_EQ(held, platform::lock_result::taken);
    EXPECT_EQ(platform::lock_working_directory(true), platform::lock_result::busy);
    SetEvent(done);
    other.join(); // abandoned: this test's process keeps no lock for the next
    CloseHandle(done);
    CloseHandle(holding);
}

TEST_F(held_folder, an_extractor_dies_with_the_run)
{
    ASSERT_TRUE(CopyFileA(wine_path(STAND_IN_EXE).c_str(), "pkunzip.exe", FALSE));
    write_file("A.ZIP", "x");
    ASSERT_TRUE(SetEnvironmentVariableA("STAND_IN_WAIT", "1"));
    std::string command = "vellumix.exe *.ZIP";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION run = {};
    ASSERT_TRUE(CreateProcessA(wine_path(VELLUMIX_EXE).c_str(), &command[0], nullptr, nullptr,
                               FALSE, 0, nullptr, nullptr, &startup, &run));
    // The stand-in says who it is once it runs.
    unsigned long pid = 0;
    for (int tries = 0; tries < 400 && pid == 0; ++tries) {
        std::FILE* file = std::fopen("stand_in.pid", "rb");
        if (file != nullptr) {
            if (std::fscanf(file, "%lu", &pid) != 1) pid = 0;
            std::fclose(file);
        }
        if (pid == 0) Sleep(50);
    }
    ASSERT_NE(pid, 0ul) << "the extractor never started";
    HANDLE extractor = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(extractor, nullptr);
    ASSERT_TRUE(TerminateProcess(run.hProcess, 9)); // as a kill from the task manager
    WaitForSingleObject(run.hProcess, INFINITE);
    // Without the job the stand-in would wait its minute; it ends at once.
    DWORD waited = WaitForSingleObject(extractor, 20000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(extractor, 1);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the extractor outlived the run";
    CloseHandle(extractor);
    CloseHandle(run.hThread);
    CloseHandle(run.hProcess);
}

} // namespace

namespace {

TEST_F(extractor_run, an_archive_a_writer_has_open_is_still_read_but_not_replaced)
{
    ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
    write_file("SUB\\A.ZIP", "coming in");
    HANDLE writer = CreateFileA("SUB\\A.ZIP", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE); // an upload still open for writing
    ASSERT_TRUE(searched("SUB\\*.ZIP", "A.ZIP"));
    ASSERT_TRUE(SetEnvironmentVariableA("STAND_IN_RENAME", "1"));
    EXPECT_EQ(extract("SUB\\A.ZIP"), 0);
    EXPECT_EQ(read_file("FILE_ID.DIZ"), "coming in");
    EXPECT_NE(read_file("args.log").find("\nheld\n"), std::string::npos) << read_file("args.log");
    CloseHandle(writer);
}

} // namespace

namespace {

TEST_F(held_folder, a_list_this_run_made_and_left_empty_goes_again)
{
    ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
    write_file("SUB\\A.ZIP", "x");
    ASSERT_TRUE(searched("SUB\\*.ZIP", "A.ZIP"));
    platform::handle made = platform::create_file("SUB\\DESCRIPT.ION");
    ASSERT_NE(made, platform::no_handle);
    EXPECT_TRUE(platform::discard_created_file(made, "SUB\\DESCRIPT.ION"));
    EXPECT_TRUE(platform::close_file(made));
    EXPECT_FALSE(exists("SUB\\DESCRIPT.ION"));

    // One that holds an entry, or whose name is another file now, stays.
    made = platform::create_file("SUB\\DESCRIPT.ION");
    ASSERT_NE(made, platform::no_handle);
    EXPECT_EQ(platform::write_file(made, "A.ZIP \r\n", 8), 8);
    EXPECT_FALSE(platform::discard_created_file(made, "SUB\\DESCRIPT.ION"));
    EXPECT_TRUE(platform::close_file(made));
    EXPECT_EQ(read_file("SUB\\DESCRIPT.ION"), "A.ZIP \r\n");
    made = platform::create_file("SUB\\OTHER.ION");
    ASSERT_NE(made, platform::no_handle);
    EXPECT_FALSE(platform::discard_created_file(made, "SUB\\DESCRIPT.ION"));
    EXPECT_TRUE(platform::close_file(made));
    EXPECT_TRUE(exists("SUB\\OTHER.ION"));
    EXPECT_EQ(read_file("SUB\\DESCRIPT.ION"), "A.ZIP \r\n");
}

TEST_F(held_folder, a_description_that_cannot_be_had_says_why)
{
    // Simply not there: no reason.
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    EXPECT_EQ(platform::open_own_file("FILE_ID.DIZ"), platform::no_handle);
    EXPECT_EQ(platform::description_failure_reason(), nullptr);
    // A folder in its place.
    ASSERT_TRUE(CreateDirectoryA("FILE_ID.DIZ", nullptr));
    EXPECT_FALSE(platform::remove_every_spelling("FILE_ID.DIZ"));
    ASSERT_NE(platform::description_failure_reason(), nullptr);
    EXPECT_STREQ(platform::description_failure_reason(), "a folder of that name is in the way");
    EXPECT_EQ(platform::open_own_file("FILE_ID.DIZ"), platform::no_handle);
    ASSERT_NE(platform::description_failure_reason(), nullptr);
    EXPECT_STREQ(platform::description_failure_reason(), "a folder of that name is in the way");
    ASSERT_TRUE(RemoveDirectoryA("FILE_ID.DIZ"));
    // A file the run can read: no reason left over.
    write_file("FILE_ID.DIZ", "mine\r\n");
    platform::handle mine = platform::open_own_file("FILE_ID.DIZ");
    EXPECT_NE(mine, platform::no_handle);
    EXPECT_EQ(platform::description_failure_reason(), nullptr);
    platform::close_file(mine);
}

} // namespace
