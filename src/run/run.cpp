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

// Everything a run holds, for the whole run, in fixed buffers.
struct run_state {
    const run_options* options;
    run_counts* counts;
    platform::find_record record;
    split_parts target;
    path_buffer path;
    file_type type;
    description_list list;
    text_reader description_file;
    description_text description;
    bool told_waiting;                    // the wait for another process was shown
    bool told_extractor[extractor_count]; // its failure was shown once
    const char* told_failure;             // why FILE_ID.DIZ could not be had, shown
    bool shown;                           // something was shown since the screen was last cleared
    bool line_open;                       // the last notice left its line open
    bool waited;                          // a key was waited for since the screen was last cleared
};

void notice(run_state& state, const char* text, const char* argument = nullptr)
{
    platform::set_attribute(notice_colour);
    platform::formatted_write(text, argument);
    platform::set_attribute(normal_colour);
    state.shown = true;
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
// failing extractor may have said why on the screen.
void report_extractor(run_state& state, const extractor_outcome& outcome, const char* found)
{
    if (outcome.result != extraction::not_found && outcome.result != extraction::failed &&
        outcome.result != extraction::refused)
        return;
    state.shown = true;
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
    state.shown = state.line_open = true;
    if (!options.key_waits || (!archive && !options.wait_for_every_name)) {
        notice(state, "%s has no file_id.diz", found);
        return;
    }
    state.waited = true;
    platform::begin_key_wait();
    platform::set_attribute(notice_colour);
    platform::formatted_write("%s has no file_id.diz", found);
    if (options.key_hint != nullptr) platform::formatted_write("%s", options.key_hint);
    while (!platform::key_waiting()) {
    }
    platform::read_key();
    platform::set_attribute(normal_colour);
}

// The end of a found name on the screen. DOS clears it after every one; a
// run that clears only what was shown leaves a silent success alone, and
// where nobody was waited for nothing is cleared that nobody could read: the
// notice's line is ended instead.
void end_found_name(run_state& state)
{
    const run_options& options = *state.options;
    if (!options.clear_when_shown_only) {
        platform::clear_screen();
        return;
    }
    if (!state.shown) return;
    if (state.waited)
        platform::clear_screen();
    else if (state.line_open)
        platform::formatted_write("\n\r");
    state.shown = state.line_open = state.waited = false;
}

// The run's own files among the found names: the list, and a FILE_ID.DIZ in
// the working directory (which the clearing has just removed).
bool is_own_file(run_state& state, const char* found)
{
    if (bytes::equal_ignoring_case(found, description_list_name)) return true;
    if (!bytes::equal_ignoring_case(found, description_file_name)) return false;
    std::uint8_t attributes = 0;
    return platform::get_file_attributes(state.path.text, attributes) == platform::probe::missing;
}

// Handles one found name; write_failed when its entry could not be written.
found_outcome describe_found_name(run_state& state, const char* found)
{
    run_counts& counts = *state.counts;
    file_type_of(found, state.type);
    compose_path(state.target, found, state.path);
    // Only this archive's own FILE_ID.DIZ may be read below; one that cannot
    // be cleared away is nobody's.
    bool cleared = clear_leftover_description();
    if (is_own_file(state, found)) return found_outcome::skipped;
    extractor_outcome extracted = run_extractor(state.type.text, state.path.text);
    report_extractor(state, extracted, found);

    bool readable = cleared && open_for_reading(description_file_name, state.description_file);
    pack_outcome packed = pack_outcome::unreadable;
    if (readable) {
        // A description cut by a failed read is none.
        packed = pack_description(state.description_file, state.description);
        readable = packed != pack_outcome::unreadable;
        close_reader(state.description_file);
    }
    if (!readable) {
        // A cause beyond "not there" (too many open files, a folder in the
        // way, a working directory that cannot be written) is said once.
        const char* why = platform::description_failure_reason();
        if (why != nullptr && why != state.told_failure)
            notice(state, "FILE_ID.DIZ: %s\n\r", why);
        if (why != nullptr) state.told_failure = why;
        bool failed = extracted.result == extraction::not_found ||
                      extracted.result == extraction::failed ||
                      extracted.result == extraction::refused;
        ++(failed ? counts.extractor_failures : counts.without_description);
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

// The found names from the one in the record on, each handled in turn.
found_outcome walk_every_name(run_state& state)
{
    found_outcome outcome = found_outcome::described;
    do outcome = handle_found_name(state, platform::found_name(state.record));
    while (outcome != found_outcome::write_failed && platform::find_next(state.record));
    return outcome;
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
        notice(state, "No files found");
        return status_failed;
    }
    if (!split_specification(specification, state.target)) {
        // A directory cut to fit would not be the one searched: no list is
        // written where no file was found.
        notice(state, "No files found");
        return status_failed;
    }
    // One run at a time in a working directory, for the whole run.
    if (!lock_taken(state, lock_folder, platform::no_handle,
                    "Waiting for another process in this folder\n\r")) {
        notice(state, "Another process still holds this folder");
        return status_failed;
    }
    clear_leftover_description();

    compose_path(state.target, description_list_name, state.path);
    if (!open_description_list(state.path.text, state.list)) {
        notice(state, "Cannot read descript.ion");
        return status_failed;
    }
    // One run at a time on a list, from its open to its close.
    if (!lock_taken(state, platform::lock_file, state.list.file,
                    "Waiting for another process on descript.ion\n\r")) {
        if (state.list.created) platform::discard_created_file(state.list.file, state.path.text);
        close_description_list(state.list);
        notice(state, "Another process still holds descript.ion");
        return status_failed;
    }

    state.counts->walked = true;
    found_outcome outcome = options.only_new != nullptr ? walk_new_names(state, *options.only_new)
                                                        : walk_every_name(state);
    clear_leftover_description(); // the run leaves no FILE_ID.DIZ behind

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
    if (outcome == found_outcome::read_failed) {
        notice(state, "Cannot read descript.ion");
        return status_failed;
    }
    if (outcome == found_outcome::list_too_large) {
        notice(state, "descript.ion is larger than 256 MiB: not read");
        return status_failed;
    }
    if (!closed || !whole) {
        notice(state, "Cannot write descript.ion");
        return status_failed;
    }
    if (!hidden) {
        notice(state, "Cannot change descript.ion to hidden");
        return status_not_hidden;
    }
    const run_counts& counts = *state.counts;
    if (options.status_for_failures && counts.described == 0 && counts.extractor_failures > 0)
        return status_nothing_described;
    return status_complete;
}

} // namespace

int run(int word_count, const char* const* words, const run_options& options, run_counts& counts)
{
    counts = run_counts{};
    if (word_count != 1) {
        platform::set_attribute(notice_colour);
        platform::formatted_write("Usage: %s <filename> /* Wildcards are valid */",
                                  options.program_name);
        platform::formatted_write("\n\rPlease read the readme.1st file");
        platform::set_attribute(normal_colour);
        return status_failed;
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
