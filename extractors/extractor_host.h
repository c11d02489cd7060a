// What the extractor program needs from its system, one implementation per
// target (host_posix.cpp for Linux): the archive as a byte_source, leaving
// FILE_ID.DIZ whole or not at all, running an installed tool for what the
// readers do not decode, its output bounded, and a bound on the program's
// own processor time.
#ifndef VELLUMIX_EXTRACTORS_EXTRACTOR_HOST_H
#define VELLUMIX_EXTRACTORS_EXTRACTOR_HOST_H

#include <cstddef>

#include "extract/formats.h"
#include "member_reader.h"

// The installed tools that decode what a reader leaves to them.
enum class fallback_tool { unzip, seven_zip };

// The tool of each format, from the format table.
constexpr fallback_tool fallback_of(archive_kind kind)
{
    constexpr fallback_tool tools[] = {
#define VELLUMIX_FORMAT(kind, type, program, word, reader, tool) fallback_tool::tool,
#include "extract/formats.def"
#undef VELLUMIX_FORMAT
    };
    return tools[static_cast<std::size_t>(kind)];
}

// How an installed tool reaches the archive a byte source reads: a name the
// tool opens, and the host's descriptor of the open archive that the tool
// inherits (-1 for none), so that the name can be that descriptor's
// (/proc/self/fd/N on Linux) and the tool reads the same open file.
struct tool_archive {
    const char *path;
    int inherited;
};

// Opens the archive at path for reading. Returns the source, with reach
// set for a tool, or nullptr with reason set (e.g. "No such file or
// directory", "not a plain file").
byte_source *open_archive(const char *path, const char *&reason, tool_archive &reach);

// Reads the member of kind out of the archive open_archive opened, where
// the host parses a stranger's bytes: in the confined reader process on
// Linux, in this process on Windows. Returns true with the reader's outcome
// (request set for needs_tool, the member in member when extracted); false
// when the reader failed on the archive (it died, or could not be started).
bool read_opened_archive(archive_kind kind, byte_source &archive, member_buffer &member,
                         read_outcome &outcome, tool_request &request);

// Leaves exactly length bytes as FILE_ID.DIZ in the working directory,
// replacing one that is there. Returns true when it is there whole; false
// with reason set when it could not be written, and then leaves nothing.
bool leave_description(const unsigned char *bytes, std::size_t length, const char *&reason);

enum class tool_outcome {
    extracted,    // member holds what the tool wrote, request.length bytes
    failed,       // message holds the tool's first line, or why it failed
    too_large,    // the tool wrote more than description_limit
    missing,      // the tool is not installed; message names its package
    timed_out,    // the tool was ended at its time limit; message says which
    budget_spent, // the process's time for tools is spent; message says so
};

// The time a tool gets. What it must give is at most 64 KiB, which any
// method decodes in milliseconds: a tool still at work after a few seconds
// is looping on damaged data. Each run gets processor_seconds of processor
// time and wall_seconds on the clock; all runs of this process together
// (vellumix reading a whole file area in its own process) run_seconds on
// the clock, so that many such archives cannot hold a run for long.
struct tool_time {
    unsigned processor_seconds; // 3
    unsigned wall_seconds;      // 5
    unsigned run_seconds;       // 30
};

// Sets the time tools get from now on (the tests shorten it); the time
// already spent still counts.
void set_tool_time(const tool_time &time);

// Runs the installed tool for the member request names, with no input, its
// output read into member through a pipe, bounded in size, time and memory.
// Once the process's time for tools is spent, starts nothing and returns
// budget_spent.
tool_outcome run_tool(archive_kind kind, const tool_archive &archive, const tool_request &request,
                      member_buffer &member, char *message, std::size_t message_size);

// Bounds the processor time of the standalone program's own work, as the
// tools it runs are bounded; a program past it is ended by the system.
void limit_own_work();

#endif
