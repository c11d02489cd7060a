// The description list DESCRIPT.ION: opened once per run for appending, one
// entry (name, blank, description text, line end) written per found name
// with a FILE_ID.DIZ, closed at the end. Every entry reaches the file whole,
// in one write in append mode, before the run waits on anything else; the
// list is locked against other runs from open to close.
#ifndef VELLUMIX_DESCLIST_H
#define VELLUMIX_DESCLIST_H

#include <cstddef>
#include <cstdint>

#include "extract/packer.h"
#include "platform/platform.h"

constexpr const char* description_list_name = "DESCRIPT.ION";

// Name, blank, the longest description text and CR LF.
constexpr std::size_t entry_limit = platform::found_name_limit + 1 + description_limit + 2;

// The line end put in front of the first entry when the list's last line has none.
constexpr std::size_t tail_mend_limit = 2;

struct description_list {
    platform::handle file;
    bool tail_checked; // the list's last bytes were looked at before the first entry
    bool created;      // this run made the file
    std::uint8_t entry[tail_mend_limit + entry_limit];
};

// Opens an existing list for reading and writing, keeping its content, or
// creates a missing one as a normal file. Returns false when the list cannot
// be opened for writing (read-only, no regular file) or cannot be created.
bool open_description_list(const char* path, description_list& list);

// Writes one entry at the end of the file, the text's LF turned into CR LF.
// Before the first entry, DOS end-of-file bytes (1Ah) at the end of the list
// are removed (a reader stops there and would never see the entry), and a
// last line without a line end gets CR LF, so the entry starts a line.
// Returns false when the write failed or was short; the file is then put
// back as it was before the entry, the 1Ah bytes removed for it included, so
// it never holds half an entry.
bool append_entry(description_list& list, const char* found_name,
                  const description_text& description);

// Returns false when closing failed.
bool close_description_list(description_list& list);

#endif
