// Helpers for unit tests that need real files: a fresh temporary directory
// that becomes the working directory for the test's length.
#ifndef VELLUMIX_TEST_FILES_H
#define VELLUMIX_TEST_FILES_H

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#ifdef _WIN32
#include <filesystem>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

class in_temporary_directory : public ::testing::Test {
protected:
#ifdef _WIN32
    // Windows: a fresh folder under the temporary folder, removed with
    // whatever read-only files a test left in it.
    void SetUp() override
    {
        static unsigned count = 0;
        namespace fs = std::filesystem;
        // A process number wine gave out before may have left its folder:
        // the next free name is taken.
        fs::path folder;
        bool made = false;
        for (int tries = 0; !made && tries < 100; ++tries) {
            folder = fs::temp_directory_path() /
                     ("vellumix-unit-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(++count));
            made = fs::create_directory(folder);
        }
        ASSERT_TRUE(made) << folder.string();
        previous_ = fs::current_path().string();
        directory_ = folder.string();
        fs::current_path(folder);
    }
    void TearDown() override
    {
        namespace fs = std::filesystem;
        fs::current_path(previous_);
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(directory_, ignored))
            SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(directory_, ignored);
    }
#else
    void SetUp() override
    {
        char pattern[] = "/tmp/vellumix-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_ = here;
        ASSERT_EQ(chdir(directory_.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(previous_.c_str()), 0);
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
#endif
    static void write_file(const std::string& name, const std::string& content)
    {
        std::ofstream out(name, std::ios::binary);
        out << content;
    }
    static std::string read_file(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string directory_;
    std::string previous_;
};

#endif
