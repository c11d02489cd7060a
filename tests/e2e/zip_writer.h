// Writes zip archives whose members no well-behaved archiver would store
// (a path with "..", say), for the hostile-input tests: stored members,
// local headers, a central directory and its end record.
#ifndef VELLUMIX_E2E_ZIP_WRITER_H
#define VELLUMIX_E2E_ZIP_WRITER_H

#include <string>
#include <utility>
#include <vector>

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& members);

#endif
