// VELLUMIX.COM in DOSBox: the real DOS program, stand-in DOS extractors,
// the screen read from video memory after the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dosbox.h"

namespace {

std::string fill(std::size_t count)
{
    return std::string(count, ' ');
}

// One record of the stand-in's log: tail, environment, free kilobytes.
struct stand_in_call {
    std::string tail;
    std::string environment;
    int free_kilobytes = 0;
};

std::vector<stand_in_call> calls_of(const std::string& log)
{
    std::vector<stand_in_call> calls;
    std::size_t at = 0;
    while ((at = log.find("TAIL:", at)) != std::string::npos) {
        stand_in_call call;
        std::size_t tail = at + 5;
        std::size_t count = static_cast<unsigned char>(log[tail]);
        call.tail = log.substr(tail, count + 2);
        std::size_t environment = log.find("\r\nENV:", tail + count) + 6;
        std::size_t free = log.find("\r\nFREE:", environment);
        call.environment = log.substr(environment, free - environment);
        call.free_kilobytes = std::atoi(log.c_str() + free + 7);
        calls.push_back(call);
        at = free;
    }
    return calls;
}

TEST(dosbox, a_whole_run_files_every_archive_and_hides_the_list)
{
    dosbox_drive c;
    c.make_directory("DL");
    c.stand_in("BIN/PKUNZIP.EXE");
    c.stand_in("BIN/ARJ.EXE");
    c.stand_in("BIN/LHA.EXE");
    c.write("DL/FOO.ZIP", "A B\r\n");
    c.write("DL/BAR.ARJ", "Line one\r\n\r\nend");
    c.write("DL/X.LZH", "");
    c.write("DL/README.TXT", "x");
    c.write("DL/NODESC.ZIP", "NODIZ");
    c.write("KEYS.TXT", "kk");
    dos_result result = c.run({"VMX.COM C:\\DL\\*.* < KEYS.TXT"}, {"set PATH=C:\\BIN"});
    ASSERT_EQ(result.levels, std::vector<int>{0});

    // Entries in the order DOS found the names (its directory order).
    std::string list = c.read("DL/DESCRIPT.ION");
    const std::string foo = "FOO.ZIP A\xFF" "B" + fill(37) + "\r\n";
    const std::string bar = "BAR.ARJ Line\xFFone" + fill(32) + fill(40) + "end\r\n";
    const std::string x = "X.LZH \r\n";
    EXPECT_EQ(list.size(), foo.size() + bar.size() + x.size());
    EXPECT_NE(list.find(foo), std::string::npos);
    EXPECT_NE(list.find(bar), std::string::npos);
    EXPECT_NE(list.find(x), std::string::npos);
    EXPECT_EQ(c.read("CALLS.LOG"), "4301 C:\\DL\\DESCRIPT.ION 0002\r\n");
    // The screen at the first key wait (kept by the test build): the notice
    // in light blue, for README.TXT or NODESC.ZIP, whichever came first.
    std::string waiting = c.read("WAITSCR.BIN");
    EXPECT_TRUE(dosbox_drive::has_attribute(waiting, "README.TXT has no file_id.diz", 0x09) ||
                dosbox_drive::has_attribute(waiting, "NODESC.ZIP has no file_id.diz", 0x09));
    EXPECT_FALSE(c.exists("FILE_ID.DIZ"));

    std::vector<stand_in_call> calls = calls_of(c.read("STANDIN.LOG"));
    ASSERT_EQ(calls.size(), 4u); // FOO, BAR, X and NODESC; README runs nothing
    bool saw_foo = false;
    for (const stand_in_call& call : calls) {
        EXPECT_GE(call.free_kilobytes, 500);
        // The environment: the run's strings, the count 1 and the full name.
        EXPECT_EQ(call.environment.rfind("COMSPEC=", 0), 0u);
        EXPECT_NE(call.environment.find(std::string("PATH=C:\\BIN\0\0\1\0C:\\BIN\\", 18)), std::string::npos);
        if (call.tail.find("FOO.ZIP") == std::string::npos) continue;
        saw_foo = true;
        EXPECT_EQ(call.tail, "\x1D -o C:\\DL\\FOO.ZIP file_id.diz\r"); // count 29
        const std::string name("\1\0C:\\BIN\\PKUNZIP.EXE\0", 21);
        EXPECT_EQ(call.environment.substr(call.environment.size() - name.size()), name);
    }
    EXPECT_TRUE(saw_foo);

    // The entries follow the order in which the search found the names,
    // which is the order in which the extractors ran.
    std::vector<std::size_t> places;
    for (const stand_in_call& call : calls) {
        for (const char* name : {"FOO.ZIP", "BAR.ARJ", "X.LZH"})
            if (call.tail.find(name) != std::string::npos) places.push_back(list.find(name));
    }
    ASSERT_EQ(places.size(), 3u);
    EXPECT_LT(places[0], places[1]);
    EXPECT_LT(places[1], places[2]);
}

TEST(dosbox, fatal_notices_on_screen_in_the_notice_colour)
{
    dosbox_drive c;
    c.write("A.ZIP", "x");
    // No word; an empty pair of quotes is no word either; two words; /?,
    // which asks for the usage and so ends with errorlevel 0.
    dos_result usage =
        c.run({"VMX.COM", "VMX.COM \"\"", "VMX.COM A.ZIP B.ZIP", "VMX.COM /?", "SCREEN.COM"});
    EXPECT_EQ(usage.levels, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_TRUE(dosbox_drive::has_attribute(
        usage.screen, "Usage: c:vellumix <filename> /* Wildcards are valid */", 0x09));
    EXPECT_TRUE(dosbox_drive::has_attribute(usage.screen, "Please read the readme.1st file", 0x09));

    dosbox_drive d;
    d.write("FILE_ID.DIZ", "left");
    dos_result none = d.run({"VMX.COM C:\\NOWHERE\\*.ZIP", "SCREEN.COM"});
    EXPECT_EQ(none.levels, (std::vector<int>{1, 0}));
    EXPECT_TRUE(dosbox_drive::has_attribute(none.screen, "No files found", 0x09));
    EXPECT_EQ(d.read("FILE_ID.DIZ"), "left");
    EXPECT_FALSE(d.exists("DESCRIPT.ION"));
}

TEST(dosbox, extractors_are_found_where_dos_looks)
{
    dosbox_drive c;
    c.make_directory("WORK");
    c.make_directory("WORK/TOOLS");
    c.make_directory("D");
    c.make_directory("D/DTOOLS");
    c.write("WORK/A.ZIP", "a\r\n");
    // Each run takes away the program that the run before it found.
    c.stand_in("WORK/PKUNZIP.EXE");
    c.stand_in("WORK/TOOLS/PKUNZIP.EXE");
    c.stand_in("D/DTOOLS/PKUNZIP.EXE");
    c.stand_in("PKUNZIP.EXE");
    c.stand_in("BIN/PKUNZIP.EXE");
    const std::string run = "cd \\WORK\r\nC:\\VMX.COM A.ZIP";
    dos_result result = c.run(
        {run, "del C:\\WORK\\PKUNZIP.EXE\r\n" + run, "del C:\\WORK\\TOOLS\\PKUNZIP.EXE\r\n" + run,
         "del D:\\DTOOLS\\PKUNZIP.EXE\r\n" + run, "del C:\\PKUNZIP.EXE\r\n" + run},
        {"mount d \"" + c.path("D") + "\"", "set PATH=X:\\NONE;TOOLS;D:DTOOLS;;C:\\BIN"});
    EXPECT_EQ(result.levels, (std::vector<int>{0, 0, 0, 0, 0}));
    std::vector<stand_in_call> calls = calls_of(c.read("STANDIN.LOG"));
    const char* expected[] = {"C:\\WORK\\PKUNZIP.EXE", "C:\\WORK\\TOOLS\\PKUNZIP.EXE",
                              "D:\\DTOOLS\\PKUNZIP.EXE", "C:\\PKUNZIP.EXE", "C:\\BIN\\PKUNZIP.EXE"};
    ASSERT_EQ(calls.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i]);
        std::string name = std::string("\1\0", 2) + expected[i] + std::string(1, '\0');
        EXPECT_EQ(calls[i].environment.substr(calls[i].environment.size() - name.size()), name);
        EXPECT_EQ(calls[i].tail, "\x15 -o A.ZIP file_id.diz\r"); // count 21
    }
    // Five runs, five entries, one list.
    EXPECT_EQ(c.read("WORK/DESCRIPT.ION").size(), 5u * (5 + 1 + 40 + 2));
}

TEST(dosbox, odd_file_specifications)
{
    dosbox_drive c;
    c.make_directory("DL");
    c.stand_in("BIN/PKUNZIP.EXE");
    c.write("DL/FOO.ZIP", "foo\r\n");
    c.write("DL/-DASH.ZIP", "dash\r\n");
    const std::string deep(66, 'D');
    dos_result result = c.run({"VMX.COM   C:/DL/*.ZIP < C:\\EMPTY.TXT",
                               "VMX.COM \"C:\\DL\\F?O.ZIP\" < C:\\EMPTY.TXT",
                               "cd DL\r\nC:\\VMX.COM -*.ZIP < C:\\EMPTY.TXT",
                               "VMX.COM C:\\" + deep + "\\*.ZIP < C:\\EMPTY.TXT"},
                              {"set PATH=C:\\BIN"});
    EXPECT_EQ(result.levels, (std::vector<int>{0, 0, 0, 1}));
    std::string list = c.read("DL/DESCRIPT.ION");
    const std::string foo = "FOO.ZIP foo" + fill(37) + "\r\n";
    const std::string dash = "-DASH.ZIP dash" + fill(36) + "\r\n";
    EXPECT_EQ(list.size(), 2 * foo.size() + 2 * dash.size());
    EXPECT_NE(list.find(foo), std::string::npos);
    EXPECT_NE(list.find(dash), std::string::npos);
    // A name that begins with '-' reaches the extractor as .\ and the name.
    bool dash_as_path = false;
    for (const stand_in_call& call : calls_of(c.read("STANDIN.LOG")))
        if (call.tail.find(" .\\-DASH.ZIP ") != std::string::npos) dash_as_path = true;
    EXPECT_TRUE(dash_as_path);
}

// On a FAT image DOSBox honours the hidden attribute: a list hidden by an
// earlier run is not found again. (It does not honour read-only there: a
// read-only list opens for writing, so that case is a directory below.)
TEST(dosbox, a_hidden_list_is_not_found_again)
{
    dosbox_drive c;
    const std::string image = c.path("FLOPPY.IMG");
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    c.write("scratch.txt", "kept");
    ASSERT_EQ(std::system((mtools + "mformat -C -f 1440 -i '" + image + "' :: && " + mtools +
                           "mmd -i '" + image + "' ::/HID && " + mtools + "mcopy -i '" + image +
                           "' '" + c.path("scratch.txt") + "' ::/HID/DESCRIPT.ION && " + mtools +
                           "mattrib -i '" + image + "' +h ::/HID/DESCRIPT.ION")
                              .c_str()),
              0);
    dos_result result = c.run({"VMX.COM A:\\HID\\*.* < C:\\EMPTY.TXT", "SCREEN.COM"}, {}, "FLOPPY.IMG");
    EXPECT_EQ(result.levels, (std::vector<int>{1, 0}));
    EXPECT_TRUE(dosbox_drive::has_attribute(result.screen, "No files found", 0x09));
}

TEST(dosbox, a_list_that_cannot_be_opened_stops_the_run)
{
    dosbox_drive c;
    c.make_directory("DL");
    c.make_directory("DL/DESCRIPT.ION");
    c.write("DL/A.ZIP", "x");
    c.write("FILE_ID.DIZ", "stale");
    dos_result result = c.run({"VMX.COM C:\\DL\\*.ZIP < C:\\EMPTY.TXT", "SCREEN.COM"});
    EXPECT_EQ(result.levels, (std::vector<int>{1, 0}));
    EXPECT_TRUE(dosbox_drive::has_attribute(result.screen, "Cannot read descript.ion", 0x09));
    EXPECT_FALSE(c.exists("FILE_ID.DIZ")); // cleared before the list was opened
}

// A directory part of 66 characters does not fit the path buffer: cut to 65
// it would put the list beside the directory as HDESCRIP.ION. The run finds
// the archive but writes nothing.
TEST(dosbox, a_directory_too_long_for_the_path_buffer_gets_no_list)
{
    dosbox_drive c;
    std::string directory;
    for (int i = 1; i <= 7; ++i) {
        directory += "DDDDDDD" + std::to_string(i) + "/";
        c.make_directory(directory);
    }
    c.make_directory(directory + "H");
    c.stand_in("BIN/PKUNZIP.EXE");
    c.write(directory + "H/A.ZIP", "a\r\n");
    c.write("FILE_ID.DIZ", "left");
    std::string dos_directory = "\\" + directory + "H\\";
    for (char& ch : dos_directory)
        if (ch == '/') ch = '\\';
    ASSERT_EQ(dos_directory.size(), 66u);
    dos_result result = c.run({"VMX.COM C:" + dos_directory + "*.ZIP < C:\\EMPTY.TXT", "SCREEN.COM"},
                              {"set PATH=C:\\BIN"});
    EXPECT_EQ(result.levels, (std::vector<int>{1, 0}));
    EXPECT_TRUE(dosbox_drive::has_attribute(result.screen, "No files found", 0x09));
    EXPECT_FALSE(c.exists(directory + "HDESCRIP.ION"));
    EXPECT_FALSE(c.exists(directory + "H/DESCRIPT.ION"));
    EXPECT_FALSE(c.exists("STANDIN.LOG")); // no extractor ran
    EXPECT_EQ(c.read("FILE_ID.DIZ"), "left");
}

} // namespace

namespace {

// A list whose last line has no line end gets CR LF before the first new
// entry, and DOS end-of-file bytes at its end go first: a reader stops there.
TEST(dosbox, the_lists_tail_is_made_whole_before_the_first_entry)
{
    const struct {
        const char* why;
        std::string before;
    } cases[] = {
        {"no final line end", "OLD.ZIP kept"},
        {"a final 1Ah", "OLD.ZIP kept\r\n\x1A"},
        {"no final line end, then 1Ah", "OLD.ZIP kept\x1A\x1A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        dosbox_drive d;
        d.make_directory("DL");
        d.stand_in("BIN/PKUNZIP.EXE");
        d.write("DL/FOO.ZIP", "A\r\n");
        d.write("DL/DESCRIPT.ION", c.before);
        dos_result result = d.run({"VMX.COM C:\\DL\\*.ZIP < C:\\EMPTY.TXT"}, {"set PATH=C:\\BIN"});
        EXPECT_EQ(result.levels, std::vector<int>{0});
        EXPECT_EQ(d.read("DL/DESCRIPT.ION"), "OLD.ZIP kept\r\nFOO.ZIP A" + fill(39) + "\r\n");
    }
}

TEST(dosbox, a_missing_extractor_is_said_before_the_no_description_notice)
{
    dosbox_drive d;
    d.write("A.ZIP", "A\r\n");
    dos_result result = d.run({"VMX.COM A.ZIP < C:\\EMPTY.TXT"}, {"set PATH=C:\\BIN"});
    EXPECT_EQ(result.levels, std::vector<int>{3}); // nothing described, for want of the extractor
    std::string waiting = d.read("WAITSCR.BIN");
    EXPECT_TRUE(dosbox_drive::has_attribute(waiting, "pkunzip.exe not found", 0x09));
    EXPECT_TRUE(dosbox_drive::has_attribute(waiting, "A.ZIP has no file_id.diz", 0x09));
    EXPECT_EQ(d.read("DESCRIPT.ION"), "");
}

} // namespace
