// Benchmark builds only (VELLUMIX_BENCH_UNCONFINED): the reader process's
// calls answered in the calling process, the archives read in turn with no
// process, socket or filter between, so that a benchmark can set what the
// confinement costs beside what it does not. Never in a shipped program:
// here a stranger's archive is parsed with the run's own rights.
#include "confined_reader.h"
#include "descriptor_source.h"

namespace {

struct posted_archive {
    archive_kind kind;
    int file;
    std::uint64_t size;
};

posted_archive flight[confined_window];
std::size_t first = 0;
std::size_t count = 0;

} // namespace

bool post_confined(archive_kind kind, int file, std::uint64_t size)
{
    if (count == confined_window) return false;
    flight[(first + count) % confined_window] = {kind, file, size};
    ++count;
    return true;
}

bool take_confined(member_buffer &member, confined_answer &answer)
{
    member.length = 0;
    if (count == 0) return false;
    posted_archive archive = flight[first];
    first = (first + 1) % confined_window;
    --count;
    descriptor_source source(archive.file, archive.size);
    answer.request = tool_request{};
    answer.outcome = reader_of(archive.kind)(source, member, answer.request);
    if (answer.outcome != read_outcome::extracted) member.length = 0;
    return true;
}

bool read_confined(archive_kind kind, int file, std::uint64_t size, member_buffer &member,
                   confined_answer &answer)
{
    if (count != 0 || !post_confined(kind, file, size)) {
        member.length = 0;
        return false;
    }
    return take_confined(member, answer);
}

void stop_reader()
{
    count = 0;
}
