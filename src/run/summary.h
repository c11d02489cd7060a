// The one line that ends a run on Linux and Windows: the folder it worked in
// and what became of the found names, as counts, or the notice that ended it.
#ifndef VELLUMIX_SUMMARY_H
#define VELLUMIX_SUMMARY_H

#include <cstddef>
#include <cstdint>

#include "run/names.h"
#include "run/run.h"

// The folder as the file specification names it, seven counts of ten digits
// and their words, and the longest notice that can end a run.
constexpr std::size_t summary_room = path_limit + 256;

// The target folder as the user gave it in the file pattern: everything before
// the last separator (\ or /), without the separators that end it unless
// they are all there is ("/", "C:\"); a drive alone ("C:" of "C:*.ZIP"); the
// whole word when its last part is "." or "..". Empty when the file pattern
// names no folder: the run was in the working directory, where the user is,
// and a "." would tell nothing more. Cut to path_limit characters.
void specification_folder(const char* specification, char (&folder)[path_limit + 1]);

// Writes the summary, NUL-terminated and without a line end, such as
// "vellumix: srv/files: 38 described, 4 without file_id.diz, 1 extractor
// failure, 1 damaged, 3 not DOS names, 2 cut at 40 columns, 2 already
// listed": the folder when it is not empty, the described count always,
// every other count only when it is not 0. A run that ended on a notice
// after its found names adds it ("...: 2 described; cannot write
// descript.ion"); one that ended before them has the notice in place of the
// counts ("vellumix: srv/files: no files found"). not_dos_names counts the
// names the search passed over because they are no DOS names. Returns the
// length.
std::size_t format_summary(const run_counts& counts, std::uint32_t not_dos_names,
                           const char* folder, char (&line)[summary_room]);

#endif
