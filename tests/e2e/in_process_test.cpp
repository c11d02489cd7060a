// The back end's own reader and the project's extractor program started as
// a child give the same FILE_ID.DIZ, the same one line (the reader's reason
// for the run, the program's on standard error) and the same outcome, over
// the extractor programs' archive tables; a program of the same name that
// is another file is started as a child. This program is built beside
// vellumix-extract, where the back end looks for its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "extractor_cases.h"
#include "harness.h"
#include "platform/platform.h"

namespace {

using namespace extractor_cases;

const std::string build = VELLUMIX_BUILD_DIR;

struct result {
    bool inside = false; // the back end read it itself
    int status = -1;
    bool on_disk = false;          // a FILE_ID.DIZ was left in the working directory
    std::string description;       // FILE_ID.DIZ as open_own_file and read_file give it, or none
    std::string errors;            // what reached standard error
    std::vector<std::string> left; // names in the working directory afterwards
};

std::size_t format_of_program(const std::string &program)
{
    return program == "pkunzip.exe" ? 0 : program == "arj.exe" ? 1 : 2;
}

// Runs program_file (a full name) for program over w's ARCHIVE through the
// back end, from the folder work, as the run driver does: the back end's own
// reader when it reads the format itself, else the program started and
// FILE_ID.DIZ read back through the back end.
result run_through_back_end(const workspace &w, const std::string &program_file,
                            const std::string &program)
{
    // The same folder each time, emptied: a run keeps its working directory.
    shell("mkdir -p '" + w.path("work") + "' && find '" + w.path("work") + "' -mindepth 1 -delete");
    char previous[4096];
    EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(chdir(w.path("work").c_str()), 0);
    int errors = open(w.path("errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int saved = dup(STDERR_FILENO);
    dup2(errors, STDERR_FILENO);
    close(errors);

    result r;
    // As the run does: the archive found by the search, then its description.
    platform::find_record found;
    EXPECT_TRUE(platform::find_first("..\\ARCHIVE", 0, found));
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    std::string reason;
    r.inside = platform::reads_itself(program_file.c_str());
    if (r.inside) {
        platform::archive_description read{};
        platform::read_archive(format_of_program(program), "..\\ARCHIVE", read);
        r.status = read.result == platform::archive_read::extracted ? 0
                   : read.result == platform::archive_read::absent  ? 1
                                                                    : 3;
        r.description = r.status == 0 ? std::string(reinterpret_cast<const char *>(read.bytes),
                                                     read.length)
                                      : none;
        if (read.reason != nullptr) reason = std::string(read.reason) + "\n";
    } else {
        r.status = platform::execute_program(program_file.c_str(), program.c_str(),
                                             program == "pkunzip.exe" ? "-o" : "e", "..\\ARCHIVE",
                                             "file_id.diz");
        // A program that failed said so; which failure is the program's own.
        if (r.status == 127 || r.status == 2) r.status = 3;
        platform::handle file = platform::open_own_file("FILE_ID.DIZ");
        if (file == platform::no_handle) {
            r.description = none;
        } else {
            char block[1000];
            std::int32_t got;
            while ((got = platform::read_file(file, block, sizeof block)) > 0)
                r.description.append(block, static_cast<std::size_t>(got));
            EXPECT_EQ(got, 0);
            EXPECT_TRUE(platform::close_file(file));
        }
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    r.on_disk = w.exists("work/FILE_ID.DIZ");
    EXPECT_TRUE(platform::remove_every_spelling("FILE_ID.DIZ"));
    while (platform::find_next(found)) {
    } // the search ends, as the run's does
    EXPECT_EQ(chdir(previous), 0);
    r.errors = reason + w.read("errors.txt");
    DIR *listing = opendir(w.path("work").c_str());
    while (dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") r.left.push_back(name);
    }
    closedir(listing);
    return r;
}

// A copy of the extractor program under another inode, with its three names.
std::string copied_extractor(const workspace &w)
{
    w.make_directory("copy");
    shell("cp '" + build + "/vellumix-extract' '" + w.path("copy/vellumix-extract") + "'");
    for (const char *name : {"pkunzip.exe", "arj.exe", "lha.exe"})
        shell("ln -sf vellumix-extract '" + w.path(std::string("copy/") + name) + "'");
    return w.path("copy/");
}

// Both paths over one archive: the same outcome, and the child's on disk.
void expect_the_same(const workspace &w, const std::string &copy, const std::string &program,
                     result &inside)
{
    inside = run_through_back_end(w, build + "/extractors/" + program, program);
    result child = run_through_back_end(w, copy + program, program);
    EXPECT_TRUE(inside.inside);
    EXPECT_FALSE(child.inside);
    EXPECT_EQ(inside.status, child.status);
    EXPECT_EQ(inside.description, child.description);
    EXPECT_EQ(inside.errors, child.errors);
    // Only the child wrote a FILE_ID.DIZ; the reader's stayed in memory.
    EXPECT_FALSE(inside.on_disk);
    EXPECT_EQ(child.on_disk, child.description != none);
    EXPECT_TRUE(inside.left.empty()) << inside.left.front();
    EXPECT_TRUE(child.left.empty()) << child.left.front();
}

TEST(in_process, hostile_archives_give_what_the_started_program_gives)
{
    workspace w;
    std::string copy = copied_extractor(w);
    for (const hostile_case &c : hostile_cases()) {
        SCOPED_TRACE(c.what);
        w.write("ARCHIVE", c.archive(w));
        result inside;
        expect_the_same(w, copy, c.program, inside);
        EXPECT_EQ(inside.status, c.status);
        EXPECT_EQ(inside.description, c.description);
        if (c.reason.empty()) {
            EXPECT_EQ(inside.errors, "");
        } else {
            EXPECT_EQ(inside.errors.rfind("../ARCHIVE: ", 0), 0u) << inside.errors;
            EXPECT_NE(inside.errors.find(c.reason), std::string::npos) << inside.errors;
            EXPECT_EQ(inside.errors.find('\n'), inside.errors.size() - 1) << inside.errors;
        }
    }
}

TEST(in_process, real_archives_give_what_their_tools_extract)
{
    workspace w;
    std::string copy = copied_extractor(w);
    for (const real_case &c : real_cases()) {
        SCOPED_TRACE(std::string(c.program) + " " + c.what);
        made_by(w, c.make + " && " + c.reference + " > reference",
                {{"FILE_ID.DIZ", long_description()}, {"README", "not this\r\n"}});
        w.write("ARCHIVE", w.read("scratch/out"));
        result inside;
        expect_the_same(w, copy, c.program, inside);
        EXPECT_EQ(inside.status, 0) << inside.errors;
        EXPECT_EQ(inside.description, w.read("scratch/reference"));
        EXPECT_EQ(inside.errors, "");
    }
}

// What the lookup finds decides, by what the file is: the own program under
// a link or a hard link elsewhere runs inside; a copy of it, or a script of
// the same name, is started and leaves its FILE_ID.DIZ on disk.
TEST(in_process, only_the_installed_extractor_itself_runs_inside)
{
    workspace w;
    w.write("ARCHIVE",
            made_by(w, "zip -q out FILE_ID.DIZ && mv out.zip out", {{"FILE_ID.DIZ", diz}}));
    std::string copy = copied_extractor(w);
    w.make_directory("hard");
    shell("ln '" + build + "/vellumix-extract' '" + w.path("hard/pkunzip.exe") + "'");
    w.make_directory("script");
    w.write("script/pkunzip.exe", "#!/bin/sh\nprintf 'from the script\\r\\n' > FILE_ID.DIZ\n");
    shell("chmod +x '" + w.path("script/pkunzip.exe") + "'");
    struct lookup_case {
        const char *what;
        std::string folder;
        bool inside;
        std::string description;
    };
    const lookup_case cases[] = {
        {"the build's link", build + "/extractors", true, diz},
        {"a hard link elsewhere", w.path("hard"), true, diz},
        {"a copy under another inode", w.path("copy"), false, diz},
        {"a script of the name", w.path("script"), false, "from the script\r\n"},
    };
    for (const lookup_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string found = c.folder + "/pkunzip.exe";
        result r = run_through_back_end(w, found, "pkunzip.exe");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.inside, c.inside);
        EXPECT_EQ(r.on_disk, !c.inside);
        EXPECT_EQ(r.description, c.description);
    }
}

// A whole run over an area of every table's archive leaves the same list
// and the same reasons whether the back end reads the archives itself or
// the extractors run as children, and no FILE_ID.DIZ in its working
// directory; where it read them itself, no program is said to have failed.
TEST(in_process, a_run_leaves_what_a_run_with_started_extractors_leaves)
{
    workspace w;
    std::string copy = copied_extractor(w);
    w.make_directory("AREA");
    int number = 0;
    for (const hostile_case &c : hostile_cases()) {
        std::string extension = std::string(c.program) == "pkunzip.exe" ? ".ZIP"
                                : std::string(c.program) == "arj.exe"   ? ".ARJ"
                                                                        : ".LZH";
        w.write("AREA/H" + std::to_string(++number) + extension, c.archive(w));
    }
    for (const real_case &c : real_cases()) {
        std::string extension = std::string(c.program) == "pkunzip.exe" ? ".ZIP" : ".ARJ";
        made_by(w, c.make, {{"FILE_ID.DIZ", long_description()}, {"README", "not this\r\n"}});
        w.write("AREA/R" + std::to_string(++number) + extension, w.read("scratch/out"));
    }
    struct run_result {
        int status;
        std::string list, errors, output;
        bool left;
    };
    auto run_with = [&](const std::string &folder) {
        shell("rm -f '" + w.path("AREA/descript.ion") + "'");
        std::string command = "cd '" + w.root() + "' && PATH='" + folder +
                              ":/usr/bin:/bin' '" VELLUMIX_PROGRAM
                              "' 'AREA\\*.*' </dev/null >out.txt 2>err.txt";
        int status = std::system(command.c_str());
        return run_result{status, w.read("AREA/descript.ion"), w.read("err.txt"), w.read("out.txt"),
                          w.exists("FILE_ID.DIZ")};
    };
    run_result inside = run_with(build + "/extractors");
    run_result child = run_with(copy);
    EXPECT_EQ(inside.list, child.list);
    auto reasons = [](const std::string &errors, bool with_programs) {
        std::string kept, line;
        for (char c : errors) {
            if (c != '\n') {
                line += c;
                continue;
            }
            bool program_line = line.find(" failed on ") != std::string::npos;
            if (line.rfind("vellumix: ", 0) != 0 && (with_programs || !program_line))
                kept += line + "\n";
            line.clear();
        }
        return kept;
    };
    EXPECT_EQ(reasons(inside.errors, true), reasons(child.errors, false));
    EXPECT_EQ(inside.output, child.output);
    EXPECT_FALSE(inside.left);
    EXPECT_FALSE(child.left);
    EXPECT_NE(inside.list.find("R" + std::to_string(number)), std::string::npos) << inside.list;
}

// In a working directory that other users can change (0777, not sticky) no
// extractor that leaves FILE_ID.DIZ by name is started; the project's own,
// run inside vellumix, leaves nothing there by name and does its work.
TEST(in_process, the_own_extractor_works_where_others_can_change_the_folder)
{
    if (geteuid() == 0 && !kernel_protects_hard_links())
        GTEST_SKIP() << "without fs.protected_hardlinks root writes no list where others write";
    workspace w;
    std::string copy = copied_extractor(w);
    w.write("A.ZIP",
            made_by(w, "zip -q out FILE_ID.DIZ && mv out.zip out", {{"FILE_ID.DIZ", diz}}));
    shell("chmod 0777 '" + w.root() + "'");
    auto run_with = [&](const std::string &folder) {
        shell("rm -f '" + w.path("descript.ion") + "'");
        std::string command = "cd '" + w.root() + "' && PATH='" + folder +
                              ":/usr/bin:/bin' '" VELLUMIX_PROGRAM
                              "' A.ZIP </dev/null >out.txt 2>err.txt";
        return std::system(command.c_str());
    };
    int inside = run_with(build + "/extractors");
    EXPECT_EQ(WEXITSTATUS(inside), 0) << w.read("err.txt");
    EXPECT_EQ(w.read("descript.ion").rfind("A.ZIP Tool", 0), 0u) << w.read("descript.ion");
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
    int child = run_with(copy);
    EXPECT_NE(WEXITSTATUS(child), 0);
    EXPECT_NE(w.read("err.txt").find("pkunzip.exe not run: other users can change the working "
                                     "directory"),
              std::string::npos)
        << w.read("err.txt");
    shell("chmod 0755 '" + w.root() + "'");
}

} // namespace

namespace {

// The names of folder in the order its listing gives them, as the search
// delivers them.
std::vector<std::string> listing_order(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *listing = opendir(folder.c_str())) {
        while (dirent *entry = readdir(listing))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(listing);
    }
    return names;
}

} // namespace

// A description kept in memory is its own archive's alone: a name of no
// archive kind that the search delivers after it gets no entry, and the
// summary counts it without a description.
TEST(in_process, a_kept_description_is_never_filed_under_the_next_name)
{
    workspace w;
    w.make_directory("AREA");
    w.write("AREA/TOOL.ZIP",
            made_by(w, "zip -q out FILE_ID.DIZ && mv out.zip out", {{"FILE_ID.DIZ", diz}}));
    // Other files until one of them comes after the archive in the listing.
    auto after_archive = [&] {
        bool seen = false;
        for (const std::string &name : listing_order(w.path("AREA"))) {
            if (name == "TOOL.ZIP") seen = true;
            else if (seen) return true;
        }
        return false;
    };
    int others = 0;
    while (!after_archive() && others < 64) w.write("AREA/F" + std::to_string(++others) + ".TXT", "x");
    ASSERT_TRUE(after_archive()) << "no name comes after TOOL.ZIP in this folder's listing";

    std::string command = "cd '" + w.root() + "' && PATH='" + build +
                          "/extractors:/usr/bin:/bin' '" VELLUMIX_PROGRAM
                          "' 'AREA/*.*' </dev/null >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << w.read("err.txt");
    std::string list = w.read("AREA/descript.ion");
    EXPECT_EQ(list.rfind("TOOL.ZIP ", 0), 0u) << list;
    EXPECT_EQ(list.find("\r\n"), list.size() - 2) << "one entry only: " << list;
    EXPECT_NE(w.read("err.txt").find("vellumix: AREA: 1 described, " + std::to_string(others) +
                                     " without file_id.diz"),
              std::string::npos)
        << w.read("err.txt");
}
