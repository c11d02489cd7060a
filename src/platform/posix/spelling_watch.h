// The watch on the working directory: which spellings of FILE_ID.DIZ may be
// there, told by the kernel's events for every name made in the folder and
// removed from it since the run last listed it, so that clearing after a
// started program needs no listing of a folder of many names.
#ifndef VELLUMIX_POSIX_SPELLING_WATCH_H
#define VELLUMIX_POSIX_SPELLING_WATCH_H

#include <cstddef>
#include <sys/stat.h>

namespace posix {

// Watches the working directory, whose status is here, for names made in it
// and removed from it; called before each program the run starts, it does
// the work once. A watch on another folder (a test that moved on) is
// dropped first. Where inotify is missing or the watch cannot be added,
// nothing is watched, and every clearing lists the folder.
void watch_working_directory(const struct stat& here);
// Drops the watch and all it told (a test that starts afresh).
void stop_watching_working_directory();
// Before the run exits: the process that closes a watch last waits for the
// kernel to tear it down (1.5 to 22 ms, 5 on average, where it was
// measured; more than the listings a short run saves). The watch is handed
// to a helper process that holds nothing else and is killed as the run
// ends, so that the wait is the helper's and not that of whoever waits for
// the run. Where no helper can be made, the watch is closed here.
void leave_watch_behind();

// A clearing of name is about to list the working directory in full: the
// events so far are taken and set aside, since the listing answers for the
// names they tell. Returns true when the events from now on can stand for a
// later listing once this one leaves no spelling: a watch is up and none of
// its events were lost.
bool watch_before_listing(const char* name);
// That listing (watch_before_listing returned true) left no spelling: from
// now on the events tell every spelling that is made.
void watch_after_listing();

// True when the events tell every spelling of name that may be in the
// working directory: the last full clearing was of that name, watched from
// before its listing, and no event was lost since.
bool spellings_watched(const char* name);

// Takes the events queued since the last look: a spelling made since is
// one that may be there, one removed or renamed away since is gone. Returns
// false, and spellings_watched no longer holds until the next full
// clearing, when they cannot tell every spelling: events lost (the queue
// overflowed, an event cut), the watch gone (the folder removed or its file
// system unmounted), more spellings than are kept, or more events waiting
// than one look takes.
bool take_events();

// The spellings that may be in the working directory, while
// spellings_watched holds; what is done with each is told below.
std::size_t watched_spelling_count();
const char* watched_spelling(std::size_t index);
// spelling was just opened: it is there until its removal is seen.
void note_spelling_present(const char* spelling);
// spelling was just removed, or was found missing: it is gone until it is
// made again, which an event will tell.
void note_spelling_gone(const char* spelling);

} // namespace posix

#endif
