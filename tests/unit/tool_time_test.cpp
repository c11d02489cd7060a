// The time outside tools get, through run_tool as vellumix calls it in its
// own process: a member that makes unzip loop (Info-ZIP zip -Z bzip2 with
// byte 63 of its bzip2 stream changed) is ended at the clock of its run,
// the runs together at the process's time for tools, and once that is
// spent no tool is started at all.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

#include "extractor_host.h"

namespace {

member_buffer member;

// The children's processor time so far, in seconds: it grows only when a
// tool ran.
double children_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(tool_time, the_runs_together_stop_at_the_time_for_tools)
{
    std::ifstream in(VELLUMIX_FIXTURES "/zip/infozip-bzip2.zip", std::ios::binary);
    std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t data = 30 + 11; // the local header and FILE_ID.DIZ's name
    ASSERT_EQ(archive.compare(data, 3, "BZh"), 0);
    archive[data + 63] = '\x5F';
    std::string name = testing::TempDir() + "tool_time_loop.zip";
    std::ofstream(name, std::ios::binary) << archive;

    const char *reason = nullptr;
    tool_archive reach{name.c_str(), -1};
    ASSERT_NE(open_archive(name.c_str(), reason, reach), nullptr) << reason;
    tool_request request{};
    std::strcpy(request.stored_name, "FILE_ID.DIZ");
    request.length = 1230;
    request.single = true;
    char message[256];

    // The clock, not the processor limit, ends each run here: 2 s a run,
    // 3 s for all of them.
    set_tool_time({60, 2, 3});
    EXPECT_EQ(run_tool(archive_kind::zip, reach, request, member, message, sizeof message),
              tool_outcome::timed_out);
    EXPECT_STREQ(message, "the tool took longer than 2 s");
    // What is left (about 1 s) ends the second run.
    EXPECT_EQ(run_tool(archive_kind::zip, reach, request, member, message, sizeof message),
              tool_outcome::budget_spent);
    EXPECT_STREQ(message, "not read: the run's time for outside tools is spent");
    double ran = children_seconds();
    EXPECT_LT(ran, 3.0 + 1.0); // the tools' processor time stays within the time for tools
    // Spent: nothing is started.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run_tool(archive_kind::zip, reach, request, member, message, sizeof message),
                  tool_outcome::budget_spent);
        EXPECT_STREQ(message, "not read: the run's time for outside tools is spent");
    }
    EXPECT_EQ(children_seconds(), ran);
    std::remove(name.c_str());
}

} // namespace
