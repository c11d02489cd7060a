// The extractor programs' archive tables, shared by the tests that run the
// standalone programs and those that run the same work inside vellumix:
// hostile archives with the outcome each must give, and real archives made
// by their own archivers with the reference extraction of each.
#ifndef VELLUMIX_E2E_EXTRACTOR_CASES_H
#define VELLUMIX_E2E_EXTRACTOR_CASES_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace extractor_cases {

const std::string diz = "Tool 1.0\r\nDoes  things\r\n\xFF\x01 bytes\r\n";
const std::string none = "<none>";

struct hostile_case {
    const char *what;
    const char *program;
    std::function<std::string(const workspace &)> archive;
    int status;
    std::string description; // none: no FILE_ID.DIZ
    std::string reason;      // in the one line on standard error; "" for no line
};

const std::vector<hostile_case> &hostile_cases();

// A description long enough that every method really packs it.
std::string long_description();

struct real_case {
    const char *what;
    const char *program;
    std::string make;      // makes "out" in the scratch folder from FILE_ID.DIZ
    std::string reference; // the tool's own extraction, from "out", to standard output
};

// Real archives made from FILE_ID.DIZ (long_description()) and README.
const std::vector<real_case> &real_cases();

// Makes an archive with a real archiver from files in w's scratch folder;
// returns its bytes ("out" there).
std::string made_by(const workspace &w, const std::string &command,
                    const std::vector<std::pair<std::string, std::string>> &files);

void shell(const std::string &command);

} // namespace extractor_cases

#endif
