// The shared table (shared_table.h) through extract_member, the extractor
// program's work as vellumix calls it in its own process: the same status,
// member bytes and message line as the standalone programs give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "extract_member.h"
#include "shared_table.h"

namespace {

// Keeps the one line a failure is told in.
class kept_line final : public message_sink {
public:
    void put_line(const char *line) override { text += std::string(line) + "\n"; }
    std::string text;
};

member_buffer member;

class scratch_folder {
public:
    scratch_folder()
    {
        char pattern[] = "/tmp/vellumix-table-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~scratch_folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;
    std::string path;
};

table_outcome run_in_process(const std::string &folder, const std::string &program,
                             const std::string &archive)
{
    std::string name = program == "pkunzip.exe" ? "ARCHIVE.ZIP"
                       : program == "arj.exe"   ? "ARCHIVE.ARJ"
                                                : "ARCHIVE.LZH";
    std::string path = folder + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    std::fwrite(archive.data(), 1, archive.size(), file);
    std::fclose(file);

    table_outcome result;
    const char *reason = "";
    tool_archive reach{path.c_str(), -1};
    byte_source *source = open_archive(path.c_str(), reason, reach);
    EXPECT_NE(source, nullptr) << reason;
    if (source == nullptr) return result;
    kept_line sink;
    result.status =
        extract_member(program_called(program.c_str()), name.c_str(), *source, reach, member, sink);
    result.description =
        result.status == status_extracted
            ? std::string(reinterpret_cast<const char *>(member.bytes), member.length)
            : table_none;
    result.message = message_of(sink.text, name);
    return result;
}

void check(const std::string &program)
{
    scratch_folder folder;
    ASSERT_FALSE(folder.path.empty());
    check_shared_rows(program, false, [&folder](const std::string &p, const std::string &archive) {
        return run_in_process(folder.path, p, archive);
    });
}

TEST(shared_table_in_process, zip_archives)
{
    check("pkunzip.exe");
}

TEST(shared_table_in_process, arj_archives)
{
    check("arj.exe");
}

TEST(shared_table_in_process, lzh_archives)
{
    check("lha.exe");
}

} // namespace
