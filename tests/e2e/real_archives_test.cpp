// vellumix as installed, with its own extractor programs, over archives made
// by the real archivers (Info-ZIP zip, arj; LZH from the test's writer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "lzh_writer.h"
#include "zip_writer.h"

namespace {

void shell(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string fill(std::size_t count)
{
    return std::string(count, ' ');
}

// One installation for the whole suite, as a user would have it.
class installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = new workspace;
        // The component alone (every installed file is in it), so that this
        // install writes install_manifest_vellumix.txt and leaves the build's
        // install_manifest.txt to the install test, which runs beside it.
        std::string command = "cmake --install '" VELLUMIX_BUILD_DIR
                              "' --component vellumix --prefix '" +
                              prefix_->root() + "/usr' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete prefix_;
        prefix_ = nullptr;
    }
    static std::string bin() { return prefix_->root() + "/usr/bin"; }

    outcome run_installed(const workspace& w, const std::string& specification) const
    {
        std::string command = "cd '" + w.root() + "' && PATH='" + bin() +
                              ":/usr/bin:/bin' vellumix '" + specification +
                              "' </dev/null >/dev/null 2>notices.txt";
        int status = std::system(command.c_str());
        outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.screen = w.read("notices.txt");
        unlink(w.path("notices.txt").c_str());
        return result;
    }

private:
    static workspace* prefix_;
};

workspace* installed::prefix_ = nullptr;

// Makes an archive in AREA from files written in a scratch folder.
void make_archive(const workspace& w, const std::string& tool_command,
                  const std::map<std::string, std::string>& files)
{
    shell("rm -rf '" + w.path("scratch") + "' && mkdir -p '" + w.path("scratch") + "'");
    for (const auto& [name, content] : files) {
        std::string path = w.path("scratch/" + name);
        shell("mkdir -p \"$(dirname '" + path + "')\"");
        w.write("scratch/" + name, content);
    }
    shell("cd '" + w.path("scratch") + "' && " + tool_command + " >/dev/null");
}

TEST_F(installed, real_archives_give_exact_entries)
{
    workspace w;
    w.make_directory("AREA");
    const std::string area = w.path("AREA");
    const std::string diz = "Real tool v1.0\r\nDoes  things\r\n";
    const std::string folded = "Real\xFFtool\xFFv1.0" + fill(26) + "Does\xFF\xFFthings" + fill(28);

    make_archive(w, "zip -q ../AREA/UPPER.ZIP FILE_ID.DIZ README.TXT",
                 {{"FILE_ID.DIZ", diz}, {"README.TXT", "x"}});
    make_archive(w, "zip -q ../AREA/lower.zip file_id.diz", {{"file_id.diz", diz}});
    make_archive(w, "zip -q ../AREA/Mixed.Zip File_Id.Diz", {{"File_Id.Diz", diz}});
    make_archive(w, "zip -q -r ../AREA/SUBONLY.ZIP sub", {{"sub/file_id.diz", diz}});
    make_archive(w, "zip -q ../AREA/NODIZ.ZIP README.TXT", {{"README.TXT", "x"}});
    make_archive(w, "zip -q ../AREA/-DASH.ZIP FILE_ID.DIZ", {{"FILE_ID.DIZ", diz}});
    make_archive(w, "ln -s ../outside.txt file_id.diz && zip -q --symlinks ../AREA/LINK.ZIP file_id.diz",
                 {});
    make_archive(w, "zip -q ../whole.zip FILE_ID.DIZ && head -c 60 ../whole.zip > ../AREA/BROKEN.ZIP",
                 {{"FILE_ID.DIZ", diz}});
    make_archive(w, "arj a ../AREA/TOOL.ARJ FILE_ID.DIZ README.TXT", {{"FILE_ID.DIZ", diz}, {"README.TXT", "x"}});
    make_archive(w, "arj a ../AREA/small.arj file_id.diz", {{"file_id.diz", diz}});
    make_archive(w, "arj a -r ../AREA/SUBONLY.ARJ sub/file_id.diz", {{"sub/file_id.diz", diz}});
    w.write("AREA/TOOL.LZH", lzh_archive({{"FILE_ID.DIZ", diz}, {"README.TXT", "x"}}));
    w.write("AREA/nested.lzh", lzh_archive({{"sub\\file_id.diz", diz}}));
    w.write("outside.txt", "never read\r\n");

    outcome result = run_installed(w, "area\\*.*");
    EXPECT_EQ(result.status, 0);

    const std::vector<std::string> described = {"UPPER.ZIP", "lower.zip", "Mixed.Zip", "-DASH.ZIP",
                                                "TOOL.ARJ",  "small.arj", "TOOL.LZH"};
    std::string expected;
    DIR* listing = opendir(area.c_str());
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        for (const std::string& d : described) {
            if (name == d) expected += name + " " + folded + "\r\n";
        }
        bool without = name == "SUBONLY.ZIP" || name == "NODIZ.ZIP" || name == "LINK.ZIP" ||
                       name == "BROKEN.ZIP" || name == "SUBONLY.ARJ" || name == "nested.lzh";
        if (without) {
            EXPECT_NE(result.screen.find(name + " has no file_id.diz"), std::string::npos) << name;
        }
    }
    closedir(listing);
    EXPECT_EQ(w.read("AREA/descript.ion"), expected);
    EXPECT_EQ(w.dos_attribute("AREA/descript.ion"), std::string("0x2\0", 4));

    // Nothing left behind in the working directory, nothing changed outside.
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
    EXPECT_EQ(w.read("outside.txt"), "never read\r\n");
    shell("test -z \"$(find '" + w.root() + "' -maxdepth 1 -name '.vellumix-*')\"");
}

TEST_F(installed, extractor_programs_answer_for_themselves)
{
    workspace w;
    make_archive(w, "zip -q ../A.ZIP FILE_ID.DIZ", {{"FILE_ID.DIZ", "new\r\n"}});
    w.write("FILE_ID.DIZ", "old");
    std::string run = "cd '" + w.root() + "' && '" + bin() + "/";
    // Replaces what is there; status 0 when it extracted.
    EXPECT_EQ(std::system((run + "pkunzip.exe' -o A.ZIP file_id.diz >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(w.read("FILE_ID.DIZ"), "new\r\n");
    // Wrong words: a usage message and status 2.
    int status = std::system((run + "arj.exe' x A.ZIP file_id.diz >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The tool missing for a member only unzip decodes (bzip2): a clear
    // message and status 127, nothing left.
    std::string long_text;
    for (int i = 0; i < 100; ++i) long_text += "a line that bzip2 packs well\r\n";
    make_archive(w, "zip -q -Z bzip2 ../B.ZIP FILE_ID.DIZ", {{"FILE_ID.DIZ", long_text}});
    unlink(w.path("FILE_ID.DIZ").c_str());
    // The system's unzip is hidden under an empty file in a mount namespace.
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespaces";
    w.write("empty", "");
    std::string without_tools = "cd '" + w.root() + "' && unshare -m sh -c 'mount --bind " +
                                w.path("empty") + " /usr/bin/unzip && exec \"$0\" \"$@\"' '" +
                                bin() + "/pkunzip.exe' -o B.ZIP file_id.diz 2>message.txt >/dev/null";
    status = std::system(without_tools.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 127);
    EXPECT_NE(w.read("message.txt").find("install the Debian package unzip"), std::string::npos);
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
}

} // namespace

namespace {

// Members that would write outside the working directory, or hide behind
// another name, never become a description and write nothing outside.
TEST_F(installed, hostile_members_give_nothing)
{
    workspace w;
    w.make_directory("AREA");
    w.make_directory("AREA/sub");
    w.write("AREA/DOTDOT.ZIP", zip_archive({{"../file_id.diz", "escaped\r\n"}}));
    w.write("AREA/NESTED.ZIP", zip_archive({{"sub/../file_id.diz", "escaped\r\n"}}));
    w.write("AREA/ABSOLUTE.ZIP", zip_archive({{"/tmp/file_id.diz", "escaped\r\n"}}));
    w.write("AREA/CONTROL.ZIP", zip_archive({{"file\x1b[2Jid.diz", "x\r\n"}, {"FILE_ID.DIZ", "ok\r\n"}}));
    w.write("AREA/DOTDOT.LZH", lzh_archive({{"..\\file_id.diz", "escaped\r\n"}}));
    outcome result = run_installed(w, "AREA\\*.*");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(w.read("AREA/descript.ion"), "CONTROL.ZIP ok" + fill(38) + "\r\n");
    EXPECT_FALSE(w.exists("file_id.diz"));
    EXPECT_FALSE(w.exists("FILE_ID.DIZ"));
    EXPECT_FALSE(w.exists("AREA/file_id.diz"));
    shell("test -z \"$(find '" + w.root() + "' -iname 'file_id.diz' -o -name '.vellumix-*')\"");
}

} // namespace
