// The format readers run in a reader process that can do nothing but read:
// forked once per run, no root, no new privileges, small limits and a
// seccomp filter that allows reading a descriptor and answering on a
// socket. Archives go in as descriptors, outcomes and members come back.
// Linux only.
#ifndef VELLUMIX_EXTRACTORS_CONFINED_READER_H
#define VELLUMIX_EXTRACTORS_CONFINED_READER_H

#include <cstddef>
#include <cstdint>

#include "extractor_host.h"
#include "member_reader.h"

// What the reader answered for one archive; request is meaningful for
// needs_tool, when the caller runs the installed tool itself.
struct confined_answer {
    read_outcome outcome;
    tool_request request;
};

// Reads the archive open as file (size bytes, so that the reader needs no
// fstat) with the reader of kind, in the reader process; the caller keeps
// its descriptor. The process is started at the first call and serves the
// whole run; one that died is started again at the next call.
// Returns true with answer set and, for extracted, the member in member;
// false when the reader failed on this archive (it crashed, the filter
// killed it, it went past its processor or memory limit, no answer came
// within confined_bound_ms, or it could not be started): that archive
// alone is lost, and the next call gets a new reader. For a process of one
// thread (the reader is forked from it and allocates before its filter).
// The extractor program can hand over the archive it opened as the
// descriptor its tool_archive names (inherited) and its source's size.
bool read_confined(archive_kind kind, int file, std::uint64_t size, member_buffer &member,
                   confined_answer &answer);

// The same in two halves, for a caller that knows its next archives: up to
// confined_window archives posted, their answers taken in the order they
// were posted. Each file must stay open until its answer is taken.
constexpr std::size_t confined_window = 64;
// A reader with nothing to read gets a posted archive at once; a busy one
// gets them in batches of confined_batch, or all that wait when the
// oldest of them is taken.
constexpr std::size_t confined_batch = confined_window / 2;
// Hands the archive to the reader. Returns false when confined_window
// archives are in flight already or no reader could be started; nothing
// is posted then.
bool post_confined(archive_kind kind, int file, std::uint64_t size);
// Takes the answer for the oldest archive posted. Returns true as
// read_confined does; false when that archive was lost (the reader died on
// it or took longer than the bound) or none is in flight. The archives
// posted after a lost one go to a new reader and are not lost with it.
bool take_confined(member_buffer &member, confined_answer &answer);

// Ends the reader and forgets what is in flight (at exit, and for tests).
// The next call starts a new one.
void stop_reader();

// Whether the reader gets its seccomp filter here (x86-64 and AArch64);
// elsewhere it runs without one, its other steps taken all the same.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool confined_reader_filtered = true;
#else
constexpr bool confined_reader_filtered = false;
#endif

// How long one archive may take, from when its answer is awaited, before
// the reader is killed.
#ifdef VELLUMIX_READER_BOUND_MS
constexpr int confined_bound_ms = VELLUMIX_READER_BOUND_MS;
#else
constexpr int confined_bound_ms = 5000;
#endif

#ifdef VELLUMIX_READER_TEST_ATTACKS
// Test builds only: the reader's process id (0 when none runs), how the
// last reader ended (a waitpid status, -1 before any ended), and the notes
// a test reader sent before its answers, one line each.
int confined_reader_pid();
int confined_reader_end_status();
const char *confined_reader_notes();
// Test builds: the user and group a root run's reader becomes from then on.
void confined_reader_test_identity(unsigned user, unsigned group);
#endif

#endif
