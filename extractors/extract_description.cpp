// pkunzip.exe, arj.exe and lha.exe for Linux: one small program under three
// names that does the one thing vellumix relies on. Given the words
// "-o ARCHIVE file_id.diz" (pkunzip.exe) or "e ARCHIVE file_id.diz" (arj.exe,
// lha.exe), it leaves the archive's top-level member file_id.diz, matched in
// any case, as FILE_ID.DIZ in the working directory.
//
// The real work is done by the tools made for the formats: Info-ZIP unzip
// for zip, 7-Zip for arj and lzh. For a zip archive whose directory names
// the member, unzip writes just that member into a nameless file in the
// working directory, which gets its name only once unzip has succeeded.
// Otherwise the tool extracts into a private folder inside the working
// directory and only a regular file found there is moved into place. Either
// way a damaged archive, a link member or a member in a subfolder leaves
// nothing, and nothing is written outside.
//
// Exit status: 0 extracted, 1 nothing extracted, 2 wrong words, 127 the tool
// is not installed.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zip_directory.h"

extern char** environ;

namespace {

constexpr const char* member = "file_id.diz";
constexpr const char* description_file = "FILE_ID.DIZ";

enum status { extracted = 0, not_extracted = 1, wrong_words = 2, tool_missing = 127 };

struct extractor {
    const char* name;         // the name vellumix runs
    const char* command_word; // the word vellumix puts before the archive
    const char* tool;         // the program that reads the format
    const char* package;      // the Debian package that has it
    int worst_success;        // the highest exit status that still means success
};

constexpr extractor extractors[] = {
    // unzip's status 1 is a warning: the member may have been skipped, which
    // the look into the private folder then shows.
    {"pkunzip.exe", "-o", "unzip", "unzip", 1},
    // The open-source arj matches names case-sensitively and in subfolders
    // too; 7-Zip matches top-level names in any case (-ssc-).
    {"arj.exe", "e", "7z", "p7zip-full", 0},
    {"lha.exe", "e", "7z", "p7zip-full", 0},
};

const char* base_name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Removes a folder tree without following any link in it.
void remove_tree(int parent, const char* name)
{
    int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        if (DIR* listing = fdopendir(folder)) {
            while (dirent* entry = readdir(listing)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                if (unlinkat(folder, entry->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
                    remove_tree(folder, entry->d_name);
            }
            closedir(listing);
        } else {
            close(folder);
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Moves the top-level regular file named file_id.diz in any case (the exact
// FILE_ID.DIZ first) from folder into place; false when there is none.
bool move_member(const char* folder)
{
    DIR* listing = opendir(folder);
    if (listing == nullptr) return false;
    char found[sizeof(dirent::d_name)] = "";
    int base = dirfd(listing);
    while (dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, member) != 0) continue;
        struct stat status;
        if (fstatat(base, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (found[0] == '\0' || std::strcmp(entry->d_name, description_file) == 0)
            std::strcpy(found, entry->d_name);
    }
    bool moved = found[0] != '\0' && renameat(base, found, AT_FDCWD, description_file) == 0;
    closedir(listing);
    return moved;
}

// Runs words[0] with standard input empty and standard output on output
// (unless it is -1); returns its exit status, -1 if it died, or tool_missing.
int run(const extractor& row, char** words, int output)
{
    // No prompt may wait for an answer: the tool's standard input is empty.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t child = 0;
    int failed = posix_spawnp(&child, words[0], &actions, nullptr, words, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "%s: cannot run %s (%s): install the Debian package %s\n", row.name,
                     words[0], std::strerror(failed), row.package);
        return tool_missing;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives the nameless file its name FILE_ID.DIZ, replacing a file of that name.
bool name_description(int file)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
    if (linkat(AT_FDCWD, self, AT_FDCWD, description_file, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST || unlinkat(AT_FDCWD, description_file, 0) != 0) return false;
    return linkat(AT_FDCWD, self, AT_FDCWD, description_file, AT_SYMLINK_FOLLOW) == 0;
}

enum class quick { done, failed, not_possible };

// The zip member by name, through unzip -p into a nameless file.
quick extract_zip_member(const extractor& row, char* archive, int& result)
{
    int file = open(archive, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return quick::not_possible; // unzip will say why
    char stored[64];
    zip_lookup lookup = find_zip_member(file, stored, sizeof stored);
    close(file);
    if (lookup == zip_lookup::absent) {
        std::fprintf(stderr, "%s: %s has no file_id.diz\n", row.name, archive);
        result = not_extracted;
        return quick::done;
    }
    if (lookup != zip_lookup::found) return quick::not_possible;
    int output = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (output < 0) return quick::not_possible; // no nameless files here
    // The stored name holds no wildcard, so unzip matches it exactly.
    char unzip[] = "unzip", pipe[] = "-p", password[] = "-P", no_password[] = "";
    char* words[] = {unzip, pipe, password, no_password, archive, stored, nullptr};
    int status = run(row, words, output);
    if (status == tool_missing) {
        result = tool_missing;
    } else {
        result = status == 0 && name_description(output) ? extracted : not_extracted;
    }
    close(output);
    return quick::done;
}

// Runs the tool and returns its exit status, -1 if it died, or tool_missing.
int run_tool(const extractor& row, char* archive, char* folder)
{
    char unzip[] = "unzip", seven[] = "7z", overwrite[] = "-o", any_case[] = "-C",
         password[] = "-P", no_password[] = "", into[] = "-d", extract[] = "x",
         any_case_7z[] = "-ssc-", yes[] = "-y", quiet[] = "-bd", password_7z[] = "-p",
         end_of_options[] = "--", name[] = "file_id.diz";
    char output[sizeof ".vellumix-XXXXXX" + 2] = "-o";
    std::strcat(output, folder);
    // -C and -ssc- match the member in any case; an empty password never prompts.
    char* unzip_words[] = {unzip, overwrite, any_case, password, no_password, archive, name, into,
                           folder, nullptr};
    char* seven_words[] = {seven, extract, any_case_7z, yes, quiet, password_7z, output,
                           end_of_options, archive, name, nullptr};
    return run(row, std::strcmp(row.tool, "unzip") == 0 ? unzip_words : seven_words, -1);
}

} // namespace

int main(int argc, char** argv)
{
    const char* called = base_name(argc > 0 ? argv[0] : "");
    const extractor* row = nullptr;
    for (const extractor& candidate : extractors)
        if (strcasecmp(called, candidate.name) == 0) row = &candidate;
    if (row == nullptr) row = &extractors[0];
    if (argc != 4 || std::strcmp(argv[1], row->command_word) != 0 ||
        strcasecmp(argv[3], member) != 0) {
        std::fprintf(stderr, "usage: %s %s ARCHIVE file_id.diz\n", row->name, row->command_word);
        return wrong_words;
    }
    // An archive name is never read as an option.
    char archive[PATH_MAX];
    int length = std::snprintf(archive, sizeof archive, "%s%s", argv[2][0] == '-' ? "./" : "", argv[2]);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof archive) return not_extracted;

    int quick_result = not_extracted;
    if (std::strcmp(row->tool, "unzip") == 0 &&
        extract_zip_member(*row, archive, quick_result) == quick::done)
        return quick_result;

    char folder[] = ".vellumix-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a folder here: %s\n", row->name, std::strerror(errno));
        return not_extracted;
    }
    int tool_status = run_tool(*row, archive, folder);
    int result = not_extracted;
    if (tool_status == tool_missing) {
        result = tool_missing;
    } else if (tool_status >= 0 && tool_status <= row->worst_success && move_member(folder)) {
        result = extracted;
    }
    remove_tree(AT_FDCWD, folder);
    return result;
}
