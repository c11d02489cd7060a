// The shared table (tests/e2e/shared_table.h) through the Windows extractor
// programs under wine, with no 7-Zip to be found: each runs on its own as
// "PROGRAM e ARCHIVE.xxx file_id.diz" in a folder of its own, and must give
// what the Linux programs give, save that a member handed to 7-Zip says that
// 7-Zip is needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "harness.h"
#include "shared_table.h"

namespace {

std::string archive_name(const std::string &program)
{
    return program == "pkunzip.exe" ? "ARCHIVE.ZIP"
           : program == "arj.exe"   ? "ARCHIVE.ARJ"
                                    : "ARCHIVE.LZH";
}

table_outcome run_windows(const workspace &w, const std::string &program,
                          const std::string &archive)
{
    std::string name = archive_name(program);
    w.write(name, archive);
    std::string word = program == "pkunzip.exe" ? "-o" : "e";
    std::string command = "cd '" + w.root() + "' && rm -f FILE_ID.DIZ && env -u WINEPATH '" +
                          VELLUMIX_EMULATOR + "' '" + w.path(program) + "' " + word + " " + name +
                          " file_id.diz </dev/null >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    table_outcome result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.description = w.exists("FILE_ID.DIZ") ? w.read("FILE_ID.DIZ") : table_none;
    result.message = message_of(w.read("err.txt"), name);
    EXPECT_EQ(w.read("out.txt"), "");
    return result;
}

void check(const std::string &program)
{
    workspace w;
    std::string command = "cp '" VELLUMIX_EXTRACTORS "/" + program + "' '" + w.path(program) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    check_shared_rows(program, true, [&w](const std::string &p, const std::string &archive) {
        return run_windows(w, p, archive);
    });
}

TEST(wine_shared_table, zip_archives)
{
    check("pkunzip.exe");
}

TEST(wine_shared_table, arj_archives)
{
    check("arj.exe");
}

TEST(wine_shared_table, lzh_archives)
{
    check("lha.exe");
}

} // namespace
