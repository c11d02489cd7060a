// Helpers for unit tests that need real files: a fresh temporary directory
// that becomes the working directory for the test's length.
#ifndef VELLUMIX_TEST_FILES_H
#define VELLUMIX_TEST_FILES_H

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <iterator>
#include <string>
#include <unistd.h>

class in_temporary_directory : public ::testing::Test {
protected:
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
