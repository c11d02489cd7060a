// The confined reader as vellumix ships it: every fixture archive gives the
// same outcome, request and bytes through the reader process as through
// the in-process readers, the caller's descriptor is left as it was, the
// pipelined form answers in order, and no child is left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "confined_reader.h"
#include "process_status.h"
#include "descriptor_source.h"

namespace {

// One row of tests/fixtures/manifest.txt: the program, the archive, whether
// the program decodes it itself or hands it to a tool, its exit status and
// its failure line.
struct fixture_row {
    std::string program, archive, decoder, status, reason;
};

std::vector<fixture_row> fixture_rows()
{
    std::vector<fixture_row> rows;
    std::ifstream manifest(VELLUMIX_FIXTURES "/manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        fixture_row row;
        std::getline(fields, row.program, '\t');
        std::getline(fields, row.archive, '\t');
        std::getline(fields, row.decoder, '\t');
        std::getline(fields, row.status, '\t');
        std::getline(fields, row.reason, '\t');
        if (!row.archive.empty()) rows.push_back(row);
    }
    return rows;
}

archive_kind kind_of(const std::string &program)
{
    if (program == "arj.exe") return archive_kind::arj;
    if (program == "lha.exe") return archive_kind::lzh;
    return archive_kind::zip;
}

std::string read_whole(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An archive open for reading, with its size.
struct open_archive_file {
    explicit open_archive_file(const std::string &path)
    {
        file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (file >= 0 && fstat(file, &status) == 0)
            size = static_cast<std::uint64_t>(status.st_size);
    }
    ~open_archive_file()
    {
        if (file >= 0) close(file);
    }
    int file = -1;
    std::uint64_t size = 0;
};

read_outcome read_in_process(archive_kind kind, int file, std::uint64_t size, member_buffer &member,
                             tool_request &request)
{
    descriptor_source source(file, size);
    switch (kind) {
    case archive_kind::zip:
        return read_zip_member(source, member, request);
    case archive_kind::arj:
        return read_arj_member(source, member, request);
    case archive_kind::lzh:
        break;
    }
    return read_lzh_member(source, member, request);
}

// The outcome a row of the manifest documents.
read_outcome documented_outcome(const fixture_row &row)
{
    if (row.decoder == "tool") return read_outcome::needs_tool;
    if (row.status == "0") return read_outcome::extracted;
    if (row.status == "1") return read_outcome::absent;
    for (read_outcome outcome :
         {read_outcome::not_this_format, read_outcome::damaged, read_outcome::encrypted,
          read_outcome::crc_mismatch, read_outcome::too_large, read_outcome::unsupported})
        if (row.reason == outcome_reason(outcome)) return outcome;
    ADD_FAILURE() << row.archive << ": no outcome has the reason " << row.reason;
    return read_outcome::damaged;
}

member_buffer confined_member, in_process_member;

// Poison behind what the reader gives, so that a length that overstates
// what was received shows.
void poison(member_buffer &member)
{
    std::memset(member.bytes, 0xCC, sizeof member.bytes);
    member.length = 0;
}

void expect_same_as_in_process(const fixture_row &row, const open_archive_file &archive,
                               const confined_answer &answer)
{
    tool_request request{};
    poison(in_process_member);
    read_outcome outcome = read_in_process(kind_of(row.program), archive.file, archive.size,
                                           in_process_member, request);
    EXPECT_EQ(answer.outcome, outcome) << row.archive;
    EXPECT_EQ(answer.outcome, documented_outcome(row)) << row.archive;
    if (outcome == read_outcome::extracted) {
        std::string expected = read_whole(VELLUMIX_FIXTURES "/" + row.archive + ".diz");
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(confined_member.bytes),
                              confined_member.length),
                  expected)
            << row.archive;
    } else {
        EXPECT_EQ(confined_member.length, 0u) << row.archive;
    }
    if (outcome == read_outcome::needs_tool) {
        EXPECT_STREQ(answer.request.stored_name, request.stored_name) << row.archive;
        EXPECT_EQ(answer.request.length, request.length) << row.archive;
        EXPECT_EQ(answer.request.single, request.single) << row.archive;
    }
}


// Reads every fixture through the reader, one at a time, and compares
// each answer with the in-process one.
void expect_fixtures_read_as_in_process(const std::vector<fixture_row> &rows)
{
    for (const fixture_row &row : rows) {
        open_archive_file archive(VELLUMIX_FIXTURES "/" + row.archive);
        ASSERT_GE(archive.file, 0) << row.archive;
        confined_answer answer{};
        poison(confined_member);
        ASSERT_TRUE(read_confined(kind_of(row.program), archive.file, archive.size, confined_member,
                                  answer))
            << row.archive;
        expect_same_as_in_process(row, archive, answer);
    }
}

TEST(confined_reader, every_fixture_reads_as_in_process)
{
    std::vector<fixture_row> rows = fixture_rows();
    ASSERT_GE(rows.size(), 30u);
    expect_fixtures_read_as_in_process(rows);
    stop_reader();
    EXPECT_TRUE(no_child_left());
}

// Bytes that are no archive, through each reader: the reader answers, and
// the answer is the in-process one.
TEST(confined_reader, bytes_that_are_no_archive_read_as_in_process)
{
    struct case_row {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"an empty file", ""},
        {"text", "This is no archive at all.\r\n"},
        {"a zip signature and nothing after it", std::string("PK\x05\x06", 4)},
        {"an arj signature and nothing after it", std::string("\x60\xEA", 2)},
        {"a level 2 lzh header cut short", std::string("\x1A\x00-lh5-", 7)},
    };
    char folder[] = "/tmp/confined-reader-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/bytes";
    for (const case_row &row : cases) {
        std::ofstream(path, std::ios::binary) << row.bytes;
        for (archive_kind kind : {archive_kind::zip, archive_kind::arj, archive_kind::lzh}) {
            open_archive_file archive(path);
            confined_answer answer{};
            tool_request request{};
            ASSERT_TRUE(read_confined(kind, archive.file, archive.size, confined_member, answer))
                << row.what;
            EXPECT_EQ(answer.outcome,
                      read_in_process(kind, archive.file, archive.size, in_process_member, request))
                << row.what << ", kind " << static_cast<int>(kind);
        }
    }
    unlink(path.c_str());
    rmdir(folder);
    stop_reader();
}

// Held on one processor, neither side asks for the other's message before
// it sleeps, and the answers are the same.
TEST(confined_reader, a_run_held_on_one_processor_reads_the_same)
{
    cpu_set_t before, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    stop_reader();
    expect_fixtures_read_as_in_process(fixture_rows());
    stop_reader();
    sched_setaffinity(0, sizeof before, &before);
}

// The largest member the readers give, and one byte more, through the
// socket as through the in-process reader.
TEST(confined_reader, a_member_at_the_size_limit_comes_through_whole)
{
    char folder[] = "/tmp/confined-reader-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (std::size_t length : {description_limit, description_limit + 1}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 23));
        std::ofstream(std::string(folder) + "/FILE_ID.DIZ", std::ios::binary) << text;
        std::string command =
            std::string("cd '") + folder + "' && rm -f big.zip && zip -q -X big.zip FILE_ID.DIZ";
        ASSERT_EQ(std::system(command.c_str()), 0);
        open_archive_file archive(std::string(folder) + "/big.zip");
        confined_answer answer{};
        poison(confined_member);
        ASSERT_TRUE(
            read_confined(archive_kind::zip, archive.file, archive.size, confined_member, answer));
        tool_request request{};
        EXPECT_EQ(answer.outcome, read_in_process(archive_kind::zip, archive.file, archive.size,
                                                  in_process_member, request));
        if (length == description_limit) {
            EXPECT_EQ(answer.outcome, read_outcome::extracted);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(confined_member.bytes),
                                  confined_member.length),
                      text);
        } else {
            EXPECT_EQ(answer.outcome, read_outcome::too_large);
        }
    }
    std::string command = std::string("rm -rf '") + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    stop_reader();
}


// This process's children, found through every process's PPid.
std::vector<long> children()
{
    std::vector<long> found;
    DIR *processes = opendir("/proc");
    if (processes == nullptr) return found;
    std::string self = std::to_string(getpid());
    while (dirent *entry = readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        long pid = std::atol(entry->d_name);
        if (status_field(pid, "PPid") == self) found.push_back(pid);
    }
    closedir(processes);
    return found;
}

// The reader as shipped, between two archives: filtered, no new
// privileges, not root, and holding its socket only.
TEST(confined_reader, the_reader_between_archives_is_confined)
{
    stop_reader();
    open_archive_file archive(VELLUMIX_FIXTURES "/zip/infozip-6.zip");
    confined_answer answer{};
    ASSERT_TRUE(
        read_confined(archive_kind::zip, archive.file, archive.size, confined_member, answer));
    std::vector<long> readers = children();
    ASSERT_EQ(readers.size(), 1u);
    long pid = readers[0];
    EXPECT_EQ(status_field(pid, "Seccomp"), confined_reader_filtered ? "2" : "0");
    EXPECT_EQ(status_field(pid, "NoNewPrivs"), "1");
    if (geteuid() == 0) {
        std::istringstream ids(status_field(pid, "Uid") + " " + status_field(pid, "Gid"));
        for (int i = 0; i < 8; ++i) {
            long id = -1;
            ids >> id;
            EXPECT_GT(id, 0) << "Uid: " << status_field(pid, "Uid")
                             << ", Gid: " << status_field(pid, "Gid");
        }
        EXPECT_EQ(status_field(pid, "Groups"), "");
        // Root may look at its descriptors: the socket alone, as 0.
        std::vector<std::string> open_files;
        if (DIR *descriptors = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
            while (dirent *entry = readdir(descriptors))
                if (entry->d_name[0] != '.') open_files.push_back(entry->d_name);
            closedir(descriptors);
        }
        EXPECT_EQ(open_files, std::vector<std::string>{"0"});
    }
    // One reader for the run.
    ASSERT_TRUE(
        read_confined(archive_kind::zip, archive.file, archive.size, confined_member, answer));
    EXPECT_EQ(children(), readers);
    stop_reader();
    EXPECT_TRUE(children().empty());
}

TEST(confined_reader, the_caller_keeps_its_descriptor_and_offset)
{
    open_archive_file archive(VELLUMIX_FIXTURES "/zip/infozip-6.zip");
    ASSERT_GE(lseek(archive.file, 7, SEEK_SET), 0);
    confined_answer answer{};
    ASSERT_TRUE(
        read_confined(archive_kind::zip, archive.file, archive.size, confined_member, answer));
    EXPECT_EQ(answer.outcome, read_outcome::extracted);
    EXPECT_GE(fcntl(archive.file, F_GETFD), 0);
    EXPECT_EQ(lseek(archive.file, 0, SEEK_CUR), 7);
    stop_reader();
}

// A descriptor that is not open loses that archive alone.
TEST(confined_reader, a_closed_descriptor_loses_only_its_archive)
{
    open_archive_file archive(VELLUMIX_FIXTURES "/zip/infozip-6.zip");
    confined_answer answer{};
    ASSERT_TRUE(
        read_confined(archive_kind::zip, archive.file, archive.size, confined_member, answer));
    int closed = dup(archive.file); // a number that nothing else holds now
    ASSERT_GE(closed, 0);
    close(closed);
    EXPECT_FALSE(read_confined(archive_kind::zip, closed, archive.size, confined_member, answer));
    ASSERT_TRUE(
        read_confined(archive_kind::zip, archive.file, archive.size, confined_member, answer));
    EXPECT_EQ(answer.outcome, read_outcome::extracted);
    stop_reader();
    EXPECT_TRUE(no_child_left());
}

TEST(confined_reader, posted_archives_are_answered_in_order)
{
    // The fixtures in turn, as many times as the window needs.
    std::vector<fixture_row> all = fixture_rows();
    ASSERT_FALSE(all.empty());
    std::vector<fixture_row> rows;
    while (rows.size() < confined_window) rows.push_back(all[rows.size() % all.size()]);
    std::vector<std::unique_ptr<open_archive_file>> archives;
    for (std::size_t i = 0; i < confined_window; ++i) {
        archives.push_back(
            std::make_unique<open_archive_file>(VELLUMIX_FIXTURES "/" + rows[i].archive));
        ASSERT_TRUE(post_confined(kind_of(rows[i].program), archives[i]->file, archives[i]->size))
            << rows[i].archive;
    }
    // The window is full: one more is refused, and nothing is lost by it.
    EXPECT_FALSE(post_confined(archive_kind::zip, archives[0]->file, archives[0]->size));
    // Nor does a synchronous read take a posted archive's answer.
    confined_answer answer{};
    EXPECT_FALSE(read_confined(archive_kind::zip, archives[0]->file, archives[0]->size,
                               confined_member, answer));
    for (std::size_t i = 0; i < confined_window; ++i) {
        poison(confined_member);
        ASSERT_TRUE(take_confined(confined_member, answer)) << rows[i].archive;
        expect_same_as_in_process(rows[i], *archives[i], answer);
    }
    EXPECT_FALSE(take_confined(confined_member, answer)); // none in flight
    stop_reader();
    EXPECT_TRUE(no_child_left());
}

} // namespace
