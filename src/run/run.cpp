// The run driver: checks the command line, walks the directory search, has
// each archive's extractor pull out FILE_ID.DIZ, appends its entry to
// DESCRIPT.ION and leaves the list hidden.
#include "run.h"

#include "base/bytes.h"
#include "desclist/desclist.h"
#include "extract/dispatch.h"
#include "extract/packer.h"
#include "platform/platform.h"
#include "run/listed.h"
#include "run/names.h"

namespace {

constexpr std::uint16_t plain_files_only = 0;
constexpr std::uint16_t hidden_alone = platform::attribute_hidden;

// The found names taken ahead of the one being handled (see walk_every_name).
template <std::size_t count> struct names_ahead_ring {
    platform::find_record records[count];
    platform::find_record& at(std::size_t slot, platform::find_record&) { return records[slot]; }
};
// One name at a time: the search's own record holds it.
template <> struct names_ahead_ring<1> {
    platform::find_record& at(std::size_t, platform::find_record& search) { return search; }
};

// Everything a run holds, for the whole run, in fixed buffers.
struct run_state {
    const run_options* options;
    run_counts* counts;
    platform::find_record record; // the search's place, and its last found name
    // The found names taken from the search and not handled yet, the first
    // of them the one being handled, where the system reads archives ahead;
    // elsewhere the one found name is the search's record itself.
    names_ahead_ring<platform::names_described_ahead> ahead;
    split_parts target;
    path_buffer path;
    file_type type;
    description_list list;
    text_reader description_file;
    extractor_outcome extracted; // what the current found name's extraction gave
    description_text description;
    bool told_waiting;                    // the wait for another process was shown
    bool told_extractor[extractor_count]; // its failure was shown once
    const char* told_failure;             // why FILE_ID.DIZ could not be had, shown
    bool line_open;                       // the last notice left its line open
};

void notice(run_state&, const char* text, const char* argument = nullptr)
{
    platform::set_attribute(notice_colour);
    platform::formatted_write(text, argument);
    platform::set_attribute(normal_colour);
}

// A notice that ends the run with status, kept for the summary of the
// system's entry.
int end_run(run_state& state, const char* text, int status)
{
    notice(state, text);
    state.counts->ended_by = text;
    return status;
}

enum class found_outcome { described, skipped, write_failed, read_failed, list_too_large };

// Another process holds the lock on the folder or the list (another run,
// or anyone else who can open it): say so once, in a line of its own, and
// wait as long as the platform waits. Returns false when it still holds
// the lock after that.
bool lock_taken(run_state& state, platform::lock_result (*lock)(platform::handle, bool),
                platform::handle file, const char* waiting)
{
    platform::lock_result result = lock(file, false);
    if (result != platform::lock_result::busy) return true;
    if (!state.told_waiting) notice(state, waiting);
    state.told_waiting = true;
    return lock(file, true) != platform::lock_result::busy;
}

platform::lock_result lock_folder(platform::handle, bool wait)
{
    return platform::lock_working_directory(wait);
}

// An extractor that is missing or fails would otherwise look like archives
// without a description: said once per program, in a line of its own. A
// failing extractor may have said why on the screen. What the system's own
// reader found wrong with an archive is said for that archive, in its line.
void report_extractor(run_state& state, const extractor_outcome& outcome, const char* found)
{
    if (outcome.reason != nullptr) {
        notice(state, "%s\n\r", outcome.reason);
        return;
    }
    if (outcome.result != extraction::not_found && outcome.result != extraction::failed &&
        outcome.result != extraction::refused)
        return;
    if (state.told_extractor[outcome.row_index]) return;
    state.told_extractor[outcome.row_index] = true;
    platform::set_attribute(notice_colour);
    if (outcome.result == extraction::refused) {
        platform::formatted_write("%s not run: other users can change the working directory\n\r",
                                  outcome.row->program_name);
        platform::set_attribute(normal_colour);
        return;
    }
    bool missing = outcome.result == extraction::not_found;
    platform::formatted_write(missing ? "%s not found" : "%s failed on ",
                              outcome.row->program_name);
    platform::formatted_write(missing ? "\n\r" : "%s\n\r", found);
    platform::set_attribute(normal_colour);
}

// The no-description notice, and its key wait where one is made: for every
// found name on DOS; elsewhere only for an archive, so that a folder of other
// files (or an uploader's 200,000 of them) holds nobody at the keyboard.
void no_description(run_state& state, const char* found, bool archive)
{
    const run_options& options = *state.options;
    state.line_open = true;
    if (!options.key_waits || (!archive && !options.wait_for_every_name)) {
        notice(state, "%s has no file_id.diz", found);
        return;
    }
    platform::begin_key_wait();
    platform::set_attribute(notice_colour);
    platform::formatted_write("%s has no file_id.diz", found);
    if (options.key_hint != nullptr) platform::formatted_write("%s", options.key_hint);
    while (!platform::key_waiting()) {
    }
    platform::read_key();
    platform::set_attribute(normal_colour);
}

// The end of a found name on the screen. DOS clears it after every one. A
// terminal or console window holds the user's own earlier output too, and
// the notices are what the user reads after the run: nothing is cleared
// there, and a notice's line (after its key wait too) is ended instead.
void end_found_name(run_state& state)
{
    const run_options& options = *state.options;
    if (options.clear_screen) {
        platform::clear_screen();
        return;
    }
    if (state.line_open) platform::formatted_write("\n\r");
    state.line_open = false;
}

// The run's own files among the found names: the list, and a FILE_ID.DIZ in
// the working directory (one a program left is cleared away first).
bool is_own_file(run_state& state, const char* found)
{
    if (bytes::equal_ignoring_case(found, description_list_name)) return true;
    if (!bytes::equal_ignoring_case(found, description_file_name)) return false;
    clear_if_left();
    std::uint8_t attributes = 0;
    return platform::get_file_attributes(state.path.text, attributes) == platform::probe::missing;
}

// Opens the description that the extraction gave: the bytes the system's
// reader holds, or the FILE_ID.DIZ the program left. False when there is none.
bool open_description(run_state& state, const extractor_outcome& extracted)
{
    if (extracted.result == extraction::in_memory) {
        open_in_memory(extracted.bytes, extracted.length, state.description_file);
        return true;
    }
    return extracted.by_program && extracted.cleared &&
           open_for_reading(description_file_name, state.description_file);
}

// Counts a found name that got no entry, by why.
void count_without_entry(run_counts& counts, extraction result)
{
    switch (result) {
    case extraction::not_found:
    case extraction::failed:
    case extraction::refused:
        ++counts.extractor_failures;
        break;
    case extraction::damaged:
        ++counts.damaged;
        break;
    default:
        ++counts.without_description;
        break;
    }
}

// Handles one found name; write_failed when its entry could not be written.
found_outcome describe_found_name(run_state& state, const char* found)
{
    run_counts& counts = *state.counts;
    file_type_of(found, state.type);
    compose_path(state.target, found, state.path);
    if (is_own_file(state, found)) return found_outcome::skipped;
    extractor_outcome& extracted = state.extracted;
    run_extractor(state.type.text, state.path.text, extracted);
    report_extractor(state, extracted, found);

    bool readable = open_description(state, extracted);
    pack_outcome packed = pack_outcome::unreadable;
    if (readable) {
        // A description cut by a failed read is none.
        packed = pack_description(state.description_file, state.description);
        readable = packed != pack_outcome::unreadable;
        close_reader(state.description_file);
    }
    if (!readable) {
        // Where a program's FILE_ID.DIZ could not be had, a cause beyond
        // "not there" (too many open files, a folder in the way, a working
        // directory that cannot be written) is said once.
        const char* why = extracted.by_program ? platform::description_failure_reason() : nullptr;
        if (why != nullptr && why != state.told_failure)
            notice(state, "FILE_ID.DIZ: %s\n\r", why);
        if (why != nullptr) state.told_failure = why;
        count_without_entry(counts, extracted.result);
        no_description(state, found, extracted.result != extraction::nothing_run);
        return found_outcome::described;
    }
    if (!append_entry(state.list, found, state.description)) return found_outcome::write_failed;
    ++counts.described;
    if (packed == pack_outcome::lines_cut) ++counts.lines_cut;
    return found_outcome::described;
}

found_outcome handle_found_name(run_state& state, const char* found)
{
    found_outcome outcome = describe_found_name(state, found);
    if (outcome == found_outcome::described) end_found_name(state);
    return outcome;
}

constexpr std::size_t names_ahead = platform::names_described_ahead;

// The found name in slot of the ring: the search's own record where no
// names are taken ahead.
const char* name_in(run_state& state, std::size_t slot)
{
    return platform::found_name(state.ahead.at(slot, state.record));
}

// Puts the found name in the search's record into the ring's slot, and
// announces its archive, where the system reads ahead. The path and type
// buffers are free here: handling a name composes them anew.
void take_found(run_state& state, std::size_t slot)
{
    if constexpr (names_ahead > 1) {
        state.ahead.at(slot, state.record) = state.record;
        const char* found = platform::found_name(state.record);
        file_type_of(found, state.type);
        compose_path(state.target, found, state.path);
        announce_archive(state.type.text, state.path.text);
    }
}

// Takes the next found name from the search into the ring's slot; false
// when there are no more.
bool take_next(run_state& state, std::size_t slot)
{
    if (!platform::find_next(state.record)) return false;
    take_found(state, slot);
    return true;
}

// The found names from the one in the record on, each handled in turn;
// where the system reads archives ahead, the names after the one handled
// are taken from the search and announced first, up to names_ahead.
found_outcome walk_every_name(run_state& state)
{
    take_found(state, 0);
    std::size_t first = 0, count = 1;
    bool more = true;
    for (;;) {
        while (more && count < names_ahead) {
            more = take_next(state, (first + count) % names_ahead);
            if (more) ++count;
        }
        found_outcome outcome = handle_found_name(state, name_in(state, first));
        if (outcome == found_outcome::write_failed) return outcome;
        first = (first + 1) % names_ahead;
        if (--count == 0) {
            if (!more || !take_next(state, first)) return found_outcome::described;
            count = 1;
        }
    }
}

// A found name of a run that adds only what is new; false ends the walk.
bool handle_unlisted(void* context, const char* found, bool& entry_written)
{
    run_state& state = *static_cast<run_state*>(context);
    std::uint32_t described = state.counts->described;
    found_outcome outcome = handle_found_name(state, found);
    entry_written = state.counts->described != described;
    return outcome != found_outcome::write_failed;
}

// The same for a run that adds only what is new: the entry's walk reads the
// list once per batch of found names and hands over only the names it does
// not hold; for the others nothing is run, shown or written.
found_outcome walk_new_names(run_state& state, const new_name_walk& walk)
{
    walk_end end = walk.walk(*walk.batch, state.record, state.list.file,
                             state.counts->already_listed, handle_unlisted, &state);
    if (end == walk_end::list_unreadable) return found_outcome::read_failed;
    if (end == walk_end::list_too_large) return found_outcome::list_too_large;
    if (end == walk_end::stopped) return found_outcome::write_failed;
    return found_outcome::described;
}

int run_over(run_state& state, const char* specification)
{
    const run_options& options = *state.options;
    if (!platform::find_first(specification, plain_files_only, state.record)) {
        return end_run(state, "No files found", status_failed);
    }
    if (!split_specification(specification, state.target)) {
        // A directory cut to fit would not be the one searched: no list is
        // written where no file was found.
        return end_run(state, "No files found", status_failed);
    }
    // One run at a time in a working directory, for the whole run.
    if (!lock_taken(state, lock_folder, platform::no_handle,
                    "Waiting for another process in this folder\n\r")) {
        return end_run(state, "Another process still holds this folder", status_failed);
    }
    clear_leftover_description();

    compose_path(state.target, description_list_name, state.path);
    if (!open_description_list(state.path.text, state.list)) {
        // Why, where the back end knows: a read-only list, a folder that
        // cannot be written. A refusal of the back end's own says what was
        // not done and stands for the notice.
        const char* why = platform::list_failure_reason();
        if (why != nullptr && platform::list_open_refused())
            return end_run(state, why, status_failed);
        if (why != nullptr) notice(state, "%s\n\r", why);
        return end_run(state, "Cannot read descript.ion", status_failed);
    }
    // One run at a time on a list, from its open to its close.
    if (!lock_taken(state, platform::lock_file, state.list.file,
                    "Waiting for another process on descript.ion\n\r")) {
        if (state.list.created) platform::discard_created_file(state.list.file, state.path.text);
        close_description_list(state.list);
        return end_run(state, "Another process still holds descript.ion", status_failed);
    }

    state.counts->walked = true;
    found_outcome outcome = options.only_new != nullptr ? walk_new_names(state, *options.only_new)
                                                        : walk_every_name(state);
    clear_if_left(); // the run leaves no FILE_ID.DIZ behind

    // Hidden while the list is still open and locked, and only when its name
    // still is the file this run wrote.
    compose_path(state.target, description_list_name, state.path);
    bool whole = outcome != found_outcome::write_failed && outcome != found_outcome::read_failed &&
                 outcome != found_outcome::list_too_large;
    bool hidden =
        whole && platform::set_open_file_attributes(state.list.file, state.path.text, hidden_alone);
    // A list that this run made and could not write an entry into goes again.
    if (!whole && state.list.created)
        platform::discard_created_file(state.list.file, state.path.text);
    bool closed = close_description_list(state.list);
    if (outcome == found_outcome::read_failed)
        return end_run(state, "Cannot read descript.ion", status_failed);
    if (outcome == found_outcome::list_too_large)
        return end_run(state, "descript.ion is larger than 256 MiB: not read", status_failed);
    if (!closed || !whole) return end_run(state, "Cannot write descript.ion", status_failed);
    if (!hidden) return end_run(state, "Cannot change descript.ion to hidden", status_not_hidden);
    const run_counts& counts = *state.counts;
    if (options.status_for_failures && counts.described == 0 && counts.extractor_failures > 0)
        return status_nothing_described;
    return status_complete;
}

} // namespace

int run(int word_count, const char* const* words, const run_options& options, run_counts& counts)
{
    counts = run_counts{};
    // A lone /? asks for the usage (DOS's way to ask a program for help).
    bool asked = word_count == 1 && options.slash_question_is_usage && bytes::equal(words[0], "/?");
    if (word_count != 1 || asked) {
        platform::set_attribute(notice_colour);
        platform::formatted_write("Usage: %s <filename> /* Wildcards are valid */",
                                  options.program_name);
        platform::formatted_write("\n\rPlease read the readme.1st file");
        platform::set_attribute(normal_colour);
        return asked ? status_complete : status_failed;
    }
    // One set of state for the whole run; static so that it needs no stack.
    static run_state state;
    state.options = &options;
    state.counts = &counts;
    return run_over(state, words[0]);
}

int run(int word_count, const char* const* words)
{
    static const run_options dos_options;
    static run_counts counts;
    return run(word_count, words, dos_options, counts);
}
