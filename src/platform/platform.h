// The whole contract between the vellumix core and the system it runs on.
// The core (run, extract, desclist) calls only what is declared here; each
// back end (posix/, dos/) implements all of it, and the build picks one.
#ifndef VELLUMIX_PLATFORM_H
#define VELLUMIX_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace platform {

// DOS file attribute bits, as the attribute byte of a directory entry holds them.
constexpr std::uint8_t attribute_read_only = 0x01;
constexpr std::uint8_t attribute_hidden = 0x02;
constexpr std::uint8_t attribute_system = 0x04;
constexpr std::uint8_t attribute_volume = 0x08;
constexpr std::uint8_t attribute_directory = 0x10;
constexpr std::uint8_t attribute_archive = 0x20;

// The 43-byte record that find first fills and find next goes on from:
// bytes 0 to 20 belong to the back end's search state, then attribute (21),
// time (22-23), date (24-25), size (26-29) and the NUL-terminated found name
// in bytes 30 to 42.
constexpr std::size_t find_record_size = 43;
constexpr std::size_t find_state_size = 21;
constexpr std::size_t find_attribute_offset = 21;
constexpr std::size_t find_time_offset = 22;
constexpr std::size_t find_date_offset = 24;
constexpr std::size_t find_size_offset = 26;
constexpr std::size_t find_name_offset = 30;
constexpr std::size_t found_name_limit = 12; // 8, a dot, 3

struct find_record {
    std::uint8_t bytes[find_record_size];
};
static_assert(sizeof(find_record) == 43, "the find record is DOS's 43 bytes");

inline const char* found_name(const find_record& record)
{
    return reinterpret_cast<const char*>(record.bytes + find_name_offset);
}

// Directory search. find_first returns true and fills the record with the
// first match of specification (a path whose last component may hold * and
// ?), or false when nothing matches or the drive or directory does not
// exist. find_next returns true with the next match, false when no more
// files match. Matches come in directory order.
bool find_first(const char* specification, std::uint16_t attributes, find_record& record);
bool find_next(find_record& record);

// The same search for a caller that decides by name alone whether it wants
// a file (a run that passes over the names its list holds): find_next_name
// goes on to the next name that find_next could deliver, judged by the name
// alone, and puts the name in the record; where reading a file's details
// costs system calls of its own (Linux), nothing about the file is read.
// Returns false when no more names match. find_named then reads for such a
// name (given since the search's find_first, in the same folder) what
// find_next would have read and returns true when find_next would have
// delivered it, false when it would have passed it over (a link, a hidden
// file, a file gone since). Where the listing gives a file's details with
// its name (DOS, Windows), find_next_name delivers as find_next does, and
// find_named has nothing left to read and returns true.
bool find_next_name(find_record& record);
bool find_named(find_record& record, const char* name);
// The most names a caller takes with find_next_name before it asks
// find_named for the first of them: what a back end that delivers whole
// (Windows) keeps of the files it delivered. As many as a file area adds
// at once and more, so that a run that skips listed names reads its list
// once.
constexpr std::size_t names_read_ahead = 32768;

// Files. A handle is what DOS calls a file handle; no_handle marks failure.
using handle = std::int32_t;
constexpr handle no_handle = -1;

enum class probe { exists, missing, failed };

// Existence test: exists (with the attribute byte), missing when the file or
// its directory is not there, failed for anything else.
probe get_file_attributes(const char* path, std::uint8_t& attributes);

// Replaces the whole attribute byte of path. Returns false when the file
// system cannot keep the attributes or the file cannot be reached.
bool set_file_attributes(const char* path, std::uint16_t attributes);

// Returns false when nothing was deleted.
bool delete_file(const char* path);

// Removes every file in the working directory that DOS would take for name
// (every spelling of it where names tell case apart), whatever kind of file
// each is: a link is removed, never followed, and nothing is read. Returns
// true when no file of that name is left; false when one stays (a folder of
// that name, a file that cannot be removed), which then is nobody's
// description.
bool remove_every_spelling(const char* name);

// Opens an existing regular file for reading, or for reading and writing.
// Returns no_handle when there is no such file, it is no regular file, or it
// cannot be opened so (a read-only file is never opened for writing).
handle open_for_reading_raw(const char* path);
// Every write to a file opened for update lands at the end of the file in
// one piece, whatever else writes to it (append mode; on DOS the seek to the
// end that the caller makes before each write does the same).
handle open_for_update(const char* path);

// Opens for reading a file that a program run by this run left in the
// working directory: only a regular file that belongs to the user the run
// runs as, never through a link. Returns no_handle otherwise (a file planted
// by anyone else is not what the program made).
handle open_own_file(const char* path);

// Why the last open_own_file or remove_every_spelling gave no file, in a
// few words for a notice ("too many open files", "the working directory is
// not writable"), or nullptr when there was simply none there (or only a
// file that is not the run user's own). Where nothing more is known
// (DOS), always nullptr.
const char* description_failure_reason();

// Creates a new, empty normal file (attribute 0) and opens it for reading
// and writing, in append mode as open_for_update. Returns no_handle when it
// exists already or cannot be made.
handle create_file(const char* path);

// Why the last open_for_update or create_file (the open of the description
// list) gave no file, as a line of a notice ("descript.ion: permission
// denied", "descript.ion: read-only file system", "the folder is not
// writable", "descript.ion not written: other users can link files into
// this folder"), or nullptr when the back end knows no more (always on DOS).
const char* list_failure_reason();
// True when that failure was the back end's own refusal to write the list
// there (its reason then says what was not done), not the file system's.
bool list_open_refused();

// Returns the byte count moved (0 at the end of a file), or -1 on failure.
std::int32_t read_file(handle file, void* buffer, std::uint16_t count);
std::int32_t write_file(handle file, const void* buffer, std::uint16_t count);

// Moves to the end of the file and reports that position; false on failure.
bool seek_to_end(handle file, std::uint32_t& position);
// Moves to position (for reading there); false on failure.
bool seek_to(handle file, std::uint32_t position);
// The file's size in bytes (the file position may move); false on failure.
bool file_size(handle file, std::uint64_t& size);
// Cuts the file back to length bytes; false on failure.
bool truncate_file(handle file, std::uint32_t length);
// Returns false when the close failed (data may not have reached the disk).
bool close_file(handle file);

// Replaces the whole attribute byte of the open file that path names.
// Returns false when path no longer names that open file (it was replaced
// during the run), or the file system cannot keep the attributes.
bool set_open_file_attributes(handle file, const char* path, std::uint16_t attributes);

// Removes the file at path that this run created, when path still names the
// open file and it is still empty (a list that got no entry because a write
// failed); the caller then closes it. Returns false when nothing was
// removed. Where the run has always kept such a file (DOS), nothing is.
bool discard_created_file(handle file, const char* path);

// Locks that keep two runs from sharing a working directory or a list at
// once. taken: this run holds the lock (on the working directory until the
// run ends, on a file until it is closed); busy: another process holds it,
// and wait was false or the back end's bound on a wait (60 s on Linux) has
// passed; failed: the file system keeps no locks, or only a reader holds
// one, and the run goes on without. Where one program runs at a time (DOS)
// every lock is taken.
enum class lock_result { taken, busy, failed };
lock_result lock_working_directory(bool wait);
lock_result lock_file(handle file, bool wait);

// Programs. find_program looks the exact program name up where the system
// looks for programs (DOS: the working directory, then PATH; POSIX: the
// directories of PATH alone, the working directory only where PATH names
// it) and returns the full name of the first place that has it, in a buffer
// that stays valid until the next call, or nullptr when no place has it.
// Where a candidate turns out not to be a program the system can run (a DOS
// program on Linux), execute_program goes on to the next place.
const char* find_program(const char* program_name);

// True when the system reads the format itself (read_archive) instead of
// starting what find_program gave: nothing was found (nullptr), or what was
// found is the project's own extractor program, whose work the system's own
// reader does. Where the system has no reader (has_own_reader false in its
// limits: DOS), none of reads_itself, read_archive and read_ahead is called.
bool reads_itself(const char* full_name);

// Runs the program found as full_name with the argument words program_name,
// option, archive_path and member, on the run's console, environment and
// working directory, and waits for it to end. archive_path is a path in the
// run's own (DOS) terms; the back end hands it to the program as the program
// can open it. Returns the program's exit status (0 to 255),
// program_not_started when it could not be started, or program_ended_abnormally
// when it did not end by itself (killed by a signal), or program_refused
// when the back end will not start a program that leaves FILE_ID.DIZ by
// name in a working directory that another user can change.
constexpr std::int16_t program_refused = -2;
constexpr std::int16_t program_not_started = -1;
constexpr std::int16_t program_ended_abnormally = 256;
std::int16_t execute_program(const char* full_name, const char* program_name, const char* option,
                             const char* archive_path, const char* member);

// What the system's own reader made of one archive.
enum class archive_read : std::uint8_t {
    extracted, // bytes and length are the archive's FILE_ID.DIZ, whole and checked
    absent,    // the archive holds no top-level FILE_ID.DIZ
    damaged,   // no sound archive of its kind, or its FILE_ID.DIZ cannot be decoded
    failed,    // it could not be read here: not opened, a tool missing or out of time
};

struct archive_description {
    archive_read result;
    const std::uint8_t* bytes; // valid until the next read_archive
    std::size_t length;
    const char* reason; // for damaged and failed: the line to show, or nullptr
};

// Reads FILE_ID.DIZ out of the archive at archive_path (the run's DOS path)
// with the system's own reader of the format numbered format in the format
// table.
void read_archive(std::size_t format, const char* archive_path, archive_description& description);

// Says that read_archive will soon be asked for the archive at archive_path
// of that format (a found name ahead of the one being handled, at most
// names_described_ahead of them, in the order they will be asked for), so
// that the system may begin reading it now. Asking in another order, or not
// at all, costs only what was read ahead. Where nothing is read ahead
// (Windows), it does nothing.
void read_ahead(std::size_t format, const char* archive_path);

// The console: the screen and the keyboard. Notices are shown in the
// notice colour, everything else in the normal colour.
constexpr std::uint8_t notice_colour = 0x09; // light blue on black
constexpr std::uint8_t normal_colour = 0x07; // light grey on black
void set_attribute(std::uint8_t attribute);
// printf-like: "%s" takes the argument, "%%" is a percent sign.
void formatted_write(const char* format, const char* argument = nullptr);
// Clears the screen on DOS; where the screen is a terminal or a console
// window that holds the user's own output, ends the line instead.
void clear_screen();
// Readies the keyboard for the key wait that a notice asks for, before the
// notice is shown: where typed keys would echo, they stop echoing now, so a
// key pressed the moment the notice appears is not echoed. key_waiting and
// read_key then make the wait; read_key ends it.
void begin_key_wait();
bool key_waiting();
std::uint8_t read_key();

} // namespace platform

#endif
