// pkunzip.exe, arj.exe and lha.exe for Linux: one small program under three
// names that does the one thing vellumix relies on. Given the words
// "-o ARCHIVE file_id.diz" (pkunzip.exe) or "e ARCHIVE file_id.diz" (arj.exe,
// lha.exe), it leaves the archive's top-level member file_id.diz, matched in
// any case, as FILE_ID.DIZ in the working directory.
//
// The real work is done by the tools made for the formats: Info-ZIP unzip
// for zip, 7-Zip for arj and lzh. They extract into a private folder inside
// the working directory; only a regular file found there is moved into
// place, with one rename, so that a damaged archive, a link member or a
// member in a subfolder leaves nothing, and nothing is written outside.
//
// Exit status: 0 extracted, 1 nothing extracted, 2 wrong words, 127 the tool
// is not installed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The top-level regular file named file_id.diz in any case, the exact
// FILE_ID.DIZ first; empty when there is none.
std::string find_member(const char* folder)
{
    DIR* listing = opendir(folder);
    if (listing == nullptr) return "";
    std::string found;
    int base = dirfd(listing);
    while (dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, member) != 0) continue;
        struct stat status;
        if (fstatat(base, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (found.empty() || std::strcmp(entry->d_name, description_file) == 0) found = entry->d_name;
    }
    closedir(listing);
    return found;
}

// Runs the tool and returns its exit status, -1 if it died, or tool_missing.
int run_tool(const extractor& row, const std::string& archive, const std::string& folder)
{
    std::vector<std::string> words;
    if (std::strcmp(row.tool, "unzip") == 0) {
        // -C matches the member in any case; an empty password never prompts.
        words = {"unzip", "-o", "-C", "-P", "", archive, member, "-d", folder};
    } else {
        words = {"7z", "x", "-ssc-", "-y", "-bd", "-p", "-o" + folder, "--", archive, member};
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // No prompt may wait for an answer: the tool's standard input is empty.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    int failed = posix_spawnp(&child, row.tool, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "%s: cannot run %s (%s): install the Debian package %s\n", row.name,
                     row.tool, std::strerror(failed), row.package);
        return tool_missing;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    std::string archive = argv[2];
    if (!archive.empty() && archive[0] == '-') archive = "./" + archive;

    char folder[] = ".vellumix-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a folder here: %s\n", row->name, std::strerror(errno));
        return not_extracted;
    }
    int tool_status = run_tool(*row, archive, folder);
    int result = not_extracted;
    if (tool_status == tool_missing) {
        result = tool_missing;
    } else if (tool_status >= 0 && tool_status <= row->worst_success) {
        std::string found = find_member(folder);
        if (!found.empty() &&
            renameat(AT_FDCWD, (std::string(folder) + "/" + found).c_str(), AT_FDCWD,
                     description_file) == 0)
            result = extracted;
    }
    remove_tree(AT_FDCWD, folder);
    return result;
}
