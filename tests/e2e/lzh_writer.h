// Writes LZH archives for the tests: level 0 headers, members stored with
// method -lh0-, as LHarc and LHA for DOS write them. No Debian package can
// make an LZH archive, and 7-Zip and lhasa read this form.
#ifndef VELLUMIX_E2E_LZH_WRITER_H
#define VELLUMIX_E2E_LZH_WRITER_H

#include <string>
#include <utility>
#include <vector>

// members: (stored name, content) pairs; returns the archive's bytes.
std::string lzh_archive(const std::vector<std::pair<std::string, std::string>>& members);

#endif
