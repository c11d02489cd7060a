// The extractor programs (pkunzip.exe, arj.exe, lha.exe) run on their own
// over real archives and hostile ones: what FILE_ID.DIZ they leave (whole,
// or none), their exit status and their one line on standard error, and
// that nothing else is left in the working directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "archive_bytes.h"
#include "arj_writer.h"
#include "extractor_cases.h"
#include "harness.h"
#include "lzh_writer.h"
#include "zip_writer.h"

namespace {

using namespace extractor_cases;

const std::string extractors = VELLUMIX_BUILD_DIR "/extractors/";

struct extraction {
    int status = -1;
    bool left = false;               // FILE_ID.DIZ is there
    std::string description;         // its bytes
    std::string errors;              // standard error
    std::string output;              // standard output
    std::vector<std::string> others; // anything else in the working directory
};

// Runs program over archive (a name in w's root) from w's folder "work",
// with prefix before the command (an environment, an unshare).
extraction extract(const workspace &w, const std::string &program, const std::string &archive,
                   const std::string &prefix = "")
{
    std::string word = program == "pkunzip.exe" ? "-o" : "e";
    shell("rm -rf '" + w.path("work") + "' && mkdir '" + w.path("work") + "'");
    std::string command = "cd '" + w.path("work") + "' && " + prefix + " timeout 60 '" +
                          extractors + program + "' " + word + " '../" + archive +
                          "' file_id.diz >../out.txt 2>../err.txt";
    int status = std::system(command.c_str());
    extraction result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.left = w.exists("work/FILE_ID.DIZ");
    result.description = w.read("work/FILE_ID.DIZ");
    result.errors = w.read("err.txt");
    result.output = w.read("out.txt");
    DIR *listing = opendir(w.path("work").c_str());
    while (dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "FILE_ID.DIZ") result.others.push_back(name);
    }
    closedir(listing);
    return result;
}

TEST(extractor_programs, hostile_archives_give_the_whole_member_or_nothing)
{
    workspace w;
    for (const hostile_case &c : hostile_cases()) {
        SCOPED_TRACE(c.what);
        w.write("ARCHIVE", c.archive(w));
        extraction result = extract(w, c.program, "ARCHIVE");
        EXPECT_EQ(result.status, c.status);
        if (c.description == none) {
            EXPECT_FALSE(result.left);
        } else {
            EXPECT_EQ(result.description, c.description);
        }
        if (c.reason.empty()) {
            EXPECT_EQ(result.errors, "");
        } else {
            EXPECT_NE(result.errors.find("../ARCHIVE: "), std::string::npos) << result.errors;
            EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
            EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
        }
        EXPECT_EQ(result.output, "");
        EXPECT_TRUE(result.others.empty()) << result.others.front();
    }
}

} // namespace

namespace {

// Real archives: FILE_ID.DIZ byte for byte as the format's own tool extracts it.
TEST(extractor_programs, real_archives_give_what_their_tools_extract)
{
    workspace w;
    for (const real_case &c : real_cases()) {
        SCOPED_TRACE(std::string(c.program) + " " + c.what);
        made_by(w, c.make + " && " + c.reference + " > reference",
                {{"FILE_ID.DIZ", long_description()}, {"README", "not this\r\n"}});
        std::string reference = w.read("scratch/reference");
        ASSERT_EQ(reference, long_description());
        w.write("ARCHIVE", w.read("scratch/out"));
        extraction result = extract(w, c.program, "ARCHIVE");
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.description, reference);
        EXPECT_EQ(result.errors + result.output, "");
    }
    // arj's methods 1 to 3 through the -lh7- decoder, over a member that
    // fills most of the 64 KiB with runs, repeats far back and every byte.
    std::string mixed;
    std::uint32_t seed = 12345;
    while (mixed.size() < 60000) {
        seed = seed * 1103515245u + 12345u;
        std::size_t back = (seed >> 8) % (mixed.size() + 1);
        if ((seed & 3) == 0 && back > 30)
            mixed += mixed.substr(mixed.size() - back, (seed >> 20) % 200);
        else
            mixed.push_back(static_cast<char>(seed >> 16));
    }
    mixed.resize(60000);
    for (const char *method : {"-m1", "-m2", "-m3", "-m4"}) {
        SCOPED_TRACE(std::string("arj.exe 60,000 bytes ") + method);
        w.write("ARCHIVE",
                made_by(w,
                        std::string("arj a ") + method + " out.arj FILE_ID.DIZ && mv out.arj out",
                        {{"FILE_ID.DIZ", mixed}}));
        extraction result = extract(w, "arj.exe", "ARCHIVE");
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_TRUE(result.description == mixed);
    }
    for (int level = 0; level <= 2; ++level) {
        for (lzh_method method : {lzh_method::stored, lzh_method::lh5}) {
            SCOPED_TRACE("lzh level " + std::to_string(level) +
                         (method == lzh_method::lh5 ? " -lh5-" : " -lh0-"));
            w.write("ARCHIVE", lzh_archive({{"README", "x"}, {"FILE_ID.DIZ", long_description()}},
                                           level, method));
            shell("cd '" + w.root() + "' && lhasa pq ARCHIVE file_id.diz > reference");
            ASSERT_EQ(w.read("reference"), long_description());
            extraction result = extract(w, "lha.exe", "ARCHIVE");
            EXPECT_EQ(result.status, 0) << result.errors;
            EXPECT_EQ(result.description, w.read("reference"));
        }
    }
}

// Run the program in a mount namespace of its own, where a test may take
// /proc away or give the working directory a full disk; skipped where this
// system does not allow it.
bool have_namespaces()
{
    return std::system("unshare -m true >/dev/null 2>&1") == 0;
}

TEST(extractor_programs, without_proc_the_description_is_named_in_place)
{
    if (!have_namespaces()) GTEST_SKIP() << "no mount namespaces here";
#ifdef VELLUMIX_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime needs /proc";
#endif
    workspace w;
    w.write("A.ZIP", zip_archive({{"FILE_ID.DIZ", diz}}));
    extraction result =
        extract(w, "pkunzip.exe", "A.ZIP",
                "unshare -m sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"'");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.description, diz);
    EXPECT_TRUE(result.others.empty()) << result.others.front();
}

TEST(extractor_programs, a_full_disk_leaves_nothing)
{
    if (!have_namespaces()) GTEST_SKIP() << "no mount namespaces here";
    workspace w;
    w.write("A.ZIP", zip_archive({{"FILE_ID.DIZ", diz}}));
    w.write("A.ARJ", arj_archive({{"FILE_ID.DIZ", diz}}));
    w.write("A.LZH", lzh_archive({{"FILE_ID.DIZ", diz}}, 2, lzh_method::lh5));
    const std::pair<const char *, const char *> runs[] = {
        {"pkunzip.exe", "A.ZIP"}, {"arj.exe", "A.ARJ"}, {"lha.exe", "A.LZH"}};
    for (const auto &[program, archive] : runs) {
        SCOPED_TRACE(program);
        // The working directory becomes a tmpfs of 64 KiB, filled to the last byte.
        extraction result =
            extract(w, program, archive,
                    "unshare -m sh -c 'mount -t tmpfs -o size=64k none . && cd . && "
                    "cat /dev/zero > fill 2>/dev/null; rm -f FILE_ID.DIZ; exec \"$0\" \"$@\"'");
        EXPECT_EQ(result.status, 3);
        EXPECT_NE(result.errors.find("cannot write FILE_ID.DIZ"), std::string::npos)
            << result.errors;
    }
}

} // namespace

namespace {

// vellumix over archives that take every path (in process, unzip, 7-Zip)
// and some that fail: standard output stays empty, no tool's banner or
// progress reaches the screen, and each failure is one line with its reason.
TEST(extractor_programs, a_run_shows_no_tool_output)
{
    workspace w;
    w.make_directory("AREA");
    std::string text = long_description();
    w.write("AREA/PLAIN.ZIP",
            made_by(w, "zip -q out FILE_ID.DIZ && mv out.zip out", {{"FILE_ID.DIZ", text}}));
    w.write("AREA/BZIP2.ZIP", made_by(w, "zip -q -Z bzip2 out FILE_ID.DIZ && mv out.zip out",
                                      {{"FILE_ID.DIZ", text}}));
    w.write("AREA/SECRET.ZIP", made_by(w, "zip -q -P secret out FILE_ID.DIZ && mv out.zip out",
                                       {{"FILE_ID.DIZ", text}}));
    w.write("AREA/FAST.ARJ",
            made_by(w, "arj a -m4 out.arj FILE_ID.DIZ && mv out.arj out", {{"FILE_ID.DIZ", text}}));
    w.write("AREA/GOOD.ARJ",
            made_by(w, "arj a -m1 out.arj FILE_ID.DIZ && mv out.arj out", {{"FILE_ID.DIZ", text}}));
    w.write("AREA/BROKEN.ARJ", w.read("AREA/GOOD.ARJ").substr(0, 100));
    w.write("AREA/PACKED.LZH", lzh_archive({{"FILE_ID.DIZ", text}}, 2, lzh_method::lh5));
    w.write("AREA/NONE.LZH", lzh_archive({{"README", text}}));
    std::string command = "cd '" + w.root() + "' && PATH='" + extractors +
                          ":/usr/bin:/bin' '" VELLUMIX_PROGRAM
                          "' 'AREA\\*.*' </dev/null >out.txt 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(w.read("out.txt"), "");
    std::string errors = w.read("err.txt");
    for (const char *banner : {"7-Zip", "UnZip", "ARJ32", "Copyright", "%", "Everything is Ok"})
        EXPECT_EQ(errors.find(banner), std::string::npos) << banner << " in: " << errors;
    EXPECT_NE(errors.find("AREA/SECRET.ZIP: encrypted member\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("AREA/BROKEN.ARJ: damaged archive\n"), std::string::npos) << errors;
    // The extractor says nothing of an archive without file_id.diz; vellumix does.
    EXPECT_EQ(errors.find("NONE.LZH:"), std::string::npos) << errors;
    std::string list = w.read("AREA/descript.ion");
    for (const char *described :
         {"PLAIN.ZIP ", "BZIP2.ZIP ", "FAST.ARJ ", "GOOD.ARJ ", "PACKED.LZH "})
        EXPECT_NE(list.find(described), std::string::npos) << described;
}

// Every byte of a name that is not printable ASCII is shown as \xNN: the
// C0 controls and 7Fh, and 80h-FFh, where an 8-bit terminal takes 9Bh (and
// UTF-8's C2 9B) as the start of a control sequence.
TEST(extractor_programs, bytes_in_a_name_that_are_not_printable_are_shown_safely)
{
    const std::pair<std::string, std::string> names[] = {
        {"\x1b[2J\x07.ZIP", "\\x1B[2J\\x07.ZIP"},
        {"\x7f\x9b"
         "2J.ZIP",
         "\\x7F\\x9B"
         "2J.ZIP"},
        {"\xc2\x9b"
         "2J\xff.ZIP",
         "\\xC2\\x9B"
         "2J\\xFF.ZIP"},
    };
    workspace w;
    for (const auto &[name, shown] : names) {
        SCOPED_TRACE(shown);
        w.write(name, zip_archive({{"FILE_ID.DIZ", diz}}).substr(0, 30));
        extraction result = extract(w, "pkunzip.exe", name);
        EXPECT_EQ(result.status, 3);
        for (unsigned char c : result.errors)
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
        EXPECT_EQ(result.errors,
                  "../" + shown + ": damaged archive, or not an archive of this kind\n");
    }
}

} // namespace

namespace {

// The private folders earlier versions left behind are no longer removed:
// a tree in a folder that others write is theirs to change while it is
// walked. The program leaves them as they are and does its work.
TEST(extractor_programs, leftover_private_folders_are_left_alone)
{
    workspace w;
    w.write("A.ZIP", zip_archive({{"FILE_ID.DIZ", diz}}));
    shell("cd '" + w.root() +
          "' && mkdir -p work/.vellumix-Ab12Cd/d && touch "
          "work/.vellumix-Ab12Cd/d/file");
    std::string command =
        "cd '" + w.path("work") + "' && '" + extractors + "pkunzip.exe' -o ../A.ZIP file_id.diz";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(w.exists("work/.vellumix-Ab12Cd/d/file"));
    EXPECT_EQ(w.read("work/FILE_ID.DIZ"), diz);
}

} // namespace

namespace {

// The prefix that runs the program with file put in place of the system's
// unzip, in a mount namespace of its own.
std::string with_unzip(const std::string &file)
{
    return "unshare -m sh -c 'mount --bind \"" + file + "\" /usr/bin/unzip && exec \"$0\" \"$@\"'";
}

// A tool that misbehaves (here a stand-in for unzip, run for a bzip2 member
// the program does not decode): its output is bounded, its status and its
// size checked, its message one line with its control bytes shown safely,
// and a tool that hangs is killed at the time limit.
TEST(extractor_programs, a_misbehaving_tool_gives_nothing_and_one_line)
{
    if (!have_namespaces()) GTEST_SKIP() << "no mount namespaces here";
    workspace w;
    std::string text = long_description();
    w.write("B.ZIP", made_by(w, "zip -q -Z bzip2 out FILE_ID.DIZ && mv out.zip out",
                             {{"FILE_ID.DIZ", text}}));
    struct tool_case {
        const char *what;
        std::string script; // the stand-in unzip's body
        std::string reason;
    };
    const tool_case cases[] = {
        {"endless output", "head -c 1000000 /dev/zero", "larger than 64 KiB"},
        {"a failure status with control bytes in its message",
         "printf '\\033[2Jbad\\007 CRC\\nsecond line\\n' >&2; exit 2", "\\x1B[2Jbad\\x07 CRC"},
        {"fewer bytes than the archive says", "printf 'short'", "the tool gave 5 bytes"},
        {"a tool that hangs", "sleep 60", "the tool took longer than 5 s"},
        {"a tool that spins", "while :; do :; done", "longer than 3 s of processor time"},
        // The warning is not the reason: the limit that ended it is.
        {"a tool that warns, then spins",
         "echo 'warning [x]:  15 extra bytes at beginning or within zipfile' >&2; while :; do :; "
         "done",
         "longer than 3 s of processor time"},
    };
    for (const tool_case &c : cases) {
        SCOPED_TRACE(c.what);
        w.make_directory("fake");
        w.write("fake/unzip", "#!/bin/sh\n" + c.script + "\n");
        shell("chmod +x '" + w.path("fake/unzip") + "'");
        extraction result = extract(w, "pkunzip.exe", "B.ZIP", with_unzip(w.path("fake/unzip")));
        EXPECT_EQ(result.status, 3);
        EXPECT_FALSE(result.left);
        EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find('\x1b'), std::string::npos);
        EXPECT_EQ(result.errors.find("warning"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
        EXPECT_TRUE(result.others.empty()) << result.others.front();
    }
}

// A bzip2 member that unzip decodes for ever: the fixture of Info-ZIP zip
// -Z bzip2 with byte 63 of its bzip2 stream changed. The tool is ended at
// its processor limit and the line says so.
TEST(extractor_programs, a_member_that_makes_unzip_loop_is_told_by_its_time)
{
    workspace w;
    std::ifstream in(VELLUMIX_FIXTURES "/zip/infozip-bzip2.zip", std::ios::binary);
    std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t data = 30 + 11; // the local header and FILE_ID.DIZ's name
    ASSERT_EQ(archive.compare(data, 3, "BZh"), 0);
    archive[data + 63] = '\x5F';
    w.write("LOOP.ZIP", archive);
    extraction result = extract(w, "pkunzip.exe", "LOOP.ZIP");
    EXPECT_EQ(result.status, 3);
    EXPECT_FALSE(result.left);
    EXPECT_EQ(result.errors, "../LOOP.ZIP: the tool took longer than 3 s of processor time\n");
}

} // namespace

namespace {

// The fallback tools come from the system's folders by full name: an unzip
// or 7z earlier on PATH (a folder of uploads, say) is never run, and a
// system without the tool says which package to install.
TEST(extractor_programs, tools_are_taken_from_the_system_folders_only)
{
    workspace w;
    std::string text = long_description();
    w.write("B.ZIP", made_by(w, "zip -q -Z bzip2 out FILE_ID.DIZ && mv out.zip out",
                             {{"FILE_ID.DIZ", text}}));
    w.make_directory("fake");
    for (const char *tool : {"unzip", "7z", "7zz"}) {
        w.write(std::string("fake/") + tool, "#!/bin/sh\ntouch '" + w.path("ran") + "'\n");
        shell("chmod +x '" + w.path(std::string("fake/") + tool) + "'");
    }
    extraction result =
        extract(w, "pkunzip.exe", "B.ZIP", "PATH='" + w.path("fake") + ":/usr/bin:/bin'");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.description, text);
    EXPECT_FALSE(w.exists("ran"));

    if (!have_namespaces()) GTEST_SKIP() << "no mount namespaces here";
    w.write("empty", "");
    result = extract(w, "pkunzip.exe", "B.ZIP", with_unzip(w.path("empty")));
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.errors, "../B.ZIP: cannot run unzip: install the Debian package unzip\n");
    EXPECT_FALSE(result.left);
}

} // namespace
