// The shared table (shared_table.h) through the Linux extractor programs,
// run from a working folder of their own as vellumix runs them; and the
// 65,535-entry zip of the table against unzip's own extraction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/wait.h>

#include "harness.h"
#include "shared_table.h"
#include "zip_writer.h"

namespace {

const std::string extractors = VELLUMIX_BUILD_DIR "/extractors/";

std::string archive_name(const std::string &program)
{
    return program == "pkunzip.exe" ? "ARCHIVE.ZIP"
           : program == "arj.exe"   ? "ARCHIVE.ARJ"
                                    : "ARCHIVE.LZH";
}

// Runs program from w's folder "work" over ../ARCHIVE.xxx; nothing but
// FILE_ID.DIZ may be left in the working folder.
table_outcome run_linux(const workspace &w, const std::string &program, const std::string &archive)
{
    std::string name = archive_name(program);
    w.write(name, archive);
    std::string word = program == "pkunzip.exe" ? "-o" : "e";
    std::string command = "cd '" + w.root() +
                          "' && rm -rf work && mkdir work && cd work && timeout 60 '" + extractors +
                          program + "' " + word + " '../" + name +
                          "' file_id.diz </dev/null >../out.txt 2>../err.txt";
    int status = std::system(command.c_str());
    table_outcome result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.description = w.exists("work/FILE_ID.DIZ") ? w.read("work/FILE_ID.DIZ") : table_none;
    result.message = message_of(w.read("err.txt"), "../" + name);
    EXPECT_EQ(w.read("out.txt"), "");
    DIR *listing = opendir(w.path("work").c_str());
    while (dirent *entry = readdir(listing)) {
        std::string left = entry->d_name;
        EXPECT_TRUE(left == "." || left == ".." || left == "FILE_ID.DIZ") << left << " left";
    }
    closedir(listing);
    return result;
}

void check(const std::string &program)
{
    workspace w;
    check_shared_rows(program, false, [&w](const std::string &p, const std::string &archive) {
        return run_linux(w, p, archive);
    });
}

TEST(shared_table, zip_archives)
{
    check("pkunzip.exe");
}

TEST(shared_table, arj_archives)
{
    check("arj.exe");
}

TEST(shared_table, lzh_archives)
{
    check("lha.exe");
}

// unzip reads a zip of exactly 65,535 entries without a zip64 record as the
// table expects it to be read.
TEST(shared_table, unzip_reads_the_zip_of_65535_entries)
{
    workspace w;
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 1; i < 65535; ++i) members.push_back({"F" + std::to_string(i), ""});
    members.push_back({"FILE_ID.DIZ", "last\r\n"});
    w.write("MANY.ZIP", zip_archive(members));
    std::string command = "cd '" + w.root() + "' && unzip -p MANY.ZIP FILE_ID.DIZ >ref 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(w.read("ref"), "last\r\n");
}

} // namespace
