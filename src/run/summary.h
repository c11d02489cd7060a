// The one line that ends a run on Linux and Windows: what became of the
// found names, as counts.
#ifndef VELLUMIX_SUMMARY_H
#define VELLUMIX_SUMMARY_H

#include <cstddef>
#include <cstdint>

#include "run/run.h"

constexpr std::size_t summary_room = 192; // six counts of ten digits and their words

// Writes the summary, NUL-terminated and without a line end, such as
// "vellumix: 38 described, 4 without file_id.diz, 1 extractor failure,
// 3 not DOS names, 2 cut at 40 columns, 2 already listed": the described
// count always, every other count only when it is not 0. not_dos_names
// counts the names the search passed over because they are no DOS names.
// Returns the length.
std::size_t format_summary(const run_counts& counts, std::uint32_t not_dos_names,
                           char (&line)[summary_room]);

#endif
